#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the demo package from dist/ and demo/Demo.wxs and installs it under Wine's installer engine:
# on a 32-bit system with the 32-bit module, then on a 64-bit system with the 32-bit module in an
# x86 package and the x64 module in an x64 package, and meanwhile on an ARM64 system (ARM64 Wine
# under emulation, see scripts/arm64-system.sh) with the ARM64 module in an ARM64 package, once that
# system is made (until then it is made in the background, and the last line says so). Prints, for
# each action, what it was given and what it published.
set -euo pipefail
cd "$(dirname "$0")/.."
WORK="$PWD/build/demo"
source scripts/wine.sh

# demo_install SYSTEM MODULE_ARCH: builds the package for the module's platform and installs it on
# SYSTEM; sets LOG and EXIT_CODE.
demo_install() {
  local system="$1" arch="$2" dir="$WORK/$1-$2"
  rm -rf "$dir"
  mkdir -p "$dir"
  cp -r dist/CustomActions.dll dist/x64 dist/arm64 dist/CustomActions.wxi demo/Demo.wxs "$dir/"
  cp -r dist/finish-package dist/kit "$dir/"
  (cd "$dir" && build_msi "$arch" Demo.wxs Demo.msi -D "CustomActionsPlatform=$arch" && ./finish-package Demo.msi >/dev/null)
  use_wine_prefix "$WORK/prefix-$system" "$system"
  # An ARM64 prefix is a fresh copy of the system's booted one on every run.
  [ "$system" = arm64 ] && rm -rf "$WINEPREFIX"
  ensure_prefix
  LOG="$dir/Demo.log"
  set +e
  (cd "$dir" && wine_msiexec /i Demo.msi /qn /l*v "$LOG" >"$dir/msiexec.out" 2>&1)
  EXIT_CODE=$?
  set -e
  echo "$EXIT_CODE" >"$dir/exit"
  wineserver -w || true
}

property() { log_property "$LOG" "$1"; }
result() {
  # Wine logs "Return value 1" for an action that returned ERROR_SUCCESS.
  if grep -aq "^Action ended [0-9:]*: $1\. Return value 1\.\$" "$LOG"; then echo "0 (success)"; else echo "failed"; fi
}
# The published values of one install, one line per action, as the tables show them.
published() {
  echo "PortNumberValid = $(property PortNumberValid), LICENSE_SERVER_PORT = $(property LICENSE_SERVER_PORT)"
  echo "AppdirNoTrailingBackslash = $(property AppdirNoTrailingBackslash)"
  echo "LaunchProcessReturnValue = $(property DEMO_EXIT_CODE); result $(result LaunchProcessSync)"
  echo "result $(result LaunchProcessSyncDeferred)"
  echo "one broadcast; result $(result RefreshEnvironmentVariables)"
}
actions=(ValidatePortNumber RemoveAppdirTrailingBackslash "LaunchProcessSync (immediate)" LaunchProcessSyncDeferred
  RefreshEnvironmentVariables)
# line ACTION COLUMN...: one row of a table.
line() {
  printf '%-32s' "$1"
  shift
  printf ' | %-48s' "$@"
  echo
}
rule() { line "$(printf -- '-%.0s' {1..32})" $(for _ in "$@"; do printf -- '-%.0s' {1..48}; echo; done); }

# The install under emulation takes longest: it runs in the background beside the x86 and x64
# installs, into a folder of its own. The ARM64 system itself takes minutes to make the first time:
# until it is made (in the background too, see scripts/arm64-system.sh start) the tables go
# without its column.
ARM64_RESULT="$WORK/arm64-result"
rm -rf "$ARM64_RESULT"
mkdir -p "$ARM64_RESULT"
arm64_job=""
start_arm64_install() {
  (
    set +e
    (set -e; demo_install arm64 arm64) >"$ARM64_RESULT/output" 2>&1
    status=$?
    if [ $status -eq 0 ]; then
      LOG="$WORK/arm64-arm64/Demo.log"
      published >"$ARM64_RESULT/published"
      cp "$WORK/arm64-arm64/exit" "$ARM64_RESULT/exit"
    fi
    echo $status >"$ARM64_RESULT/status"
  ) &
  arm64_job=$!
}
arm64_state() { bash scripts/arm64-system.sh state; }
if [ "$(arm64_state)" = made ]; then
  start_arm64_install
else
  bash scripts/arm64-system.sh start || true
fi

# Booting the prefixes is most of a first run's time after the packages: they boot side by side.
boot_jobs=()
for system in win32 win64; do
  (
    use_wine_prefix "$WORK/prefix-$system" "$system"
    [ -f "$WINEPREFIX/.ready" ] || echo "creating the Wine prefix $WINEPREFIX ($system) ..."
    ensure_prefix
  ) &
  boot_jobs+=($!)
done
for job in "${boot_jobs[@]}"; do wait "$job"; done

demo_install win32 x86
mapfile -t on32 < <(published)
given=("LICENSE_SERVER_PORT = 080" "APPDIR = $(property APPDIR)" "CustomActionData = cmd.exe /c exit 3"
  "LaunchProcessSyncDeferred = cmd.exe /c exit 0" "(nothing)")
accepted32="$(property DEMO_PORT_ACCEPTED)"
exit32=$EXIT_CODE
log32="$LOG"

demo_install win64 x86
mapfile -t wow < <(published)
exit64_x86=$EXIT_CODE
log64_x86="$LOG"

demo_install win64 x64
mapfile -t native < <(published)
exit64_x64=$EXIT_CODE
log64_x64="$LOG"

# A system made meanwhile still gets its column.
[ -n "$arm64_job" ] || [ "$(arm64_state)" != made ] || start_arm64_install
arm64_note=""
if [ -n "$arm64_job" ]; then
  echo "waiting for the ARM64 install ..."
  wait "$arm64_job" || true
  if [ "$(cat "$ARM64_RESULT/status" 2>/dev/null)" != 0 ]; then
    cat "$ARM64_RESULT/output" >&2
    echo "the ARM64 install could not run (output above)" >&2
    exit 1
  fi
  mapfile -t arm <"$ARM64_RESULT/published"
  exit_arm64="$(cat "$ARM64_RESULT/exit")"
  log_arm64="$WORK/arm64-arm64/Demo.log"
else
  case "$(arm64_state)" in
    making)
      arm64_note="ARM64: the system is being made, see ${ARM64_ROOT%/}.log; \`make demo\` again prints its column"
      exit_arm64=0 ;;
    *)
      arm64_note="ARM64: the system could not be made, see ${ARM64_ROOT%/}.log; \`make demo\` tries again"
      exit_arm64=1 ;;
  esac
fi

echo
echo "32-bit Windows, CustomActions.dll (x86) in an x86 package"
line "action" "given" "published"
rule 1 2
for i in "${!actions[@]}"; do line "${actions[$i]}" "${given[$i]}" "${on32[$i]}"; done
echo
echo "a condition on PortNumberValid = \"TRUE\" ran: DEMO_PORT_ACCEPTED = $accepted32"
echo
title="64-bit Windows"
columns=("64-bit: CustomActions.dll in an x86 package" "64-bit: x64/CustomActions.dll, x64 package")
codes="installer exit codes (the engine's results): $exit32 (32-bit), $exit64_x86 (64-bit, x86), $exit64_x64 (64-bit, x64)"
if [ -n "$arm64_job" ]; then
  title+=" and ARM64 Windows"
  columns+=("ARM64: arm64/CustomActions.dll, ARM64 package")
  codes+=", $exit_arm64 (ARM64)"
fi
echo "$title, the same package source"
line "action" "${columns[@]}"
rule "${columns[@]}"
for i in "${!actions[@]}"; do line "${actions[$i]}" "${wow[$i]}" "${native[$i]}" ${arm64_job:+"${arm[$i]}"}; done
echo
echo "$codes"
echo "verbose logs: $log32"
echo "              $log64_x86"
echo "              $log64_x64"
if [ -n "$arm64_job" ]; then
  echo "              $log_arm64"
else
  echo
  echo "$arm64_note"
fi
[ "$exit32" -eq 0 ] && [ "$exit64_x86" -eq 0 ] && [ "$exit64_x64" -eq 0 ] && [ "$exit_arm64" -eq 0 ]
