#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The port dialog as a person meets it: a package built from the kit alone, given the dialog by
# add-port-dialog, installed with its full UI under Xvfb and driven with the keyboard. What happened
# is read from window titles, the verbose log and the installed registry value, never from pixels.
source "$(dirname "$0")/lib.sh"
with_display "$@"
REPO="$(cd "$E2E_DIR/../.." && pwd)"
source "$REPO/scripts/ui.sh"

# kit_package NAME SOURCE [WIXL_OPTIONS]: SOURCE.wxs built with the kit's include and given the dialog.
kit_package() {
  kit_build "$1" "$REPO/demo/$2.wxs" "${@:3}"
  "$TEST_DIR/ui/add-port-dialog" "$TEST_DIR/$1.msi" >/dev/null
}

# session NAME [PROPERTY=VALUE ...]: a full-UI installation of NAME.msi, first removing what an
# earlier session installed; LOG is its verbose log.
session() {
  local name="$1"
  shift
  ensure_prefix
  (cd "$TEST_DIR" && wine_msiexec /x "$name.msi" /qn >/dev/null 2>&1) || true
  installs=$((installs + 1))
  LOG="$TEST_DIR/$name.$installs.log"
  ui_start "$TEST_DIR/$name.msi" "$LOG" "$@"
}

PORT_DIALOG='Setup: license server port$'
ready() { printf '^Ready to install .* with port %s$' "$1"; }
rejected() { printf '^Not a port number: %s$' "$1"; }
step() { "$@" || fail "step failed: $*"; }
presses=0
next() { presses=$((presses + 1)); step ui_keys Return; }
# install_from_ready PORT: on the ready dialog for PORT, Install, then Finish on the end dialog.
install_from_ready() {
  step ui_wait "$(ready "$1")"
  step ui_keys Return
  step ui_wait 'Setup: completed$'
  step ui_keys Return
  ui_wait_end
}
# end_cancelled: Finish on the end dialog for cancel.
end_cancelled() {
  step ui_wait 'Setup: cancelled$'
  step ui_keys Return
  ui_wait_end
}
expect_exit_ui() { [ "$UI_EXIT" -eq "$1" ] || fail "installer exit code $UI_EXIT, expected $1 (log: $LOG)"; }
PORT_KEY='HKCU\Software\CustomActionsPortDialogDemo'
installed_port() { registry_value "$PORT_KEY" LicenseServerPort; }

started=$SECONDS
ensure_prefix
ui_fast_dialogs
kit_package PortDialog PortDialog

# 1. The field shows the package's port; rejected texts bring the message, which returns to the
#    field with the text as typed; accepted ones reach the ready dialog in canonical form, and Back
#    returns with that form in the field.
session PortDialog
step ui_wait "$PORT_DIALOG"
next
step ui_wait "$(ready 27000)"
step ui_keys alt+b
step ui_wait "$PORT_DIALOG"
table=""
while IFS='|' read -r typed outcome; do
  ui_type "$typed"
  next
  if [ "$outcome" = rejected ]; then
    step ui_wait "$(rejected "$typed")"
    seen="message \"$UI_TITLE\""
    step ui_keys Return
    step ui_wait "$PORT_DIALOG"
    # Next again, untouched: the message names the same text, so the field kept it.
    next
    step ui_wait "$(rejected "$typed")"
    step ui_keys Escape
    step ui_wait "$PORT_DIALOG"
  else
    step ui_wait "$(ready "$outcome")"
    seen="accepted: \"$UI_TITLE\""
    step ui_keys alt+b
    step ui_wait "$PORT_DIALOG"
    next
    step ui_wait "$(ready "$outcome")"
    step ui_keys alt+b
    step ui_wait "$PORT_DIALOG"
  fi
  table+="$(printf '%-8s %s' "'$typed'" "$seen")
"
done <<'CASES'
70000|rejected
|rejected
8o|rejected
-1|rejected
000080|rejected
65536|rejected
080|80
00000|0
65535|65535
CASES
ui_type 080
next
install_from_ready 80
expect_exit_ui 0
expect_property PortNumberValid TRUE
expect_property LICENSE_SERVER_PORT 80
expect_module_lines
[ "$(installed_port)" = 80 ] || fail "the installed port is '$(installed_port)', expected 80"
runs="$(grep -ac '^Action start [0-9:]*: ValidatePortNumber\.' "$LOG")"
# Once per press of Next, and once more in the execute sequence, which validates on its own.
[ "$runs" -eq $((presses + 1)) ] || fail "ValidatePortNumber ran $runs times for $presses presses of Next"
printf 'typed    what the dialog did\n%s' "$table"

# 2. Escape on the port dialog ends the installation as the person's choice: no question, the
#    end dialog for cancel, exit code 1602, nothing installed.
(cd "$TEST_DIR" && wine_msiexec /x PortDialog.msi /qn >/dev/null 2>&1) || true
session PortDialog
step ui_wait "$PORT_DIALOG"
step ui_keys Escape
end_cancelled
expect_exit_ui $((1602 % 256))
[ -z "$(installed_port)" ] || fail "a cancelled installation installed the port"
grep -aq '^Action start [0-9:]*: ValidatePortNumber\.' "$LOG" && fail "ValidatePortNumber ran although nobody pressed Next"

# 3. Cancel on the ready dialog, likewise.
session PortDialog LICENSE_SERVER_PORT=1234
step ui_wait "$PORT_DIALOG"
next
step ui_wait "$(ready 1234)"
step ui_keys Escape
end_cancelled
expect_exit_ui $((1602 % 256))
[ -z "$(installed_port)" ] || fail "a cancelled installation installed the port"

# 4. What the engine does with a failing action on a control event: a DoAction of LaunchProcessSync
#    before the validation, with a program that does not exist.
cp "$TEST_DIR/PortDialog.msi" "$TEST_DIR/Failing.msi"
missing="$(winpath "$TEST_DIR")\\missing.exe"
msibuild "$TEST_DIR/Failing.msi" \
  -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('CustomActionData', '$missing')" \
  -q "INSERT INTO \`ControlEvent\` (\`Dialog_\`, \`Control_\`, \`Event\`, \`Argument\`, \`Condition\`, \`Ordering\`) VALUES ('PortDlg', 'Next', 'DoAction', 'LaunchProcessSync', '1', 0)"
session Failing
step ui_wait "$PORT_DIALOG"
next
install_from_ready 27000
expect_exit_ui 0
expect_module_lines "ERROR: CreateProcess() with command line: $missing returned: 2"
grep -aq '^Action ended [0-9:]*: LaunchProcessSync\. Return value 0\.' "$LOG" ||
  fail "the failing action on the control event did not end with 'Return value 0'"
(cd "$TEST_DIR" && wine_msiexec /x Failing.msi /qn >/dev/null 2>&1) || true
echo "a 1603 on Next: the line reached the log, the action ended 'Return value 0', the dialog went on"

# 5. The dialog added to a package of another shape: the demo package, with its port 080 and
#    its own execute sequence.
kit_package Demo Demo
session Demo
step ui_wait "$PORT_DIALOG"
next
install_from_ready 80
expect_exit_ui 0
expect_property PortNumberValid TRUE
expect_property DEMO_PORT_ACCEPTED yes
expect_property DEMO_EXIT_CODE 3
(cd "$TEST_DIR" && wine_msiexec /x Demo.msi /qn >/dev/null 2>&1) || true

# 6. The installed product run again, as "Change" in Programs and Features does: the maintenance
#    dialog, whose Change port shows the remembered port and validates as on a first install.
MAINTENANCE='Setup: change, repair or remove$'
maintenance() {
  ensure_prefix
  installs=$((installs + 1))
  LOG="$TEST_DIR/PortDialog.$installs.log"
  ui_start "$TEST_DIR/PortDialog.msi" "$LOG"
  step ui_wait "$MAINTENANCE"
}
(cd "$TEST_DIR" && wine_msiexec /i PortDialog.msi /qn LICENSE_SERVER_PORT=080 >/dev/null 2>&1) || fail "the silent install failed"
maintenance
step ui_keys Escape
end_cancelled
expect_exit_ui $((1602 % 256))
[ "$(installed_port)" = 80 ] || fail "a cancelled maintenance changed the port to '$(installed_port)'"
maintenance
step ui_keys alt+c
step ui_wait "$PORT_DIALOG"
next
step ui_wait "$(ready 80)"
step ui_keys alt+b
step ui_wait "$PORT_DIALOG"
ui_type 70000
next
step ui_wait "$(rejected 70000)"
step ui_keys Return
step ui_wait "$PORT_DIALOG"
ui_type 09100
next
install_from_ready 9100
expect_exit_ui 0
[ "$(installed_port)" = 9100 ] || fail "the changed port is '$(installed_port)', expected 9100"
maintenance
step ui_keys Return
step ui_wait 'Setup: completed$'
step ui_keys Return
ui_wait_end
expect_exit_ui 0
expect_property REINSTALL ALL
[ "$(installed_port)" = 9100 ] || fail "the repair changed the port to '$(installed_port)'"
maintenance
step ui_keys alt+m
step ui_wait 'Setup: completed$'
step ui_keys Return
ui_wait_end
expect_exit_ui 0
[ -z "$(installed_products "Port Dialog Demo")" ] || fail "Remove left the product installed"
[ -z "$(installed_port)" ] || fail "Remove left the stored port '$(installed_port)'"

# 7. A major upgrade with the full UI: the new version's port dialog shows the remembered port.
kit_package PortDialog2 PortDialog -D PortDialogVersion=2.0.0
(cd "$TEST_DIR" && wine_msiexec /i PortDialog.msi /qn LICENSE_SERVER_PORT=0555 >/dev/null 2>&1) || fail "the silent install failed"
installs=$((installs + 1))
LOG="$TEST_DIR/PortDialog2.$installs.log"
ui_start "$TEST_DIR/PortDialog2.msi" "$LOG"
step ui_wait "$PORT_DIALOG"
next
install_from_ready 555
expect_exit_ui 0
[ "$(installed_port)" = 555 ] || fail "the upgrade stored '$(installed_port)', expected 555"
[ "$(installed_products "Port Dialog Demo")" = "Port Dialog Demo 2.0.0" ] ||
  fail "after the upgrade the products are '$(installed_products "Port Dialog Demo")'"
(cd "$TEST_DIR" && wine_msiexec /x PortDialog2.msi /qn >/dev/null 2>&1) || true

# 8. A per-machine package: the port typed is the port stored, under HKLM, and the verbose log
#    shows LICENSE_SERVER_PORT among the secure properties that cross to the execute side.
PORT_KEY='HKLM\Software\CustomActionsPortDialogDemo'
kit_package PerMachine PortDialog -D PortDialogScope=perMachine
session PerMachine
step ui_wait "$PORT_DIALOG"
ui_type 4242
next
install_from_ready 4242
expect_exit_ui 0
expect_property LICENSE_SERVER_PORT 4242
[ "$(installed_port)" = 4242 ] || fail "the per-machine package stored '$(installed_port)', expected 4242"
grep -aq '^Property(S): SecureCustomProperties = .*LICENSE_SERVER_PORT' "$LOG" ||
  fail "LICENSE_SERVER_PORT is not in SecureCustomProperties (log: $LOG)"
(cd "$TEST_DIR" && wine_msiexec /x PerMachine.msi /qn >/dev/null 2>&1) || true
install_package PerMachine LICENSE_SERVER_PORT=04343
expect_exit 0
[ "$(installed_port)" = 4343 ] || fail "the silent per-machine install stored '$(installed_port)', expected 4343"
install_package PerMachine LICENSE_SERVER_PORT=99999 REINSTALL=ALL REINSTALLMODE=omus
expect_exit 67
[ "$(installed_port)" = 4343 ] || fail "a refused change stored '$(installed_port)'"
remove_package PerMachine
expect_exit 0
[ -z "$(installed_port)" ] || fail "the per-machine uninstall left the port"

echo "driven in $((SECONDS - started)) s"
finish
