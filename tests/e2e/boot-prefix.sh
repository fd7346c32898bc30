#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# boot-prefix.sh DIR win32|win64: the booted prefix that the tests of that system copy, booted
# once for each Wine (scripts/wine.sh boot_prefix), quick when it is there.
set -euo pipefail
source "$(dirname "$0")/../../scripts/wine.sh"
boot_prefix "$1" "$2"
echo "$1: $(cat "$1/.ready")"
