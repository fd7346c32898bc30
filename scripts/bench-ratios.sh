#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reads Google Benchmark's console output and prints each measurement's median beside its engine
# floor, with the ratio.
set -euo pipefail
awk '
  { print }
  /_median / {
    name = $1; sub(/_median$/, "", name)
    time = $2; unit = $3
    scale = (unit == "ns") ? 1 : (unit == "us") ? 1000 : (unit == "ms") ? 1000000 : 1
    ns[name] = time * scale
    order[++n] = name
  }
  END {
    print ""
    printf "%-44s %14s %14s %7s\n", "measurement", "module (ns)", "floor (ns)", "ratio"
    for (i = 1; i <= n; i++) {
      name = order[i]
      if (name ~ /_EngineFloor/) continue
      floor = name; sub(/^BM_[A-Za-z]+/, "&_EngineFloor", floor)
      if (!(floor in ns)) continue
      printf "%-44s %14.1f %14.1f %7.2f\n", name, ns[name], ns[floor], ns[name] / ns[floor]
    }
  }'
