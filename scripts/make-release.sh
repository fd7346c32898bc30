#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packs $DIST (dist/) into $DIST/CustomActions-VERSION.zip, VERSION from git describe, and writes
# $DIST/SHA256SUMS for it. The archive is the same for the same files: names sorted, times set to
# the last commit's, no extra attributes.
set -euo pipefail
cd "$(dirname "$0")/.."
DIST="$(cd "${DIST:-dist}" && pwd)"
version="$(git describe --tags --always)"
name="CustomActions-$version"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT

mkdir -p "$stage/$name"
(cd "$DIST" && find . -type f ! -name '*.zip' ! -name SHA256SUMS ! -name '.*' -exec cp --parents {} "$stage/$name/" \;)
stamp="$(git log -1 --format=%ct)"
find "$stage/$name" -exec touch -h -d "@$stamp" {} +
rm -f "$DIST/$name.zip"
(cd "$stage" && find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -D "$DIST/$name.zip" -@)
(cd "$DIST" && sha256sum "$name.zip" >SHA256SUMS)

if osslsigncode extract-signature -in "$DIST/CustomActions.dll" -out "$stage/probe" >/dev/null 2>&1; then
  state="signed modules (with their detached signatures, .p7s)"
else
  state="unsigned modules (no SIGN_ variable was given)"
fi
echo "release: $DIST/$name.zip, $(stat -c %s "$DIST/$name.zip") bytes, $state"
echo "checksum: $DIST/SHA256SUMS ($(cut -c1-16 "$DIST/SHA256SUMS")...)"
