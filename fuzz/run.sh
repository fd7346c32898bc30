#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs each fuzz target for FUZZ_SECONDS seconds on a copy of its seed corpus. A crash, a leak or a
# failed check stops the run with a non-zero exit code and leaves the input in build/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-30}"
mkdir -p build/fuzz/artifacts
for pair in FuzzSessionServices:session_services FuzzValidatePortNumber:port FuzzLaunchProcessSyncQuiet:quiet \
  FuzzLaunchSettings:settings; do
  target="${pair%%:*}"
  corpus="build/fuzz/corpus/${pair#*:}"
  log="build/fuzz/$target.log"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp "fuzz/corpus/${pair#*:}/"* "$corpus/"
  echo "== $target for ${seconds}s"
  status=0
  "build/fuzz/fuzz/$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/artifacts/ "$corpus" >"$log" 2>&1 || status=$?
  grep -E "^(stat::number_of_executed_units|stat::new_units_added|SUMMARY|fuzz check)|^Done|ERROR" "$log" || true
  if [ "$status" -ne 0 ]; then
    echo "$target failed (exit $status); see $log"
    exit 1
  fi
done
