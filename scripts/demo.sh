#!/usr/bin/env bash
# Builds the demo package from dist/ and demo/Demo.wxs, installs it under Wine's installer engine and
# prints, for each action, what it was given and what it published.
set -euo pipefail
cd "$(dirname "$0")/.."
WORK="$PWD/build/demo"
mkdir -p "$WORK"
cp dist/CustomActions.dll dist/CustomActions.wxi demo/Demo.wxs "$WORK/"
(cd "$WORK" && wixl -o Demo.msi Demo.wxs)

source scripts/wine.sh
use_wine_prefix "$WORK/prefix"
[ -f "$WINEPREFIX/.ready" ] || echo "creating the Wine prefix $WINEPREFIX ..."
ensure_prefix
log="$WORK/Demo.log"
rm -f "$log"
set +e
(cd "$WORK" && wine msiexec /i Demo.msi /qn /l*v "$log" >"$WORK/msiexec.out" 2>&1)
exit_code=$?
set -e
wineserver -w || true

property() { log_property "$log" "$1"; }
result() {
  # Wine logs "Return value 1" for an action that returned ERROR_SUCCESS.
  if grep -aq "^Action ended [0-9:]*: $1\. Return value 1\.\$" "$log"; then echo "0 (success)"; else echo "failed"; fi
}
row() { printf '%-32s | %-46s | %s\n' "$1" "$2" "$3"; }

echo
row "action" "given" "published"
row "--------------------------------" "----------------------------------------------" "---------------------------------------------"
row "ValidatePortNumber" "LICENSE_SERVER_PORT = 080" \
  "PortNumberValid = $(property PortNumberValid), LICENSE_SERVER_PORT = $(property LICENSE_SERVER_PORT)"
row "RemoveAppdirTrailingBackslash" "APPDIR = $(property APPDIR)" \
  "AppdirNoTrailingBackslash = $(property AppdirNoTrailingBackslash)"
row "LaunchProcessSync (immediate)" "CustomActionData = cmd.exe /c exit 3" \
  "LaunchProcessReturnValue = $(property DEMO_EXIT_CODE); result $(result LaunchProcessSync)"
row "LaunchProcessSyncDeferred" "LaunchProcessSyncDeferred = cmd.exe /c exit 0" \
  "result $(result LaunchProcessSyncDeferred)"
row "RefreshEnvironmentVariables" "(nothing)" "one broadcast; result $(result RefreshEnvironmentVariables)"
echo
echo "a condition on PortNumberValid = \"TRUE\" ran: DEMO_PORT_ACCEPTED = $(property DEMO_PORT_ACCEPTED)"
echo "msiexec exit code: $exit_code"
echo "verbose log: $log"
[ "$exit_code" -eq 0 ]
