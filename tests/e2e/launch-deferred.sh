#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# LaunchProcessSync in the installation script (deferred, rollback and commit rows): the engine
# hands it "CustomActionData" from the property named after the action, set by an immediate action
# before it. There it publishes nothing: Windows lets such an action write no property. Then the
# kit's checked launch in the script, which fails the installation on the exit code, and the kit's
# AsUser forms.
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

# A failure in deferred mode fails the installation, with the line in the log. In the script the
# module cannot read MsiHiddenProperties, so the line shows the program and never its arguments,
# where a secret goes. Wine would let the read through, and the second package's list names the
# command line's property both ways: a line masked whole would show that the module had read it.
missing="$(winpath "$TEST_DIR")\\missing.exe"
for hidden in '' '<Property Id="MsiHiddenProperties" Value="CustomActionData;LaunchDeferred"/>'; do
  deferred_package missing "&quot;$missing&quot; /token=hunter2" "$hidden"
  install_package missing
  expect_exit 67
  expect_module_lines "ERROR: CreateProcess() with command line: \"$missing\" ********** returned: 2"
  [[ "$(module_lines)" != *hunter2* ]] || fail "the module's line shows the secret (log: $LOG)"
done

# The kit's checked launch in the script fails the installation on the program's exit code, and its
# rollback partner, scheduled before it, undoes it; with 0 the product installs. Beside it the
# AsUser (impersonated) forms, each fed by the property of its own name.
remove_products "CA Test Checked"
setter() {
  printf '<CustomAction Id="Set%s" Property="%s" Value="&quot;%s&quot; %s 0 &quot;%s&quot;" Impersonate="yes"/>' \
    "$1" "$1" "$exitwith" "${2:-0}" "$(winpath "$TEST_DIR/$1.marker")"
}
INSTALLING='NOT REMOVE~="ALL"'
UNINSTALLING='REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE'
# form|condition|sequence
FORMS="LaunchProcessSyncRollbackAsUser|$INSTALLING|6586
LaunchProcessSyncDeferredAsUser|$INSTALLING|6587
LaunchProcessSyncRollback|$INSTALLING|6588
LaunchProcessSyncCheckedDeferred|$INSTALLING|6589
LaunchProcessSyncCommitAsUser|$INSTALLING|6590
LaunchProcessSyncUninstallAsUser|$UNINSTALLING|6591"
rows="" setters=""
while IFS='|' read -r form condition sequence; do
  exit_code=0
  [ "$form" = LaunchProcessSyncCheckedDeferred ] && exit_code='[CHECKED_EXIT]'
  setters+="$(setter "$form" "$exit_code")"$'\n'
  rows+="<Custom Action=\"Set$form\" Sequence=\"$((sequence - 5580))\">$condition</Custom>
      <Custom Action=\"$form\" Sequence=\"$sequence\">$condition</Custom>"$'\n'
done <<<"$FORMS"
kit_package Checked "$setters
    <InstallExecuteSequence>
      $rows
    </InstallExecuteSequence>"

# The types that finish-package wrote, as Windows reads them: in the script, impersonated or not,
# the impersonated ones TSAware (16384), so that they run as the user on a terminal server too.
actions="$(msiinfo export "$TEST_DIR/Checked.msi" CustomAction)" || fail "cannot read the package's actions"
for pair in LaunchProcessSyncDeferredAsUser=17409 LaunchProcessSyncRollbackAsUser=17665 \
  LaunchProcessSyncCommitAsUser=17921 LaunchProcessSyncUninstallAsUser=17409 LaunchProcessSyncRollback=3329 \
  LaunchProcessSyncCheckedDeferred=3073 LaunchProcessSyncCheckedDeferredAsUser=17409; do
  type="$(awk -F'\t' -v action="${pair%=*}" '$1 == action { print $2 }' <<<"$actions")"
  [ "$type" = "${pair#*=}" ] || fail "${pair%=*} has type '$type' in the finished package, expected ${pair#*=}"
done

# expect_forms WHAT FORM...: exactly the markers of these forms exist; then all are removed.
expect_forms() {
  local what="$1" form present=()
  shift
  while IFS='|' read -r form _; do
    [ -f "$TEST_DIR/$form.marker" ] && present+=("$form")
    rm -f "$TEST_DIR/$form.marker"
  done <<<"$FORMS"
  [ "${present[*]}" = "$*" ] || fail "$what: the forms that ran were '${present[*]}', expected '$*' (log: $LOG)"
}
checked_installed() { installed_products "CA Test Checked"; }
install_package Checked CHECKED_EXIT=5
expect_exit 67
expect_module_lines "ERROR: the launched program ended with exit code: 5"
expect_forms "a checked launch ending with 5" LaunchProcessSyncRollbackAsUser LaunchProcessSyncDeferredAsUser \
  LaunchProcessSyncRollback LaunchProcessSyncCheckedDeferred
[ -z "$(checked_installed)" ] || fail "the failed install left the product (log: $LOG)"
[ -z "$(registry_value 'HKCU\Software\CustomActionsTests\Checked' installed)" ] ||
  fail "the failed install left its registry value (log: $LOG)"
install_package Checked CHECKED_EXIT=0
expect_exit 0
expect_module_lines
expect_forms "a checked launch ending with 0" LaunchProcessSyncDeferredAsUser LaunchProcessSyncCheckedDeferred \
  LaunchProcessSyncCommitAsUser
[ -n "$(checked_installed)" ] || fail "the product is not installed after a checked launch ending with 0 (log: $LOG)"
remove_package Checked
expect_exit 0
expect_forms "the removal" LaunchProcessSyncUninstallAsUser
[ -z "$(checked_installed)" ] || fail "the removal left the product (log: $LOG)"
finish
