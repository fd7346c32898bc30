#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packs $DIST (dist/) into $DIST/CustomActions-VERSION.zip, VERSION from the file VERSION, and
# writes $DIST/SHA256SUMS for it. The archive is the same for the same files: names sorted, times
# set to the last commit's, no extra attributes.
#
#   make-release.sh --check   only the refusals, before anything is built
#
# It refuses a VERSION without an entry in CHANGELOG.md, and a work tree with uncommitted changes,
# whose archive would not be what the commit holds; RELEASE_ALLOW_DIRTY=1 lets a local trial
# through the second.
set -euo pipefail
cd "$(dirname "$0")/.."

refuse() {
  echo "release: $*" >&2
  exit 2
}

[ -f VERSION ] || refuse "no VERSION file"
version="$(tr -d '[:space:]' <VERSION)"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+(-[0-9A-Za-z.-]+)?$ ]] ||
  refuse "VERSION is not a semantic version (MAJOR.MINOR.PATCH): '$version'"
grep -qE "^## \[${version//./\\.}\]( |$)" CHANGELOG.md 2>/dev/null ||
  refuse "CHANGELOG.md has no entry '## [$version]' for VERSION $version: write what it holds first"
changes="$(git status --porcelain 2>/dev/null)" || refuse "not a git work tree: the archive's times come from the last commit"
if [ -n "$changes" ] && [ "${RELEASE_ALLOW_DIRTY:-}" != 1 ]; then
  refuse "the work tree has uncommitted changes ($(printf '%s\n' "$changes" | wc -l) files): commit them, or RELEASE_ALLOW_DIRTY=1 for a local trial"
fi
[ "${1:-}" != --check ] || exit 0

DIST="$(cd "${DIST:-dist}" && pwd)"
name="CustomActions-$version"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
[ -f "$DIST/LICENSE" ] || refuse "$DIST has no LICENSE: fill it with make dist or make sign"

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
[ -z "$changes" ] || echo "release: a local trial from a work tree with uncommitted changes (RELEASE_ALLOW_DIRTY=1): not for publishing"
echo "checksum: $DIST/SHA256SUMS ($(cut -c1-16 "$DIST/SHA256SUMS")...)"
