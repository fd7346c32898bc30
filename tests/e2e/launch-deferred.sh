#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# LaunchProcessSync as a deferred action: the engine hands it "CustomActionData" from the property
# named after the action, set by an immediate action before it.
source "$(dirname "$0")/lib.sh"
: "${PROGRAMS:?PROGRAMS names the folder of the test programs}"

cp "$PROGRAMS/exitwith.exe" "$TEST_DIR/exitwith.exe"
exitwith="$(winpath "$TEST_DIR/exitwith.exe")"

# deferred_package NAME COMMAND_LINE (already escaped for XML)
deferred_package() {
  build_package "$1" "$(product Deferred "
    <CustomAction Id=\"SetLaunchDeferred\" Property=\"LaunchDeferred\" Value=\"$2\" Impersonate=\"yes\"/>
    <CustomAction Id=\"LaunchDeferred\" BinaryKey=\"CustomActionsDll\" DllEntry=\"_LaunchProcessSync@4\"
                  Execute=\"deferred\" Return=\"check\"/>
    <InstallExecuteSequence>
      <Custom Action=\"SetLaunchDeferred\" Sequence=\"1501\"/>
      <Custom Action=\"LaunchDeferred\" Sequence=\"1502\"/>
    </InstallExecuteSequence>")"
}

marker="$TEST_DIR/deferred-marker.txt"
deferred_package runs "&quot;$exitwith&quot; 5 200 &quot;$(winpath "$marker")&quot;"
install_package runs
expect_exit 0
[ -f "$marker" ] || fail "the deferred action did not run the command line from its property"
expect_module_lines
# Wine lets a deferred action write properties, Windows does not: the value is reported, not relied on.
echo "deferred run: LaunchProcessReturnValue is '$(property_value LaunchProcessReturnValue)' under Wine"

# A failure in deferred mode fails the installation, with the line in the log.
deferred_package missing "&quot;$(winpath "$TEST_DIR")\\missing.exe&quot; x"
install_package missing
expect_exit 67
expect_module_lines "ERROR: CreateProcess() with command line: \"$(winpath "$TEST_DIR")\\missing.exe\" x returned: 2"
finish
