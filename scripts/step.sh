#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# step.sh TEXT COMMAND [ARGUMENTS]...: one step of make as one line, "make: TEXT"; the command's
# own output (CMake's, the compiler's) goes to build/make.log, begun afresh by the first step of a
# make run (MAKE_RUN), whose last lines of this step are printed when it fails, and the warnings
# it printed when it succeeds. VERBOSE=1 shows it all.
set -uo pipefail
cd "$(dirname "$0")/.."
text="$1"
shift
echo "make: $text"
if [ -n "${VERBOSE:-}" ]; then
  exec "$@"
fi
LOG="$PWD/build/make.log"
mkdir -p build
header="make run ${MAKE_RUN:-}"
[ -n "${MAKE_RUN:-}" ] && [ "$(head -n 1 "$LOG" 2>/dev/null)" = "$header" ] || echo "$header" >"$LOG"
start=$(($(stat -c %s "$LOG") + 1))
echo "== $text: $*" >>"$LOG"
"$@" >>"$LOG" 2>&1
status=$?
# This step's part of the log, read after the step: one that another step of a parallel make
# wrote into meanwhile shows in it too.
own="$(tail -c +"$start" "$LOG" | tail -n +2)"
if [ $status -ne 0 ]; then
  echo "make: failed: $text (exit $status); the last lines of $LOG:" >&2
  tail -n 30 <<<"$own" >&2
  exit $status
fi
warnings="$(grep -E '(^|[^A-Za-z-])([Ww]arning:|CMake Warning)' <<<"$own" || true)"
if [ -n "$warnings" ]; then
  echo "make: $(wc -l <<<"$warnings") warning line(s) in $text (all in $LOG):" >&2
  head -n 20 <<<"$warnings" >&2
fi
exit 0
