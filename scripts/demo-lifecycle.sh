#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make demo-lifecycle: builds the port-dialog demo from dist/ in two versions,
# build/demo-lifecycle/PortDialog-1.0.0.msi and PortDialog-2.0.0.msi, and lives a product's life
# with them on a 32-bit Wine system, silent: install with a port, repair, change, upgrade,
# downgrade, a bad port, a failure with rollback, uninstall. Prints each step with the exit code,
# the stored port and the product list. The steps are those of tests/e2e/lifecycle.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT="$PWD/build/demo-lifecycle"
rm -rf "$OUT/work"
mkdir -p "$OUT"
export MODULE="$PWD/dist/CustomActions.dll" KIT="$PWD/dist" PROGRAMS="$PWD/build/windows/tests/e2e/programs"
export WORK="$OUT/work" PREFIXES="$OUT" SYSTEM=win32
bash tests/e2e/lifecycle.sh
cp "$WORK"/*/lifecycle/PortDialog-1.0.0.msi "$WORK"/*/lifecycle/PortDialog-2.0.0.msi "$OUT/"
echo "packages: $OUT/PortDialog-1.0.0.msi $OUT/PortDialog-2.0.0.msi"
