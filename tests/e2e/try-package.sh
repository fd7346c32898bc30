#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The kit's try-package as an author runs it: the port-dialog demo in two versions (the upgrade
# after the change to 9000 keeps it), with pictures beside a person's own files, the demo
# per-machine (the port under HKLM, in the package's registry view), and a large package without
# the remembered port whose repair hangs (the time limit ends it), after a walk of it that was
# killed; walks stopped by Ctrl-C, once and twice; a signed package that asks for a restart; then
# its refusals. Each walk has its own prefix, so this test shares nothing with the others.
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
# The kit as make dist ships it, with the msirun.exe of each system beside its wine.sh.
DIST="$TEST_DIR" bash "$REPO/scripts/make-dist.sh" >/dev/null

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
upgrade to Demo-2.msi|0|9000|$V2
repair, the stored port deleted|0|27000|$V2
repair, the stored port damaged (abc)|0|27000|$V2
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
# The person's own files in the pictures' folder, one named as a picture of an earlier run (listed
# as such, so it goes) and two that only look like pictures (they stay).
mkdir -p "$TEST_DIR/pictures"
for own in 1-cat.png 2023-summer.png 9-OldDlg.png; do echo "$own" >"$TEST_DIR/pictures/$own"; done
echo 9-OldDlg.png >"$TEST_DIR/pictures/.try-package-pictures"
walk "the demo, 1.0.0 then 2.0.0, with pictures" "$DEMO_ROWS" --pictures "$TEST_DIR/pictures" Demo-1.msi Demo-2.msi
# The pictures of Demo-1's dialogs: at least four, each of a dialog's size, no two alike, the
# licence, folder, browse and refused folder's first.
pictures() {
  local file width height sizes=0 sums own
  for own in 1-cat.png 2023-summer.png; do
    [ "$(cat "$TEST_DIR/pictures/$own" 2>&1)" = "$own" ] || fail "pictures: the person's $own went or changed"
  done
  [ ! -e "$TEST_DIR/pictures/9-OldDlg.png" ] || fail "pictures: 9-OldDlg.png, which an earlier run listed, stayed"
  for file in "$TEST_DIR"/pictures/[0-9]*-*Dlg.png; do
    [ -f "$file" ] || continue
    # Width and height: the PNG header's first two numbers, big-endian, from byte 16.
    read -r width height < <(od -An -N8 -j16 -tu1 "$file" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [ "${width:-0}" -ge 300 ] && [ "$width" -le 800 ] && [ "$height" -ge 100 ] && [ "$height" -le 600 ] &&
      sizes=$((sizes + 1))
  done
  sums="$(sha256sum "$TEST_DIR"/pictures/[0-9]*-*Dlg.png 2>/dev/null | awk '{ print $1 }' | sort -u | wc -l)"
  local first
  first="$(cd "$TEST_DIR/pictures" && ls [1-5]-*Dlg.png 2>/dev/null | sort -n | tr '\n' ' ')"
  [ "$sizes" -ge 4 ] && [ "$sums" -ge 4 ] &&
    [ "$first" = "1-LicenceDlg.png 2-FolderDlg.png 3-BrowseDlg.png 4-FolderInvalidDlg.png 5-PortDlg.png " ] ||
    fail "pictures: $sizes of a dialog's size, $sums distinct, in $TEST_DIR/pictures: $(ls "$TEST_DIR/pictures" 2>&1 | tr '\n' ' ')"
}
pictures
walk "the demo, per machine" "$MACHINE_ROWS" --keep DemoMachine.msi
walk "a Japanese product, named by add-port-dialog" "$JAPANESE_ROWS" Japanese.msi

# stop_walk WHAT SIGNAL DELAY [AGAIN]: try-package on NoPort.msi, sent SIGNAL after DELAY seconds
# (and again AGAIN seconds later); sets STOPPED_OUT, STOPPED_ERR and STOPPED_CODE. Started from
# Python: a shell's job in the background ignores SIGINT, as it should.
stop_walk() {
  local what="$1" signal="$2" delay="$3" again="${4:-}"
  set +e
  STOPPED_OUT="$(cd "$TEST_DIR" && TMPDIR="$TRY_TMPDIR" python3 - "$TEST_DIR/try-package" "$signal" "$delay" "$again" \
    2>"$TEST_DIR/stopped.err" <<'PYTHON'
import signal, subprocess, sys, time
tool, name, delay, again = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
walk = subprocess.Popen([tool, "NoPort.msi"])
time.sleep(delay)
walk.send_signal(getattr(signal, name))
if again:
    time.sleep(float(again))
    walk.send_signal(getattr(signal, name))
code = walk.wait()
sys.exit(128 - code if code < 0 else code)
PYTHON
  )"
  STOPPED_CODE=$?
  set -e
  STOPPED_ERR="$(cat "$TEST_DIR/stopped.err")"
  [ "$STOPPED_CODE" != 1 ] || fail "$what: the harness itself failed: $STOPPED_ERR"
}

# no_prefix_left WHAT OUT: the work folder that OUT names has logs and no prefix, and nothing of
# the prefix runs 30 s later.
no_prefix_left() {
  local what="$1" work left deadline=$((SECONDS + 30))
  work="$(sed -n 's#^verbose logs: \(.*\)/logs/ .*#\1#p' <<<"$2")"
  [ -n "$work" ] && [ -d "$work/logs" ] || { fail "$what: no 'verbose logs:' line naming the logs: '$2'"; return; }
  while left="$(WINEPREFIX="$work/prefix" prefix_processes)" && [ -n "$left" ] && [ $SECONDS -lt $deadline ]; do
    sleep 0.1
  done
  [ -z "$left" ] || fail "$what: still running 30 s after try-package ended: $(tr '\n' '|' <<<"$left")"
  [ ! -e "$work/prefix" ] || fail "$what: the prefix $work/prefix was left"
}

# Ctrl-C during the walk: one line naming the step and the logs, exit 130, the prefix gone; a
# second Ctrl-C while the prefix goes changes none of that.
for presses in once twice; do
  again=""
  [ "$presses" = once ] || again=0.5
  stop_walk "Ctrl-C $presses" SIGINT "$([ "$SYSTEM" = arm64 ] && echo 60 || echo 25)" "$again"
  [ "$STOPPED_CODE" -eq 130 ] && [ "$(wc -l <<<"$STOPPED_ERR")" -eq 1 ] &&
    [[ "$STOPPED_ERR" == "try-package: stopped by SIGINT during "*"; the verbose logs stay in "*/logs/ ]] ||
    fail "Ctrl-C $presses: exit $STOPPED_CODE, said '$STOPPED_ERR'"
  no_prefix_left "Ctrl-C $presses" "$STOPPED_OUT"
done

# A walk killed outright leaves its prefix and its programs; the next walk of the package ends
# them, removes the prefix and says so.
before="$(ls -d "$TRY_TMPDIR"/try-package.* 2>/dev/null || true)"
stop_walk "a walk killed" SIGKILL "$([ "$SYSTEM" = arm64 ] && echo 60 || echo 25)"
killed="$(comm -13 <(sort <<<"$before") <(ls -d "$TRY_TMPDIR"/try-package.* | sort) | sed 's#$#/prefix#')"
[ -d "$killed" ] || killed=""
[ "$STOPPED_CODE" -eq $((128 + 9)) ] && [ -n "$killed" ] ||
  fail "a walk killed: exit $STOPPED_CODE, no prefix left to clear ('$killed')"
TRY_PACKAGE_TIMEOUT=20 walk "a package without the remembered port, its repair hung" "$NOPORT_ROWS" NoPort.msi
for prefix in $killed; do
  grep -qF "try-package: removed the Wine prefix $prefix of a run that was killed" "$TEST_DIR/walk.err" ||
    fail "the next walk did not name the killed walk's prefix $prefix: $(cat "$TEST_DIR/walk.err")"
  [ ! -e "$prefix" ] && [ -z "$(WINEPREFIX="$prefix" prefix_processes)" ] ||
    fail "the killed walk's prefix $prefix, or a program of it, is still there"
done

# A first install that fails ends the walk: no later row, a line naming the exit and the log, and
# try-package ends with 1. The package is signed (try-package only reads it, so it walks it as it
# ships) and asks for a restart, which is named.
cp "$TEST_DIR/NoPort.msi" "$TEST_DIR/Failing.msi"
msibuild "$TEST_DIR/Failing.msi" \
  -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Target\`) VALUES ('FailOnPurpose', 19, 'failing on purpose')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('FailOnPurpose', 'NOT Installed', 1011)" \
  -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('REBOOT', 'Force')" \
  -a $'\x05DigitalSignature' "$TEST_DIR/noport.wxs"
out="$(cd "$TEST_DIR" && "$TEST_DIR/try-package" Failing.msi 2>"$TEST_DIR/walk.err")" && code=0 || code=$?
rows="$(sed -n '2,/^verbose logs/p' <<<"$out" | sed '$d' | sed -E 's/ *\| */|/g; s/ +$//')"
[ "$code" -eq 1 ] && [ "$rows" = "install Failing.msi|1603||none" ] &&
  grep -q "^try-package: the first install ended with 1603, so the walk ends here: see its log, .*/1-install.log$" \
    "$TEST_DIR/walk.err" || fail "a failing first install: exit $code, rows '$rows', said '$(cat "$TEST_DIR/walk.err")'"
grep -q "^try-package: Failing.msi asks for a restart (REBOOT=Force in its Property table): Wine restarts nothing" \
  "$TEST_DIR/walk.err" || fail "a package that asks for a restart was not named so: $(cat "$TEST_DIR/walk.err")"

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
  "a pictures folder with a person's file under a picture's name|$PATH|holds 1-LicenceDlg.png, which no run of try-package wrote|--pictures $TEST_DIR/own-pictures Demo-1.msi"
  "pictures of a package without the kit's dialog|$PATH|NoPort.msi has no port dialog (no PortDlg in its Dialog table)|--pictures $TEST_DIR/no-pictures NoPort.msi"
  "three packages|$PATH|usage: try-package|Demo-1.msi Demo-2.msi Demo-1.msi"
  "an unknown option|$PATH|usage: try-package|--kept Demo-1.msi"
  "a file that is not there|$PATH|no package: Missing.msi|Missing.msi"
  "a file that is not a package|$PATH|noport.wxs is not an installer package|noport.wxs"
  "a platform it does not run|$PATH|Itanium.msi is for the platform 'Intel64'|Itanium.msi"
  "packages for two systems|$PATH|need different systems|Demo-1.msi Other.msi"
  "the remembered port without its refusal|$PATH|Unfinished.msi is not finished (LaunchProcessSyncDeferredAsUser is not TSAware, LaunchProcessSyncRollback is still immediate, LaunchProcessSyncRollbackAsUser is still immediate, LaunchProcessSyncCommit is still immediate, LaunchProcessSyncCommitAsUser is still immediate, LaunchProcessSyncUninstallAsUser is not TSAware, LaunchProcessSyncCheckedDeferredAsUser is not TSAware, LaunchProcessSyncQuietDeferredAsUser is not TSAware, LaunchProcessSyncQuietRollback is still immediate, LaunchProcessSyncQuietRollbackAsUser is still immediate, LaunchProcessSyncQuietCommit is still immediate, LaunchProcessSyncQuietCommitAsUser is still immediate, LaunchProcessSyncQuietUninstallAsUser is not TSAware, RefuseInvalidPort is missing, RemoveExistingProducts runs before InstallInitialize, LICENSE_SERVER_PORT is not in SecureCustomProperties): run $TEST_DIR/finish-package Unfinished.msi first|Unfinished.msi"
  "an unfinished upgrade|$PATH|NoPort-unfinished.msi is not finished (LaunchProcessSyncDeferredAsUser is not TSAware, LaunchProcessSyncRollback is still immediate|NoPort.msi NoPort-unfinished.msi"
  "no msitools|$(only '^(msi|wixl)')|msitools (msibuild, msiinfo) is not installed: apt-get install msitools|Demo-1.msi"
  "no Wine|$(only '^wine')|Wine is not installed|Demo-1.msi"
)
[ "$SYSTEM" = arm64 ] && REFUSALS=("${REFUSALS[@]:0:${#REFUSALS[@]}-1}")  # ARM64 Wine is the chroot's own
mkdir -p "$TEST_DIR/own-pictures"
echo mine >"$TEST_DIR/own-pictures/1-LicenceDlg.png"
made="$(ls "$TRY_TMPDIR")"
for case in "${REFUSALS[@]}" "a time limit of 0|$PATH|TRY_PACKAGE_TIMEOUT is '0': give a positive number of seconds|Demo-1.msi|0" \
  "a negative time limit|$PATH|TRY_PACKAGE_TIMEOUT is '-5'|Demo-1.msi|-5" \
  "a time limit that is no number|$PATH|TRY_PACKAGE_TIMEOUT is 'abc'|Demo-1.msi|abc"; do
  IFS='|' read -r what path text arguments limit <<<"$case"
  # shellcheck disable=SC2086
  out="$(cd "$TEST_DIR" && TMPDIR="$TRY_TMPDIR" PATH="$path" TRY_PACKAGE_TIMEOUT="${limit:-120}" \
    "$TEST_DIR/try-package" $arguments 2>"$TEST_DIR/refusal.err")" && code=0 || code=$?
  err="$(cat "$TEST_DIR/refusal.err")"
  [ "$code" -eq 2 ] && [ -z "$out" ] || fail "$what: exit $code, output '$out'"
  [ "$(wc -l <<<"$err")" -eq 1 ] && [[ "$err" == "try-package: "*"$text"* ]] || fail "$what: said '$err', expected '$text'"
done
[ "$(ls "$TRY_TMPDIR")" = "$made" ] || fail "a refusal left a folder in $TRY_TMPDIR"
[ "$(cat "$TEST_DIR/own-pictures/1-LicenceDlg.png")" = mine ] || fail "a refusal changed the person's 1-LicenceDlg.png"
finish
