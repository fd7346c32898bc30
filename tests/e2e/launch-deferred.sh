#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# LaunchProcessSync in the installation script (deferred, rollback and commit rows): the engine
# hands it "CustomActionData" from the property named after the action, set by an immediate action
# before it. There it publishes nothing: Windows lets such an action write no property.
source "$(dirname "$0")/lib.sh"
: "${PROGRAMS:?PROGRAMS names the folder of the test programs}"

cp "$PROGRAMS/exitwith.exe" "$TEST_DIR/exitwith.exe"
exitwith="$(winpath "$TEST_DIR/exitwith.exe")"

# deferred_package NAME COMMAND_LINE (already escaped for XML) [MORE_ROWS]
deferred_package() {
  build_package "$1" "$(product Deferred "${3:-}
    <CustomAction Id=\"SetLaunchDeferred\" Property=\"LaunchDeferred\" Value=\"$2\" Impersonate=\"yes\"/>
    <CustomAction Id=\"LaunchDeferred\" BinaryKey=\"CustomActionsDll\" DllEntry=\"_LaunchProcessSync@4\"
                  Execute=\"deferred\" Return=\"check\"/>
    <InstallExecuteSequence>
      <Custom Action=\"SetLaunchDeferred\" Sequence=\"1501\"/>
      <Custom Action=\"LaunchDeferred\" Sequence=\"1502\"/>
    </InstallExecuteSequence>")"
}

# script_form NAME TYPE: deferred_package's row given the type TYPE (wixl writes only deferred rows).
# With FAIL_AFTER=1, a type-19 error in the script after it fails the installation, so that the
# engine runs the rollback rows.
script_form() {
  local sql=(-q "UPDATE \`CustomAction\` SET \`Type\` = $2 WHERE \`Action\` = 'LaunchDeferred'")
  if [ "${FAIL_AFTER:-0}" = 1 ]; then
    sql+=(-q "INSERT INTO \`CustomAction\` (\`Action\`,\`Type\`,\`Target\`) VALUES ('FailInScript',1043,'Forced failure after the launch')"
      -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`,\`Sequence\`) VALUES ('FailInScript',1503)")
  fi
  msibuild "$TEST_DIR/$1.msi" "${sql[@]}"
}

# engine_wrote NAME: the engine's own trace of this install shows a write of the property NAME. It
# covers the rollback rows too, which Wine runs after its property dump.
engine_wrote() { grep -aq "trace:msi:msi_set_property [0-9A-Fa-f]* L\"$1\" " "$LOG.out"; }

# Each form runs its command line, ends with 0 and writes no LaunchProcessReturnValue: Wine lets
# that write through (a module that made it shows it in the dump and in the trace), so its absence
# shows that the module asked the engine for the mode.
# form|row type|fails after it|installer exit
while IFS='|' read -r form type fails exit_code; do
  marker="$TEST_DIR/$form-marker.txt"
  deferred_package "$form" "&quot;$exitwith&quot; 5 200 &quot;$(winpath "$marker")&quot;"
  FAIL_AFTER=$fails script_form "$form" "$type"
  WINEDEBUG=trace+msi install_package "$form"
  expect_exit "$exit_code"
  [ -f "$marker" ] || fail "the $form action did not run the command line from its property"
  expect_module_lines
  expect_no_property LaunchProcessReturnValue
  engine_wrote LaunchDeferred || fail "$form: the engine's trace shows no property writes (log: $LOG.out)"
  ! engine_wrote LaunchProcessReturnValue || fail "$form: LaunchProcessReturnValue was written (log: $LOG.out)"
done <<'FORMS'
deferred|3073|0|0
rollback|3329|1|67
commit|3585|0|0
FORMS

# A rollback row runs only when the installation fails after it; a commit row only when it ends well.
deferred_package no-rollback "&quot;$exitwith&quot; 0 0 &quot;$(winpath "$TEST_DIR/no-rollback.txt")&quot;"
script_form no-rollback 3329
install_package no-rollback
expect_exit 0
[ ! -f "$TEST_DIR/no-rollback.txt" ] || fail "a rollback row ran in an installation that succeeded"
deferred_package no-commit "&quot;$exitwith&quot; 0 0 &quot;$(winpath "$TEST_DIR/no-commit.txt")&quot;"
FAIL_AFTER=1 script_form no-commit 3585
install_package no-commit
expect_exit 67
[ ! -f "$TEST_DIR/no-commit.txt" ] || fail "a commit row ran in an installation that failed"

# A failure in deferred mode fails the installation, with the line in the log.
deferred_package missing "&quot;$(winpath "$TEST_DIR")\\missing.exe&quot; x"
install_package missing
expect_exit 67
expect_module_lines "ERROR: CreateProcess() with command line: \"$(winpath "$TEST_DIR")\\missing.exe\" x returned: 2"

# In the script the module cannot read MsiHiddenProperties, so its line stays as it was. Wine would
# let the read through, and the list names the command line's property both ways: a masked line
# would show that the module had read it.
deferred_package missing-hidden "&quot;$(winpath "$TEST_DIR")\\missing.exe&quot; x" \
  '<Property Id="MsiHiddenProperties" Value="CustomActionData;LaunchDeferred"/>'
install_package missing-hidden
expect_exit 67
expect_module_lines "ERROR: CreateProcess() with command line: \"$(winpath "$TEST_DIR")\\missing.exe\" x returned: 2"
finish
