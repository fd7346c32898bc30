#!/usr/bin/env bash
# Fills dist/ with what an installer author needs: the module, the WiX fragment and a short text.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p dist
cp build/windows/InstallerUtilities/CustomActions.dll dist/
cp InstallerUtilities/CustomActions.wxi InstallerUtilities/USING.txt dist/
echo "dist/: $(cd dist && ls | tr '\n' ' ')($(stat -c %s dist/CustomActions.dll) bytes of module)"
