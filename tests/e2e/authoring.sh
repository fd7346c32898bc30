#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The demo package, authored only from CustomActions.wxi, runs all four actions under Wine.
source "$(dirname "$0")/lib.sh"
with_display "$@"
REPO="$(cd "$E2E_DIR/../.." && pwd)"

kit_build Demo "$REPO/demo/Demo.wxs"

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

# The same package with a port that is not one: the condition on the verdict keeps its step out.
listen_during Demo LICENSE_SERVER_PORT=http
expect_exit 0
expect_property PortNumberValid FALSE
expect_no_property DEMO_PORT_ACCEPTED
finish
