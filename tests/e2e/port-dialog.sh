#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# port-dialog.sh SCENARIO: the port dialog as a person meets it: a package built from the kit alone,
# given the dialog by add-port-dialog, installed with its full UI under Xvfb and driven with the
# keyboard. What happened is read from window titles, the verbose log, the engine's trace (which
# conditioned texts a dialog showed) and the installed registry value, never from pixels. Each
# scenario stands alone, so that they run side by side:
#   validation      typed ports, the message, the ready dialog, a first install
#   cancel          Cancel on the port dialog and on the ready dialog
#   other-packages  a failing action on a control event; the demo package with the dialog
#   maintenance     the installed product run again: cancel, change port, repair, resume, remove
#   progress        the progress dialog and its question during an install; an error in a repair
#   upgrade         a major upgrade shows the remembered port
#   per-machine     a per-machine package keeps the typed port under HKLM
#   cultures        the dialogs in de-DE, ru-RU and ja-JP; a silent bad port refused in Russian;
#                   the licence and the folder in de-DE and ja-JP
#   second-thoughts a change of port left by Back, then Repair or Remove; a cancelled change
#   command-lines   a command line that asks for features shows no maintenance dialog
#   setup           the licence, the folder and a banner in front of the port dialog: a first install
#   folder          the folder dialog: Browse, refused folders, a disk without the space
source "$(dirname "$0")/lib.sh"
with_display "$@"
SCENARIO="${1:-}"
REPO="$(cd "$E2E_DIR/../.." && pwd)"
source "$REPO/scripts/ui.sh"

# kit_package NAME SOURCE [WIXL_OPTIONS]: SOURCE.wxs built with the kit's include and given the dialog.
kit_package() {
  kit_build "$1" "$REPO/demo/$2.wxs" "${@:3}"
  "$TEST_DIR/ui/add-port-dialog" "$TEST_DIR/$1.msi" >/dev/null
}

# session NAME [PROPERTY=VALUE ...]: a full-UI installation of NAME.msi, first removing what an
# earlier session installed; LOG is its verbose log, LOG.out the engine's trace.
session() {
  local name="$1"
  shift
  ensure_prefix
  (cd "$TEST_DIR" && wine_msiexec /x "$name.msi" /qn >/dev/null 2>&1) || true
  again "$name" "$@"
}

# again NAME [PROPERTY=VALUE ...]: a full-UI run of NAME.msi as it stands (installed or not).
again() {
  local name="$1"
  shift
  ensure_prefix
  installs=$((installs + 1))
  LOG="$TEST_DIR/$name.$installs.log"
  WINEDEBUG=trace+msi ui_start "$TEST_DIR/$name.msi" "$LOG" "$@"
}

# shown DIALOG: the controls that DIALOG's conditions showed in this run, by the engine's trace.
shown() {
  awk -v dialog="L\"$1\"" '/:msi_dialog_evaluate_control_conditions / { inside = ($NF == dialog) }
    inside && /:msi_dialog_set_control_condition L"Show" control / { name = $NF; gsub(/^L"|"$/, "", name); print name }' \
    "$LOG.out" | sort -u | tr '\n' ' ' | sed 's/ $//'
}
# expect_shown DIALOG CONTROL: of DIALOG's conditioned texts, exactly CONTROL showed.
expect_shown() {
  local seen
  seen="$(shown "$1")"
  [ "$seen" = "$2" ] || fail "$1 showed '$seen', expected '$2' (trace: $LOG.out)"
}

# shown_text DIALOG CONTROL: the text of DIALOG's CONTROL as the engine formatted it the last time
# it made the dialog, read from the trace: the control's text with each property put in as the
# engine looked it up.
shown_text() {
  python3 - "$LOG.out" "$1" "$2" <<'PYTHON'
import re, sys
trace, dialog, control = sys.argv[1:]
# Wine's trace writes a string with \\, \" and \xNNNN for what is not printable ASCII.
def plain(text):
    return re.sub(r"\\(x[0-9a-fA-F]{4}|.)", lambda m: chr(int(m.group(1)[1:], 16)) if len(m.group(1)) == 5
                  else {"n": "\n", "r": "\r", "t": "\t"}.get(m.group(1), m.group(1)), text)
inside, text, found = False, None, None
for line in open(trace, encoding="utf-8", errors="replace"):
    if ":dialog_create L\"" in line:
        inside = line.rstrip().endswith('L"%s"' % dialog)
        text = None
    elif inside and ":msi_dialog_add_control " in line:
        added = re.search(r'L"[^"]*", L"([^"]*)", 0x[0-9a-f]+, L"(.*)", 0x[0-9a-f]+$', line.rstrip())
        text = plain(added.group(2)) if added and added.group(1) == control else None
        if text is not None:
            found = text
    elif inside and text is not None:
        # A lookup of the length first answers (null); one that finds nothing says "not found".
        value = re.search(r':msi_get_property (?:returning L"(.*)" for property L"([^"]*)"|property L"([^"]*)" not found)$',
                          line.rstrip())
        if value:
            text = text.replace("[%s]" % (value.group(2) or value.group(3)), plain(value.group(1) or ""))
            found = text
print(found if found is not None else "")
PYTHON
}
# expect_text DIALOG CONTROL TEXT: DIALOG showed TEXT in CONTROL.
expect_text() {
  local seen
  seen="$(shown_text "$1" "$2")"
  [ "$seen" = "$3" ] || fail "$1 $2 said '$seen', expected '$3' (trace: $LOG.out)"
}
# answered DIALOG: the first control event sent after DIALOG was spawned, as "EVENT ARGUMENT".
answered() {
  awk -v spawned="L\"$1\"" '/:msi_dialog_send_event Sending control event L"SpawnDialog" / && $NF == spawned { asked = 1; next }
    asked && /:msi_dialog_send_event Sending control event / { event = $(NF - 1); argument = $NF
      gsub(/^L"|"$/, "", event); gsub(/^L"|"$/, "", argument); print event " " argument; exit }' "$LOG.out"
}

PORT_DIALOG='Setup: license server port$'
ready() { printf '^Ready to install .* with port %s$' "$1"; }
change_ready() { printf '^Ready to change the port of .* to %s$' "$1"; }
rejected() { printf '^Not a port number: %s$' "$1"; }
# step COMMAND: a step of the person's way; where it fails, the scenario stops there and says what
# it saw, instead of running every later wait into its time-out while msiexec still runs.
step() {
  "$@" && return 0
  fail "step failed: $*"
  echo "visible windows: $(ui_titles | tr '\n' '|')" >&2
  if [ -f "${LOG:-}" ]; then
    echo "the end of $LOG:" >&2
    tail -n 12 "$LOG" | tr -d '\r' >&2
  fi
  ui_stop
  finish
}
presses=0
next() { presses=$((presses + 1)); step ui_keys Return; }
# finish_at TITLE_REGEX: Finish on the end dialog of that title, then msiexec ends.
finish_at() {
  step ui_wait "$1"
  step ui_keys Return
  step ui_wait_end
}
# install_from_ready PORT: on the ready dialog for PORT, Install, then Finish on the end dialog.
install_from_ready() {
  step ui_wait "$(ready "$1")"
  step ui_keys Return
  finish_at 'Setup: completed$'
}
# end_cancelled: Finish on the end dialog for cancel.
end_cancelled() { finish_at 'Setup: cancelled$'; }
expect_exit_ui() { [ "$UI_EXIT" -eq "$1" ] || fail "installer exit code $UI_EXIT, expected $1 (log: $LOG)"; }
PORT_KEY='HKCU\Software\CustomActionsPortDialogDemo'
installed_port() { registry_value "$PORT_KEY" LicenseServerPort; }
silent_install() {
  (cd "$TEST_DIR" && wine_msiexec /i "$1.msi" /qn "${@:2}" >/dev/null 2>&1) || fail "the silent install of $1 failed"
}
remove_quietly() { (cd "$TEST_DIR" && wine_msiexec /x "$1.msi" /qn >/dev/null 2>&1) || true; }

# 1. The field shows the package's port; rejected texts bring the message, which returns to the
#    field with the text as typed; accepted ones reach the ready dialog in canonical form, and Back
#    returns with that form in the field.
scenario_validation() {
  session PortDialog
  step ui_wait "$PORT_DIALOG"
  next
  step ui_wait "$(ready 27000)"
  step ui_keys alt+b
  step ui_wait "$PORT_DIALOG"
  local table="" typed outcome seen runs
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
  expect_shown ExitDlg TextInstall
  [ "$(installed_port)" = 80 ] || fail "the installed port is '$(installed_port)', expected 80"
  runs="$(grep -ac '^Action start [0-9:]*: ValidatePortNumber\.' "$LOG")"
  # Once per press of Next, and once more in the execute sequence, which validates on its own.
  [ "$runs" -eq $((presses + 1)) ] || fail "ValidatePortNumber ran $runs times for $presses presses of Next"
  printf 'typed    what the dialog did\n%s' "$table"
}

# 2. Escape on the port dialog ends the installation as the person's choice: no question, the end
#    dialog for cancel with the text of a first install, exit code 1602, nothing installed; Cancel
#    on the ready dialog likewise.
scenario_cancel() {
  session PortDialog
  step ui_wait "$PORT_DIALOG"
  step ui_keys Escape
  end_cancelled
  expect_exit_ui $((1602 % 256))
  expect_shown UserExitDlg TextInstall
  [ -z "$(installed_port)" ] || fail "a cancelled installation installed the port"
  grep -aq '^Action start [0-9:]*: ValidatePortNumber\.' "$LOG" && fail "ValidatePortNumber ran although nobody pressed Next"

  session PortDialog LICENSE_SERVER_PORT=1234
  step ui_wait "$PORT_DIALOG"
  next
  step ui_wait "$(ready 1234)"
  step ui_keys Escape
  end_cancelled
  expect_exit_ui $((1602 % 256))
  [ -z "$(installed_port)" ] || fail "a cancelled installation installed the port"
}

# 3. What the engine does with a failing action on a control event: a DoAction of LaunchProcessSync
#    before the validation, with a program that does not exist; then the dialog added to a package
#    of another shape: the demo package, with its port 080 and its own execute sequence.
scenario_other_packages() {
  cp "$TEST_DIR/PortDialog.msi" "$TEST_DIR/Failing.msi"
  local missing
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
  remove_quietly Failing
  echo "a 1603 on Next: the line reached the log, the action ended 'Return value 0', the dialog went on"

  kit_package Demo Demo
  session Demo
  step ui_wait "$PORT_DIALOG"
  next
  install_from_ready 80
  expect_exit_ui 0
  expect_property PortNumberValid TRUE
  expect_property DEMO_PORT_ACCEPTED yes
  expect_property DEMO_EXIT_CODE 3
  remove_quietly Demo
}

# 4. The installed product run again, as "Change" in Programs and Features does: the maintenance
#    dialog, whose Change port shows the remembered port, validates as on a first install and ends
#    at a ready dialog of its own; each way ends with the end dialog's text for it.
MAINTENANCE='Setup: change, repair or remove$'
maintenance() {
  again PortDialog
  step ui_wait "$MAINTENANCE"
}
scenario_maintenance() {
  remove_quietly PortDialog
  silent_install PortDialog LICENSE_SERVER_PORT=080
  maintenance
  step ui_keys Escape
  end_cancelled
  expect_exit_ui $((1602 % 256))
  expect_shown UserExitDlg TextRepair
  [ "$(installed_port)" = 80 ] || fail "a cancelled maintenance changed the port to '$(installed_port)'"

  # The port dialog reached from maintenance has Back, and a repair chosen after it is a repair.
  maintenance
  step ui_keys alt+c
  step ui_wait "$PORT_DIALOG"
  step ui_keys alt+b
  step ui_wait "$MAINTENANCE"
  step ui_keys alt+c
  step ui_wait "$PORT_DIALOG"
  next
  step ui_wait "$(change_ready 80)"
  step ui_keys alt+b
  step ui_wait "$PORT_DIALOG"
  ui_type 70000
  next
  step ui_wait "$(rejected 70000)"
  step ui_keys Return
  step ui_wait "$PORT_DIALOG"
  ui_type 09100
  next
  step ui_wait "$(change_ready 9100)"
  step ui_keys Return
  finish_at 'Setup: completed$'
  expect_exit_ui 0
  expect_shown ProgressDlg TextChange
  expect_shown ExitDlg TextChange
  [ "$(installed_port)" = 9100 ] || fail "the changed port is '$(installed_port)', expected 9100"

  maintenance
  step ui_keys Return
  finish_at 'Setup: completed$'
  expect_exit_ui 0
  expect_property REINSTALL ALL
  expect_shown ExitDlg TextRepair
  [ "$(installed_port)" = 9100 ] || fail "the repair changed the port to '$(installed_port)'"

  # A resumed installation is not the person's to steer: no maintenance dialog, on to the end.
  again PortDialog RESUME=1
  finish_at 'Setup: completed$'
  expect_exit_ui 0
  grep -aq '^Action start [0-9:]*: MaintenanceDlg\.' "$LOG" && fail "the maintenance dialog showed with RESUME set"

  # Remove asks first; Back returns to the maintenance dialog, Enter removes.
  maintenance
  step ui_keys alt+m
  step ui_wait 'Setup: remove$'
  step ui_keys alt+b
  step ui_wait "$MAINTENANCE"
  step ui_keys alt+m
  step ui_wait 'Setup: remove$'
  step ui_keys Return
  finish_at 'Setup: completed$'
  expect_exit_ui 0
  expect_shown ProgressDlg TextRemove
  expect_shown ExitDlg TextRemove
  [ -z "$(installed_products "Port Dialog Demo")" ] || fail "Remove left the product installed"
  [ -z "$(installed_port)" ] || fail "Remove left the stored port '$(installed_port)'"
}

# 5. The progress dialog during an install whose deferred launch takes a few seconds: its text for
#    a first install, its Cancel asks, and the question opens on No (Space presses the focused
#    button), and the install ends as usual. Then a repair given a bad port with the full UI: the
#    refusal's message, and the end dialog for a failed repair with exit 1603, telling how to get
#    a log; a failed first install where Windows would have set MsiLogFileLocation names that log.
HOW_TO_LOG='To learn why, run Setup again from a command prompt with a log: add this to its msiexec command line.'
scenario_progress() {
  local pause=6000
  cp "$PROGRAMS/exitwith.exe" "$TEST_DIR/exitwith.exe"
  cp "$TEST_DIR/PortDialog.msi" "$TEST_DIR/Slow.msi"
  msibuild "$TEST_DIR/Slow.msi" -q "UPDATE \`CustomAction\` SET \`Target\` = '\"$(winpath "$TEST_DIR/exitwith.exe")\" 0 $pause' WHERE \`Action\` = 'SetRegistration'"
  session Slow
  step ui_wait "$PORT_DIALOG"
  next
  step ui_wait "$(ready 27000)"
  step ui_keys Return
  step ui_wait 'Setup: in progress$'
  # The Cancel button's middle, in pixels of the dialog's frame.
  step ui_click 340 195
  step ui_wait 'Setup: cancel$'
  step ui_keys space
  finish_at 'Setup: completed$'
  expect_exit_ui 0
  [ "$(answered CancelDlg)" = "EndDialog Return" ] ||
    fail "Space on the opened question sent '$(answered CancelDlg)', not No's 'EndDialog Return' (trace: $LOG.out)"
  expect_shown ProgressDlg TextInstall
  [ "$(installed_port)" = 27000 ] || fail "the installed port is '$(installed_port)', expected 27000"

  again Slow REINSTALL=ALL REINSTALLMODE=omus LICENSE_SERVER_PORT=99999
  # Wine shows the engine's message in a message box of its own, not in the ErrorDialog's dialog.
  step ui_wait '^Error$'
  step ui_keys Return
  finish_at 'Setup: failed$'
  expect_exit_ui $((1603 % 256))
  expect_shown FatalErrorDlg "LogHowTo LogHowToLine TextRepair"
  expect_text FatalErrorDlg LogHowTo "$HOW_TO_LOG"
  expect_text FatalErrorDlg LogHowToLine '/l*v "%TEMP%\setup.log"'
  [ "$(installed_port)" = 27000 ] || fail "the refused repair stored '$(installed_port)'"
  remove_quietly Slow

  cp "$TEST_DIR/PortDialog.msi" "$TEST_DIR/Logged.msi"
  msibuild "$TEST_DIR/Logged.msi" \
    -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Target\`) VALUES ('FailOnPurpose', 19, 'Failing on purpose.')" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('FailOnPurpose', 'NOT Installed', 1005)" \
    -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('MsiLogFileLocation', 'C:\\logs\\Kit 1.log')"
  session Logged
  step ui_wait "$PORT_DIALOG"
  next
  step ui_wait "$(ready 27000)"
  step ui_keys Return
  step ui_wait '^Error$'
  step ui_keys Return
  finish_at 'Setup: failed$'
  expect_exit_ui $((1603 % 256))
  expect_shown FatalErrorDlg "LogFile LogFileLine TextInstall"
  expect_text FatalErrorDlg LogFileLine 'C:\logs\Kit 1.log'
  remove_quietly Logged
}

# 6. A major upgrade with the full UI: the new version's port dialog shows the remembered port.
scenario_upgrade() {
  kit_package PortDialog2 PortDialog -D PortDialogVersion=2.0.0
  remove_quietly PortDialog
  silent_install PortDialog LICENSE_SERVER_PORT=0555
  again PortDialog2
  step ui_wait "$PORT_DIALOG"
  next
  install_from_ready 555
  expect_exit_ui 0
  expect_shown ExitDlg TextInstall
  [ "$(installed_port)" = 555 ] || fail "the upgrade stored '$(installed_port)', expected 555"
  [ "$(installed_products "Port Dialog Demo")" = "Port Dialog Demo 2.0.0" ] ||
    fail "after the upgrade the products are '$(installed_products "Port Dialog Demo")'"
  remove_quietly PortDialog2
}

# 7. A per-machine package: the port typed is the port stored, under HKLM, and the verbose log
#    shows LICENSE_SERVER_PORT among the secure properties that cross to the execute side.
scenario_per_machine() {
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
  remove_quietly PerMachine
  install_package PerMachine LICENSE_SERVER_PORT=04343
  expect_exit 0
  [ "$(installed_port)" = 4343 ] || fail "the silent per-machine install stored '$(installed_port)', expected 4343"
  install_package PerMachine LICENSE_SERVER_PORT=99999 REINSTALL=ALL REINSTALLMODE=omus
  expect_exit 67
  [ "$(installed_port)" = 4343 ] || fail "a refused change stored '$(installed_port)'"
  remove_package PerMachine
  expect_exit 0
  [ -z "$(installed_port)" ] || fail "the per-machine uninstall left the port"
}

# 8. The dialogs in other cultures, told by their titles: the port dialog, the message for a bad
#    port, the ready dialog and the end dialog, to an installed port; then a silent install of the
#    Russian package given a bad port ends with 1603 and the Russian refusal, installing nothing.
scenario_cultures() {
  local culture port rejected ready completed name
  while IFS='|' read -r culture port rejected ready completed; do
    name="Culture-$culture"
    kit_build "$name" "$REPO/demo/PortDialog.wxs"
    "$TEST_DIR/ui/add-port-dialog" --culture "$culture" "$TEST_DIR/$name.msi" >/dev/null
    session "$name"
    step ui_wait "$port"
    ui_type 70000
    next
    step ui_wait "$rejected"
    step ui_keys Return
    step ui_wait "$port"
    ui_type 0443
    next
    step ui_wait "$ready"
    step ui_keys Return
    finish_at "$completed"
    expect_exit_ui 0
    expect_shown ExitDlg TextInstall
    [ "$(installed_port)" = 443 ] || fail "$culture: the installed port is '$(installed_port)', expected 443"
    echo "$culture: \"$UI_TITLE\" after a rejected and an accepted port"
    remove_quietly "$name"
  done <<'CULTURES'
de-DE|Setup: Port des Lizenzservers$|^Keine Portnummer: 70000$|^Bereit, .* mit Port 443 zu installieren$|Setup: abgeschlossen$
ru-RU|^Установка .*: порт сервера лицензий$|^Недопустимый номер порта: 70000$|^Всё готово к установке .* с портом 443$|: завершено$
ja-JP|セットアップ: ライセンス サーバーのポート$|^無効なポート番号: 70000$|^インストールの準備完了: .* \(ポート 443\)$|セットアップ: 完了$
CULTURES

  local refusal stored
  refusal="$(python3 -c 'import sys, xml.etree.ElementTree as ET
print(next(s.get("Value") for s in ET.parse(sys.argv[1]).getroot() if s.get("Id") == "CA_RefuseInvalidPort"))' \
    "$TEST_DIR/wix4/CustomActions.ru-RU.wxl")"
  stored="$(msiinfo export "$TEST_DIR/Culture-ru-RU.msi" CustomAction | awk -F'\t' '$1 == "RefuseInvalidPort" { print $4 }')"
  [ "$stored" = "$refusal" ] || fail "the Russian package refuses with '$stored', expected '$refusal'"
  install_package Culture-ru-RU LICENSE_SERVER_PORT=99999
  expect_exit 67
  grep -aq '^Action start [0-9:]*: RefuseInvalidPort\.' "$LOG" || fail "RefuseInvalidPort did not run (log: $LOG)"
  [ -z "$(installed_port)" ] || fail "the refused Russian install stored '$(installed_port)'"
  [ -z "$(installed_products "Port Dialog Demo")" ] || fail "the refused Russian install left the product installed"
  echo "ru-RU, silent, port 99999: exit 1603 with \"$stored\""

  # The whole setup in German and Japanese: Enter on the licence stays, its consent's accelerator
  # goes on, the folder typed is where the file lands.
  local licence folder
  while IFS='|' read -r culture licence folder port ready completed; do
    name="Setup-$culture"
    setup_package "$name" "$culture"
    session "$name"
    step ui_wait "$licence"
    next
    sleep 1
    step ui_wait "$licence"
    step ui_keys alt+a
    next
    step ui_wait "$folder"
    ui_type 'C:\Probe Folder\'
    next
    step ui_wait "$port"
    next
    step ui_wait "$ready"
    expect_text ReadyDlg FolderLine 'C:\Probe Folder\'
    step ui_keys Return
    finish_at "$completed"
    expect_exit_ui 0
    [ "$(sent NewDialog FolderDlg)" -eq 1 ] || fail "$culture: Enter on the licence went on before the consent"
    [ -f "$(on_host 'C:\Probe Folder\')Licence.rtf" ] || fail "$culture: the package's file is not in C:\\Probe Folder\\"
    echo "$culture: licence, folder, port and ready dialogs, installed into C:\\Probe Folder\\"
    remove_quietly "$name"
  done <<'CULTURES'
de-DE|Setup: Lizenzvertrag$|Setup: Zielordner$|Setup: Port des Lizenzservers$|^Bereit, .* mit Port 27000 zu installieren$|Setup: abgeschlossen$
ja-JP|セットアップ: 使用許諾契約書$|セットアップ: インストール先フォルダー$|セットアップ: ライセンス サーバーのポート$|^インストールの準備完了: .* \(ポート 27000\)$|セットアップ: 完了$
CULTURES
}

# 9. A change of port that the person leaves: Back from the port dialog (straight away, after the
#    message, or after the change's ready dialog) to the maintenance dialog puts back the port in use
#    when Change port was pressed, whatever was typed; the repair, the removal or the change that
#    follows works with it, and its end dialog names it. A cancelled change names the port that
#    stays, also where the default stands in for a damaged stored port.
scenario_second_thoughts() {
  local typed way then text
  remove_quietly PortDialog
  silent_install PortDialog LICENSE_SERVER_PORT=080
  while IFS='|' read -r typed way then; do
    maintenance
    step ui_keys alt+c
    step ui_wait "$PORT_DIALOG"
    ui_type "$typed"
    case "$way" in
      rejected)
        next
        step ui_wait "$(rejected "$typed")"
        step ui_keys Return
        step ui_wait "$PORT_DIALOG" ;;
      ready)
        next
        step ui_wait "$(change_ready "$typed")"
        step ui_keys alt+b
        step ui_wait "$PORT_DIALOG" ;;
    esac
    step ui_keys alt+b
    step ui_wait "$MAINTENANCE"
    case "$then" in
      repair)
        step ui_keys Return
        finish_at 'Setup: completed$'
        expect_exit_ui 0
        expect_shown ExitDlg TextRepair
        text="Port Dialog Demo has been repaired. The license server port is 80." ;;
      change)
        # Change port again: the field holds the port in use, not what was typed.
        step ui_keys alt+c
        step ui_wait "$PORT_DIALOG"
        next
        step ui_wait "$(change_ready 80)"
        step ui_keys Escape
        end_cancelled
        expect_exit_ui $((1602 % 256))
        expect_shown UserExitDlg TextChange
        expect_text UserExitDlg TextChange \
          "The change was cancelled, and the license server port of Port Dialog Demo stays 80."
        text="" ;;
      remove)
        step ui_keys alt+m
        step ui_wait 'Setup: remove$'
        step ui_keys Return
        finish_at 'Setup: completed$'
        expect_exit_ui 0
        expect_shown ExitDlg TextRemove
        [ -z "$(installed_products "Port Dialog Demo")" ] || fail "Remove after a left change left the product"
        text="" ;;
    esac
    [ -z "$text" ] || expect_text ExitDlg TextRepair "$text"
    if [ "$then" = remove ]; then
      [ -z "$(installed_port)" ] || fail "Remove after a left change left the stored port '$(installed_port)'"
    else
      [ "$(installed_port)" = 80 ] || fail "'$typed' typed, left by $way, then $then: stored '$(installed_port)', expected 80"
    fi
    echo "'$typed' typed, left by Back ($way), then $then: stored '$(installed_port)', exit $UI_EXIT"
  done <<'CASES'
9000|at once|repair
abc|at once|repair
abc|rejected|repair
9000|ready|repair
9000|at once|change
abc|at once|remove
CASES

  # The stored port damaged: the default stands in, the maintenance dialog names it, and a change
  # cancelled says that it stays.
  silent_install PortDialog LICENSE_SERVER_PORT=080
  wine_reg add "$PORT_KEY" /v LicenseServerPort /d abc /f >/dev/null 2>&1 || fail "could not damage the stored port"
  maintenance
  step ui_keys alt+c
  step ui_wait "$PORT_DIALOG"
  ui_type 9000
  step ui_keys Escape
  end_cancelled
  expect_exit_ui $((1602 % 256))
  expect_text MaintenanceDlg Intro "Port Dialog Demo is installed and uses the license server port 27000. You can change \
the port, repair the installation, or remove Port Dialog Demo."
  expect_text UserExitDlg TextChange \
    "The change was cancelled, and the license server port of Port Dialog Demo stays 27000."
  [ "$(installed_port)" = abc ] || fail "a cancelled change wrote '$(installed_port)' over the damaged port"
  remove_quietly PortDialog
}

# 10. A command line that asks for features has chosen what to do: no maintenance dialog, the
#     progress and end dialogs follow, as with REINSTALL or REMOVE on the command line.
scenario_command_lines() {
  local asked
  remove_quietly PortDialog
  silent_install PortDialog LICENSE_SERVER_PORT=080
  for asked in ADDLOCAL=Main ADDSOURCE=Main ADDDEFAULT=Main ADVERTISE=Main REINSTALL=ALL REMOVE=Main; do
    again PortDialog "$asked"
    finish_at 'Setup: completed$'
    expect_exit_ui 0
    grep -aq '^Action start [0-9:]*: MaintenanceDlg\.' "$LOG" && fail "the maintenance dialog showed for $asked"
    grep -aq '^Action start [0-9:]*: ProgressDlg\.' "$LOG" || fail "no progress dialog for $asked"
    echo "$asked: progress and end dialogs, no maintenance dialog; stored '$(installed_port)'"
  done
  remove_quietly PortDialog
}

# The demo with the whole first install of a wixl package: its licence, the folder APPDIR and a
# banner in front of the port dialog.
LICENCE='Setup: license agreement$'
FOLDER='Setup: installation folder$'
BROWSE='Setup: change the folder$'
FOLDER_REFUSED='Setup: folder not valid$'
NO_SPACE='Setup: not enough disk space$'
setup_package() {
  [ -f "$TEST_DIR/$1.msi" ] && return 0
  kit_build "$1" "$REPO/demo/PortDialog.wxs" "${@:3}"
  python3 "$TEST_DIR/make-banner.py" "$TEST_DIR/banner.bmp"
  "$TEST_DIR/ui/add-port-dialog" ${2:+--culture "$2"} --licence "$TEST_DIR/PortDialogLicence.rtf" --folder APPDIR \
    --banner "$TEST_DIR/banner.bmp" "$TEST_DIR/$1.msi" >/dev/null
}
sent() { grep -ac "Sending control event L\"$1\" L\"$2\"" "$LOG.out" || true; }
# added DIALOG: the controls that the engine made for DIALOG in this run, by the trace.
added() {
  awk -v dialog="L\"$1\"" '/:dialog_create L"/ { inside = ($NF == dialog) }
    inside && /:msi_dialog_add_control / { name = $3; gsub(/^L"|",$/, "", name); print name }' "$LOG.out" |
    sort -u | tr '\n' ' ' | sed 's/ $//'
}
installed_folder() { registry_value "$PORT_KEY" InstallFolder; }
# accept: the consent's accelerator, then Enter, to the folder dialog.
accept() {
  step ui_keys alt+a
  next
  step ui_wait "$FOLDER"
}

# 11. The first install of a wixl package with the whole setup: Enter on the licence stays there
#     until its consent is ticked (by its accelerator), Back goes all the way from the ready
#     dialog to the licence, a folder typed in the folder dialog is where the package's file lands
#     and what RemoveAppdirTrailingBackslash publishes, the ready dialog names it; the banner is
#     drawn from the kit's Binary row; on the installed product the maintenance road is the one
#     without them, and the folder stays.
scenario_setup() {
  local probe='C:\Probe Folder\'
  setup_package Setup
  session Setup
  step ui_wait "$LICENCE"
  next
  sleep 1
  step ui_wait "$LICENCE"
  [ "$(sent NewDialog FolderDlg)" -eq 0 ] || fail "Enter on the licence moved on before its consent was ticked"
  accept
  step ui_keys alt+b
  step ui_wait "$LICENCE"
  next
  step ui_wait "$FOLDER"
  ui_type "$probe"
  next
  step ui_wait "$PORT_DIALOG"
  next
  step ui_wait "$(ready 27000)"
  expect_text ReadyDlg FolderLine "$probe"
  local way back=""
  for way in "$PORT_DIALOG" "$FOLDER" "$LICENCE"; do
    step ui_keys alt+b
    step ui_wait "$way"
    back+="${UI_TITLE##*: } < "
  done
  for way in "$FOLDER" "$PORT_DIALOG" "$(ready 27000)"; do
    next
    step ui_wait "$way"
  done
  install_from_ready 27000
  expect_exit_ui 0
  expect_property APPDIR "$probe"
  expect_property AppdirNoTrailingBackslash 'C:\Probe Folder'
  [ -f "$(on_host "$probe")Licence.rtf" ] || fail "the package's file is not in $probe (log: $LOG)"
  [ "$(installed_folder)" = 'C:\Probe Folder' ] || fail "the folder recorded is '$(installed_folder)', not 'C:\Probe Folder'"
  local dialog
  for dialog in LicenceDlg FolderDlg PortDlg ReadyDlg ProgressDlg ExitDlg; do
    [[ " $(added $dialog) " == *" Banner "* ]] || fail "$dialog has no banner (trace: $LOG.out)"
  done
  grep -aq "SELECT \* FROM \`Binary\` WHERE \`Name\` = 'CustomActionsBanner'" "$LOG.out" ||
    fail "no dialog read the banner's Binary row (trace: $LOG.out)"
  echo "back from the ready dialog: ${back% < }; installed into $probe, published '$(property_value AppdirNoTrailingBackslash)'"

  again Setup
  step ui_wait "$MAINTENANCE"
  step ui_keys Return
  finish_at 'Setup: completed$'
  expect_exit_ui 0
  grep -aq '^Action start [0-9:]*: \(LicenceDlg\|FolderDlg\)\.' "$LOG" && fail "the repair showed the licence or the folder"
  expect_property AppdirNoTrailingBackslash 'C:\Probe Folder'
  [ "$(installed_folder)" = 'C:\Probe Folder' ] || fail "the repair recorded the folder '$(installed_folder)'"
  again Setup
  step ui_wait "$MAINTENANCE"
  step ui_keys alt+m
  step ui_wait 'Setup: remove$'
  step ui_keys Return
  finish_at 'Setup: completed$'
  expect_exit_ui 0
  [ ! -e "$(on_host "$probe")" ] || fail "the removal left $probe"
}

# 12. The folder: Browse and its OK set it, Up goes to the parent folder, Cancel leaves the one
#     there was; folders that Windows would not take are refused, with the message at Next and with
#     the folder dialog's own words when Install sends them back; a disk without the space stops
#     the way on (OutOfDiskSpace, which Wine's costing sets to 0 on any disk, set to 1 after it in a
#     copy of the package).
scenario_folder() {
  local browsed='C:\Browsed Folder\' typed
  setup_package Setup
  session Setup
  step ui_wait "$LICENCE"
  accept
  step ui_keys alt+c
  step ui_wait "$BROWSE"
  # The path field, along the browse dialog's keyboard order from its first control.
  step ui_keys Tab Tab Tab Tab
  ui_type 'C:\Elsewhere\'
  step ui_keys Escape
  step ui_wait "$FOLDER"
  step ui_keys alt+c
  step ui_wait "$BROWSE"
  step ui_keys alt+u
  next
  step ui_wait "$FOLDER"
  next
  step ui_wait "$PORT_DIALOG"
  next
  step ui_wait "$(ready 27000)"
  [[ "$(shown_text ReadyDlg FolderLine)" == *'\AppData\Local\' ]] ||
    fail "Up and OK in the browse dialog gave '$(shown_text ReadyDlg FolderLine)', not the parent of the demo's folder"
  step ui_keys alt+b
  step ui_wait "$PORT_DIALOG"
  step ui_keys alt+b
  step ui_wait "$FOLDER"
  step ui_keys alt+c
  step ui_wait "$BROWSE"
  step ui_keys Tab Tab Tab Tab
  ui_type "$browsed"
  next
  step ui_wait "$FOLDER"
  next
  step ui_wait "$PORT_DIALOG"
  next
  install_from_ready 27000
  expect_exit_ui 0
  expect_property APPDIR "$browsed"
  [ -f "$(on_host "$browsed")Licence.rtf" ] || fail "the package's file is not in $browsed (log: $LOG)"
  [ "$(sent SpawnDialog FolderInvalidDlg)" -eq 0 ] || fail "a folder was refused on the way"

  # Each typed and passed on by Next's accelerator, which takes the focus from the field first.
  # Wine's own path field passes no relative path on: the folder stays as it was, and goes on.
  local table=""
  session Setup
  step ui_wait "$LICENCE"
  accept
  ui_type 'Probe Folder'
  step ui_keys alt+n
  step ui_wait "$PORT_DIALOG"
  step ui_keys alt+b
  step ui_wait "$FOLDER"
  while IFS='|' read -r typed; do
    ui_type "$typed"
    step ui_keys alt+n
    step ui_wait "$FOLDER_REFUSED"
    expect_text FolderInvalidDlg FolderLine "$typed"
    step ui_keys Return
    step ui_wait "$FOLDER"
    # The focus is on Next again: the field is two Tabs on, past Cancel.
    step ui_keys Tab Tab
    table+="'$typed' refused; "
  done <<'CASES'
C:\a<b
C:\Pipe|Folder
C:\What?
C:\Star*
C:\"Quoted"
\Rooted Folder
C:Drive Relative
CASES
  [ "$(sent SpawnDialog FolderInvalidDlg)" -eq 7 ] || fail "$(sent SpawnDialog FolderInvalidDlg) refusals, not 7"
  [[ " $(added FolderInvalidDlg) " != *" Banner "* ]] || fail "the message box has a banner (trace: $LOG.out)"
  # Enter passes the field on only as the dialog closes (Wine), after Next's checks of the folder
  # there was: Install checks it again and sends it back.
  ui_type 'C:\Probe Folder\'
  step ui_keys alt+n
  step ui_wait "$PORT_DIALOG"
  step ui_keys alt+b
  step ui_wait "$FOLDER"
  ui_type 'C:\a<b'
  next
  step ui_wait "$PORT_DIALOG"
  next
  step ui_wait "$(ready 27000)"
  next
  step ui_wait "$FOLDER"
  expect_shown FolderDlg "Intro Refused"
  ui_type 'C:\Probe Folder\'
  step ui_keys alt+n
  step ui_wait "$PORT_DIALOG"
  next
  install_from_ready 27000
  expect_exit_ui 0
  [ "$(sent SpawnDialog FolderInvalidDlg)" -eq 7 ] || fail "a folder was refused that was not to be"
  [ -f "$(on_host 'C:\Probe Folder\')Licence.rtf" ] || fail "the package's file is not in C:\\Probe Folder\\ (log: $LOG)"
  [ ! -e "$(on_host 'C:\a<b')" ] || fail "something was installed into C:\\a<b"
  echo "${table}'Probe Folder' kept the folder (Wine's path field); Enter on 'C:\\a<b': back from Install"
  remove_quietly Setup

  cp "$TEST_DIR/Setup.msi" "$TEST_DIR/Full.msi"
  # Wine's costing sets it to 0, whatever the disk: set to 1 after it, as Windows' costing would.
  msibuild "$TEST_DIR/Full.msi" \
    -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('FillTheDisk', 51, 'OutOfDiskSpace', '1')" \
    -q "INSERT INTO \`InstallUISequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('FillTheDisk', '', 1001)"
  session Full
  step ui_wait "$LICENCE"
  accept
  next
  step ui_wait "$NO_SPACE"
  step ui_keys Return
  step ui_wait "$FOLDER"
  expect_shown FolderDlg "NoSpace"
  step ui_keys Escape
  end_cancelled
  expect_exit_ui $((1602 % 256))
  [ "$(sent NewDialog PortDlg)" -eq 0 ] || fail "the folder dialog went on without the space"
}

SCENARIOS="validation cancel other-packages maintenance progress upgrade per-machine cultures second-thoughts command-lines setup folder"
case " $SCENARIOS " in
  *" $SCENARIO "*) ;;
  *) echo "usage: port-dialog.sh SCENARIO, one of: $SCENARIOS" >&2; exit 2 ;;
esac
started=$SECONDS
ensure_prefix
ui_fast_dialogs
kit_package PortDialog PortDialog
# Each build is a product of its own (Id="*") with the one port component: a product that another
# scenario left would keep the component, and so the stored port, installed.
remove_products "Port Dialog Demo"
"scenario_${SCENARIO//-/_}"
remove_products "Port Dialog Demo"
echo "$SCENARIO driven in $((SECONDS - started)) s"
finish
