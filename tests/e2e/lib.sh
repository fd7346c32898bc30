# SPDX-License-Identifier: MIT
# Shared steps of the end-to-end tests: Wine prefixes of the tests' own, packages built with wixl,
# installs under Wine's msiexec, and checks on the verbose log.
#
# The caller sets MODULE (the built CustomActions.dll under test), PROGRAMS (the folder of the test
# programs), KIT (the generated authoring kit) and WORK (a folder for prefixes, packages and logs),
# and may set the system and the package around the module:
#   SYSTEM        win32 (default), win64 or arm64, the Windows that the prefix is
#   MODULE_ARCH   x86 (default), x64 or arm64, the architecture of MODULE
#   PACKAGE_ARCH  x86 (default), x64 or arm64, the platform of the packages built
#   PREFIXES      the folder of the Wine prefixes, if not WORK
#   PART          a part of the script, for scripts run once per part: the test's name then ends in
#                 .PART (its folder and prefix with it), and the script reads PART to pick its cases
# Every test gets a fresh prefix of its own, a copy of its system's booted one (booted once, see
# scripts/wine.sh), so that tests run side by side; its wineserver lives as long as the test.
set -euo pipefail

E2E_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
: "${MODULE:?MODULE names the built CustomActions.dll}"
: "${WORK:?WORK names a folder for the test files}"
SYSTEM="${SYSTEM:-win32}"
MODULE_ARCH="${MODULE_ARCH:-x86}"
PACKAGE_ARCH="${PACKAGE_ARCH:-x86}"
CONFIGURATION="$SYSTEM.$MODULE_ARCH-module.$PACKAGE_ARCH-package"
source "$E2E_DIR/../../scripts/wine.sh"
source "$E2E_DIR/../../scripts/display.sh"
TEST_NAME="$(basename "$0" .sh)${PART:+.$PART}"
if [ "$SYSTEM" = arm64 ]; then
  use_wine_prefix "${PREFIXES:-$WORK}/prefix-arm64/$CONFIGURATION.$TEST_NAME" arm64
else
  use_prefix_copy "${PREFIXES:-$WORK}/prefix-$SYSTEM-copies/$CONFIGURATION.$TEST_NAME" "$SYSTEM" \
    "${PREFIXES:-$WORK}/prefix-$SYSTEM"
fi
rm -rf "$WINEPREFIX"
TEST_DIR="$WORK/$CONFIGURATION/$TEST_NAME"
rm -rf "$TEST_DIR"
mkdir -p "$TEST_DIR"
failures=0
installs=0
# What the test is doing, for the report of a failure: run_msiexec sets it, a script may too.
E2E_STEP="preparing"
# The verbose logs that failed checks named, reported once each at the end.
E2E_FAILED_LOGS=()
# Each silent run goes through msirun, which writes the engine's own result before its process ends
# (scripts/wine.sh); a script that drives Wine's own msiexec.exe, the road a user takes, sets
# E2E_MSIEXEC=wine_msiexec_exe before it sources this file.
E2E_MSIEXEC="${E2E_MSIEXEC:-wine_msiexec}"
# A hung installer fails its run instead of the whole test's time.
MSIEXEC_TIME_LIMIT="${MSIEXEC_TIME_LIMIT:-180}"
[ "$SYSTEM" = arm64 ] && MSIEXEC_TIME_LIMIT=480
E2E_PID=$BASHPID
E2E_TMPDIR="${TMPDIR:-}"
E2E_ENDED=""
E2E_FAILED_COMMAND=""

# Windows path of a file on the host, as the prefix sees it (Z: is the host's root).
winpath() { printf 'Z:%s' "$(printf '%s' "$1" | tr '/' '\\')"; }
# on_host WINDOWS_PATH: where a path of the prefix's C: drive is on the host.
on_host() { local path="${1#[Cc]:\\}"; printf '%s/drive_c/%s' "$WINEPREFIX" "${path//\\//}"; }

# build_package NAME WXS_TEXT: writes NAME.wxs beside the module and builds NAME.msi.
build_package() {
  local name="$1" text="$2"
  cp "$MODULE" "$TEST_DIR/CustomActions.dll"
  printf '%s\n' "$text" >"$TEST_DIR/$name.wxs"
  wixl_build "$name"
}

# kit_build NAME SOURCE.wxs [WIXL_OPTIONS]: SOURCE built as NAME.msi with the kit's include, the
# module put only where the include's variable says it is, so that a wrong pick fails the build.
# The files beside a source in the project's demo/ folder (what the demo installs) come along.
kit_build() {
  local name="$1" source="$2" module_path=CustomActions.dll
  shift 2
  [ "$MODULE_ARCH" != x86 ] && module_path=$MODULE_ARCH/CustomActions.dll
  mkdir -p "$TEST_DIR/$MODULE_ARCH"
  cp "$MODULE" "$TEST_DIR/$module_path"
  cp -r "$KIT/." "$TEST_DIR/"
  if [ "$(dirname "$source")" = "$(cd "$E2E_DIR/../../demo" && pwd)" ]; then
    find "$(dirname "$source")" -maxdepth 1 -type f ! -name '*.wxs' -exec cp {} "$TEST_DIR/" \;
  fi
  cp "$source" "$TEST_DIR/$name.wxs"
  wixl_build "$name" -D "CustomActionsPlatform=$MODULE_ARCH" "$@"
}

# kit_package NAME BODY: the product NAME around BODY with the kit's include in place of its own
# Binary row, built with the kit and finished by finish-package, as an author does.
kit_package() {
  product "$1" "$2" |
    sed 's#<Binary Id="CustomActionsDll" SourceFile="CustomActions.dll"/>#<?include CustomActions.wxi ?>#' \
      >"$TEST_DIR/$1.source.wxs"
  kit_build "$1" "$TEST_DIR/$1.source.wxs"
  "$TEST_DIR/finish-package" "$TEST_DIR/$1.msi" >/dev/null
}

# wine_reg ARGUMENTS: reg.exe of the system's own architecture, which sees the registry as the
# system's installer writes it (the product list included).
wine_reg() {
  local wine_limit=(timeout -k 10 120)
  # By its path, not through start.exe (see wine_msiexec).
  local reg='C:\windows\system32\reg.exe'
  if [ "$SYSTEM" = win64 ]; then
    "${wine_limit[@]}" "${WINE_LOADER_64[@]}" "$reg" "$@"
  elif [ "$SYSTEM" = arm64 ]; then
    wine "$reg" "$@"
  else
    "${wine_limit[@]}" setarch -R wine "$reg" "$@"
  fi
}

# registry_query KEY [ARGUMENTS]: reg query's output in REGISTRY_OUT, "" when the key or value is
# absent (reg query ends with 1 and says so). Any other end, or no output at all, is a read that failed:
# the test ends there, saying so, rather than going on with an empty value.
registry_query() {
  local status
  set +e
  REGISTRY_OUT="$(wine_reg query "$@" 2>&1)"
  status=$?
  set -e
  # reg.exe that ran prints at least its line end; one that never ran, nothing. Wine's loader
  # ends with 1 too when it cannot reach a server: absent is 1 with reg's own word for it.
  if [ $status -eq 1 ] && grep -q '^reg: Unable to find the specified registry' <<<"$REGISTRY_OUT"; then
    REGISTRY_OUT=""
  elif [ $status -eq 1 ] && [ -z "$REGISTRY_OUT" ]; then
    die "reg.exe never began (reg query $*: exit code 1, nothing printed): Wine's loader ended before reg.exe started; $(prefix_server)"
  elif [ $status -ne 0 ] || [ -z "$REGISTRY_OUT" ]; then
    die "could not read the registry: reg query $* ended with $status$([ $status -eq 124 ] && echo ' (timed out)'), printing: '${REGISTRY_OUT:0:400}'"
  fi
  REGISTRY_OUT="$(tr -d '\r' <<<"$REGISTRY_OUT")"
}

# registry_value KEY NAME: the data of a string value, or nothing when it is not there.
registry_value() {
  registry_query "$1" /v "$2"
  awk -v name="$2" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }' <<<"$REGISTRY_OUT"
}

# product_rows: "CODE<tab>NAME<tab>VERSION" of each installed product. A 64-bit system lists an
# x86 package's product in its 32-bit view.
product_rows() {
  local key view listing=""
  for view in '' 'Wow6432Node\'; do
    [ -z "$view" ] || [ "$SYSTEM" = win64 ] || continue
    key='HKLM\Software\'"$view"'Microsoft\Windows\CurrentVersion\Uninstall'
    registry_query "$key" /s
    listing+="$REGISTRY_OUT"$'\n'
  done
  awk 'function row() { if (code != "") print code "\t" name "\t" version }
      /^HKEY/ { row(); code = $0; sub(/.*\\/, "", code); name = ""; version = "" }
      $1 == "DisplayName" { $1 = ""; $2 = ""; sub(/^ +/, ""); name = $0 }
      $1 == "DisplayVersion" { version = $3 }
      END { row() }' <<<"$listing"
}

# installed_products NAME: "NAME VERSION" of each installed product called NAME, one a line.
installed_products() { product_rows | awk -F'\t' -v wanted="$1" '$2 == wanted { print $2 " " $3 }'; }

# remove_package NAME [PROPERTY=VALUE ...]: removes NAME.msi silently, with a verbose log like an
# install; INSTALL_EXIT is its exit code.
remove_package() {
  run_msiexec /x "$@"
}

# remove_products NAME: removes every installed product called NAME by its product code, such as
# those that other tests sharing the prefix left behind.
remove_products() {
  local code
  for code in $(product_rows | awk -F'\t' -v wanted="$1" '$2 == wanted { print $1 }'); do
    wine_msiexec /x "$code" /qn >/dev/null 2>&1 || true
  done
}

# wixl_build NAME [WIXL_OPTIONS]: NAME.wxs in the test folder into NAME.msi, for PACKAGE_ARCH (an
# ARM64 package as build_msi makes it).
wixl_build() {
  local name="$1"
  shift
  (cd "$TEST_DIR" && build_msi "$PACKAGE_ARCH" "$name.wxs" "$name.msi" "$@")
}

# install_package NAME [PROPERTY=VALUE ...]: installs NAME.msi silently with a verbose log, one per
# install; sets LOG to it and INSTALL_EXIT to the exit code as the shell sees it (8 bits: 1603
# arrives as 67).
install_package() {
  run_msiexec /i "$@"
}

# run_msiexec /i|/x NAME [PROPERTY=VALUE ...]: one silent run of NAME.msi with its own verbose log,
# under MSIEXEC_TIME_LIMIT: a run that does not end in time fails the test, saying so, and the
# prefix's programs are stopped. Waits for the prefix's wineserver afterwards, so that the reads
# that follow meet a settled registry.
run_msiexec() {
  local mode="$1" name="$2"
  shift 2
  ensure_prefix
  installs=$((installs + 1))
  local suffix=""
  [ "$mode" = /x ] && suffix=.remove
  LOG="$TEST_DIR/$name.$installs$suffix.log"
  E2E_STEP="msiexec $mode $name.msi $* (run $installs)"
  local started=$SECONDS
  set +e
  (cd "$TEST_DIR" && "$E2E_MSIEXEC" "$mode" "$name.msi" /qn /l*v "$LOG" "$@" >"$LOG.out" 2>&1)
  INSTALL_EXIT=$?
  set -e
  if [ $((SECONDS - started)) -ge "$MSIEXEC_TIME_LIMIT" ]; then
    fail "msiexec did not end within $MSIEXEC_TIME_LIMIT s and was stopped, exit code $INSTALL_EXIT (log: $LOG)"
    # What hung goes with the server; the test goes on with a kept one again.
    keep_server again
  else
    run_diagnosis
  fi
  # A caller that keeps a program of its own running (listen_during) waits once that has ended.
  [ -n "${E2E_PROGRAM_RUNNING:-}" ] || settle
}

# The prefix's Windows programs, one a line, less Wine's own services and its server, which stay
# up to several seconds after the last program has ended (waiting for them with wineserver -w made
# the lifecycle test eight times slower, 22 s to 188 s).
prefix_programs() {
  local pid line
  prefix_processes | while read -r pid line; do
    case "$line" in
      *wineserver* | *\\services.exe* | *\\plugplay.exe* | *\\rpcss.exe* | *\\svchost.exe* | *\\winedevice.exe* | \
        *\\explorer.exe* | timeout\ *) ;;
      *) printf '%s\n' "$line" ;;
    esac
  done
}

# settle: waits until no program of the prefix runs any more (a custom action server, or what an
# installation started), so that the reads that follow meet the state that the run left; one that
# is still running after 30 s is a failure.
settle() {
  local deadline=$((SECONDS + 30)) running
  while running="$(prefix_programs)" && [ -n "$running" ]; do
    if [ $SECONDS -ge $deadline ]; then
      fail "still running 30 s after msiexec ended: $(tr '\n' '|' <<<"$running")"
      return 0
    fi
    sleep 0.1
  done
}

# run_diagnosis: a run whose result is not the engine's fails the test with a line that says why;
# no run is started a second time, which would hide a fault of the module as well. msirun's runs
# leave the engine's result beside the log (a crash or a stop after it was said by wine_msiexec and
# is no failure); msiexec.exe's runs have their exit code, or that of the end their log recorded.
run_diagnosis() {
  local last said
  # What the run's road said of its end (a crash or a stop after the result, which took the
  # result), where the test's report shows it.
  { grep -a '^wine_msiexec\(_exe\)\?: ' "$LOG.out" 2>/dev/null || true; } | while IFS= read -r said; do
    echo "NOTE: ${said#*: } [step: $E2E_STEP]" >&2
  done
  if [ "$INSTALL_EXIT" -eq 1 ] && [ ! -e "$LOG" ]; then
    fail "msiexec never began (exit code 1, no log written): Wine's loader ended before the installer started; $(prefix_server) (output: $LOG.out)"
  elif [ "$E2E_MSIEXEC" = wine_msiexec ]; then
    [ -f "$LOG.result" ] ||
      fail "msirun wrote no result (exit code $INSTALL_EXIT$([ "$INSTALL_EXIT" -eq 139 ] && echo ', SIGSEGV')): the engine's answer is not known (log: $LOG, output: $LOG.out)"
  elif [ "$INSTALL_EXIT" -eq 139 ]; then
    # One whose log recorded a success, a cancel or a failure has that end's exit code already
    # (wine_msiexec_exe, which says so). Wine also logs "Return value 0", whose exit code is not known.
    last="$(tail -n 1 "$LOG" 2>/dev/null | tr -d '\r')"
    if [[ "$last" == "Action ended "*": INSTALL. Return value "*. ]]; then
      fail "msiexec crashed (SIGSEGV, exit code 139) after its log recorded an end whose exit code is not known ('$last'): Wine 8.0 signals a thread of the ending process that is itself ending (log: $LOG)"
    else
      fail "msiexec crashed (SIGSEGV, exit code 139) before the installation ended; its log ends with '$last' (log: $LOG)"
    fi
  fi
}

property_value() { log_property "$LOG" "$1"; }

# fail MESSAGE: one failed check; the test goes on. The end of the test reports the step and the
# tail of the logs of each failure (see finish).
fail() {
  echo "FAIL: $* [step: $E2E_STEP]" >&2
  failures=$((failures + 1))
  local log
  for log in "${E2E_FAILED_LOGS[@]+"${E2E_FAILED_LOGS[@]}"}"; do [ "$log" = "${LOG:-}" ] && return 0; done
  [ -z "${LOG:-}" ] || E2E_FAILED_LOGS+=("$LOG")
}

# die MESSAGE: a failure after which the test cannot go on; it ends at once with its report, also
# when called inside $(...).
die() {
  fail "$@"
  E2E_ENDED=1
  if [ "$BASHPID" != "$E2E_PID" ]; then
    # The test's shell cannot see this subshell's count: it learns of the failure by the signal.
    printf '%s\n' "${LOG:-}" >"$TEST_DIR/.died"
    kill -USR1 "$E2E_PID"
  fi
  exit 1
}

# What the test saw, for a failed one: the step, the windows on its display, and the last 30 lines
# of each verbose log that a failure named and of msiexec's output beside it.
e2e_report() {
  local log
  [ ! -f "$TEST_DIR/.died" ] || { read -r log <"$TEST_DIR/.died" || true; [ -z "$log" ] || E2E_FAILED_LOGS+=("$log"); }
  [ ${#E2E_FAILED_LOGS[@]} -ne 0 ] || [ -z "${LOG:-}" ] || E2E_FAILED_LOGS+=("$LOG")
  echo "--- $TEST_NAME ($CONFIGURATION) failed; last step: $E2E_STEP" >&2
  if [ -n "${DISPLAY_PID:-}" ]; then
    echo "--- windows on $DISPLAY: $(for w in $(xdotool search --onlyvisible --name . 2>/dev/null || true); do
      xdotool getwindowname "$w" 2>/dev/null || true; done | tr '\n' '|')" >&2
  fi
  for log in "${E2E_FAILED_LOGS[@]+"${E2E_FAILED_LOGS[@]}"}"; do
    if [ -f "$log" ]; then
      echo "--- last 30 lines of $log" >&2
      tail -n 30 "$log" | tr -d '\r' >&2
    fi
    if [ -f "$log.out" ]; then
      echo "--- last 30 lines of $log.out (msiexec's output)" >&2
      tail -n 30 "$log.out" | tr -d '\r' >&2
    fi
  done
}

# On every end: the prefix's programs and its server stopped, the display stopped; a failed test
# reports what it saw, a passed one gives back the room its prefix took.
e2e_exit() {
  local status=$?
  [ "$BASHPID" = "$E2E_PID" ] || return 0
  trap - EXIT
  if [ "$status" -ne 0 ] && [ -z "${E2E_REPORTED:-}" ]; then
    E2E_REPORTED=1
    e2e_report
    # Not a check that failed: a command that failed under set -e ended the test.
    [ -n "$E2E_ENDED" ] || echo "$TEST_NAME ($CONFIGURATION): ended with $status by: ${E2E_FAILED_COMMAND:-a signal}" >&2
  fi
  # The server is found under the TMPDIR that it was started with, whatever the script set since.
  if [ -n "$E2E_TMPDIR" ]; then export TMPDIR="$E2E_TMPDIR"; else unset TMPDIR; fi
  if ! end_prefix; then
    echo "FAIL: $TEST_NAME ($CONFIGURATION): its prefix did not end with it (see above)" >&2
    status=1
  fi
  local display="${DISPLAY_PID:-}"
  display_stop
  if [ -n "$display" ] && kill -0 "$display" 2>/dev/null; then
    echo "FAIL: $TEST_NAME ($CONFIGURATION): its Xvfb ($display) outlived the test" >&2
    kill -KILL "$display" 2>/dev/null || true
    status=1
  fi
  [ "$status" -ne 0 ] || rm -rf "$WINEPREFIX"
  exit "$status"
}

expect_exit() {
  [ "$INSTALL_EXIT" -eq "$1" ] || fail "installer exit code $INSTALL_EXIT, expected $1 (log: $LOG)"
}

expect_property() {
  local actual
  actual="$(property_value "$1")"
  [ "$actual" = "$2" ] || fail "property $1 is '$actual', expected '$2' (log: $LOG)"
}

expect_no_property() {
  grep -aq "^Property(S): $1 = " "$LOG" && fail "property $1 is set to '$(property_value "$1")', expected unset"
  return 0
}

# Lines that the module wrote: they start with "ERROR: ".
module_lines() { grep -a '^ERROR: ' "$LOG" | tr -d '\r' || true; }

expect_module_lines() {
  local expected actual
  expected="$(printf '%s\n' "$@")"
  [ $# -eq 0 ] && expected=""
  actual="$(module_lines)"
  [ "$actual" = "$expected" ] || fail "module lines were:
$actual
expected:
$expected"
}

expect_action_ran() {
  grep -aq "^Action start [0-9:]*: $1\.$" "$LOG" || fail "action $1 did not run (log: $LOG)"
}

finish() {
  E2E_STEP="finishing"
  if [ "$failures" -ne 0 ]; then
    E2E_REPORTED=1
    e2e_report
    echo "$TEST_NAME ($CONFIGURATION): $failures check(s) failed" >&2
    exit 1
  fi
  echo "$TEST_NAME ($CONFIGURATION): passed, $installs install(s)"
  exit 0
}

# A window needs a display: a test that opens windows runs on an Xvfb of its own, whatever DISPLAY
# the caller has, stopped when the test ends.
with_display() {
  display_start "${DISPLAY_SCREEN:-640x480x24}" || die "no display for the test"
  # The server and Wine's services started without the display: again, with it.
  keep_server again
}

# keep_server [again]: one server for the test's whole life, ended by e2e_exit (with `again`: the
# prefix's processes all end first, so that the new server does not meet the old one holding the
# prefix's lock). A server that ends on its own, at once after the last program, races the next
# run's start: Wine's start.exe then failed with "ShellExecuteEx failed: Internal error" (msiexec
# exit code 1, no log), or reg.exe ended with 1 and printed nothing, now and then under load.
# Wine's services start with the first program and live as long as the server, keeping that
# program's output open: started here with the output going nowhere, they hold no $(...) of a later
# read open. A server that is not kept after this ends the test.
keep_server() {
  if [ -n "${1:-}" ]; then
    end_prefix || fail "the prefix's processes did not end before its server was started again"
  fi
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wine_reg query 'HKCU\Software' </dev/null >/dev/null 2>&1 || true
  local server
  server="$(prefix_server)"
  [[ "$server" == *"(kept)" ]] || die "the prefix's server is not kept running ($server)"
}

# listen_during NAME [PROPERTY=VALUE ...]: installs NAME.msi while a listening top-level window runs;
# leaves the WM_SETTINGCHANGE messages it heard, one line each, in $heard.
heard="$TEST_DIR/heard.txt"
listen_during() {
  : "${PROGRAMS:?PROGRAMS names the folder of the test programs}"
  local ready="$TEST_DIR/ready" stop="$TEST_DIR/stop" listener waited=0
  cp "$PROGRAMS/listener.exe" "$TEST_DIR/listener.exe"
  rm -f "$heard" "$ready" "$stop"
  ensure_prefix
  wine "$TEST_DIR/listener.exe" "$(winpath "$heard")" "$(winpath "$ready")" "$(winpath "$stop")" &
  listener=$!
  while [ ! -f "$ready" ] && [ $waited -lt 300 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  [ -f "$ready" ] || fail "the listener did not start"
  E2E_PROGRAM_RUNNING=1 install_package "$@"
  touch "$stop"
  wait "$listener" || fail "the listener ended with an error"
  settle
  touch "$heard"
}

ENVIRONMENT_BROADCAST="wParam=0 lParam=Environment"

# port_package NAME PRODUCT: NAME.msi, the package PRODUCT that runs ValidatePortNumber after costing.
port_package() {
  build_package "$1" "$(product "$2" '
    <CustomAction Id="ValidatePortNumber" BinaryKey="CustomActionsDll" DllEntry="_ValidatePortNumber@4"
                  Execute="immediate" Return="check" Impersonate="yes"/>
    <InstallExecuteSequence>
      <Custom Action="ValidatePortNumber" Sequence="1001"/>
    </InstallExecuteSequence>')"
}

# product NAME BODY: a per-user package around BODY (properties, actions, sequence rows). The one
# component writes nothing outside the prefix's registry; in an x64 or ARM64 package it is a 64-bit
# one.
product() {
  local name="$1" body="$2" guid win64=no
  [ "$PACKAGE_ARCH" != x86 ] && win64=yes
  guid="$(printf '%s' "$name" | md5sum | sed -E 's/^(.{8})(.{4})(.{4})(.{4})(.{12}).*/\1-\2-\3-\4-\5/')"
  cat <<WXS
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="CA Test $name" Language="1033" Version="1.0.0" Manufacturer="CustomActions tests"
           UpgradeCode="$guid">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perUser"/>
    <Media Id="1" Cabinet="p.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="APPDIR" Name="CATest$name">
        <Component Id="Marker" Guid="$guid" Win64="$win64">
          <RegistryValue Root="HKCU" Key="Software\\CustomActionsTests\\$name" Name="installed" Value="1"
                         Type="string" KeyPath="yes"/>
        </Component>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="Marker"/></Feature>
    <Binary Id="CustomActionsDll" SourceFile="CustomActions.dll"/>
$body
  </Product>
</Wix>
WXS
}

# The test's prefix, and its end however it comes (see e2e_exit).
trap e2e_exit EXIT
trap 'exit 143' TERM INT
# A command that fails under set -e is named in the report (functions and subshells included).
set -E
trap 'E2E_FAILED_COMMAND="$BASH_COMMAND (${BASH_SOURCE[0]##*/}:$LINENO)"' ERR
# A read that fails inside $(...) ends the test from there: the subshell signals the test's shell.
trap 'E2E_ENDED=1; exit 1' USR1
ensure_prefix
keep_server
