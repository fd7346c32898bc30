#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# LaunchProcessSyncQuiet under Wine's installer engine: the program's output and errors in the
# verbose log line by line after the mark "> ", at most 65536 bytes of them, read as UTF-8 where
# they are UTF-8 and in the OEM code page elsewhere, its input at its end, an exit code that does
# not count failing the installation, and the end of the action at the end of the program, whatever
# it left running. Then the settings before the command line: a time limit that ends the program and
# what it started, the exit codes that count, the working folder, no log, a setting it cannot read.
# Last the kit's quiet forms of the script, with their types after finish-package. Deferred rows
# (type 3073) fed by a Property/Value action, and immediate rows.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/printwith.sh"
: "${PROGRAMS:?PROGRAMS names the folder of the test programs}"

cp "$PROGRAMS/printwith.exe" "$PROGRAMS/exitwith.exe" "$TEST_DIR/"
printwith="\"$(winpath "$TEST_DIR/printwith.exe")\""
exitwith="\"$(winpath "$TEST_DIR/exitwith.exe")\""

xml_escape() { sed -e 's/&/\&amp;/g' -e 's/"/\&quot;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' <<<"$1"; }

# quiet_package NAME COMMAND_LINE: a package whose deferred quiet launch runs COMMAND_LINE, which a
# Property/Value action hands it as the property of its name.
quiet_package() {
  build_package "$1" "$(product Quiet "
    <CustomAction Id=\"SetQuietLaunch\" Property=\"QuietLaunch\" Value=\"$(xml_escape "$2")\" Impersonate=\"yes\"/>
    <CustomAction Id=\"QuietLaunch\" BinaryKey=\"CustomActionsDll\" DllEntry=\"_LaunchProcessSyncQuiet@4\"
                  Execute=\"deferred\" Return=\"check\"/>
    <InstallExecuteSequence>
      <Custom Action=\"SetQuietLaunch\" Sequence=\"1501\"/>
      <Custom Action=\"QuietLaunch\" Sequence=\"1502\"/>
    </InstallExecuteSequence>")"
  local actions type
  actions="$(msiinfo export "$TEST_DIR/$1.msi" CustomAction)" || die "cannot read the actions of $1.msi"
  type="$(awk -F'\t' '$1 == "QuietLaunch" { print $2 }' <<<"$actions")"
  [ "$type" = 3073 ] || die "the quiet launch of $1.msi has type '$type', not 3073 (in the script, machine work)"
}

# immediate_package NAME COMMAND_LINE [MORE]: a package whose immediate quiet launch runs
# COMMAND_LINE from the Property table's CustomActionData.
immediate_package() {
  build_package "$1" "$(product Quiet "${3:-}
    <Property Id=\"CustomActionData\" Value=\"$(xml_escape "$2")\"/>
    <Property Id=\"LaunchProcessReturnValue\" Value=\"untouched\"/>
    <CustomAction Id=\"QuietImmediate\" BinaryKey=\"CustomActionsDll\" DllEntry=\"_LaunchProcessSyncQuiet@4\"
                  Execute=\"immediate\" Return=\"check\" Impersonate=\"yes\"/>
    <InstallExecuteSequence>
      <Custom Action=\"QuietImmediate\" Sequence=\"1001\"/>
    </InstallExecuteSequence>")"
}

# The verbose log's lines as the engine wrote them, without their carriage returns.
log_lines() { tr -d '\r' <"$LOG"; }

expect_line() {
  grep -aqxF -- "$1" <<<"$(log_lines)" || fail "the log has no line '$1' (log: $LOG)"
}
expect_no_line() {
  ! grep -aqxF -- "$1" <<<"$(log_lines)" || fail "the log has a line '$1' (log: $LOG)"
}

# A failing program: its output and its errors, each line as printed, then the exit code's line.
# cmd writes in the OEM code page (é as 0x82 in code page 437); that line is no UTF-8, so it is read
# as OEM, and é reaches Wine's log, which is written in code page 1252 (0xE9).
quiet_package fails 'cmd.exe /c echo first line& echo second line, café 1>&2& exit 7'
install_package fails
expect_exit 67
expect_line "> first line"
expect_line $'> second line, caf\xe9 '
expect_module_lines "ERROR: the launched program ended with exit code: 7"
expect_no_property LaunchProcessReturnValue

# What a program prints that only the mark keeps from looking like the engine's: its end of an
# action, an empty line (which the engine would show as its empty record), one after a lone carriage
# return; and é in UTF-8, which reads as the OEM line's é did.
quiet_package texts "$printwith texts"
install_package texts
expect_exit 0
expect_module_lines
grep -aq '^Action ended 25:61:6' <<<"$(log_lines)" && fail "a line of the program stands as the engine's at a line's start (log: $LOG)"
grep -aq $'\rAction ended 25:61' "$LOG" && fail "a line of the program follows a lone carriage return (log: $LOG)"
expected=$'> Action ended 25:61:61: InstallFinalize. Return value 3.\n> \n> progress 50%\n> Action ended 25:61:62: InstallFinalize. Return value 3.\n> caf\xe9 in UTF-8'
grep -aqF -- "$expected" <<<"$(log_lines | grep -a -A4 -xF '> Action ended 25:61:61: InstallFinalize. Return value 3.')" ||
  fail "the program's lines are not the five expected, in order (log: $LOG)"

# 1 MiB of output: the program ends with 0, the log takes its first 65536 bytes (1024 lines of 64)
# and says how much it left out.
quiet_package large "$printwith lines 16384"
install_package large
expect_exit 0
expect_module_lines
expect_line "> line 1 of 16384$(printf '%.0s.' {1..47})"
expect_line "NOTE: output cut at 65536 bytes, left out: 983040"
logged="$(log_lines | grep -ac '^> line [0-9]* of 16384\.*$' || true)"
[ "$logged" = 1024 ] || fail "the log has $logged of the program's lines, expected 1024 (log: $LOG)"
grep -aq '^> line 1025 of' <<<"$(log_lines)" && fail "a line past the limit reached the log (log: $LOG)"
size="$(stat -c %s "$LOG")"
[ "$size" -lt $((512 * 1024)) ] || fail "the log takes $size bytes for a program that printed 1 MiB (log: $LOG)"

# A program that reads its input meets its end at once.
quiet_package input "$printwith input"
install_package input
expect_exit 0
expect_module_lines
expect_line "> read 0 bytes of input"

# The immediate form publishes the exit code before it judges it; with the command line hidden,
# the output stays out of the log. (Wine's own property dump shows the command line all the same.)
for hidden in '' '<Property Id="MsiHiddenProperties" Value="CustomActionData"/>'; do
  immediate_package immediate 'cmd.exe /c echo immediate output& exit 3' "$hidden"
  install_package immediate
  expect_exit 67
  expect_property LaunchProcessReturnValue 3
  expect_module_lines "ERROR: the launched program ended with exit code: 3"
  if [ -z "$hidden" ]; then
    expect_line "> immediate output"
  else
    expect_line "NOTE: output not logged: CustomActionData is hidden"
    expect_no_line "> immediate output"
  fi
done

# A program that starts a child lasting 45 s, which inherits its output and holds it open: the
# installation ends with the program, within seconds, while the child still runs (its job ends it
# only at a time limit or a cancel). No time is promised: under 30 s only shows that the child was
# not waited for.
ended="$TEST_DIR/child-ended"
stop="$TEST_DIR/child-stop"
quiet_package lasting "$printwith lasting 45000 \"$(winpath "$ended")\" \"$(winpath "$stop")\""
started=$(date +%s%N)
E2E_PROGRAM_RUNNING=1 install_package lasting
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
[ ! -f "$ended" ] || fail "the child had ended when the installation did: it was not left running"
touch "$stop"
expect_exit 0
expect_module_lines
expect_line "> started a child"
[ "$elapsed_ms" -lt 30000 ] || fail "the installation took $elapsed_ms ms: it waited for the child (log: $LOG)"
echo "the installation ended after $elapsed_ms ms, its program's child still running"
for _ in $(seq 100); do
  [ -f "$ended" ] && break
  sleep 0.1
done
[ -f "$ended" ] || fail "the child did not end once told to"
settle

# The time limit: a program that lasts 60 s and has started a child that lasts as long, under
# timeout=5. The installation fails within a minute with the limit's line, and neither program is
# left: the job ended both (settle, in install_package, would wait up to 30 s for one left).
program_ended="$TEST_DIR/tree-ended"
child_ended="$TEST_DIR/tree-child-ended"
tree_stop="$TEST_DIR/tree-stop"
quiet_package limited "|timeout=5| $printwith tree 60000 \"$(winpath "$program_ended")\" \"$(winpath "$child_ended")\" \"$(winpath "$tree_stop")\""
started=$SECONDS
E2E_PROGRAM_RUNNING=1 install_package limited
elapsed=$((SECONDS - started))
left="$(running_printwith)"
[ -z "$left" ] || fail "still running after the time limit: '$(tr '\n' '|' <<<"$left")'"
touch "$tree_stop"
settle
expect_exit 67
expect_module_lines "ERROR: the launched program ran past its time limit of 5 s"
expect_line "> started a child"
[ "$elapsed" -lt 60 ] || fail "the installation took $elapsed s under a time limit of 5 s (log: $LOG)"
[ ! -f "$program_ended" ] && [ ! -f "$child_ended" ] || fail "the program or its child ran to its end past the limit"
echo "under timeout=5 the installation failed after $elapsed s, the program and its child ended"

# The exit codes that count: success=0,5 takes 5 and fails 6.
for code in 5 6; do
  quiet_package "success-$code" "|success=0,5| $exitwith $code"
  install_package "success-$code"
  if [ "$code" = 5 ]; then
    expect_exit 0
    expect_module_lines
  else
    expect_exit 67
    expect_module_lines "ERROR: the launched program ended with exit code: 6"
  fi
done

# reboot= in the immediate form: the exit code succeeds and the engine is asked for a restart at
# the end, which Wine tells by msiexec's exit code 3010 (194 in 8 bits) and does not carry out.
immediate_package reboot "|reboot=3010| $exitwith 3010"
install_package reboot REBOOT=ReallySuppress
expect_exit 194
expect_module_lines
expect_property LaunchProcessReturnValue 3010
# In the script Windows allows no such request: refused before the program starts.
quiet_package reboot-deferred "|reboot=3010| $exitwith 3010 0 \"$(winpath "$TEST_DIR/reboot-ran")\""
install_package reboot-deferred
expect_exit 67
expect_module_lines "ERROR: setting reboot: not allowed in the installation script"
[ ! -f "$TEST_DIR/reboot-ran" ] || fail "the program of a refused setting ran"

# The working folder: the custom-action server's own without dir= (System32 on Windows), the one
# that dir= names with it, blanks and all.
mkdir -p "$TEST_DIR/work dir"
quiet_package folder-default 'cmd.exe /c cd'
install_package folder-default
expect_exit 0
default_folder="$(log_lines | sed -n 's/^> //p' | head -n 1)"
[[ "$default_folder" =~ ^[A-Za-z]:\\ ]] || fail "the default folder '$default_folder' is no folder (log: $LOG)"
echo "without dir= the program ran in $default_folder"
quiet_package folder "|dir=\"$(winpath "$TEST_DIR/work dir")\"| cmd.exe /c cd"
install_package folder
expect_exit 0
expect_module_lines
expect_line "> $(winpath "$TEST_DIR/work dir")"

# log=no: nothing of the output reaches the log, in the script too, where MsiHiddenProperties
# cannot be read; one line says that there was some. (Wine's property dump still shows the command
# line, as on Windows without HideTarget.)
quiet_package unlogged '|log=no| cmd.exe /c echo the secret is hunter2'
install_package unlogged
expect_exit 0
expect_module_lines
expect_line "NOTE: output not logged: log=no"
# Captured, then matched: grep -q at the end of a pipe may leave its writer to SIGPIPE.
secret_lines="$(grep -a 'hunter2' <<<"$(log_lines)" || true)"
unlisted="$(grep -av '^Property(S): \|^Property(C): ' <<<"$secret_lines" || true)"
[ -z "$unlisted" ] || fail "the output of a log=no launch is in the log (log: $LOG)"

# A setting it cannot read: no program, 1603, one line that names the setting.
quiet_package bad-setting "|timeout=abc| $exitwith 0 0 \"$(winpath "$TEST_DIR/bad-setting-ran")\""
install_package bad-setting
expect_exit 67
expect_module_lines "ERROR: setting timeout: not 1 to 4294967 seconds"
[ ! -f "$TEST_DIR/bad-setting-ran" ] || fail "the program of a setting that cannot be read ran"

# The kit's quiet forms in the script, each fed by the property of its own name, after
# finish-package: the rollback ones undo a failed installation, the commit ones follow a good one,
# the uninstall ones run at the removal. Each one's output is in the log.
remove_products "CA Test QuietForms"
INSTALLING='NOT REMOVE~="ALL"'
UNINSTALLING='REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE'
# form|condition|sequence|type after finish-package
FORMS="LaunchProcessSyncQuietRollback|$INSTALLING|6586|3329
LaunchProcessSyncQuietRollbackAsUser|$INSTALLING|6587|17665
LaunchProcessSyncQuietDeferred|$INSTALLING|6588|3073
LaunchProcessSyncQuietCommit|$INSTALLING|6589|3585
LaunchProcessSyncQuietCommitAsUser|$INSTALLING|6590|17921
LaunchProcessSyncQuietUninstall|$UNINSTALLING|6591|3073
LaunchProcessSyncQuietUninstallAsUser|$UNINSTALLING|6592|17409"
rows="" setters=""
while IFS='|' read -r form condition sequence _; do
  command="cmd.exe /c echo $form ran"
  [ "$form" = LaunchProcessSyncQuietDeferred ] && command="cmd.exe /c echo $form ran&amp; exit [QUIET_EXIT]"
  setters+="<CustomAction Id=\"Set$form\" Property=\"$form\" Value=\"$command\" Impersonate=\"yes\"/>"$'\n'
  rows+="<Custom Action=\"Set$form\" Sequence=\"$((sequence - 5580))\">$condition</Custom>
      <Custom Action=\"$form\" Sequence=\"$sequence\">$condition</Custom>"$'\n'
done <<<"$FORMS"
kit_package QuietForms "$setters
    <InstallExecuteSequence>
      $rows
    </InstallExecuteSequence>"
actions="$(msiinfo export "$TEST_DIR/QuietForms.msi" CustomAction)" || fail "cannot read the package's actions"
while IFS='|' read -r form _ _ wanted; do
  type="$(awk -F'\t' -v action="$form" '$1 == action { print $2 }' <<<"$actions")"
  [ "$type" = "$wanted" ] || fail "$form has type '$type' in the finished package, expected $wanted"
done <<<"$FORMS"
# expect_forms WHAT FORM...: exactly these forms logged their line.
expect_forms() {
  local what="$1" form present=()
  shift
  while IFS='|' read -r form _; do
    grep -aqxF "> $form ran" <<<"$(log_lines)" && present+=("$form")
  done <<<"$FORMS"
  [ "${present[*]}" = "$*" ] || fail "$what: the forms that ran were '${present[*]}', expected '$*' (log: $LOG)"
}
install_package QuietForms QUIET_EXIT=5
expect_exit 67
expect_module_lines "ERROR: the launched program ended with exit code: 5"
expect_forms "an installation that fails" LaunchProcessSyncQuietRollback LaunchProcessSyncQuietRollbackAsUser \
  LaunchProcessSyncQuietDeferred
[ -z "$(installed_products "CA Test QuietForms")" ] || fail "the failed install left the product (log: $LOG)"
install_package QuietForms QUIET_EXIT=0
expect_exit 0
expect_module_lines
expect_forms "an installation that succeeds" LaunchProcessSyncQuietDeferred LaunchProcessSyncQuietCommit \
  LaunchProcessSyncQuietCommitAsUser
remove_package QuietForms
expect_exit 0
expect_forms "the removal" LaunchProcessSyncQuietUninstall LaunchProcessSyncQuietUninstallAsUser
[ -z "$(installed_products "CA Test QuietForms")" ] || fail "the removal left the product (log: $LOG)"
finish
