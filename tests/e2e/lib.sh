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
# On arm64 every test gets a fresh prefix of its own (a copy of the system's booted one), so that
# the emulated tests can run side by side.
set -euo pipefail

E2E_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
: "${MODULE:?MODULE names the built CustomActions.dll}"
: "${WORK:?WORK names a folder for the test files}"
SYSTEM="${SYSTEM:-win32}"
MODULE_ARCH="${MODULE_ARCH:-x86}"
PACKAGE_ARCH="${PACKAGE_ARCH:-x86}"
CONFIGURATION="$SYSTEM.$MODULE_ARCH-module.$PACKAGE_ARCH-package"
source "$E2E_DIR/../../scripts/wine.sh"
TEST_NAME="$(basename "$0" .sh)${1:+.$1}"  # a scenario argument names its own folder
if [ "$SYSTEM" = arm64 ]; then
  use_wine_prefix "${PREFIXES:-$WORK}/prefix-arm64/$CONFIGURATION.$TEST_NAME" arm64
  rm -rf "$WINEPREFIX"
else
  use_wine_prefix "${PREFIXES:-$WORK}/prefix-$SYSTEM" "$SYSTEM"
fi
TEST_DIR="$WORK/$CONFIGURATION/$TEST_NAME"
rm -rf "$TEST_DIR"
mkdir -p "$TEST_DIR"
failures=0
installs=0

# Windows path of a file on the host, as the prefix sees it (Z: is the host's root).
winpath() { printf 'Z:%s' "$(printf '%s' "$1" | tr '/' '\\')"; }

# build_package NAME WXS_TEXT: writes NAME.wxs beside the module and builds NAME.msi.
build_package() {
  local name="$1" text="$2"
  cp "$MODULE" "$TEST_DIR/CustomActions.dll"
  printf '%s\n' "$text" >"$TEST_DIR/$name.wxs"
  wixl_build "$name"
}

# kit_build NAME SOURCE.wxs [WIXL_OPTIONS]: SOURCE built as NAME.msi with the kit's include, the
# module put only where the include's variable says it is, so that a wrong pick fails the build.
kit_build() {
  local name="$1" source="$2" module_path=CustomActions.dll
  shift 2
  [ "$MODULE_ARCH" != x86 ] && module_path=$MODULE_ARCH/CustomActions.dll
  mkdir -p "$TEST_DIR/$MODULE_ARCH"
  cp "$MODULE" "$TEST_DIR/$module_path"
  cp -r "$KIT/." "$TEST_DIR/"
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
  if [ "$SYSTEM" = win64 ]; then
    /usr/lib/wine/wine64 reg "$@"
  else
    wine reg "$@"
  fi
}

# registry_value KEY NAME: the data of a string value, or nothing when it is not there.
registry_value() {
  { wine_reg query "$1" /v "$2" 2>/dev/null || true; } | tr -d '\r' | awk -v name="$2" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}

# product_rows: "CODE<tab>NAME<tab>VERSION" of each installed product. A 64-bit system lists an
# x86 package's product in its 32-bit view.
product_rows() {
  local key view
  for view in '' 'Wow6432Node\'; do
    [ -z "$view" ] || [ "$SYSTEM" = win64 ] || continue
    key='HKLM\Software\'"$view"'Microsoft\Windows\CurrentVersion\Uninstall'
    wine_reg query "$key" /s 2>/dev/null || true
  done | tr -d '\r' |
    awk 'function row() { if (code != "") print code "\t" name "\t" version }
      /^HKEY/ { row(); code = $0; sub(/.*\\/, "", code); name = ""; version = "" }
      $1 == "DisplayName" { $1 = ""; $2 = ""; sub(/^ +/, ""); name = $0 }
      $1 == "DisplayVersion" { version = $3 }
      END { row() }'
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

# run_msiexec /i|/x NAME [PROPERTY=VALUE ...]: one silent run of NAME.msi with its own verbose log.
run_msiexec() {
  local mode="$1" name="$2"
  shift 2
  ensure_prefix
  installs=$((installs + 1))
  local suffix=""
  [ "$mode" = /x ] && suffix=.remove
  LOG="$TEST_DIR/$name.$installs$suffix.log"
  set +e
  (cd "$TEST_DIR" && wine_msiexec "$mode" "$name.msi" /qn /l*v "$LOG" "$@" >"$LOG.out" 2>&1)
  INSTALL_EXIT=$?
  set -e
}

property_value() { log_property "$LOG" "$1"; }

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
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
  wineserver -w || true
  if [ "$failures" -ne 0 ]; then
    echo "$TEST_NAME ($CONFIGURATION): $failures check(s) failed" >&2
    exit 1
  fi
  echo "$TEST_NAME ($CONFIGURATION): passed, $installs install(s)"
}

# A window needs a display: a test that listens for window messages runs itself again under a
# display of its own, whatever DISPLAY the caller has.
with_display() {
  if [ -z "${CA_TEST_DISPLAY:-}" ]; then
    CA_TEST_DISPLAY=1 exec xvfb-run -a -s "-screen 0 640x480x24" bash "$0" "$@"
  fi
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
  install_package "$@"
  touch "$stop"
  wait "$listener" || fail "the listener ended with an error"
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
