#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The demo package, authored only from CustomActions.wxi, runs all four actions under Wine.
source "$(dirname "$0")/lib.sh"
with_display "$@"
REPO="$(cd "$E2E_DIR/../.." && pwd)"

# The stored port is the demo product's: none of it may be left from other runs in this prefix.
ensure_prefix
remove_products "CustomActions Demo"
kit_build Demo "$REPO/demo/Demo.wxs"
"$TEST_DIR/finish-package" "$TEST_DIR/Demo.msi" >/dev/null

listen_during Demo
expect_exit 0
for action in ValidatePortNumber RemoveAppdirTrailingBackslash LaunchProcessSync LaunchProcessSyncDeferred \
  RefreshEnvironmentVariables; do
  expect_action_ran "$action"
done
expect_property PortNumberValid TRUE
expect_property LICENSE_SERVER_PORT 80
expect_property DEMO_PORT_ACCEPTED yes
expect_property AppdirNoTrailingBackslash "$(property_value APPDIR | sed 's/\\$//')"
expect_property DEMO_EXIT_CODE 3
expect_module_lines
[ "$(tr -d '\r' <"$heard")" = "$ENVIRONMENT_BROADCAST" ] || fail "the listener heard: $(cat "$heard")"

expect_property_in_registry() {
  local actual
  actual="$(registry_value 'HKCU\Software\CustomActionsDemo' LicenseServerPort)"
  [ "$actual" = "$1" ] || fail "the stored port is '$actual', expected '$1'"
}
expect_property_in_registry 80

# The installed demo repaired and removed: the remembered port comes back, the steps of the
# install stay out of both.
install_package Demo REINSTALL=ALL REINSTALLMODE=omus
expect_exit 0
expect_property LICENSE_SERVER_PORT 80
expect_property_in_registry 80
remove_package Demo
expect_exit 0
grep -aq '^Action start [0-9:]*: LaunchProcessSync\.' "$LOG" && fail "the install's launch ran at the uninstall"
expect_property_in_registry ""

# The same package with a port that is not one: a silent install refuses it before anything is
# written, and the condition on the verdict keeps its step out.
listen_during Demo LICENSE_SERVER_PORT=http
expect_exit 67
expect_property PortNumberValid FALSE
expect_no_property DEMO_PORT_ACCEPTED
expect_property_in_registry ""
finish
