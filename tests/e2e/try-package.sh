#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The kit's try-package as an author runs it: the port-dialog demo in two versions, the demo
# per-machine (the port under HKLM, in the package's registry view), and a large package without
# the remembered port whose repair hangs (the time limit ends it); then its refusals. Each walk
# has its own prefix, so this test shares nothing with the others.
source "$(dirname "$0")/lib.sh"
: "${PROGRAMS:?PROGRAMS names the folder of the test programs}"
REPO="$(cd "$E2E_DIR/../.." && pwd)"
# try-package's own folders, apart from the rest: given to try-package alone, so that the test's
# own server is still found where it was started (Wine finds a server under TMPDIR).
TRY_TMPDIR="$TEST_DIR/tmp"
mkdir -p "$TRY_TMPDIR"

# demo_package NAME VERSION [WIXL_OPTIONS]: the demo as NAME.msi, finished and given its dialog.
demo_package() {
  local name="$1" version="$2"
  shift 2
  kit_build "$name" "$REPO/demo/PortDialog.wxs" -D "PortDialogVersion=$version" "$@"
  "$TEST_DIR/ui/add-port-dialog" "$TEST_DIR/$name.msi" >/dev/null
}
demo_package Demo-1 1.0.0
# Its pictures take the whole first install too: given to the package that has the dialog.
python3 "$TEST_DIR/make-banner.py" "$TEST_DIR/banner.bmp"
"$TEST_DIR/ui/add-port-dialog" --licence "$TEST_DIR/PortDialogLicence.rtf" --folder APPDIR --banner "$TEST_DIR/banner.bmp" \
  "$TEST_DIR/Demo-1.msi" >/dev/null
demo_package Demo-2 2.0.0
demo_package DemoMachine 1.0.0 -D PortDialogScope=perMachine

# Ten times the demo's rows and more: what try-package reads of it must not depend on its size.
cp "$PROGRAMS/exitwith.exe" "$TEST_DIR/exitwith.exe"
filler=""
for i in $(seq 1 3000); do
  filler+="<Property Id=\"TRY_FILLER_$i\" Value=\"$i\"/>"
  [ "$i" -gt 500 ] || filler+="<CustomAction Id=\"TryFiller$i\" Property=\"TRY_FILLER_$i\" Value=\"[TRY_FILLER_$i]\"/>"
done
product TryNoPort "
    <Property Id=\"CustomActionData\" Value=\"&quot;$(winpath "$TEST_DIR/exitwith.exe")&quot; 0 600000\"/>
    $filler
    <InstallExecuteSequence>
      <Custom Action=\"LaunchProcessSync\" Sequence=\"1010\">REINSTALL</Custom>
    </InstallExecuteSequence>" |
  sed 's#<Binary Id="CustomActionsDll" SourceFile="CustomActions.dll"/>#<?include CustomActions.wxi ?>#' >"$TEST_DIR/noport.wxs"
kit_build NoPort "$TEST_DIR/noport.wxs"
cp "$TEST_DIR/NoPort.msi" "$TEST_DIR/NoPort-unfinished.msi"
"$TEST_DIR/finish-package" "$TEST_DIR/NoPort.msi" >/dev/null

# A Japanese product: wixl leaves its names empty (it writes table strings in codepage 1252 only),
# add-port-dialog gives them in the culture's codepage, and the uninstall list shows them.
cat >"$TEST_DIR/japanese.wxs" <<'EOF'
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="ケストレル" Language="1041" Codepage="932" Version="1.0.0" Manufacturer="ハリヤード"
           UpgradeCode="7c1b2a3d-4e5f-4a6b-9c7d-8e9f0a1b2c3e">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perUser"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Component Id="PortStore" Guid="9e3d4c5b-6f7a-4c8b-9dae-1f2a3b4c5d6f">
        <RegistryValue Root="HKCU" Key="Software\Halyard\Kestrel" Name="LicenseServerPort"
                       Value="[LICENSE_SERVER_PORT]" Type="string" KeyPath="yes"/>
      </Component>
    </Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="PortStore"/></Feature>
    <?include CustomActions.wxi ?>
  </Product>
</Wix>
EOF
kit_build Japanese "$TEST_DIR/japanese.wxs" -D 'CustomActionsPortKey=Software\Halyard\Kestrel' -D CustomActionsPortRoot=HKCU
"$TEST_DIR/ui/add-port-dialog" --culture ja-JP --product-name ケストレル --manufacturer ハリヤード "$TEST_DIR/Japanese.msi" >/dev/null

# The rows that each walk must print (step|exit|stored port|products), in one place: what the
# kit's remembered port does at each step.
V1="Port Dialog Demo 1.0.0" V2="Port Dialog Demo 2.0.0" NOPORT="CA Test TryNoPort 1.0.0"
DEMO_ROWS="install Demo-1.msi with port 080|0|80|$V1
repair, no port given|0|80|$V1
change to port 9000|0|9000|$V1
change to port 70000|1603|9000|$V1
repair, the stored port deleted|0|27000|$V1
repair, the stored port damaged (abc)|0|27000|$V1
upgrade to Demo-2.msi|0|27000|$V2
uninstall Demo-2.msi|0|none|none
install Demo-1.msi with port 70000|1603|none|none
install Demo-1.msi, no port given|0|27000|$V1"
MACHINE_ROWS="install DemoMachine.msi with port 080|0|80|$V1
repair, no port given|0|80|$V1
change to port 9000|0|9000|$V1
change to port 70000|1603|9000|$V1
repair, the stored port deleted|0|27000|$V1
repair, the stored port damaged (abc)|0|27000|$V1
uninstall DemoMachine.msi|0|none|none
install DemoMachine.msi with port 70000|1603|none|none
install DemoMachine.msi, no port given|0|27000|$V1"
JAPANESE="ケストレル 1.0.0"
JAPANESE_ROWS="install Japanese.msi with port 080|0|80|$JAPANESE
repair, no port given|0|80|$JAPANESE
change to port 9000|0|9000|$JAPANESE
change to port 70000|1603|9000|$JAPANESE
repair, the stored port deleted|1603|none|$JAPANESE
repair, the stored port damaged (abc)|1603|abc|$JAPANESE
uninstall Japanese.msi|0|none|none
install Japanese.msi with port 70000|1603|none|none
install Japanese.msi, no port given|1603|none|none"
NOPORT_ROWS="install NoPort.msi|0||$NOPORT
repair|timeout||$NOPORT
uninstall NoPort.msi|0||none"

# walk WHAT ROWS [--keep] PACKAGE...: try-package prints ROWS under its header, says where the
# logs are, one per step, and removes its prefix (keeps it, with --keep, and says where).
walk() {
  local what="$1" rows="$2" out work logs
  shift 2
  out="$(cd "$TEST_DIR" && TMPDIR="$TRY_TMPDIR" "$TEST_DIR/try-package" "$@" 2>"$TEST_DIR/walk.err")" ||
    { fail "$what: try-package ended with $? ($(cat "$TEST_DIR/walk.err"))"; return; }
  echo "$out"
  [ "$(head -n 1 <<<"$out" | sed -E 's/ *\| */|/g')" = "step|exit|stored port|products" ] || fail "$what: no header"
  [ "$(sed -n '2,/^verbose logs/p' <<<"$out" | sed '$d' | sed -E 's/ *\| */|/g; s/ +$//')" = "$rows" ] ||
    fail "$what: the rows were not
$rows"
  work="$(sed -n 's#^verbose logs: \(.*\)/logs/ .*#\1#p' <<<"$out")"
  logs="$(find "$work/logs" -name '*.log' 2>/dev/null | wc -l)"
  [ "$logs" -eq "$(wc -l <<<"$rows")" ] || fail "$what: $logs verbose logs in '$work/logs', one per step expected"
  # Nothing of the walk's prefix outlives try-package (its server ends a moment after being told).
  local left deadline=$((SECONDS + 30))
  while left="$(WINEPREFIX="$work/prefix" prefix_processes)" && [ -n "$left" ] && [ $SECONDS -lt $deadline ]; do
    sleep 0.1
  done
  [ -z "$left" ] || fail "$what: still running 30 s after try-package ended: $(tr '\n' '|' <<<"$left")"
  if [ "$1" = --keep ]; then
    grep -q "^prefix kept: $work/prefix " <<<"$out" && [ -f "$work/prefix/system.reg" ] ||
      fail "$what: the prefix was not kept where it says"
  else
    [ ! -e "$work/prefix" ] || fail "$what: the prefix $work/prefix was left"
  fi
}
walk "the demo, 1.0.0 then 2.0.0, with pictures" "$DEMO_ROWS" --pictures "$TEST_DIR/pictures" Demo-1.msi Demo-2.msi
# The pictures of Demo-1's dialogs: at least four, each of a dialog's size, no two alike, the
# licence, folder, browse and refused folder's first.
pictures() {
  local file width height sizes=0 sums
  for file in "$TEST_DIR"/pictures/*.png; do
    [ -f "$file" ] || continue
    # Width and height: the PNG header's first two numbers, big-endian, from byte 16.
    read -r width height < <(od -An -N8 -j16 -tu1 "$file" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [ "${width:-0}" -ge 300 ] && [ "$width" -le 800 ] && [ "$height" -ge 100 ] && [ "$height" -le 600 ] &&
      sizes=$((sizes + 1))
  done
  sums="$(sha256sum "$TEST_DIR"/pictures/*.png 2>/dev/null | awk '{ print $1 }' | sort -u | wc -l)"
  local first
  first="$(cd "$TEST_DIR/pictures" && ls [1-5]-*.png 2>/dev/null | sort -n | tr '\n' ' ')"
  [ "$sizes" -ge 4 ] && [ "$sums" -ge 4 ] &&
    [ "$first" = "1-LicenceDlg.png 2-FolderDlg.png 3-BrowseDlg.png 4-FolderInvalidDlg.png 5-PortDlg.png " ] ||
    fail "pictures: $sizes of a dialog's size, $sums distinct, in $TEST_DIR/pictures: $(ls "$TEST_DIR/pictures" 2>&1 | tr '\n' ' ')"
}
pictures
walk "the demo, per machine" "$MACHINE_ROWS" --keep DemoMachine.msi
walk "a Japanese product, named by add-port-dialog" "$JAPANESE_ROWS" Japanese.msi
TRY_PACKAGE_TIMEOUT=20 walk "a package without the remembered port, its repair hung" "$NOPORT_ROWS" NoPort.msi

# A first install that fails ends the walk: no later row, a line naming the exit and the log, and
# try-package ends with 1.
cp "$TEST_DIR/NoPort.msi" "$TEST_DIR/Failing.msi"
msibuild "$TEST_DIR/Failing.msi" \
  -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Target\`) VALUES ('FailOnPurpose', 19, 'failing on purpose')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('FailOnPurpose', 'NOT Installed', 1011)"
out="$(cd "$TEST_DIR" && "$TEST_DIR/try-package" Failing.msi 2>"$TEST_DIR/walk.err")" && code=0 || code=$?
rows="$(sed -n '2,/^verbose logs/p' <<<"$out" | sed '$d' | sed -E 's/ *\| */|/g; s/ +$//')"
[ "$code" -eq 1 ] && [ "$rows" = "install Failing.msi|1603||none" ] &&
  grep -q "^try-package: the first install ended with 1603, so the walk ends here: see its log, .*/1-install.log$" \
    "$TEST_DIR/walk.err" || fail "a failing first install: exit $code, rows '$rows', said '$(cat "$TEST_DIR/walk.err")'"

# Refusals: one line on stderr saying what to do, exit 2, nothing made. Each case is a name, the
# PATH, the text of the line and the arguments. (wixl writes the deferred forms' type right, the
# rollback and commit forms' not: the unfinished packages name those two.)
only() {  # only PATTERN: a PATH of /usr/bin without the programs matching PATTERN
  local bin="$TEST_DIR/bin-${1//[^a-z]/}" program
  mkdir -p "$bin"
  for program in /usr/bin/*; do
    [[ "${program##*/}" =~ $1 ]] || ln -sf "$program" "$bin/"
  done
  echo "$bin"
}
cp "$TEST_DIR/Demo-1.msi" "$TEST_DIR/Itanium.msi"
msibuild "$TEST_DIR/Itanium.msi" -s "Port Dialog Demo" CustomActions "Intel64;1033"
# The demo for a system that the ARM64 one is not, or for the ARM64 one.
other="Arm64;1033"
[ "$PACKAGE_ARCH" != arm64 ] || other="Intel;1033"
cp "$TEST_DIR/Demo-1.msi" "$TEST_DIR/Other.msi"
msibuild "$TEST_DIR/Other.msi" -s "Port Dialog Demo" CustomActions "$other"
kit_build Unfinished "$REPO/demo/PortDialog.wxs"
REFUSALS=(
  "no package|$PATH|usage: try-package [--keep] [--pictures DIR] PACKAGE.msi [UPGRADE.msi]|"
  "pictures of a package without the kit's dialog|$PATH|NoPort.msi has no port dialog (no PortDlg in its Dialog table)|--pictures $TEST_DIR/no-pictures NoPort.msi"
  "three packages|$PATH|usage: try-package|Demo-1.msi Demo-2.msi Demo-1.msi"
  "an unknown option|$PATH|usage: try-package|--kept Demo-1.msi"
  "a file that is not there|$PATH|no package: Missing.msi|Missing.msi"
  "a file that is not a package|$PATH|noport.wxs is not an installer package|noport.wxs"
  "a platform it does not run|$PATH|Itanium.msi is for the platform 'Intel64'|Itanium.msi"
  "packages for two systems|$PATH|need different systems|Demo-1.msi Other.msi"
  "the remembered port without its refusal|$PATH|Unfinished.msi is not finished (LaunchProcessSyncDeferredAsUser is not TSAware, LaunchProcessSyncRollback is still immediate, LaunchProcessSyncRollbackAsUser is still immediate, LaunchProcessSyncCommit is still immediate, LaunchProcessSyncCommitAsUser is still immediate, LaunchProcessSyncUninstallAsUser is not TSAware, LaunchProcessSyncCheckedDeferredAsUser is not TSAware, LaunchProcessSyncQuietDeferredAsUser is not TSAware, RefuseInvalidPort is missing, RemoveExistingProducts runs before InstallInitialize, LICENSE_SERVER_PORT is not in SecureCustomProperties): run $TEST_DIR/finish-package Unfinished.msi first|Unfinished.msi"
  "an unfinished upgrade|$PATH|NoPort-unfinished.msi is not finished (LaunchProcessSyncDeferredAsUser is not TSAware, LaunchProcessSyncRollback is still immediate|NoPort.msi NoPort-unfinished.msi"
  "no msitools|$(only '^(msi|wixl)')|msitools (msibuild, msiinfo) is not installed: apt-get install msitools|Demo-1.msi"
  "no Wine|$(only '^wine')|Wine is not installed|Demo-1.msi"
)
[ "$SYSTEM" = arm64 ] && REFUSALS=("${REFUSALS[@]:0:${#REFUSALS[@]}-1}")  # ARM64 Wine is the chroot's own
made="$(ls "$TRY_TMPDIR")"
for case in "${REFUSALS[@]}"; do
  IFS='|' read -r what path text arguments <<<"$case"
  # shellcheck disable=SC2086
  out="$(cd "$TEST_DIR" && TMPDIR="$TRY_TMPDIR" PATH="$path" "$TEST_DIR/try-package" $arguments 2>"$TEST_DIR/refusal.err")" && code=0 || code=$?
  err="$(cat "$TEST_DIR/refusal.err")"
  [ "$code" -eq 2 ] && [ -z "$out" ] || fail "$what: exit $code, output '$out'"
  [ "$(wc -l <<<"$err")" -eq 1 ] && [[ "$err" == "try-package: "*"$text"* ]] || fail "$what: said '$err', expected '$text'"
done
[ "$(ls "$TRY_TMPDIR")" = "$made" ] || fail "a refusal left a folder in $TRY_TMPDIR"
finish
