#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make-pki.sh DIR: a throw-away PKI for the signing tests, made fresh each time. In DIR:
#   root.pem            the trusted test root
#   leaf.pem/.key       a code-signing certificate under it, valid for 30 days from now
#   chain.pem           leaf then root, as a vendor hands a chain out
#   leaf.p12            leaf, key and root as PKCS#12, password in p12-password
#   leaf-only.p12       leaf and key without the root, as vendors issue them (same password)
#   other-root.pem      a second root, trusted for nothing here
#   server.pem          a certificate under root for TLS servers only (no code-signing purpose)
#   expired.pem         a code-signing certificate under root that expired in 2021
#   tsa-root.pem        the root of the timestamp server; tsa.pem/.key its signing certificate
#   tsa.cnf             the timestamp server's openssl configuration
#   token/, softhsm2.conf, token-pin   a SoftHSM token "ca-test" holding the leaf's key as "leaf"
# Prints the token key's URI.
set -euo pipefail
dir="$1"
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"

cat >ca.cnf <<'CNF'
[ca]
default_ca = test_ca
[test_ca]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
commonName = supplied
[req]
distinguished_name = dn
[dn]
[root]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[codesign]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
[tsa]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
CNF

# root NAME SUBJECT: a self-signed root valid for ten years.
root() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -subj "/CN=$2" -days 3650 \
    -config ca.cnf -extensions root 2>/dev/null
}

# issue NAME SUBJECT ISSUER EXTENSIONS START END: a certificate from ISSUER, dates as YYYYMMDDHHMMSSZ.
issue() {
  local name="$1" subject="$2" issuer="$3" extensions="$4" start="$5" end="$6"
  : >index.txt
  openssl rand -hex 8 >serial
  openssl req -newkey rsa:2048 -nodes -keyout "$name.key" -out "$name.csr" -subj "/CN=$subject" 2>/dev/null
  openssl ca -batch -config ca.cnf -cert "$issuer.pem" -keyfile "$issuer.key" -extensions "$extensions" \
    -startdate "$start" -enddate "$end" -notext -in "$name.csr" -out "$name.pem" 2>/dev/null
  rm -f "$name.csr" ./*.old
}

day() { date -u -d "@$(($(date +%s) + $1 * 86400))" +%Y%m%d%H%M%SZ; }

root root "CustomActions Test Root"
root other-root "Another Test Root"
root tsa-root "CustomActions Test Timestamp Root"
issue leaf "CustomActions Test Code Signing" root codesign "$(day -1)" "$(day 30)"
issue server "CustomActions Test Server" root server "$(day -1)" "$(day 30)"
issue expired "CustomActions Expired Code Signing" root codesign 20200101000000Z 20210101000000Z
issue tsa "CustomActions Test Timestamps" tsa-root tsa "$(day -1)" "$(day 3000)"
rm -f ./[0-9A-F]*.pem index.txt* serial*
cat leaf.pem root.pem >chain.pem
cat server.pem root.pem >server-chain.pem
cat expired.pem root.pem >expired-chain.pem

# Words that no output would hold by chance, so that a test can look for them.
printf 'p12-secret-%s%s\n' "$RANDOM" "$RANDOM" >p12-password
openssl pkcs12 -export -in leaf.pem -inkey leaf.key -certfile root.pem -out leaf.p12 \
  -passout file:p12-password
openssl pkcs12 -export -in leaf.pem -inkey leaf.key -out leaf-only.p12 -passout file:p12-password

cat >tsa.cnf <<'CNF'
[tsa]
default_tsa = test_tsa
[test_tsa]
serial = tsa-serial
signer_digest = sha256
default_policy = 1.3.6.1.4.1.4146.2.3
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CNF
echo 01 >tsa-serial

mkdir token
printf 'directories.tokendir = %s/token\nobjectstore.backend = file\nlog.level = ERROR\n' "$PWD" >softhsm2.conf
printf 'token-pin-%s%s\n' "$RANDOM" "$RANDOM" >token-pin
export SOFTHSM2_CONF="$PWD/softhsm2.conf"
pin="$(cat token-pin)"
# softhsm2-util takes the PINs as arguments: this throw-away token is the tests' own.
softhsm2-util --init-token --free --label ca-test --pin "$pin" --so-pin "so-$pin" >/dev/null
openssl pkcs8 -topk8 -nocrypt -in leaf.key -out leaf.p8
softhsm2-util --import leaf.p8 --token ca-test --label leaf --id 01 --pin "$pin" >/dev/null
rm -f leaf.p8
echo "pkcs11:token=ca-test;object=leaf;type=private"
