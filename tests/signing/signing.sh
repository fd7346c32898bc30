#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Signing, as whoever makes a release meets it: make sign, verify, attach and release, and the kit's
# codesign for packages, with a throw-away PKI, a SoftHSM token and a timestamp server of the test's
# own on 127.0.0.1. No network.
#
#   signing.sh setup   the PKI and the modules signed with its PEM key, which every part uses
#   signing.sh PART    one part: key-sources, trust, tampering, refusals, signer, timestamps,
#                      attach, release or installs; the parts run side by side
#
# The caller sets WORK (a folder for the test files); the Windows builds and the kit must exist
# (make test makes them first). The parts use them as they are: a make run here rebuilds nothing,
# so that parts running at once never configure the same build folder together.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
REPO="$(cd "$HERE/../.." && pwd)"
: "${WORK:?WORK names a folder for the test files}"
PART="${1:?usage: signing.sh setup|PART}"
SHARED="$WORK/signing/shared"
T="$WORK/signing/$PART"
rm -rf "$T"
mkdir -p "$T"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# The test chooses every signing input itself.
unset SOURCE_DATE_EPOCH SIGN_PKCS12 SIGN_CERT SIGN_KEY SIGN_PKCS11_MODULE SIGN_PASSWORD_FILE SIGN_TIMESTAMP_URLS \
  VERIFY_CAFILE VERIFY_TSA_CAFILE VERIFY_TIME DIST MAKEFLAGS MFLAGS MAKELEVEL

PKI="$SHARED/pki"
# The modules signed with the PEM key at SOURCE_DATE_EPOCH, with the kit: the setup's result.
SIGNED="$SHARED/dist-PEM"
if [ "$PART" = setup ]; then
  rm -rf "$SHARED"
  mkdir -p "$SHARED"
  bash "$HERE/make-pki.sh" "$PKI" >"$SHARED/token-key"
fi
[ -s "$SHARED/token-key" ] || { echo "signing $PART: no PKI in $SHARED: run signing.sh setup first" >&2; exit 1; }
TOKEN_KEY="$(cat "$SHARED/token-key")"
export SOFTHSM2_CONF="$PKI/softhsm2.conf"
SOFTHSM_MODULE=/usr/lib/softhsm/libsofthsm2.so
pin="$(head -n 1 "$PKI/token-pin")"
password="$(head -n 1 "$PKI/p12-password")"
printf 'not-the-password\n' >"$T/wrong-password"

# Every osslsigncode and openssl call of the scripts under test leaves its arguments here.
mkdir -p "$T/shim"
for tool in osslsigncode openssl; do
  printf '#!/bin/sh\nprintf "%%s\\n" "%s $*" >>"%s"\nexec %s "$@"\n' "$tool" "$T/arguments.log" "$(command -v "$tool")" \
    >"$T/shim/$tool"
  chmod +x "$T/shim/$tool"
done
export PATH="$T/shim:$PATH"

# A port where nothing listens.
DEAD_URL="http://127.0.0.1:$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')/"

PEM=(SIGN_CERT="$PKI/chain.pem" SIGN_KEY="$PKI/leaf.key")
P12=(SIGN_PKCS12="$PKI/leaf.p12" SIGN_PASSWORD_FILE="$PKI/p12-password")
TOKEN=(SIGN_CERT="$PKI/chain.pem" SIGN_KEY="$TOKEN_KEY" SIGN_PKCS11_MODULE="$SOFTHSM_MODULE"
  SIGN_PASSWORD_FILE="$PKI/token-pin")
EPOCH=1798000000
MODULES=(CustomActions.dll x64/CustomActions.dll arm64/CustomActions.dll)
ARCHES=(x86 x64 arm64)
BUILT=("$REPO/build/windows/InstallerUtilities/CustomActions.dll" "$REPO/build/windows-x64/InstallerUtilities/CustomActions.dll"
  "$REPO/build/windows-arm64/InstallerUtilities/CustomActions.dll")
# try-package's msirun.exe for each system, signed beside the modules.
RUNNERS=(wine/msirun.exe wine/x64/msirun.exe wine/arm64/msirun.exe)
RUNNERS_BUILT=("$REPO/build/windows/scripts/msirun/msirun.exe" "$REPO/build/windows-x64/scripts/msirun/msirun.exe"
  "$REPO/build/windows-arm64/scripts/msirun/msirun.exe")

# run NAME COMMAND...: runs it with its output in $T/NAME.out; sets STATUS.
run() {
  local name="$1"
  shift
  set +e
  "$@" >"$T/$name.out" 2>&1
  STATUS=$?
  set -e
}
# make in the work tree, its builds taken as made (see above), also by the make that release runs:
# the kit is rewritten in place, and the e2e tests beside copy it.
TAKEN_AS_MADE=(-o deps -o windows -o kit)
mk() { make --no-print-directory -C "$REPO" "${TAKEN_AS_MADE[@]}" MAKE="make ${TAKEN_AS_MADE[*]}" "$@"; }
# The files of a folder with their hashes, hidden ones included.
state() { (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum); }
expect_status() {
  local what="$1" expected="$2"
  if [ "$expected" = pass ] && [ "$STATUS" -ne 0 ]; then fail "$what: failed, expected to pass ($T/$3.out)"; fi
  if [ "$expected" = fail ] && [ "$STATUS" -eq 0 ]; then fail "$what: passed, expected to fail ($T/$3.out)"; fi
  return 0
}

# finish [TABLE COUNTS]: no password or PIN on any command line or in any output of this part.
finish() {
  local secret found
  for secret in "$password" "$pin"; do
    found="$(grep -rlF -- "$secret" "$T/arguments.log" "$T"/*.out 2>/dev/null || true)"
    [ -z "$found" ] || fail "a password or PIN appears on a command line or in an output: $found"
  done
  [ $# -eq 0 ] || echo "tables: $*"
  if [ $failures -ne 0 ]; then
    echo "signing $PART: $failures check(s) failed" >&2
    exit 1
  fi
  echo "signing $PART: passed"
  exit 0
}

case "$PART" in
setup)
  run sign-PEM mk sign DIST="$SIGNED" SOURCE_DATE_EPOCH=$EPOCH "${PEM[@]}"
  expect_status "make sign with PEM" pass sign-PEM
  [ $failures -eq 0 ] || cat "$T/sign-PEM.out" >&2
  finish
  ;;
key-sources)
  echo "== key sources: PEM (the setup's), PKCS#12 and the token at one SOURCE_DATE_EPOCH"
  for source in P12 TOKEN; do
    declare -n variables="$source"
    run "sign-$source" mk sign DIST="$T/dist-$source" SOURCE_DATE_EPOCH=$EPOCH "${variables[@]}"
    expect_status "make sign with $source" pass "sign-$source"
    unset -n variables
  done
  for module in "${MODULES[@]}" "${RUNNERS[@]}"; do
    cmp -s "$SIGNED/$module" "$T/dist-P12/$module" || fail "$module: PEM and PKCS#12 signatures differ"
    cmp -s "$SIGNED/$module" "$T/dist-TOKEN/$module" || fail "$module: PEM and token signatures differ"
    [ -s "$SIGNED/$module.p7s" ] || fail "$module: no detached signature beside it"
    openssl pkcs7 -inform DER -in "$SIGNED/$module.p7s" -noout 2>/dev/null || fail "$module.p7s is not DER PKCS#7"
    echo "signed $module: $(stat -c %s "$SIGNED/$module") bytes"
  done
  for i in "${!ARCHES[@]}"; do
    arch="${ARCHES[$i]}" module="${MODULES[$i]}"
    run "check-$arch" python3 "$REPO/tests/module/check_module.py" $arch "$SIGNED/$module"
    expect_status "module check of the signed $arch module" pass "check-$arch"
  done
  [ -f "$SIGNED/CustomActions.wxi" ] && [ -x "$SIGNED/codesign" ] || fail "make sign left the kit out of DIST"
  finish
  ;;
trust)
  echo "== trust"
  # Files signed by certificates that make sign refuses are signed here directly.
  for signer in server expired; do
    mkdir -p "$T/dist-$signer/x64" "$T/dist-$signer/arm64"
    for i in "${!MODULES[@]}"; do
      osslsigncode sign -certs "$PKI/$signer-chain.pem" -key "$PKI/$signer.key" -h sha256 -time $EPOCH \
        -in "${BUILT[$i]}" -out "$T/dist-$signer/${MODULES[$i]}" >/dev/null
    done
  done
  mkdir -p "$T/dist-unsigned"
  ln -s "$SIGNED" "$T/dist-PEM"
  run dist-unsigned mk dist DIST="$T/dist-unsigned"
  trust_cases=0
  while IFS='|' read -r what dist roots expected; do
    run "trust-$trust_cases" mk verify DIST="$T/$dist" VERIFY_CAFILE="$PKI/$roots"
    expect_status "verify: $what" "$expected" "trust-$trust_cases"
    trust_cases=$((trust_cases + 1))
  done <<'CASES'
code-signing leaf, its root trusted|dist-PEM|root.pem|pass
code-signing leaf, only another root trusted|dist-PEM|other-root.pem|fail
certificate without the code-signing purpose|dist-server|root.pem|fail
expired certificate|dist-expired|root.pem|fail
unsigned modules|dist-unsigned|root.pem|fail
CASES
  run verify-no-roots mk verify DIST="$SIGNED"
  expect_status "verify without VERIFY_CAFILE" fail verify-no-roots
  grep -q 'VERIFY_CAFILE is missing' "$T/verify-no-roots.out" || fail "verify without roots does not name VERIFY_CAFILE"
  echo "== a chain without its root, with the root as VERIFY_CAFILE"
  for source in "SIGN_CERT=$PKI/leaf.pem SIGN_KEY=$PKI/leaf.key" "SIGN_PKCS12=$PKI/leaf-only.p12 SIGN_PASSWORD_FILE=$PKI/p12-password"; do
    read -r -a assignments <<<"$source"
    run sign-rootless mk sign DIST="$T/dist-rootless" VERIFY_CAFILE="$PKI/root.pem" "${assignments[@]}"
    expect_status "make sign with ${source%%=*} without the root, and VERIFY_CAFILE" pass sign-rootless
    run verify-rootless mk verify DIST="$T/dist-rootless" VERIFY_CAFILE="$PKI/root.pem"
    expect_status "verify what ${source%%=*} without the root signed" pass verify-rootless
    rm -rf "$T/dist-rootless"
  done
  finish "$trust_cases trust cases"
  ;;
tampering)
  echo "== tampering: changed bytes, and bytes in or after the certificate table"
  # Each case: the change (tamper.py) | the text of the one FAILED line expected.
  tamper_cases=0
  while IFS='|' read -r part expected; do
    for module in "${MODULES[@]}"; do
      cp -r "$SIGNED" "$T/dist-tampered"
      run "tamper-$tamper_cases-make" python3 "$HERE/tamper.py" "$SIGNED/$module" "$T/dist-tampered/$module" $part
      if [ "$STATUS" -ne 0 ] && grep -q 'needs no padding' "$T/tamper-$tamper_cases-make.out"; then
        echo "($part: this signature needs no padding, so there is none to change)"
        rm -rf "$T/dist-tampered"
        continue
      fi
      [ "$STATUS" -eq 0 ] || fail "tamper.py $part on $module failed ($T/tamper-$tamper_cases-make.out)"
      run "tamper-$tamper_cases" mk verify DIST="$T/dist-tampered" VERIFY_CAFILE="$PKI/root.pem"
      expect_status "verify: $part in $module" fail "tamper-$tamper_cases"
      [ "$(grep -c '^FAILED: ' "$T/tamper-$tamper_cases.out")" -eq 1 ] &&
        grep -q "^FAILED: .*$module: .*$expected" "$T/tamper-$tamper_cases.out" ||
        fail "verify: $part in $module is not reported as one line with '$expected' ($T/tamper-$tamper_cases.out)"
      rm -rf "$T/dist-tampered"
      tamper_cases=$((tamper_cases + 1))
    done
  done <<'CASES'
code|the signature does not verify
data|the signature does not verify
signature|the signature does not verify
in-entry|the signature's entry holds 16 bytes more than its signature padded to 8 bytes
after-table|16 bytes follow the certificate table
second-entry|a second entry after the signature
entry-length|the signature's entry claims .* more than the certificate table's
table-length|16 bytes follow the certificate table
padding|the padding after the signature is not zero
CASES
  finish "$tamper_cases tampering cases"
  ;;
refusals)
  echo "== make sign fails and leaves DIST as it was"
  cp -r "$SIGNED" "$T/dist-kept"
  before="$(state "$T/dist-kept")"
  failure_cases=0
  # Each case: what | the variables (NAME=VALUE, blank separated) | a text of the one line expected.
  while IFS='|' read -r what settings expected; do
    read -r -a assignments <<<"$settings"
    run "refuse-$failure_cases" mk sign DIST="$T/dist-kept" "${assignments[@]+"${assignments[@]}"}"
    expect_status "make sign with $what" fail "refuse-$failure_cases"
    grep -qF -- "$expected" "$T/refuse-$failure_cases.out" || fail "make sign with $what: no line with '$expected'"
    [ "$(state "$T/dist-kept")" = "$before" ] || fail "make sign with $what changed DIST"
    failure_cases=$((failure_cases + 1))
  done <<CASES
no key at all||no key: set SIGN_PKCS12
a certificate without its key|SIGN_CERT=$PKI/chain.pem|SIGN_KEY is missing
a key without its certificate|SIGN_KEY=$PKI/leaf.key|SIGN_CERT is missing
two key sources|SIGN_PKCS12=$PKI/leaf.p12 SIGN_PASSWORD_FILE=$PKI/p12-password SIGN_CERT=$PKI/chain.pem SIGN_KEY=$PKI/leaf.key|both set
PKCS#12 without its password|SIGN_PKCS12=$PKI/leaf.p12|SIGN_PASSWORD_FILE is missing
a PKCS#12 file that is not there|SIGN_PKCS12=$T/none.p12 SIGN_PASSWORD_FILE=$PKI/p12-password|SIGN_PKCS12: no readable file
a token key without the module|SIGN_CERT=$PKI/chain.pem SIGN_KEY=$TOKEN_KEY SIGN_PASSWORD_FILE=$PKI/token-pin|SIGN_PKCS11_MODULE is missing
a token key without its PIN|SIGN_CERT=$PKI/chain.pem SIGN_KEY=$TOKEN_KEY SIGN_PKCS11_MODULE=$SOFTHSM_MODULE|SIGN_PASSWORD_FILE is missing
a token module with a key file|SIGN_CERT=$PKI/chain.pem SIGN_KEY=$PKI/leaf.key SIGN_PKCS11_MODULE=$SOFTHSM_MODULE|SIGN_PKCS11_MODULE is set
a signing time that is not a number|SIGN_CERT=$PKI/chain.pem SIGN_KEY=$PKI/leaf.key SOURCE_DATE_EPOCH=yesterday|SOURCE_DATE_EPOCH
a timestamp server that is not a URL|SIGN_CERT=$PKI/chain.pem SIGN_KEY=$PKI/leaf.key SIGN_TIMESTAMP_URLS=127.0.0.1|SIGN_TIMESTAMP_URLS
a PEM chain without its root|SIGN_CERT=$PKI/leaf.pem SIGN_KEY=$PKI/leaf.key|VERIFY_CAFILE is missing: the chain in SIGN_CERT has no root
a PKCS#12 file without the root|SIGN_PKCS12=$PKI/leaf-only.p12 SIGN_PASSWORD_FILE=$PKI/p12-password|VERIFY_CAFILE is missing: the chain in SIGN_PKCS12 has no root
a wrong PKCS#12 password|SIGN_PKCS12=$PKI/leaf.p12 SIGN_PASSWORD_FILE=$T/wrong-password|SIGN_PKCS12: cannot open
a wrong PIN|SIGN_CERT=$PKI/chain.pem SIGN_KEY=$TOKEN_KEY SIGN_PKCS11_MODULE=$SOFTHSM_MODULE SIGN_PASSWORD_FILE=$T/wrong-password|signing
an unreachable timestamp server|SIGN_CERT=$PKI/chain.pem SIGN_KEY=$PKI/leaf.key SIGN_TIMESTAMP_URLS=$DEAD_URL|signing
a certificate without the code-signing purpose|SIGN_CERT=$PKI/server-chain.pem SIGN_KEY=$PKI/server.key|does not verify
an expired certificate|SIGN_CERT=$PKI/expired-chain.pem SIGN_KEY=$PKI/expired.key|does not verify
CASES
  # A line that names a variable is the only line of codesign's.
  for i in $(seq 0 12); do
    [ "$(grep -c '^codesign: ' "$T/refuse-$i.out")" -eq 1 ] || fail "refusal $i gave not exactly one line: $(cat "$T/refuse-$i.out")"
  done
  # Signing never starts from a signed file.
  run refuse-signed "$REPO/InstallerUtilities/kit/program/codesign" sign "$SIGNED/CustomActions.dll" "$T/resigned.dll"
  expect_status "signing a signed module" fail refuse-signed
  [ ! -e "$T/resigned.dll" ] || fail "a signed module was signed again"
  finish "$failure_cases refusals"
  ;;
signer)
  echo "== sign, attach and package check what the signer wrote"
  # A signer that adds bytes where the signature's digest does not look: each command refuses the
  # result with one line and leaves its target as it was. (attach-signature fails whenever the
  # system's roots do not hold the signer's, so its output is changed whatever its status.)
  printf '#!/bin/sh\n"%s" "$@"\nstatus=$?\nfor a; do [ "$p" = -out ] && out="$a"; p="$a"; done\ncase "$1" in\n  sign|attach-signature) case "$out" in *.msi) c=stream ;; *) c=in-entry ;; esac\n    [ ! -f "$out" ] || { python3 "%s" "$out" "$out.t" $c && mv "$out.t" "$out"; } ;;\nesac\nexit $status\n' \
    "$T/shim/osslsigncode" "$HERE/tamper.py" >"$T/padding-signer"
  chmod +x "$T/padding-signer"
  cp -r "$SIGNED" "$T/dist-padded"
  mkdir -p "$T/padded-package"
  cp -r "$SIGNED/." "$T/padded-package/"
  cp "$REPO/demo/Demo.wxs" "$T/padded-package/"
  (cd "$T/padded-package" && wixl -o Demo.msi Demo.wxs)
  before="$(state "$T/dist-padded")$(state "$T/padded-package")"
  signer_cases=0
  while IFS='|' read -r what expected; do
    case "$what" in
      sign) run "signer-$signer_cases" mk sign DIST="$T/dist-padded" OSSLSIGNCODE="$T/padding-signer" "${PEM[@]}" ;;
      attach) run "signer-$signer_cases" mk attach DIST="$T/dist-padded" OSSLSIGNCODE="$T/padding-signer" SIGNATURES="$SIGNED" ;;
      package) run "signer-$signer_cases" env OSSLSIGNCODE="$T/padding-signer" "${PEM[@]}" VERIFY_CAFILE="$PKI/root.pem" \
        "$REPO/InstallerUtilities/kit/program/codesign" package "$T/padded-package/Demo.msi" ;;
    esac
    expect_status "$what with a signer that pads" fail "signer-$signer_cases"
    [ "$(grep -c '^codesign: ' "$T/signer-$signer_cases.out")" -eq 1 ] && grep -q "^codesign: .*$expected" "$T/signer-$signer_cases.out" ||
      fail "$what with a signer that pads: not one line with '$expected' ($T/signer-$signer_cases.out)"
    signer_cases=$((signer_cases + 1))
  done <<'CASES'
sign|was signed, but in the result the signature's entry holds 16 bytes more
attach|attached: the signature's entry holds 16 bytes more
package|was signed, but in the result the signature stream holds .* bytes besides its signature
CASES
  [ "$(state "$T/dist-padded")$(state "$T/padded-package")" = "$before" ] || fail "a refused result changed its target"
  finish "$signer_cases signer checks"
  ;;
timestamps)
  echo "== timestamps"
  # The timestamp server, bounded in requests and time; stopped at the end in any case.
  python3 "$HERE/timestamp_server.py" "$PKI" "$T/tsa-port" --requests 12 --seconds 900 &
  tsa=$!
  trap 'kill $tsa 2>/dev/null || true' EXIT
  for _ in $(seq 100); do [ -f "$T/tsa-port" ] && break; sleep 0.1; done
  TSA_URL="http://127.0.0.1:$(cat "$T/tsa-port")/"
  ln -s "$SIGNED" "$T/dist-PEM"
  run sign-timestamped mk sign DIST="$T/dist-timestamped" "${PEM[@]}" SIGN_TIMESTAMP_URLS="$DEAD_URL $TSA_URL"
  expect_status "make sign with an unreachable, then a working timestamp server" pass sign-timestamped
  after_expiry=$(($(date +%s) + 60 * 86400))
  timestamp_cases=0
  while IFS='|' read -r what dist tsa_roots expected; do
    run "timestamp-$timestamp_cases" mk verify DIST="$T/$dist" VERIFY_CAFILE="$PKI/root.pem" \
      VERIFY_TSA_CAFILE="$PKI/$tsa_roots" VERIFY_TIME=$after_expiry
    expect_status "verify after the certificate expired: $what" "$expected" "timestamp-$timestamp_cases"
    timestamp_cases=$((timestamp_cases + 1))
  done <<'CASES'
timestamped|dist-timestamped|tsa-root.pem|pass
not timestamped|dist-PEM|tsa-root.pem|fail
timestamped by a server whose root is not trusted|dist-timestamped|other-root.pem|fail
CASES
  run verify-timestamped-now mk verify DIST="$T/dist-timestamped" VERIFY_CAFILE="$PKI/root.pem" VERIFY_TSA_CAFILE="$PKI/tsa-root.pem"
  expect_status "verify a timestamped signature now" pass verify-timestamped-now
  finish "$timestamp_cases timestamp cases"
  ;;
attach)
  echo "== detached signatures onto a rebuild in other folders"
  for copy in rebuild-a "other place/rebuild-b"; do
    mkdir -p "$T/$copy"
    (cd "$REPO" && git ls-files -z | tar -c --null --no-recursion -T - -f - | tar -x -C "$T/$copy")
    for preset in windows windows-x64 windows-arm64; do
      (cd "$T/$copy" && cmake --preset $preset >/dev/null &&
        cmake --build --preset $preset --target CustomActions msirun >/dev/null) ||
        fail "the copy in $copy did not build ($preset)"
    done
  done
  ALL_BUILT=("${BUILT[@]}" "${RUNNERS_BUILT[@]}") ALL_SIGNED=("${MODULES[@]}" "${RUNNERS[@]}")
  for i in "${!ALL_BUILT[@]}"; do
    a="$T/rebuild-a/${ALL_BUILT[$i]#"$REPO/"}"
    b="$T/other place/rebuild-b/${ALL_BUILT[$i]#"$REPO/"}"
    cmp -s "$a" "$b" || fail "${ALL_SIGNED[$i]}: two builds in different folders differ"
    cmp -s "$a" "${ALL_BUILT[$i]}" || fail "${ALL_SIGNED[$i]}: a rebuild differs from the build that was signed"
  done
  attach() { make --no-print-directory -C "$T/other place/rebuild-b" attach "$@"; }
  run attach attach SIGNATURES="$SIGNED" DIST="$T/dist-attached" VERIFY_CAFILE="$PKI/root.pem"
  expect_status "make attach onto the rebuild" pass attach
  for module in "${MODULES[@]}" "${RUNNERS[@]}"; do
    cmp -s "$T/dist-attached/$module" "$SIGNED/$module" || fail "$module: attaching did not give the signed file"
  done
  mkdir -p "$T/swapped/x64" "$T/swapped/arm64"
  cp "$SIGNED/x64/CustomActions.dll.p7s" "$T/swapped/CustomActions.dll.p7s"
  cp "$SIGNED/CustomActions.dll.p7s" "$T/swapped/x64/CustomActions.dll.p7s"
  cp "$SIGNED/arm64/CustomActions.dll.p7s" "$T/swapped/arm64/CustomActions.dll.p7s"
  # msirun's own, so that only the swap fails the attach.
  for runner in "${RUNNERS[@]}"; do
    mkdir -p "$(dirname "$T/swapped/$runner")"
    cp "$SIGNED/$runner.p7s" "$T/swapped/$runner.p7s"
  done
  before="$(state "$T/dist-attached")"
  run attach-swapped attach SIGNATURES="$T/swapped" DIST="$T/dist-attached" VERIFY_CAFILE="$PKI/root.pem"
  expect_status "make attach with signatures of other files" fail attach-swapped
  [ "$(state "$T/dist-attached")" = "$before" ] || fail "a failed attach changed DIST"
  run attach-missing attach DIST="$T/dist-attached"
  expect_status "make attach without SIGNATURES" fail attach-missing
  grep -q 'SIGNATURES is missing' "$T/attach-missing.out" || fail "make attach without SIGNATURES does not say so"
  finish
  ;;
release)
  echo "== make release"
  # The work tree under test may hold uncommitted changes; the refusal itself is tested on a copy below.
  version="$(cat "$REPO/VERSION")"
  run release mk release DIST="$T/dist-release" SOURCE_DATE_EPOCH=$EPOCH RELEASE_ALLOW_DIRTY=1 "${PEM[@]}"
  expect_status "make release with a key" pass release
  (cd "$T/dist-release" && sha256sum -c --quiet SHA256SUMS) >/dev/null || fail "sha256sum -c does not accept SHA256SUMS"
  [ "$(cut -d' ' -f3 "$T/dist-release/SHA256SUMS")" = "CustomActions-$version.zip" ] ||
    fail "SHA256SUMS does not name CustomActions-$version.zip"
  mkdir -p "$T/unzipped"
  unzip -q "$T/dist-release/CustomActions-$version.zip" -d "$T/unzipped" || fail "no CustomActions-$version.zip"
  for module in "${MODULES[@]}"; do
    cmp -s "$T/unzipped/CustomActions-$version/$module" "$SIGNED/$module" || fail "the release's $module is not the signed one"
    [ -f "$T/unzipped/CustomActions-$version/$module.p7s" ] || fail "the release lacks $module.p7s"
  done
  cmp -s "$T/unzipped/CustomActions-$version/LICENSE" "$REPO/LICENSE" || fail "the release does not carry LICENSE"
  cmp -s "$T/dist-release/LICENSE" "$REPO/LICENSE" || fail "DIST does not carry LICENSE"
  grep -q 'signed modules' "$T/release.out" || fail "make release does not say that it is signed"

  # The version and the tree, on a committed copy of the sources: the archive follows VERSION, and
  # make release refuses before building anything.
  tree="$T/release-tree"
  mkdir -p "$tree"
  (cd "$REPO" && git ls-files -z | tar -c --null --no-recursion -T - -f - | tar -x -C "$tree")
  commit() { git -C "$tree" add -A && git -C "$tree" -c user.name=test -c user.email=test@invalid commit -qm "$1"; }
  git -C "$tree" init -q
  commit "the sources under test"
  cp -r "$SIGNED" "$T/dist-tree"
  release_cases=0
  # Each case: what | how the copy is changed | the variables | pass, or the text of the one line.
  while IFS='|' read -r what change settings expected; do
    (cd "$tree" && eval "$change")
    read -r -a assignments <<<"$settings"
    if [ "$expected" = pass ]; then
      run "release-$release_cases" env DIST="$T/dist-tree" "${assignments[@]+"${assignments[@]}"}" bash "$tree/scripts/make-release.sh"
      expect_status "release: $what" pass "release-$release_cases"
      tree_version="$(cat "$tree/VERSION")"
      listing="$(unzip -l "$T/dist-tree/CustomActions-$tree_version.zip" 2>&1)" || listing=""
      grep -q " CustomActions-$tree_version/LICENSE$" <<<"$listing" ||
        fail "release: $what: no CustomActions-$tree_version.zip with LICENSE"
    else
      run "release-$release_cases" make --no-print-directory -C "$tree" release DIST="$T/dist-tree" "${assignments[@]+"${assignments[@]}"}"
      expect_status "release: $what" fail "release-$release_cases"
      [ "$(grep -c '^release: ' "$T/release-$release_cases.out")" -eq 1 ] && grep -q "^release: .*$expected" "$T/release-$release_cases.out" ||
        fail "release: $what: not one line with '$expected' ($T/release-$release_cases.out)"
      [ ! -e "$tree/build" ] || fail "release: $what: refused only after building"
    fi
    release_cases=$((release_cases + 1))
  done <<'CASES'
a committed tree|||pass
another version with its entry|echo 1.2.3 >VERSION && printf '\n## [1.2.3] - 2027-01-01\n' >>CHANGELOG.md && commit 1.2.3||pass
a version without an entry|echo 1.3.0 >VERSION && commit 1.3.0||no entry '## \[1.3.0\]'
a version that is not semantic|echo 1.3 >VERSION && commit 1.3||not a semantic version
uncommitted changes|echo 1.2.3 >VERSION && commit 1.2.3 && echo more >>README.md||uncommitted changes.*RELEASE_ALLOW_DIRTY=1
uncommitted changes, as a local trial||RELEASE_ALLOW_DIRTY=1|pass
CASES
  grep -q 'local trial' "$T/release-$((release_cases - 1)).out" || fail "a trial release does not say that it is one"
  finish "$release_cases release cases"
  ;;
installs)
  echo "== installs with the signed modules, and a signed package"
  source "$REPO/scripts/wine.sh"
  # Side by side, each on a prefix of its own (PART names it apart from the e2e tests' own copies).
  systems=() pids=()
  for configuration in "win32 x86 ${MODULES[0]} windows" "win64 x64 ${MODULES[1]} windows" "arm64 arm64 ${MODULES[2]} windows-arm64"; do
    read -r system arch module programs <<<"$configuration"
    env WORK="$T/e2e" PREFIXES="$WORK" PART=signed KIT="$REPO/build/kit" MODULE="$SIGNED/$module" \
      PROGRAMS="$REPO/build/$programs/tests/e2e/programs" SYSTEM=$system MODULE_ARCH=$arch PACKAGE_ARCH=$arch \
      bash "$REPO/tests/e2e/authoring.sh" >"$T/install-$system.out" 2>&1 &
    systems+=("$system:$arch") pids+=($!)
  done
  for i in "${!pids[@]}"; do
    STATUS=0
    wait "${pids[$i]}" || STATUS=$?
    system="${systems[$i]%:*}" arch="${systems[$i]#*:}"
    expect_status "the demo package with the signed $arch module on $system" pass "install-$system"
    [ "$STATUS" -eq 0 ] || tail -n 40 "$T/install-$system.out" >&2
  done
  package="$T/package"
  mkdir -p "$package"
  cp -r "$SIGNED/." "$package/"
  cp "$REPO/demo/Demo.wxs" "$package/"
  (cd "$package" && wixl -o Demo.msi Demo.wxs && ./finish-package Demo.msi >/dev/null)
  run package-sign env "${PEM[@]}" VERIFY_CAFILE="$PKI/root.pem" "$package/codesign" package "$package/Demo.msi"
  expect_status "codesign package" pass package-sign
  run package-verify env VERIFY_CAFILE="$PKI/root.pem" "$package/codesign" verify "$package/Demo.msi"
  expect_status "verify the signed package" pass package-verify
  use_prefix_copy "$T/prefix-win32" win32 "$WORK/prefix-win32"
  # Nothing of the prefix outlives the part, however it ends; anything left fails it.
  trap 'end_prefix || { echo "signing $PART: processes of $WINEPREFIX outlived the part (named above)" >&2; exit 1; }' EXIT
  ensure_prefix
  MSIEXEC_TIME_LIMIT=180
  set +e
  (cd "$package" && wine_msiexec /i Demo.msi /qn /l*v "$package/Demo.log" >"$package/Demo.log.out" 2>&1)
  installed=$?
  set -e
  wineserver -w
  [ $installed -eq 0 ] || fail "the signed package did not install ($installed$([ $installed -eq 124 ] && echo ': timed out'); log: $package/Demo.log)"
  [ "$(log_property "$package/Demo.log" PortNumberValid)" = TRUE ] || fail "the signed package's actions did not run"
  (cd "$package" && wine_msiexec /x Demo.msi /qn >"$package/remove.out" 2>&1) || fail "the signed package could not be removed"
  wineserver -w
  cp "$package/Demo.msi" "$package/Changed.msi"
  msibuild "$package/Changed.msi" -q "UPDATE \`Property\` SET \`Value\` = 'cmd.exe /c exit 1' WHERE \`Property\` = 'DEFERRED_COMMAND'"
  run package-changed env VERIFY_CAFILE="$PKI/root.pem" "$package/codesign" verify "$package/Changed.msi"
  expect_status "verify the package with one changed row" fail package-changed
  [ $failures -ne 0 ] || rm -rf "$T/prefix-win32"
  finish
  ;;
*)
  echo "signing.sh: no part '$PART'" >&2
  exit 2
  ;;
esac
