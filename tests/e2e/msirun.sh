#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# msirun beside Wine's own msiexec.exe on one package: each argument form that the tests and
# try-package use, through both, with the exit codes and the effects that each gives (the table in
# docs/building.md); then how wine_msiexec takes the ends of a run that Wine's own runs meet only
# now and then, with a stand-in for msirun: a run that goes on after its result, one that ends
# otherwise after it, one that writes none, one over its time limit.
source "$(dirname "$0")/lib.sh"
: "${PROGRAMS:?PROGRAMS names the folder of the test programs}"

port_package Side Side
# A failure of the package's own where a row asks for it: a type-19 error in the sequence.
msibuild "$TEST_DIR/Side.msi" \
  -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Target\`) VALUES ('FailHere', 19, 'failing on purpose')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('FailHere', 'FAIL_HERE', 1002)"
code="$(msiinfo export "$TEST_DIR/Side.msi" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }')"
[ -n "$code" ] || die "no ProductCode in Side.msi"
installed() { [ -n "$(installed_products "CA Test Side")" ] && echo yes || echo no; }
remove_products "CA Test Side"

# road ROAD ARGUMENTS: one run through ROAD (wine_msiexec_exe or wine_msiexec) in the test folder;
# STATUS is its exit code as the shell sees it, LOG its verbose log (@LOG@ and @CODE@ in the
# arguments stand for the log and the product code).
runs=0
road() {
  local how="$1" argument arguments=()
  shift
  runs=$((runs + 1))
  LOG="$TEST_DIR/side.$runs.${how#wine_}.log"
  for argument in "$@"; do
    argument="${argument//@LOG@/$LOG}"
    arguments+=("${argument//@CODE@/$code}")
  done
  E2E_STEP="$how ${arguments[*]}"
  set +e
  (cd "$TEST_DIR" && "$how" "${arguments[@]}" >"$LOG.out" 2>&1)
  STATUS=$?
  set -e
  settle
}

# Each row: what it is | arguments | before (installed or not) | Wine's msiexec: exit, installed
# after | msirun: exit, installed after. Exit codes as the shell sees them (8 bits: 1605 is 69,
# 1603 is 67, 1639 is 103, 1626 is 90).
printf '%-44s | %-14s | %s\n' "form" "msiexec.exe" "msirun"
while IFS='|' read -r what arguments before exe_exit exe_after run_exit run_after; do
  # shellcheck disable=SC2206
  words=($arguments)
  for how in wine_msiexec_exe wine_msiexec; do
    # Each road from the same state.
    if [ "$(installed)" != "$before" ]; then
      if [ "$before" = yes ]; then road wine_msiexec /i Side.msi /qn; else road wine_msiexec /x "$code" /qn; fi
      [ "$(installed)" = "$before" ] || die "$what: the product could not be brought to installed=$before"
    fi
    road "$how" "${words[@]}"
    if [ "$how" = wine_msiexec_exe ]; then
      seen_exe="$STATUS $(installed)"
      [ "$seen_exe" = "$exe_exit $exe_after" ] || fail "$what: Wine's msiexec gave $seen_exe, expected $exe_exit $exe_after (log: $LOG)"
    else
      seen_run="$STATUS $(installed)"
      [ "$seen_run" = "$run_exit $run_after" ] || fail "$what: msirun gave $seen_run, expected $run_exit $run_after (log: $LOG)"
      # The engine's own result is what the shell saw, and nothing was said beside it.
      if [ -f "$LOG.result" ]; then
        [ $(($(cat "$LOG.result") % 256)) -eq "$STATUS" ] || fail "$what: msirun wrote $(cat "$LOG.result") but ended with $STATUS"
        [ ! -s "$LOG.out" ] || grep -q '^msirun: ' "$LOG.out" || fail "$what: msirun's run said: $(cat "$LOG.out")"
      fi
    fi
  done
  printf '%-44s | %-14s | %s\n' "$what" "$seen_exe" "$seen_run"
done <<'ROWS'
install, a verbose log, a property|/i Side.msi /qn /l*v @LOG@ LICENSE_SERVER_PORT=080|no|0|yes|0|yes
repair as try-package makes it|/i Side.msi /qn /l*v @LOG@ REINSTALL=ALL REINSTALLMODE=omus|yes|0|yes|0|yes
/fa of the package|/fa Side.msi /qn /l*v @LOG@|yes|69|yes|0|yes
/fomus of the product code|/fomus @CODE@ /qn /l*v @LOG@|yes|1|yes|0|yes
/i of the product code, a property|/i @CODE@ /qn /l*v @LOG@ LICENSE_SERVER_PORT=9000|yes|0|yes|0|yes
a repair that fails|/i Side.msi /qn /l*v @LOG@ REINSTALL=ALL REINSTALLMODE=omus FAIL_HERE=1|yes|67|yes|67|yes
uninstall of the package|/x Side.msi /qn /l*v @LOG@|yes|0|no|0|no
uninstall of the package, not installed|/x Side.msi /qn /l*v @LOG@|no|0|no|69|no
uninstall of the product code, not installed|/x @CODE@ /qn /l*v @LOG@|no|69|no|69|no
an install that fails|/i Side.msi /qn /l*v @LOG@ FAIL_HERE=1|no|67|no|67|no
an administrative install|/a Side.msi /qn /l*v @LOG@ TARGETDIR=C:\admin|no|90|no|90|no
a package that is not there|/i Missing.msi /qn /l*v @LOG@|no|2|no|2|no
/i with no package|/i|no|1|no|103|no
a word that is no property|/i Side.msi /qn /l*v @LOG@ WORD|no|0|yes|103|no
ROWS
[ "$(installed)" = no ] || road wine_msiexec /x "$code" /qn

# Values as they reach the package, in the property dump: given as one argument each from Linux,
# msirun hands each to the engine whole; Wine's msiexec rebuilds its command line with escapes that
# it does not read itself. The engine makes one blank of several in either road.
values=('C:\Two\\' 'C:\Program Files\X\' '' ' ' 'a b  c' 'pipe|amp&<gt>' "it's")
exe_seen=('C:\Two\\' 'C:\Program Files\X\\' 'SIDE_4= ' '' 'a b c' 'pipe|amp&<gt>' "it's")
run_seen=('C:\Two\\' 'C:\Program Files\X\' '' ' ' 'a b c' 'pipe|amp&<gt>' "it's")
properties=()
for i in "${!values[@]}"; do properties+=("SIDE_$((i + 1))=${values[$i]}"); done
for how in wine_msiexec_exe wine_msiexec; do
  road "$how" /i Side.msi /qn /l*v @LOG@ "${properties[@]}"
  [ "$STATUS" -eq 0 ] || fail "$how: the install with the values ended with $STATUS (log: $LOG)"
  for i in "${!values[@]}"; do
    seen="$(log_property "$LOG" "SIDE_$((i + 1))")"
    if [ "$how" = wine_msiexec_exe ]; then expected="${exe_seen[$i]}"; else expected="${run_seen[$i]}"; fi
    [ "$seen" = "$expected" ] || fail "$how: '${values[$i]}' reached the package as '$seen', expected '$expected' (log: $LOG)"
  done
  road wine_msiexec /x "$code" /qn
done
# A quote inside a value is refused: Wine's engine reads no form of it back as given.
road wine_msiexec /i Side.msi /qn /l*v @LOG@ 'QUIET=cmd.exe /c "echo x"'
[ "$STATUS" -eq 103 ] && grep -q "^msirun: the value in 'QUIET=cmd.exe /c \"echo x\"' holds a quote" "$LOG.out" &&
  [ "$(cat "$LOG.result")" = 1639 ] && [ "$(installed)" = no ] ||
  fail "a quote in a value: exit $STATUS, result '$(cat "$LOG.result" 2>/dev/null)', said '$(cat "$LOG.out")'"
echo "values: msirun hands each to the engine as given; a quote is refused"

# The ends that wine_msiexec takes, with resultwith standing in for msirun: after a result written,
# the result is taken whatever the end, saying so in one line; with none, the run fails.
cp "$PROGRAMS/resultwith.exe" "$TEST_DIR/resultwith.exe"
export MSIRUN="$TEST_DIR/resultwith.exe"
# what | arguments | exit | a line of wine_msiexec that says it | least and most seconds
while IFS='|' read -r what arguments expected said least most; do
  # shellcheck disable=SC2206
  words=($arguments)
  started=$SECONDS
  road wine_msiexec /i Side.msi /qn /l*v @LOG@ "${words[@]}"
  took=$((SECONDS - started))
  out="$(cat "$LOG.out")"
  [ "$STATUS" -eq "$expected" ] || fail "$what: exit $STATUS, expected $expected ($out)"
  if [ -n "$said" ]; then
    [ "$(wc -l <<<"$out")" -ge 1 ] && [[ "$out" == *"$said"* ]] || fail "$what: said '$out', expected '$said'"
  else
    [ -z "$out" ] || fail "$what: said '$out', expected nothing"
  fi
  [ "$took" -ge "$least" ] && [ "$took" -le "$most" ] || fail "$what: took $took s, expected $least to $most"
  [ -z "$(prefix_programs)" ] || fail "$what: left running: $(prefix_programs | tr '\n' '|')"
  printf '%-44s | %-4s | %s\n' "$what" "$STATUS" "${out%%$'\n'*}"
done <<ENDS
a result, then the end|RESULT=1603|67||0|30
a crash after the result|RESULT=0 EXIT=139|0|msirun crashed at its end (SIGSEGV, exit code 139) after it wrote the engine's result 0: Wine 8.0 signals|0|30
another end after the result|RESULT=1602 EXIT=5|66|msirun ended with 5 after it wrote the engine's result 1602; 1602 taken|0|30
going on after the result|RESULT=3010 PAUSE=600000|194|msirun still ran 10 s after it wrote the engine's result 3010: ended, and 3010 taken|10|40
no result, a crash|EXIT=139|139|msirun ended with 139 (SIGSEGV) and wrote no result: the engine's answer is not known|0|30
no result, success said|EXIT=0|1|msirun ended with 0 and wrote no result|0|30
ENDS
# Over its time limit, without a result: stopped as before, and no result taken.
MSIEXEC_TIME_LIMIT=5 road wine_msiexec /i Side.msi /qn /l*v @LOG@ PAUSE=600000
[ "$STATUS" -eq 124 ] && grep -q "msirun ended with 124 and wrote no result" "$LOG.out" ||
  fail "over the time limit: exit $STATUS, said '$(cat "$LOG.out")'"
unset MSIRUN
finish
