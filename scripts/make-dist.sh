#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fills $DIST (dist/) with what an installer author needs: the three modules, the authoring kit (the WiX
# include, the port dialog for wixl packages, the WiX 4+ sources, try-package with the Wine systems
# it runs on and its msirun.exe for each), codesign, a short text and the licence. With --kit,
# everything but the modules, which signing puts there.
set -euo pipefail
cd "$(dirname "$0")/.."
DIST="${DIST:-dist}"
mkdir -p "$DIST/x64" "$DIST/arm64"
if [ "${1:-}" != --kit ]; then
  cp build/windows/InstallerUtilities/CustomActions.dll "$DIST/"
  cp build/windows-x64/InstallerUtilities/CustomActions.dll "$DIST/x64/"
  cp build/windows-arm64/InstallerUtilities/CustomActions.dll "$DIST/arm64/"
  # try-package's engine runner for each system, beside the wine.sh that finds it there.
  mkdir -p "$DIST/wine/x64" "$DIST/wine/arm64"
  cp build/windows/scripts/msirun/msirun.exe "$DIST/wine/"
  cp build/windows-x64/scripts/msirun/msirun.exe "$DIST/wine/x64/"
  cp build/windows-arm64/scripts/msirun/msirun.exe "$DIST/wine/arm64/"
  # Signatures of earlier signed files no longer belong to these.
  rm -f "$DIST/CustomActions.dll.p7s" "$DIST/x64/CustomActions.dll.p7s" "$DIST/arm64/CustomActions.dll.p7s" \
    "$DIST/wine/msirun.exe.p7s" "$DIST/wine/x64/msirun.exe.p7s" "$DIST/wine/arm64/msirun.exe.p7s"
fi
cp -r build/kit/. "$DIST/"
cp InstallerUtilities/kit/program/codesign "$DIST/"
# What codesign sourced until it became a program of the kit's (kit/signing.py).
rm -f "$DIST/package-tools.sh"
# The short text is the block of docs/using.md that opens with ```text USING.txt, so the two never differ.
awk '/^```$/ && on { found = 1; exit } on { print } /^```text USING\.txt$/ { on = 1 } END { exit !found }' \
  docs/using.md >"$DIST/USING.txt" || { echo "make-dist: docs/using.md has no closed \`\`\`text USING.txt block" >&2; exit 2; }
# The licence travels with every copy of the kit and of the modules.
cp LICENSE "$DIST/"
echo "$DIST/: $(cd "$DIST" && find . -type f ! -name '*.zip' ! -name SHA256SUMS | sed 's#^\./##' | sort | tr '\n' ' ')"
echo "modules: $(stat -c %s "$DIST/CustomActions.dll") bytes (x86), $(stat -c %s "$DIST/x64/CustomActions.dll") bytes (x64)," \
  "$(stat -c %s "$DIST/arm64/CustomActions.dll") bytes (arm64)"
echo "msirun: $(stat -c %s "$DIST/wine/msirun.exe") bytes (x86), $(stat -c %s "$DIST/wine/x64/msirun.exe") bytes (x64)," \
  "$(stat -c %s "$DIST/wine/arm64/msirun.exe") bytes (arm64)"
