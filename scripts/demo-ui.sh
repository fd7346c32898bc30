#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make demo-ui: builds build/demo-ui/PortDialog.msi from the kit in dist/ alone, with the demo's
# licence and its folder APPDIR in front of the port dialog, and installs it with its full UI under
# Wine. With a display, a person clicks through; without one (or with --drive) it runs on an Xvfb
# of its own and is driven by the keyboard: the licence accepted, a folder picked (C:\Port Dialog
# Demo\), 70000 brings the message, 080 is accepted as 80, Enter goes on to the end; run again, the
# maintenance dialog repairs. --screenshots DIR keeps pictures of each dialog, the browse dialog, a
# refused folder, the progress dialog and its question among them, a refused repair's failure
# dialog, the licence with a banner, and of the licence, the folder, the port dialog, its message,
# the ready, progress, end, maintenance, change and failure dialogs in the other six cultures
# (setup-licence-CULTURE.png, port-dialog-CULTURE.png ...).
set -euo pipefail
cd "$(dirname "$0")/.."
REPO="$PWD"
drive=no
shots=""
while [ $# -gt 0 ]; do
  case "$1" in
    --drive) drive=yes ;;
    --screenshots) shots="$2"; drive=yes; shift ;;
    *) echo "usage: demo-ui.sh [--drive] [--screenshots DIR]" >&2; exit 2 ;;
  esac
  shift
done
if [ $drive = no ] && { [ -z "${DISPLAY:-}" ] || ! xdotool getdisplaygeometry >/dev/null 2>&1; }; then
  drive=yes
fi
[ -z "$shots" ] || shots="$(mkdir -p "$shots" && cd "$shots" && pwd)"
# Driven runs get a display of their own, whatever DISPLAY the caller has.
if [ $drive = yes ]; then
  source scripts/display.sh
  display_start 800x600x24
  trap display_stop EXIT
fi

WORK="$REPO/build/demo-ui"
rm -rf "$WORK"
mkdir -p "$WORK"
cp -r dist/. "$WORK/"
cp demo/PortDialog.wxs demo/PortDialogLicence.rtf demo/make-banner.py "$WORK/"
# setup_package NAME [ADD-PORT-DIALOG OPTIONS]: the demo as NAME.msi with its licence and folder.
setup_package() {
  (cd "$WORK" && { [ "$1" = PortDialog ] || cp PortDialog.wxs "$1.wxs"; } && wixl -o "$1.msi" "$1.wxs" &&
    ui/add-port-dialog "${@:2}" --licence PortDialogLicence.rtf --folder APPDIR "$1.msi" >/dev/null)
}
setup_package PortDialog
PICKED='C:\Port Dialog Demo\'
# slow PACKAGE: the execute phase lasts a moment only: for the pictures of the progress dialog and
# its question, the kit's commit form runs Wine's ping for four seconds at the end of it.
slow() {
  msibuild "$1" \
    -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('LaunchProcessSyncCommit', 'C:\\windows\\system32\\ping.exe -n 5 127.0.0.1')" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('LaunchProcessSyncCommit', 'NOT REMOVE~=\"ALL\"', 6593)"
}
[ -z "$shots" ] || slow "$WORK/PortDialog.msi"
echo "package: $WORK/PortDialog.msi"

source scripts/wine.sh
source scripts/ui.sh
use_wine_prefix "$REPO/build/demo/prefix-win32" win32
[ -f "$WINEPREFIX/.ready" ] || echo "creating the Wine prefix $WINEPREFIX ..."
ensure_prefix
(cd "$WORK" && wine_msiexec /x PortDialog.msi /qn >/dev/null 2>&1) || true
log="$WORK/PortDialog.log"

if [ $drive = no ]; then
  ui_managed_dialogs
  echo "the installer's dialogs are on $DISPLAY: type a port, press Next, and go on to the end"
  set +e
  (cd "$WORK" && wine_msiexec /i PortDialog.msi /l*v "$log")
  UI_EXIT=$?
  set -e
  wineserver -w || true
else
  ui_fast_dialogs
  shot() { [ -z "$shots" ] || { ui_screenshot "$shots/$1.png"; echo "    screenshot: $shots/$1.png"; }; }
  say() { echo "  $*"; }
  ui_start "$WORK/PortDialog.msi" "$log"
  ui_wait 'Setup: license agreement$'
  say "dialog \"$UI_TITLE\""
  shot setup-licence
  say "pressed Enter: Next is disabled until the licence is accepted; Alt+A ticks it, Enter goes on"
  ui_keys Return alt+a Return
  ui_wait 'Setup: installation folder$'
  say "dialog \"$UI_TITLE\""
  shot setup-folder
  if [ -n "$shots" ]; then
    ui_keys alt+c
    ui_wait 'Setup: change the folder$'
    say "Change: dialog \"$UI_TITLE\""
    shot setup-browse
    ui_keys Escape
    ui_wait 'Setup: installation folder$'
    # Back in the path field, past Space, Back, Next and Cancel from Change.
    ui_keys Tab Tab Tab Tab Tab
    ui_type 'C:\Port<Dialog Demo'
    ui_keys alt+n
    ui_wait 'Setup: folder not valid$'
    say "typed C:\\Port<Dialog Demo, pressed Alt+N (Next): \"$UI_TITLE\""
    shot setup-folder-refused
    ui_keys Return
    ui_wait 'Setup: installation folder$'
    ui_keys Tab Tab
  fi
  ui_type "$PICKED"
  say "typed $PICKED, pressed Alt+N (Next)"
  ui_keys alt+n
  ui_wait 'Setup: license server port$'
  say "dialog \"$UI_TITLE\""
  ui_keys ctrl+a BackSpace
  xdotool type --delay 40 70000
  shot port-dialog
  say "typed 70000, pressed Enter (Next)"
  ui_keys Return
  ui_wait '^Not a port number'
  say "message \"$UI_TITLE\""
  shot port-rejected
  say "pressed Enter (OK)"
  ui_keys Return
  ui_wait 'Setup: license server port$'
  say "back at \"$UI_TITLE\""
  ui_type 080
  say "typed 080, pressed Enter (Next)"
  ui_keys Return
  ui_wait '^Ready to install'
  say "dialog \"$UI_TITLE\""
  shot port-ready
  say "pressed Enter (Install)"
  ui_keys Return
  if [ -n "$shots" ]; then
    ui_wait 'Setup: in progress$'
    say "dialog \"$UI_TITLE\""
    sleep 1
    shot port-progress
    # Its Cancel (the mouse: a modeless dialog takes no keys under Wine) asks, on No.
    ui_click 340 195
    ui_wait 'Setup: cancel$'
    say "Cancel: dialog \"$UI_TITLE\", pressed Enter (No)"
    shot port-cancel
    ui_keys Return
  fi
  ui_wait 'Setup: completed$'
  say "dialog \"$UI_TITLE\""
  shot port-completed
  say "pressed Enter (Finish)"
  ui_keys Return
  ui_wait_end
  first_exit=$UI_EXIT
  # The installed product run again: the maintenance dialog, and its Repair.
  ui_start "$WORK/PortDialog.msi" "$WORK/PortDialog-maintenance.log"
  ui_wait 'Setup: change, repair or remove$'
  say "run again: dialog \"$UI_TITLE\""
  shot port-maintenance
  say "pressed Enter (Repair)"
  ui_keys Return
  ui_wait 'Setup: completed$'
  say "dialog \"$UI_TITLE\""
  shot port-repaired
  say "pressed Enter (Finish)"
  ui_keys Return
  ui_wait_end
  if [ -n "$shots" ]; then
    # Again: Change port shows the port dialog with Back; Remove asks first; Cancel there ends it.
    ui_start "$WORK/PortDialog.msi" "$WORK/PortDialog-remove.log"
    ui_wait 'Setup: change, repair or remove$'
    ui_keys alt+c
    ui_wait 'Setup: license server port$'
    say "Change port: dialog \"$UI_TITLE\", with Back"
    shot port-change
    ui_keys alt+b
    ui_wait 'Setup: change, repair or remove$'
    ui_keys alt+m
    ui_wait 'Setup: remove$'
    say "Remove: dialog \"$UI_TITLE\""
    shot port-remove
    ui_keys Escape
    ui_wait 'Setup: cancelled$'
    ui_keys Return
    ui_wait_end
    # A repair given a bad port: Wine's own message box, then the failure dialog.
    ui_start "$WORK/PortDialog.msi" "$WORK/PortDialog-failed.log" REINSTALL=ALL REINSTALLMODE=omus LICENSE_SERVER_PORT=99999
    ui_wait '^Error$'
    ui_keys Return
    ui_wait 'Setup: failed$'
    say "a repair with port 99999: dialog \"$UI_TITLE\""
    shot port-failed
    ui_keys Return
    ui_wait_end
  fi
  UI_EXIT=$first_exit
  if [ -n "$shots" ]; then
    # With a banner: the licence, then Cancel.
    (cd "$WORK" && python3 make-banner.py banner.bmp)
    setup_package PortDialog-banner --banner banner.bmp
    ui_start "$WORK/PortDialog-banner.msi" "$WORK/PortDialog-banner.log"
    ui_wait 'Setup: license agreement$'
    say "with a banner: dialog \"$UI_TITLE\""
    shot setup-banner
    ui_keys Escape
    ui_wait 'Setup: cancelled$'
    ui_keys Return
    ui_wait_end
  fi
  # The same package in the other cultures, each told by the titles of its licence, folder and port
  # dialogs, its end dialogs for success, cancel and failure, and its maintenance dialog.
  while IFS='|' read -r culture licence folder port progress completed cancelled maintenance failed; do
    [ -n "$shots" ] || break
    setup_package "PortDialog-$culture" --culture "$culture"
    slow "$WORK/PortDialog-$culture.msi"
    ui_start "$WORK/PortDialog-$culture.msi" "$WORK/PortDialog-$culture.log"
    ui_wait "$licence"
    say "$culture: dialog \"$UI_TITLE\""
    shot "setup-licence-$culture"
    # The consent, reached by the tab order (its accelerator is Cyrillic in Russian), then Next.
    ui_keys Tab space Return
    ui_wait "$folder"
    shot "setup-folder-$culture"
    ui_keys Return
    ui_wait "$port"
    say "$culture: dialog \"$UI_TITLE\""
    ui_keys ctrl+a BackSpace
    xdotool type --delay 40 70000
    shot "port-dialog-$culture"
    ui_keys Return
    ui_wait ' 70000$'
    shot "port-rejected-$culture"
    ui_keys Return
    ui_wait "$port"
    ui_type 080
    ui_keys Return
    ui_wait ' 80( |\)|$)'
    say "$culture: dialog \"$UI_TITLE\""
    shot "port-ready-$culture"
    ui_keys Return
    ui_wait "$progress"
    sleep 1
    shot "port-progress-$culture"
    ui_wait "$completed"
    shot "port-completed-$culture"
    ui_keys Return
    ui_wait_end
    ui_start "$WORK/PortDialog-$culture.msi" "$WORK/PortDialog-$culture-maintenance.log"
    ui_wait "$maintenance"
    say "$culture: run again: dialog \"$UI_TITLE\""
    shot "port-maintenance-$culture"
    # Change port, reached by the tab order (Repair, then Change port), whose accelerator differs
    # by culture: its ready dialog, then Cancel and the cancelled change's text.
    ui_keys Tab space
    ui_wait "$port"
    ui_keys Return
    ui_wait ' 80( |\)|$)'
    say "$culture: Change port, Next: dialog \"$UI_TITLE\""
    shot "port-change-ready-$culture"
    ui_keys Escape
    ui_wait "$cancelled"
    shot "port-change-cancelled-$culture"
    ui_keys Return
    ui_wait_end
    ui_start "$WORK/PortDialog-$culture.msi" "$WORK/PortDialog-$culture-failed.log" REINSTALL=ALL REINSTALLMODE=omus \
      LICENSE_SERVER_PORT=99999
    ui_wait '^Error$'
    ui_keys Return
    ui_wait "$failed"
    say "$culture: a repair with port 99999: dialog \"$UI_TITLE\""
    shot "port-failed-$culture"
    ui_keys Return
    ui_wait_end
    (cd "$WORK" && wine_msiexec /x "PortDialog-$culture.msi" /qn >/dev/null 2>&1) || true
  done <<'CULTURES'
de-DE|Setup: Lizenzvertrag$|Setup: Zielordner$|Setup: Port des Lizenzservers$|Setup: wird ausgeführt$|Setup: abgeschlossen$|Setup: abgebrochen$|Setup: ändern, reparieren oder entfernen$|Setup: fehlgeschlagen$
fr-FR|: contrat de licence$|: dossier d’installation$|: port du serveur de licences$|: en cours$|: terminée$|: annulée$|: modifier, réparer ou supprimer$|: échec$
es-ES|: contrato de licencia$|: carpeta de instalación$|: puerto del servidor de licencias$|: en curso$|: completada$|: cancelada$|: cambiar, reparar o quitar$|: error$
ru-RU|: лицензионное соглашение$|: папка установки$|: порт сервера лицензий$|: выполняется$|: завершено$|: отменено$|: обслуживание$|: ошибка$
ja-JP|セットアップ: 使用許諾契約書$|セットアップ: インストール先フォルダー$|セットアップ: ライセンス サーバーのポート$|セットアップ: 実行中$|セットアップ: 完了$|セットアップ: キャンセルされました$|セットアップ: 変更、修復、削除$|セットアップ: 失敗しました$
zh-CN|安装程序: 许可协议$|安装程序: 安装文件夹$|安装程序: 许可证服务器端口$|安装程序: 进行中$|安装程序: 已完成$|安装程序: 已取消$|安装程序: 更改、修复或删除$|安装程序: 失败$
CULTURES
  UI_EXIT=$first_exit
fi

# reg query ends with 1 when the value is not there, with something else when it could not read.
set +e
stored="$(wine reg query 'HKCU\Software\CustomActionsPortDialogDemo' /v LicenseServerPort 2>&1)"
status=$?
set -e
case $status in
  0) installed="$(tr -d '\r' <<<"$stored" | awk '$1 == "LicenseServerPort" {print $3}')" ;;
  1) installed="" ;;
  *) installed="(could not read: reg query ended with $status)" ;;
esac
echo
echo "installer exit code: $UI_EXIT"
echo "PortNumberValid = $(log_property "$log" PortNumberValid), LICENSE_SERVER_PORT = $(log_property "$log" LICENSE_SERVER_PORT)"
echo "ValidatePortNumber ran $(grep -ac '^Action start [0-9:]*: ValidatePortNumber\.' "$log") time(s), once per Next and once in the execute sequence"
echo "installed: HKCU\\Software\\CustomActionsPortDialogDemo LicenseServerPort = ${installed:-(nothing)}"
echo "APPDIR = $(log_property "$log" APPDIR), AppdirNoTrailingBackslash = $(log_property "$log" AppdirNoTrailingBackslash) (RemoveAppdirTrailingBackslash)"
echo "verbose log: $log"
