#!/usr/bin/env bash
# RefreshEnvironmentVariables under Wine: a listening top-level window sees one WM_SETTINGCHANGE
# for "Environment" per call of the action. A window needs a display, so the test runs under Xvfb.
source "$(dirname "$0")/lib.sh"
: "${PROGRAMS:?PROGRAMS names the folder of the test programs}"

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 640x480x24" bash "$0" "$@"
fi

cp "$PROGRAMS/listener.exe" "$TEST_DIR/listener.exe"
heard="$TEST_DIR/heard.txt"
ready="$TEST_DIR/ready"
stop="$TEST_DIR/stop"

# listen_during NAME: installs NAME.msi while the listener runs; leaves what it heard in $heard.
listen_during() {
  rm -f "$heard" "$ready" "$stop"
  ensure_prefix
  wine "$TEST_DIR/listener.exe" "$(winpath "$heard")" "$(winpath "$ready")" "$(winpath "$stop")" &
  local listener=$! waited=0
  while [ ! -f "$ready" ] && [ $waited -lt 300 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  [ -f "$ready" ] || fail "the listener did not start"
  install_package "$1"
  touch "$stop"
  wait "$listener" || fail "the listener ended with an error"
  touch "$heard"
}

build_package twice "$(product Broadcast '
    <CustomAction Id="RefreshEnvironmentVariables" BinaryKey="CustomActionsDll"
                  DllEntry="_RefreshEnvironmentVariables@4" Execute="immediate" Return="check" Impersonate="yes"/>
    <CustomAction Id="RefreshEnvironmentVariablesAgain" BinaryKey="CustomActionsDll"
                  DllEntry="_RefreshEnvironmentVariables@4" Execute="immediate" Return="check" Impersonate="yes"/>
    <InstallExecuteSequence>
      <Custom Action="RefreshEnvironmentVariables" Sequence="1001"/>
      <Custom Action="RefreshEnvironmentVariablesAgain" Sequence="1002"/>
    </InstallExecuteSequence>')"
listen_during twice
expect_exit 0
expect_action_ran RefreshEnvironmentVariables
expect_action_ran RefreshEnvironmentVariablesAgain
expect_module_lines
expected="wParam=0 lParam=Environment
wParam=0 lParam=Environment"
[ "$(tr -d '\r' <"$heard")" = "$expected" ] || fail "the listener heard:
$(cat "$heard")
expected two environment broadcasts"

# Without the action, the installation itself broadcasts nothing: the two above came from the module.
build_package none "$(product Broadcast '')"
listen_during none
expect_exit 0
[ ! -s "$heard" ] || fail "an installation without the action broadcast: $(cat "$heard")"
finish
