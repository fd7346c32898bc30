#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# LaunchProcessSyncQuiet under Wine's installer engine: the program's output and errors in the
# verbose log line by line, at most 65536 bytes of them, its input at its end, a failing exit code
# failing the installation, and the end of the action at the end of the program, whatever it left
# running. Deferred rows (type 3073) fed by a Property/Value action, and one immediate row.
source "$(dirname "$0")/lib.sh"
: "${PROGRAMS:?PROGRAMS names the folder of the test programs}"

cp "$PROGRAMS/printwith.exe" "$TEST_DIR/printwith.exe"
printwith="\"$(winpath "$TEST_DIR/printwith.exe")\""

xml_escape() { sed -e 's/&/\&amp;/g' -e 's/"/\&quot;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' <<<"$1"; }

# quiet_package NAME COMMAND_LINE: a package whose deferred quiet launch runs COMMAND_LINE, which a
# Property/Value action hands it as the property of its name.
quiet_package() {
  build_package "$1" "$(product Quiet "
    <CustomAction Id=\"SetQuietLaunch\" Property=\"QuietLaunch\" Value=\"$(xml_escape "$2")\" Impersonate=\"yes\"/>
    <CustomAction Id=\"QuietLaunch\" BinaryKey=\"CustomActionsDll\" DllEntry=\"_LaunchProcessSyncQuiet@4\"
                  Execute=\"deferred\" Return=\"check\"/>
    <InstallExecuteSequence>
      <Custom Action=\"SetQuietLaunch\" Sequence=\"1501\"/>
      <Custom Action=\"QuietLaunch\" Sequence=\"1502\"/>
    </InstallExecuteSequence>")"
  local actions type
  actions="$(msiinfo export "$TEST_DIR/$1.msi" CustomAction)" || die "cannot read the actions of $1.msi"
  type="$(awk -F'\t' '$1 == "QuietLaunch" { print $2 }' <<<"$actions")"
  [ "$type" = 3073 ] || die "the quiet launch of $1.msi has type '$type', not 3073 (in the script, machine work)"
}

# The verbose log's lines as the engine wrote them, without their carriage returns.
log_lines() { tr -d '\r' <"$LOG"; }

expect_line() {
  grep -aqxF -- "$1" <<<"$(log_lines)" || fail "the log has no line '$1' (log: $LOG)"
}

# A failing program: its output and its errors, each line as printed, then the exit code's line.
# cmd writes in the OEM code page (é as 0x82 in code page 437); decoded as such, é reaches Wine's
# log, which is written in code page 1252 (0xE9); decoded as 1252 it would arrive as ‚ (0x82).
quiet_package fails 'cmd.exe /c echo first line& echo second line, café 1>&2& exit 7'
install_package fails
expect_exit 67
expect_line "first line"
expect_line $'second line, caf\xe9 '
expect_module_lines "ERROR: the launched program ended with exit code: 7"
expect_no_property LaunchProcessReturnValue

# 1 MiB of output: the program ends with 0, the log takes its first 65536 bytes (1024 lines of 64)
# and says how much it left out.
quiet_package large "$printwith lines 16384"
install_package large
expect_exit 0
expect_module_lines
expect_line "line 1 of 16384$(printf '%.0s.' {1..47})"
expect_line "NOTE: output cut at 65536 bytes, left out: 983040"
logged="$(log_lines | grep -ac '^line [0-9]* of 16384\.*$' || true)"
[ "$logged" = 1024 ] || fail "the log has $logged of the program's lines, expected 1024 (log: $LOG)"
grep -aq '^line 1025 of' <<<"$(log_lines)" && fail "a line past the limit reached the log (log: $LOG)"
size="$(stat -c %s "$LOG")"
[ "$size" -lt $((512 * 1024)) ] || fail "the log takes $size bytes for a program that printed 1 MiB (log: $LOG)"

# A program that reads its input meets its end at once.
quiet_package input "$printwith input"
install_package input
expect_exit 0
expect_module_lines
expect_line "read 0 bytes of input"

# The immediate form publishes the exit code before it judges it; with the command line hidden,
# the output stays out of the log. (Wine's own property dump shows the command line all the same.)
for hidden in '' '<Property Id="MsiHiddenProperties" Value="CustomActionData"/>'; do
  build_package immediate "$(product Quiet "$hidden
    <Property Id=\"CustomActionData\" Value=\"cmd.exe /c echo immediate output&amp; exit 3\"/>
    <Property Id=\"LaunchProcessReturnValue\" Value=\"untouched\"/>
    <CustomAction Id=\"QuietImmediate\" BinaryKey=\"CustomActionsDll\" DllEntry=\"_LaunchProcessSyncQuiet@4\"
                  Execute=\"immediate\" Return=\"check\" Impersonate=\"yes\"/>
    <InstallExecuteSequence>
      <Custom Action=\"QuietImmediate\" Sequence=\"1001\"/>
    </InstallExecuteSequence>")"
  install_package immediate
  expect_exit 67
  expect_property LaunchProcessReturnValue 3
  expect_module_lines "ERROR: the launched program ended with exit code: 3"
  if [ -z "$hidden" ]; then
    expect_line "immediate output"
  else
    expect_line "NOTE: output not logged: CustomActionData is hidden"
    grep -aqx 'immediate output' <<<"$(log_lines)" && fail "the hidden command line's output is in the log (log: $LOG)"
  fi
done

# A program that starts a child lasting 45 s, which inherits its output and holds it open: the
# installation ends with the program, within seconds, while the child still runs. No time is
# promised: under 30 s only shows that the child was not waited for.
ended="$TEST_DIR/child-ended"
stop="$TEST_DIR/child-stop"
quiet_package lasting "$printwith lasting 45000 \"$(winpath "$ended")\" \"$(winpath "$stop")\""
started=$(date +%s%N)
E2E_PROGRAM_RUNNING=1 install_package lasting
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
[ ! -f "$ended" ] || fail "the child had ended when the installation did: it was not left running"
touch "$stop"
expect_exit 0
expect_module_lines
expect_line "started a child"
[ "$elapsed_ms" -lt 30000 ] || fail "the installation took $elapsed_ms ms: it waited for the child (log: $LOG)"
echo "the installation ended after $elapsed_ms ms, its program's child still running"
for _ in $(seq 100); do
  [ -f "$ended" ] && break
  sleep 0.1
done
[ -f "$ended" ] || fail "the child did not end once told to"
settle
finish
