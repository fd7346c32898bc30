#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# LaunchProcessSync under Wine's installer engine, with real child processes.
source "$(dirname "$0")/lib.sh"
: "${PROGRAMS:?PROGRAMS names the folder of the test programs}"

mkdir -p "$TEST_DIR/with blanks"
cp "$PROGRAMS/exitwith.exe" "$TEST_DIR/exitwith.exe"
cp "$PROGRAMS/exitwith.exe" "$TEST_DIR/with blanks/exit with.exe"
exitwith="$(winpath "$TEST_DIR/exitwith.exe")"
blanks="$(winpath "$TEST_DIR/with blanks/exit with.exe")"

xml_escape() { sed -e 's/&/\&amp;/g' -e 's/"/\&quot;/g' -e 's/</\&lt;/g' <<<"$1"; }

# launch_package NAME COMMAND_LINE: a package whose immediate LaunchProcessSync runs COMMAND_LINE.
launch_package() {
  build_package "$1" "$(product Launch "
    <Property Id=\"CustomActionData\" Value=\"$(xml_escape "$2")\"/>
    <Property Id=\"LaunchProcessReturnValue\" Value=\"untouched\"/>
    <CustomAction Id=\"LaunchProcessSync\" BinaryKey=\"CustomActionsDll\" DllEntry=\"_LaunchProcessSync@4\"
                  Execute=\"immediate\" Return=\"check\" Impersonate=\"yes\"/>
    <InstallExecuteSequence>
      <Custom Action=\"LaunchProcessSync\" Sequence=\"1001\"/>
    </InstallExecuteSequence>")"
}

# Exit codes arrive in unsigned decimal, and none of them fails the action.
while IFS='|' read -r code published; do
  launch_package "exit$published" "\"$exitwith\" $code"
  install_package "exit$published"
  expect_exit 0
  expect_property LaunchProcessReturnValue "$published"
  expect_module_lines
done <<'CASES'
0|0
1|1
0xC0000005|3221225477
-1|4294967295
CASES

# The action waits for the end: the child pauses, writes its marker, and only then ends with 7. A
# read before its end would give STILL_ACTIVE (259), and the marker would be missing.
marker="$TEST_DIR/marker.txt"
launch_package wait "\"$exitwith\" 7 1500 \"$(winpath "$marker")\""
started=$(date +%s%N)
install_package wait
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
[ -f "$marker" ] || fail "the child had not ended when the installation did"
[ "$elapsed_ms" -ge 1500 ] || fail "the installation took $elapsed_ms ms, less than the child's pause"
expect_exit 0
expect_property LaunchProcessReturnValue 7
expect_module_lines

# A quoted program path with blanks runs, with its arguments.
launch_package blanks "\"$blanks\" 3010"
install_package blanks
expect_exit 0
expect_property LaunchProcessReturnValue 3010
expect_module_lines

# A program that is not there: 1603 and exactly one line, showing the command line as held, the
# engine's formatting brackets included.
missing="\"$(winpath "$TEST_DIR")\\[ProductName]{x}.exe\" [1] {{arg}}"
launch_package missing "$missing"
install_package missing
expect_exit 67
expect_module_lines "ERROR: CreateProcess() with command line: $missing returned: 2"
expect_property LaunchProcessReturnValue untouched

# A secret passed in the command line, formatted into CustomActionData by a Property/Value action.
# Wine's engine masks nothing, so the secret stays in its property dump; the module's line must not
# show it when MsiHiddenProperties lists CustomActionData, and shows it as before when it does not.
secret="hunter2-$RANDOM$RANDOM"
hidden_command="\"$(winpath "$TEST_DIR")\\missing.exe\" /password=$secret"
# hidden_package NAME HIDDEN_LIST
hidden_package() {
  build_package "$1" "$(product Launch "
    <Property Id=\"SECRETCMD\" Value=\"$secret\"/>
    <Property Id=\"MsiHiddenProperties\" Value=\"$2\"/>
    <CustomAction Id=\"SetCustomActionData\" Property=\"CustomActionData\"
                  Value=\"&quot;$(winpath "$TEST_DIR")\\missing.exe&quot; /password=[SECRETCMD]\" Impersonate=\"yes\"/>
    <CustomAction Id=\"LaunchProcessSync\" BinaryKey=\"CustomActionsDll\" DllEntry=\"_LaunchProcessSync@4\"
                  Execute=\"immediate\" Return=\"check\" Impersonate=\"yes\"/>
    <InstallExecuteSequence>
      <Custom Action=\"SetCustomActionData\" Sequence=\"1001\"/>
      <Custom Action=\"LaunchProcessSync\" Sequence=\"1002\"/>
    </InstallExecuteSequence>")"
}
hidden_package hidden "CustomActionData;SECRETCMD"
install_package hidden
expect_exit 67
expect_module_lines "ERROR: CreateProcess() with command line: ********** returned: 2"
[ "$(property_value CustomActionData)" = "$hidden_command" ] ||
  fail "the engine's dump does not show the command line: the secret never reached the action"
leaked="$({ grep -a -- "$secret" "$LOG" || true; } | tr -d '\r' | { grep -v '^Property([SC]): ' || true; })"
[ -z "$leaked" ] || fail "the secret is in the log outside the engine's property dump: $leaked"
hidden_package secret-only "SECRETCMD"
install_package secret-only
expect_exit 67
expect_module_lines "ERROR: CreateProcess() with command line: $hidden_command returned: 2"

# Blanks alone are a command line: handed to the platform, which cannot start it.
launch_package blank "   "
install_package blank
expect_exit 67
[ "$(module_lines | grep -c '^ERROR: CreateProcess() with command line:     returned: [0-9][0-9]*$')" -eq 1 ] ||
  fail "blank command line: lines were '$(module_lines)'"
finish
