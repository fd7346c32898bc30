#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A product's life on one machine, silent, as an administrator lives it: the port-dialog demo built
# from the kit in two versions, installed, repaired, changed, upgraded, downgraded, given a bad
# port, failed after its deferred launch, and removed; then the kit's launch forms (deferred,
# rollback, commit, uninstall) with marker files, and the package that cannot be removed because
# it ignores the kit's conditions. Judged by exit codes, the registry and the files left behind.
source "$(dirname "$0")/lib.sh"
source "$E2E_DIR/../../scripts/ui.sh"
# A run with reduced UI (/qr) needs a display.
with_display "$@"
: "${PROGRAMS:?PROGRAMS names the folder of the test programs}"
REPO="$(cd "$E2E_DIR/../.." && pwd)"
DEMO_NAME="Port Dialog Demo"
DEMO_KEY='HKCU\Software\CustomActionsPortDialogDemo'

# demo_package NAME VERSION [WIXL_OPTIONS]: the demo as NAME.msi, finished and given its dialog as an
# author does, with one row of the tests' own: DEMO_FAIL=1 fails the run in the script after its
# deferred launch (type 19 in the script, which wixl cannot write), so that the rollback has
# something to undo.
demo_package() {
  local name="$1" version="$2"
  shift 2
  kit_build "$name" "$REPO/demo/PortDialog.wxs" -D "PortDialogVersion=$version" "$@"
  "$TEST_DIR/ui/add-port-dialog" "$TEST_DIR/$name.msi" >/dev/null
  msibuild "$TEST_DIR/$name.msi" \
    -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Target\`) VALUES ('DemoFailure', 1043, 'The demo fails here, after its deferred launch.')" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('DemoFailure', 'DEMO_FAIL AND NOT REMOVE~=\"ALL\"', 6595)" \
    -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Target\`) VALUES ('DemoRemovalFailure', 1043, 'The removal of the demo fails here, after its uninstall launch.')" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('DemoRemovalFailure', 'DEMO_FAIL AND REMOVE~=\"ALL\"', 1750)"
}
stored_port() { registry_value "$DEMO_KEY" LicenseServerPort; }
registration() { registry_value "$DEMO_KEY\\Registration" Port; }
products() { installed_products "$DEMO_NAME" | tr '\n' ';' | sed 's/;$//'; }
set_stored_port() { wine_reg add "$DEMO_KEY" /v LicenseServerPort /d "$1" /f >/dev/null 2>&1 || fail "could not set the stored port"; }
delete_stored_port() { wine_reg delete "$DEMO_KEY" /v LicenseServerPort /f >/dev/null 2>&1 || fail "could not delete the stored port"; }

# The folder that the demo records as RemoveAppdirTrailingBackslash publishes it, as the steps
# leave it: the one given at the first install (as a person picks it in the folder dialog),
# "default" for the demo's own under the user's AppData, or none; its file must be there.
EXPECTED_FOLDER=""
recorded_folder() {
  local folder
  folder="$(registry_value "$DEMO_KEY" InstallFolder)"
  [[ "$folder" == *'\AppData\Local\PortDialogDemo' ]] && folder=default
  printf '%s' "$folder"
}
# expect_state WHAT EXIT PORT REGISTRATION PRODUCTS: the outcome of the run just made.
expect_state() {
  local what="$1" port registered listed folder
  port="$(stored_port)" registered="$(registration)" listed="$(products)" folder="$(recorded_folder)"
  [ "$INSTALL_EXIT" -eq "$2" ] || fail "$what: exit code $INSTALL_EXIT, expected $2 (log: $LOG)"
  [ "$port" = "$3" ] || fail "$what: stored port '$port', expected '$3' (log: $LOG)"
  [ "$registered" = "$4" ] || fail "$what: registration '$registered', expected '$4' (log: $LOG)"
  [ "$listed" = "$5" ] || fail "$what: products '$listed', expected '$5' (log: $LOG)"
  [ "$folder" = "$EXPECTED_FOLDER" ] || fail "$what: folder '$folder', expected '$EXPECTED_FOLDER' (log: $LOG)"
  if [ -n "$folder" ] && [ "$folder" != default ]; then
    [ -f "$(on_host "$folder")/Licence.rtf" ] || fail "$what: the demo's file is not in $folder"
  fi
  # The shell sees the exit code in 8 bits: 67 is 1603.
  printf '%-52s | %-4s | %-6s | %-15s | %s\n' "$what" "$([ "$INSTALL_EXIT" -eq 67 ] && echo 1603 || echo "$INSTALL_EXIT")" \
    "${port:-none}" "${folder:-none}" "${listed:-none}"
}

# expect_rollback_hands VALUE: the rollback partner of the run just made was handed a command line
# that writes the registration back as VALUE (or, for an empty VALUE, deletes it). Wine runs no
# rollback of a failed repair or change, so what it was handed is what shows here.
expect_rollback_hands() {
  local handed
  # The per-user demo's partner runs in the user's context.
  handed="$(property_value LaunchProcessSyncRollbackAsUser)"
  if [ -n "$1" ]; then
    [[ "$handed" == *" add "*"/d \"$1\" /f"* ]] || fail "the rollback partner was handed '$handed', not a write of $1"
  else
    [[ "$handed" == *" delete "* ]] || fail "the rollback partner was handed '$handed', not a delete"
  fi
}

# reduced_ui_run NAME [PROPERTY=VALUE ...]: NAME.msi with reduced UI (/qr), as install_package
# leaves LOG and INSTALL_EXIT. The UI sequence runs on the client, so the remembered port reaches
# the execute side as a property; the run ends at the modal end dialog, which Enter closes.
reduced_ui_run() {
  local name="$1"
  shift
  installs=$((installs + 1))
  LOG="$TEST_DIR/$name.$installs.qr.log"
  ui_start "$TEST_DIR/$name.msi" "$LOG" /qr "$@"
  # The progress dialog comes and goes first; the end dialog waits for a key.
  if ui_wait "^$DEMO_NAME Setup: (completed|failed|cancelled)\$"; then
    ui_keys Return
  else
    fail "no end dialog after the reduced-UI run (log: $LOG)"
  fi
  ui_wait_end || fail "the reduced-UI run did not end (log: $LOG)"
  INSTALL_EXIT="$UI_EXIT"
}

REINSTALL=(REINSTALL=ALL REINSTALLMODE=omus)
demo_package PortDialog-1.0.0 1.0.0
demo_package PortDialog-2.0.0 2.0.0
demo_package PortDialog-nodefault 1.0.0 -D PortDialogWithoutDefault=1
# Whatever an earlier run left in this system goes first, so that each step sees only its own.
remove_products "$DEMO_NAME"
wine_reg delete "$DEMO_KEY" /f >/dev/null 2>&1 || true

V1="$DEMO_NAME 1.0.0" V2="$DEMO_NAME 2.0.0"
printf '%-52s | %-4s | %-6s | %-15s | %s\n' "step" "exit" "port" "folder" "products"
EXPECTED_FOLDER='C:\Probe Folder'
install_package PortDialog-1.0.0 LICENSE_SERVER_PORT=080 'APPDIR=C:\Probe Folder'
expect_state "install 1.0.0 with port 080 into C:\\Probe Folder" 0 80 80 "$V1"
expect_property AppdirNoTrailingBackslash 'C:\Probe Folder'
expect_rollback_hands ""
install_package PortDialog-1.0.0 "${REINSTALL[@]}"
expect_state "repair, no port given" 0 80 80 "$V1"
delete_stored_port
install_package PortDialog-1.0.0 "${REINSTALL[@]}"
expect_state "repair, the stored port deleted: the default" 0 27000 27000 "$V1"
set_stored_port abc
install_package PortDialog-1.0.0 "${REINSTALL[@]}"
expect_state "repair, the stored port damaged (abc), silent" 0 27000 27000 "$V1"
set_stored_port abc
reduced_ui_run PortDialog-1.0.0 "${REINSTALL[@]}"
expect_state "the same with reduced UI (/qr)" 0 27000 27000 "$V1"
install_package PortDialog-1.0.0 "${REINSTALL[@]}" LICENSE_SERVER_PORT=9000
expect_state "change to port 9000" 0 9000 9000 "$V1"
expect_rollback_hands 27000
install_package PortDialog-1.0.0 "${REINSTALL[@]}" LICENSE_SERVER_PORT=70000
expect_state "change to port 70000 (refused)" 67 9000 9000 "$V1"
# Wine's log leaves out the message of an error action under /qn; that it ran is what shows.
expect_action_ran RefuseInvalidPort
install_package PortDialog-2.0.0
expect_state "upgrade to 2.0.0, no port given" 0 9000 9000 "$V2"
install_package PortDialog-1.0.0
expect_state "downgrade to 1.0.0 (refused)" 67 9000 9000 "$V2"
install_package PortDialog-2.0.0 "${REINSTALL[@]}"
expect_state "repair 2.0.0" 0 9000 9000 "$V2"
# Windows rolls a failed change back to 9000; Wine rolls back no failed repair or change, so the
# new port stays, and the rollback partner is judged by what it was handed.
install_package PortDialog-2.0.0 "${REINSTALL[@]}" LICENSE_SERVER_PORT=4000 DEMO_FAIL=1
expect_state "change to 4000 that fails after its launch (Wine)" 67 4000 4000 "$V2"
expect_rollback_hands 9000
remove_package PortDialog-2.0.0
EXPECTED_FOLDER=""
expect_state "uninstall" 0 "" "" ""
[ ! -e "$(on_host 'C:\Probe Folder')" ] || fail "the uninstall left C:\\Probe Folder"
install_package PortDialog-1.0.0 LICENSE_SERVER_PORT=70000
expect_state "install with port 70000 (refused)" 67 "" "" ""
grep -aq '^Action start [0-9:]*: InstallInitialize\.' "$LOG" && fail "the refused install reached InstallInitialize"
install_package PortDialog-1.0.0 LICENSE_SERVER_PORT=4000 DEMO_FAIL=1
expect_state "install that fails after its deferred launch" 67 "" "" ""
grep -aq '^Action start [0-9:]*: DemoFailure\.' "$LOG" || fail "the failure step did not run (log: $LOG)"
EXPECTED_FOLDER=default
install_package PortDialog-1.0.0
expect_state "install with no port: the package's default" 0 27000 27000 "$V1"
remove_package PortDialog-1.0.0
EXPECTED_FOLDER=""
expect_state "uninstall" 0 "" "" ""
# Without a default, a run that has no valid port is refused, and the removal still is not.
EXPECTED_FOLDER=default
install_package PortDialog-nodefault LICENSE_SERVER_PORT=080
expect_state "no default: install with port 080" 0 80 80 "$V1"
delete_stored_port
install_package PortDialog-nodefault "${REINSTALL[@]}"
expect_state "no default: repair, the stored port deleted (refused)" 67 "" 80 "$V1"
expect_action_ran RefuseInvalidPort
remove_package PortDialog-nodefault
EXPECTED_FOLDER=""
expect_state "no default: uninstall" 0 "" "" ""
# A removal that fails after its uninstall launch ends with 1603, and its rollback partner was
# handed the write back of the registration. Windows rolls the removal back, the product stays;
# Wine runs the rest of the script after the failed step, so what is left is not judged here.
# Last, since Wine leaves the product's components counted after it.
EXPECTED_FOLDER=default
install_package PortDialog-1.0.0 LICENSE_SERVER_PORT=4000
expect_state "install with port 4000" 0 4000 4000 "$V1"
remove_package PortDialog-1.0.0 DEMO_FAIL=1
[ "$INSTALL_EXIT" -eq 67 ] || fail "the removal that fails after its launch ended with $INSTALL_EXIT (log: $LOG)"
grep -aq '^Action start [0-9:]*: DemoRemovalFailure\.' "$LOG" || fail "the removal's failure step did not run (log: $LOG)"
expect_rollback_hands 4000
remove_products "$DEMO_NAME"
wine_reg delete "$DEMO_KEY" /f >/dev/null 2>&1 || true

# The kit's launch forms, each leaving a marker file named after it: the rollback form runs only
# when the script fails after it, the commit form only when it succeeds, the uninstall form at /x.
cp "$PROGRAMS/exitwith.exe" "$TEST_DIR/exitwith.exe"
marker() { printf '%s/%s.marker' "$TEST_DIR" "$1"; }
command_for() { printf '&quot;%s&quot; 0 0 &quot;%s&quot;' "$(winpath "$TEST_DIR/exitwith.exe")" "$(winpath "$(marker "$1")")"; }
setter() { printf '<CustomAction Id="Set%s" Property="%s" Value="%s" Impersonate="yes"/>' "$1" "$1" "$(command_for "$1")"; }
INSTALLING='NOT REMOVE~="ALL"'
UNINSTALLING='REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE'
product Forms "
    $(setter LaunchProcessSyncDeferred)
    $(setter LaunchProcessSyncRollback)
    $(setter LaunchProcessSyncCommit)
    $(setter LaunchProcessSyncUninstall)
    <InstallExecuteSequence>
      <Custom Action=\"SetLaunchProcessSyncDeferred\" Sequence=\"1010\">$INSTALLING</Custom>
      <Custom Action=\"SetLaunchProcessSyncRollback\" Sequence=\"1011\">$INSTALLING</Custom>
      <Custom Action=\"SetLaunchProcessSyncCommit\" Sequence=\"1012\">$INSTALLING</Custom>
      <Custom Action=\"SetLaunchProcessSyncUninstall\" Sequence=\"1013\">$UNINSTALLING</Custom>
      <Custom Action=\"LaunchProcessSyncRollback\" Sequence=\"6590\">$INSTALLING</Custom>
      <Custom Action=\"LaunchProcessSyncDeferred\" Sequence=\"6591\">$INSTALLING</Custom>
      <Custom Action=\"LaunchProcessSyncCommit\" Sequence=\"6592\">$INSTALLING</Custom>
      <Custom Action=\"LaunchProcessSyncUninstall\" Sequence=\"6593\">$UNINSTALLING</Custom>
    </InstallExecuteSequence>" |
  sed 's#<Binary Id="CustomActionsDll" SourceFile="CustomActions.dll"/>#<?include CustomActions.wxi ?>#' >"$TEST_DIR/forms.wxs"
kit_build Forms "$TEST_DIR/forms.wxs"
"$TEST_DIR/finish-package" "$TEST_DIR/Forms.msi" >/dev/null
cp "$TEST_DIR/Forms.msi" "$TEST_DIR/FormsFailing.msi"
msibuild "$TEST_DIR/FormsFailing.msi" \
  -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Target\`) VALUES ('Failure', 1043, 'fails after the launch')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('Failure', '1', 6595)"
FORMS=(LaunchProcessSyncDeferred LaunchProcessSyncRollback LaunchProcessSyncCommit LaunchProcessSyncUninstall)
# expect_markers WHAT FORM...: exactly the markers of these forms exist; then all are removed.
expect_markers() {
  local what="$1" form present=()
  shift
  for form in "${FORMS[@]}"; do
    [ -f "$(marker "$form")" ] && present+=("$form")
  done
  [ "${present[*]}" = "$*" ] || fail "$what: the forms that ran were '${present[*]}', expected '$*' (log: $LOG)"
  for form in "${FORMS[@]}"; do rm -f "$(marker "$form")"; done
}
forms_installed() { registry_value 'HKCU\Software\CustomActionsTests\Forms' installed; }
install_package FormsFailing
expect_exit 67
expect_markers "a failure after the deferred launch" LaunchProcessSyncDeferred LaunchProcessSyncRollback
[ -z "$(forms_installed)" ] || fail "the failed install left its registry value"
[ -z "$(installed_products "CA Test Forms")" ] || fail "the failed install left the product"
install_package Forms
expect_exit 0
expect_markers "a successful install" LaunchProcessSyncDeferred LaunchProcessSyncCommit
install_package Forms "${REINSTALL[@]}"
expect_exit 0
expect_markers "a repair" LaunchProcessSyncDeferred LaunchProcessSyncCommit
remove_package Forms
expect_exit 0
expect_markers "an uninstall" LaunchProcessSyncUninstall
[ -z "$(forms_installed)" ] || fail "the uninstall left the registry value"

# A launch whose command line is given only at install, with no condition: the product cannot be
# removed (the launch fails with an empty CustomActionData at /x). The kit's condition mends it.
# stuck_package NAME [CONDITION]
stuck_package() {
  local rows='<Custom Action="SetCommand" Sequence="1010"/><Custom Action="Launch" Sequence="1011"/>'
  [ -z "${2:-}" ] || rows="<Custom Action=\"SetCommand\" Sequence=\"1010\">$2</Custom>
      <Custom Action=\"Launch\" Sequence=\"1011\">$2</Custom>"
  build_package "$1" "$(product "$1" "
    <CustomAction Id=\"SetCommand\" Property=\"CustomActionData\" Value=\"[SETUP_COMMAND]\" Impersonate=\"yes\"/>
    <CustomAction Id=\"Launch\" BinaryKey=\"CustomActionsDll\" DllEntry=\"_LaunchProcessSync@4\" Return=\"check\"
                  Impersonate=\"yes\"/>
    <InstallExecuteSequence>
      $rows
    </InstallExecuteSequence>")"
}
setup_command="SETUP_COMMAND=$(winpath "$TEST_DIR/exitwith.exe") 0"
stuck_package Stuck
install_package Stuck "$setup_command"
expect_exit 0
remove_package Stuck
expect_exit 67
[ -n "$(installed_products "CA Test Stuck")" ] || fail "the package without conditions was removed after all"
expect_module_lines
remove_package Stuck "$setup_command"
expect_exit 0
stuck_package Mended "NOT Installed"
install_package Mended "$setup_command"
expect_exit 0
remove_package Mended
expect_exit 0
[ -z "$(installed_products "CA Test Mended")" ] || fail "the package with the kit's condition was not removed"
finish
