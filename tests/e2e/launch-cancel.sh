#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The person's Cancel during a quiet launch in the script, on the progress dialog under Xvfb: the
# kit's port-dialog package, whose registration launch is made a quiet one that runs a program
# lasting 20 s, which has started a child lasting as long. The launch sends the engine a progress
# message twice a second, and would end both programs and the installation (1602) on the engine's
# answer that the person cancelled (the host tests show it). Wine 8.0 never gives that answer: it
# answers every progress message with IDOK, also once the person has confirmed the Cancel, closes
# the progress dialog and goes on. This test holds Wine to that, so that a Wine that changes it is
# noticed, and shows what Wine can: the messages reach its progress dialog, and add no log line.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/printwith.sh"
with_display
REPO="$(cd "$E2E_DIR/../.." && pwd)"
source "$REPO/scripts/ui.sh"
: "${PROGRAMS:?PROGRAMS names the folder of the test programs}"

cp "$PROGRAMS/printwith.exe" "$TEST_DIR/printwith.exe"
ended="$TEST_DIR/program-ended"
child_ended="$TEST_DIR/child-ended"
stop="$TEST_DIR/stop"
ensure_prefix
ui_fast_dialogs
kit_build Cancel "$REPO/demo/PortDialog.wxs"
"$TEST_DIR/ui/add-port-dialog" "$TEST_DIR/Cancel.msi" >/dev/null
# The per-user demo registers with the kit's deferred AsUser launch: here the quiet one, with the
# lasting program as its command line.
launch="\"$(winpath "$TEST_DIR/printwith.exe")\" tree 20000 \"$(winpath "$ended")\" \"$(winpath "$child_ended")\" \"$(winpath "$stop")\""
msibuild "$TEST_DIR/Cancel.msi" \
  -q "UPDATE \`CustomAction\` SET \`Target\` = '$launch' WHERE \`Action\` = 'SetRegistration'" \
  -q "UPDATE \`CustomAction\` SET \`Target\` = '_LaunchProcessSyncQuiet@4' WHERE \`Action\` = 'LaunchProcessSyncDeferredAsUser'"
remove_products "Port Dialog Demo"

step() {
  "$@" && return 0
  fail "step failed: $*"
  echo "visible windows: $(ui_titles | tr '\n' '|')" >&2
  ui_stop
  touch "$stop"
  finish
}

installs=$((installs + 1))
LOG="$TEST_DIR/Cancel.$installs.log"
E2E_STEP="msiexec /i Cancel.msi with its full UI, Cancel pressed during the quiet launch"
WINEDEBUG=trace+msi ui_start "$TEST_DIR/Cancel.msi" "$LOG"
step ui_wait 'Setup: license server port$'
step ui_keys Return
step ui_wait '^Ready to install .* with port 27000$'
step ui_keys Return
step ui_wait 'Setup: in progress$'
# The launch is under way once the program has said that it started its child.
deadline=$((SECONDS + 60))
until grep -aqx '> started a child' <<<"$(tr -d '\r' <"$LOG" 2>/dev/null)"; do
  [ $SECONDS -lt $deadline ] || { fail "the quiet launch did not start its program within 60 s (log: $LOG)"; break; }
  sleep 0.2
done
[ "$(running_printwith | wc -l)" -eq 2 ] || fail "the program and its child are not both running: '$(running_printwith | tr '\n' '|')'"
# The Cancel button's middle, in pixels of the dialog's frame; then Yes to its question.
step ui_click 340 195
step ui_wait 'Setup: cancel$'
step ui_keys alt+y
# Wine goes on as if nobody had cancelled: the launch's program and its child run to their end.
step ui_wait 'Setup: completed$'
step ui_keys Return
step ui_wait_end
[ "$UI_EXIT" -eq 0 ] || fail "installer exit code $UI_EXIT: Wine no longer goes on after a Cancel during a custom action, expected 0 (log: $LOG)"
[ -f "$ended" ] && [ -f "$child_ended" ] || fail "the program or its child did not run to its end (log: $LOG)"
[ -n "$(installed_products "Port Dialog Demo")" ] || fail "the product is not installed (log: $LOG)"
expect_module_lines
lines="$(tr -d '\r' <"$LOG")"
grep -aq '^NOTE: the installation was cancelled' <<<"$lines" && fail "the launch took the engine's answer for a cancel (log: $LOG)"
# Each progress message of the module reaches the progress dialog as a move by no ticks; the engine
# logs none of them (its own records show as '1: ...' lines).
signs="$(grep -ac 'dialog_handle_event progress: func 2 val1 0 val2 2147483648' "$LOG.out" || true)"
[ "$signs" -ge 20 ] || fail "the progress dialog had $signs moves by no ticks during a 20 s launch, expected 2 a second (trace: $LOG.out)"
records="$(grep -ac '^1: 2 2: 0 $' <<<"$lines" || true)"
[ "$records" -le 1 ] || fail "the log has $records records '1: 2 2: 0': the progress messages were logged (log: $LOG)"
echo "Wine answered the Cancel during the launch with nothing: $signs progress messages reached the dialog, the installation ended with 0"
remove_products "Port Dialog Demo"
finish
