#!/usr/bin/env bash
# The demo package, authored only from CustomActions.wxi, runs all four actions under Wine.
source "$(dirname "$0")/lib.sh"
with_display "$@"
REPO="$(cd "$E2E_DIR/../.." && pwd)"

cp "$KIT/CustomActions.wxi" "$REPO/demo/Demo.wxs" "$TEST_DIR/"
# The module goes only where the include's variable says it is: a wrong pick fails the build.
module_path=CustomActions.dll
[ "$MODULE_ARCH" = x64 ] && module_path=x64/CustomActions.dll
mkdir -p "$TEST_DIR/x64"
cp "$MODULE" "$TEST_DIR/$module_path"
wixl_build Demo -D "CustomActionsPlatform=$MODULE_ARCH"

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
