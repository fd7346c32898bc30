#!/usr/bin/env bash
# Fills dist/ with what an installer author needs: both modules, the WiX include and a short text.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p dist/x64
cp build/windows/InstallerUtilities/CustomActions.dll dist/
cp build/windows-x64/InstallerUtilities/CustomActions.dll dist/x64/
cp InstallerUtilities/CustomActions.wxi InstallerUtilities/USING.txt dist/
echo "dist/: $(cd dist && find . -type f | sed 's#^\./##' | sort | tr '\n' ' ')"
echo "modules: $(stat -c %s dist/CustomActions.dll) bytes (x86), $(stat -c %s dist/x64/CustomActions.dll) bytes (x64)"
