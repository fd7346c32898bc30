# SPDX-License-Identifier: MIT
"""codesign: Authenticode signatures for CustomActions.dll and for the packages that carry it, with
osslsigncode (2.5 or later) and openssl.

  codesign sign IN OUT [IN OUT ...]      signs each unsigned IN as OUT, with its detached
                                         signature beside it as OUT.p7s
  codesign package PACKAGE.msi           signs an installer package in place
  codesign verify FILE ...               checks each signed FILE: its signature verifies, and the
                                         part of the file that the signature leaves out (a
                                         module's certificate table, a package's signature
                                         stream) holds that signature and nothing else
  codesign attach SIG IN OUT [...]       puts the detached signature SIG onto IN as OUT

sign, package and attach write nothing unless every file was signed and verified: each result is
made in a folder of the kit's beside its target, verified, and only then renamed into place, with
the owner, group and mode of the file it replaces; a link stays a link. A target that is read-only
by its mode or has other names (hard links) is refused. package takes the kit's lock on the
package's folder, as the kit's other tools do, and what a killed run of the kit left beside a
target is removed first.

The key, from the environment:
  SIGN_PKCS12=FILE  SIGN_PASSWORD_FILE=FILE           a PKCS#12 bundle and its password
  SIGN_CERT=CHAIN.pem  SIGN_KEY=KEY.pem               a certificate chain (leaf first) and its key;
                                                      SIGN_PASSWORD_FILE if the key is encrypted
  SIGN_CERT=CHAIN.pem  SIGN_KEY='pkcs11:...'  SIGN_PKCS11_MODULE=LIB  SIGN_PASSWORD_FILE=PIN
                                                      a key on a hardware token or HSM
  SIGN_TIMESTAMP_URLS="URL ..."  RFC 3161 timestamp servers, tried in order (none: no timestamp)
  SOURCE_DATE_EPOCH=SECONDS      the signing time, so that one key and one time give one result
Verification:
  VERIFY_CAFILE=ROOTS.pem        the trusted roots (sign and package: default the signing chain,
                                 which then must hold its root)
  VERIFY_TSA_CAFILE=ROOTS.pem    the trusted roots of the timestamp servers
  VERIFY_TIME=SECONDS            check as at this time instead of now
OSSLSIGNCODE names the osslsigncode to use. A password or PIN is read from its file by
osslsigncode itself: it is never put on a command line or printed.

A refusal ends as one line "codesign: TEXT" and exit status 2; a file that could not be signed,
attached or verified with exit status 1; SIGINT, SIGTERM and SIGHUP as one line and 128 + the
signal's number, with nothing left behind."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import files
import package as p
import pe
from commands import run_tool

USAGE = "usage: codesign sign|package|verify|attach ... (codesign --help says more)"
OLE_MAGIC = bytes.fromhex("d0cf11e0a1b11ae1")
UNSIGNED = "not signed"
UNVERIFIED = "the signature does not verify"


class Failed(Exception):
    """A file that could not be signed, attached or verified: one line, and exit status 1."""


def environment(name):
    return os.environ.get(name, "")


def readable(name):
    value = environment(name)
    if not (os.path.isfile(value) and os.access(value, os.R_OK)):
        raise p.KitError("%s: no readable file '%s'" % (name, value))
    return value


def seconds(name):
    value = environment(name)
    if not re.fullmatch(r"[0-9]+", value):
        raise p.KitError("%s is not a number of seconds: '%s'" % (name, value))
    return value


class Scratch:
    """Files of this run in TMPDIR, in one folder of the kit's, made when first needed and
    removed however the run ends."""

    def __init__(self, anchor):
        self.anchor, self.folder = anchor, None

    def path(self, name):
        if self.folder is None:
            self.folder = files.scratch(self.anchor)
        try:
            return os.path.join(tempfile.mkdtemp(dir=self.folder), name)
        except OSError as error:
            raise files.failed("cannot make a temporary folder", error, self.folder)


def tool(arguments):
    """osslsigncode's or openssl's run: its exit status and its output and errors as one text."""
    try:
        done = subprocess.run(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              preexec_fn=p.end_with_the_tool)
    except OSError as error:
        raise p.KitError("cannot run %s (%s)" % (arguments[0], error.strerror))
    return done.returncode, done.stdout.decode("utf-8", "replace")


def report(output):
    """A tool's own report, for the person to read above the line that says what failed."""
    for line in output.splitlines():
        if line.strip():
            print("  | " + line, file=sys.stderr, flush=True)


def osslsigncode():
    return environment("OSSLSIGNCODE") or "osslsigncode"


# The key and the trust.

def key_arguments(scratch):
    """The osslsigncode arguments for the key, the certificates that the key signs with (to verify
    what it signed) and the variable that gave them."""
    pkcs12, cert, key = environment("SIGN_PKCS12"), environment("SIGN_CERT"), environment("SIGN_KEY")
    module = environment("SIGN_PKCS11_MODULE")
    if pkcs12 and (cert or key):
        raise p.KitError("SIGN_PKCS12 and SIGN_CERT/SIGN_KEY are both set: give one key source")
    if pkcs12:
        if module:
            raise p.KitError("SIGN_PKCS11_MODULE is set, but SIGN_PKCS12 is not a token key")
        readable("SIGN_PKCS12")
        if not environment("SIGN_PASSWORD_FILE"):
            raise p.KitError("SIGN_PASSWORD_FILE is missing: SIGN_PKCS12 needs its password")
        password = readable("SIGN_PASSWORD_FILE")
        chain = scratch.path("chain.pem")
        status, _ = tool(["openssl", "pkcs12", "-in", pkcs12, "-nokeys", "-passin", "file:" + password, "-out", chain])
        if status != 0:
            raise p.KitError("SIGN_PKCS12: cannot open '%s' with the password in SIGN_PASSWORD_FILE" % pkcs12)
        return ["-pkcs12", pkcs12, "-readpass", password], chain, "SIGN_PKCS12"
    if not cert and not key:
        raise p.KitError("no key: set SIGN_PKCS12, or SIGN_CERT with SIGN_KEY")
    if not cert:
        raise p.KitError("SIGN_CERT is missing: SIGN_KEY needs the certificate chain that goes with it")
    if not key:
        raise p.KitError("SIGN_KEY is missing: SIGN_CERT needs the key that goes with it")
    readable("SIGN_CERT")
    if key.startswith("pkcs11:"):
        if not module:
            raise p.KitError("SIGN_PKCS11_MODULE is missing: SIGN_KEY names a token key (%s)" % key)
        readable("SIGN_PKCS11_MODULE")
        if not environment("SIGN_PASSWORD_FILE"):
            raise p.KitError("SIGN_PASSWORD_FILE is missing: the token key needs its PIN")
        return (["-pkcs11module", module, "-certs", cert, "-key", key, "-readpass", readable("SIGN_PASSWORD_FILE")],
                cert, "SIGN_CERT")
    if module:
        raise p.KitError("SIGN_PKCS11_MODULE is set, but SIGN_KEY is not a pkcs11: URI")
    readable("SIGN_KEY")
    arguments = ["-certs", cert, "-key", key]
    if environment("SIGN_PASSWORD_FILE"):
        arguments += ["-readpass", readable("SIGN_PASSWORD_FILE")]
    return arguments, cert, "SIGN_CERT"


def signing_options():
    """SHA-256, the signing time and the timestamp servers, after the key."""
    options = ["-h", "sha256"]
    if environment("SOURCE_DATE_EPOCH"):
        options += ["-time", seconds("SOURCE_DATE_EPOCH")]
    # Words split at blanks: a URL is never a pattern for file names.
    for url in environment("SIGN_TIMESTAMP_URLS").split():
        if not re.match(r"https?://", url):
            raise p.KitError("SIGN_TIMESTAMP_URLS: '%s' is not an http:// or https:// URL" % url)
        options += ["-ts", url]
    return options


def verify_options(roots):
    """The trust settings of every verification."""
    options = ["-CAfile", roots]
    if environment("VERIFY_TSA_CAFILE"):
        options += ["-TSA-CAfile", readable("VERIFY_TSA_CAFILE")]
    if environment("VERIFY_TIME"):
        options += ["-time", seconds("VERIFY_TIME")]
    return options


def has_root(chain):
    """Whether the chain holds a self-issued certificate, the root that a check against the chain
    itself needs."""
    status, bundle = tool(["openssl", "crl2pkcs7", "-nocrl", "-certfile", chain])
    if status != 0:
        return False
    try:
        done = subprocess.run(["openssl", "pkcs7", "-print_certs", "-noout"], input=bundle.encode(),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, preexec_fn=p.end_with_the_tool)
    except OSError as error:
        raise p.KitError("cannot run openssl (%s)" % error.strerror)
    subject = None
    for line in done.stdout.decode("utf-8", "replace").splitlines():
        if line.startswith("subject="):
            subject = line[len("subject="):]
        elif line.startswith("issuer=") and line[len("issuer="):] == subject:
            return True
    return False


class Signing:
    """The key, the signing options, and the roots that what is signed is verified against:
    VERIFY_CAFILE, or else the signing chain itself, which then must reach its root. Vendors hand
    out the leaf and intermediates only, so a chain without its root is the usual case."""

    def __init__(self, scratch):
        key, chain, source = key_arguments(scratch)
        self.arguments = key + signing_options()
        if environment("VERIFY_CAFILE"):
            readable("VERIFY_CAFILE")
        elif not has_root(chain):
            raise p.KitError("VERIFY_CAFILE is missing: the chain in %s has no root certificate, so name the root it "
                             "chains to in VERIFY_CAFILE" % source)
        self.roots = environment("VERIFY_CAFILE") or chain
        self.verifying = verify_options(self.roots)

    def sign_into(self, source, staged):
        """`source` signed as `staged`, and verified."""
        status, output = tool([osslsigncode(), "sign"] + self.arguments + ["-in", source, "-out", staged])
        if status != 0:
            report(output)
            folder = os.path.dirname(staged)
            raise Failed("signing %s failed: %s" % (source, files.disk_full_text(folder) if files.full(folder) else
                                                    "osslsigncode's report is above (key, password or PIN, timestamp "
                                                    "servers)"))
        problem = check(staged, self.verifying)
        if problem == UNVERIFIED:
            raise Failed("%s was signed, but the result does not verify against %s (expired, not for code signing, or "
                         "not under those roots)" % (source, environment("VERIFY_CAFILE") or "the signing chain"))
        if problem:
            raise Failed("%s was signed, but in the result %s" % (source, problem))


# What the signature leaves out.

def der_length(data, offset):
    """The whole length (header and contents) of the DER SEQUENCE at `offset`, or None."""
    if len(data) < offset + 2 or data[offset] != 0x30:
        return None
    second = data[offset + 1]
    if second < 0x80:
        return 2 + second
    count = second - 0x80
    if not 1 <= count <= 4 or len(data) < offset + 2 + count:
        return None
    return 2 + count + int.from_bytes(data[offset + 2:offset + 2 + count], "big")


def little(data, offset, count):
    """The little-endian number of `count` bytes at `offset`, or None past the end."""
    if offset < 0 or offset + count > len(data):
        return None
    return int.from_bytes(data[offset:offset + count], "little")


def certificate_table_problem(image):
    """Whether a PE file's certificate table holds its signature and nothing else. The Authenticode
    digest leaves the table out, so bytes added there, with the length fields fixed, still verify:
    osslsigncode accepts them, and so does Windows unless EnableCertPaddingCheck is set. UNSIGNED,
    "" for the signature alone, or the check that failed."""
    data, size = image.data, len(image.data)
    table, length = image.directory(pe.CERTIFICATES)
    if length == 0:
        return UNSIGNED
    if table + length < size:
        return "%d bytes follow the certificate table, which must end the file" % (size - table - length)
    if table + length > size or length < 8:
        return "the certificate table's size in the header (%d bytes at %d) does not fit the file (%d bytes)" % (
            length, table, size)
    # WIN_CERTIFICATE: length, revision 2.0 and type PKCS#7 SignedData, then the signature.
    entry, revision, kind = little(data, table, 4), little(data, table + 4, 2), little(data, table + 6, 2)
    signature = der_length(data, table + 8)
    if revision != 0x200 or kind != 2 or signature is None:
        return "the certificate table does not start with a PKCS#7 signature"
    own = 8 + signature
    padded = (own + 7) // 8 * 8
    if entry > length:
        return "the signature's entry claims %d bytes, more than the certificate table's %d" % (entry, length)
    if entry < own:
        return "the signature's entry claims %d bytes, less than its signature's %d" % (entry, own)
    if entry > padded:
        return "the signature's entry holds %d bytes more than its signature padded to 8 bytes (%d)" % (
            entry - padded, padded)
    if length > padded and little(data, table + padded + 4, 2) == 0x200:
        return "the certificate table holds a second entry after the signature"
    if length > padded:
        return "the certificate table holds %d bytes after the signature" % (length - padded)
    if length < padded:
        return "the certificate table (%d bytes) is shorter than its signature padded to 8 bytes (%d)" % (
            length, padded)
    if any(data[table + own:table + padded]):
        return "the padding after the signature is not zero"
    return ""


def need_msiinfo():
    if shutil.which("msiinfo") is None:
        raise p.KitError("msiinfo (msitools) is not installed: it reads a package's signature stream")


def signature_stream_problem(path):
    """The same for an installer package, whose signature stream is left out of the digest in the
    same way."""
    need_msiinfo()
    found = p.Package(path)
    if not found.signed():
        return UNSIGNED
    stream = p.run(["msiinfo", "extract", found.file, p.SIGNATURE_STREAM],
                   "msiinfo cannot read the signature stream of %s" % path)
    if not stream:
        return UNSIGNED
    own = der_length(stream, 0)
    if own is None:
        return "the signature stream does not hold a PKCS#7 signature"
    if len(stream) != own:
        return "the signature stream holds %d bytes besides its signature (%d bytes)" % (len(stream) - own, own)
    return ""


def read(path):
    try:
        with open(path, "rb") as source:
            start = source.read(8)
            return start, (start + source.read()) if start[:2] == b"MZ" else None
    except OSError as error:
        raise p.KitError("cannot read %s (%s)" % (path, error.strerror))


def image_of(data):
    try:
        return pe.Image(data) if data is not None else None
    except pe.NotPE:
        return None


def signature_problem(path):
    """For a PE file or a package: UNSIGNED, "" when the part that the signature leaves out holds
    it alone, or what is wrong there; None for any other file, which osslsigncode alone judges."""
    start, data = read(path)
    image = image_of(data)
    if image is not None:
        return certificate_table_problem(image)
    if start == OLE_MAGIC:
        return signature_stream_problem(path)
    return None


def check(path, verifying):
    """None when the part of `path` that its signature leaves out holds that signature alone and
    osslsigncode verifies it (by its exit status; its report is shown only when it does not);
    else the check that failed."""
    problem = signature_problem(path)
    if problem:
        return problem
    status, output = tool([osslsigncode(), "verify"] + verifying + ["-in", path])
    if status == 0:
        return None
    report(output)
    return UNVERIFIED


def is_signed(path, scratch):
    """Whether `path` carries a signature: a PE file's certificate table, a package's signature
    stream (package.py's answer), or, for any other file, what osslsigncode finds."""
    start, data = read(path)
    image = image_of(data)
    if image is not None:
        return image.signed()
    if start == OLE_MAGIC:
        need_msiinfo()
        return p.Package(path).signed()
    status, _ = tool([osslsigncode(), "extract-signature", "-in", path, "-out", scratch.path("probe")])
    return status == 0


# Staging, as the kit's other tools stage.

def stage(target, tell):
    """A staged path for `target` in a fresh folder of the kit's beside the file it names, after the
    refusals of a target that its replacement would not be, and what killed runs left there."""
    try:
        os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    except OSError as error:
        raise files.failed("cannot make the folder of %s" % target, error, os.path.dirname(os.path.abspath(target)))
    real = files.check_replaceable(target, output_option=False)
    files.clear_left(target, tell)
    return real, files.stage(target)[1]


def commit(staged, real, shown):
    """`staged` in place of `real`, with the owner, group and mode of the file it replaces; a new
    one keeps the mode that it was made with."""
    files.replace(staged, real, staged, shown)


def detach(signed, signature, scratch):
    """The signature of `signed` as a DER PKCS#7 file."""
    pem = scratch.path("signature.pem")
    status, output = tool([osslsigncode(), "extract-signature", "-pem", "-in", signed, "-out", pem])
    if status == 0:
        status, output = tool(["openssl", "pkcs7", "-in", pem, "-outform", "DER", "-out", signature])
    return status == 0 or report(output)


# The commands.

def command_sign(arguments, tell):
    if not arguments or len(arguments) % 2:
        raise p.KitError("usage: codesign sign IN OUT [IN OUT ...]")
    scratch = Scratch(arguments[1])
    signing = Signing(scratch)
    done = []
    for source, output in zip(arguments[::2], arguments[1::2]):
        if not os.path.isfile(source):
            raise p.KitError("no file to sign: %s" % source)
        if is_signed(source, scratch):
            raise p.KitError("%s is signed already: sign the unsigned build output" % source)
        real, staged = stage(output, tell)
        real_signature, staged_signature = stage(output + ".p7s", tell)
        signing.sign_into(source, staged)
        if not detach(staged, staged_signature, scratch):
            raise p.KitError("cannot write the detached signature of %s" % output)
        done.append((output, real, staged, real_signature, staged_signature))
    for output, real, staged, real_signature, staged_signature in done:
        commit(staged, real, output)
        commit(staged_signature, real_signature, output + ".p7s")
        print("signed: %s (%d bytes), signature %s.p7s" % (output, os.path.getsize(real), output), flush=True)
    return 0


def command_package(arguments, tell):
    if len(arguments) != 1:
        raise p.KitError("usage: codesign package PACKAGE.msi")
    path = arguments[0]
    if not os.path.isfile(path):
        raise p.KitError("no package: %s" % path)
    with files.Lock([], [path], tell):
        signing = Signing(Scratch(path))
        real, staged = stage(path, tell)
        signing.sign_into(path, staged)
        commit(staged, real, path)
    print("signed and verified: %s" % path, flush=True)
    return 0


def command_verify(arguments, tell):
    if not arguments:
        raise p.KitError("usage: codesign verify FILE ...")
    if not environment("VERIFY_CAFILE"):
        raise p.KitError("VERIFY_CAFILE is missing: name the trusted root certificates")
    verifying = verify_options(readable("VERIFY_CAFILE"))
    scratch = Scratch(arguments[0])
    failed = False
    for path in arguments:
        if not os.path.isfile(path):
            problem = "no such file"
        else:
            problem = check(path, verifying)
            if problem == UNVERIFIED and not is_signed(path, scratch):
                problem = UNSIGNED
        if problem is None:
            print("verified: %s" % path, flush=True)
        else:
            print("FAILED: %s: %s" % (path, problem), file=sys.stderr, flush=True)
            failed = True
    return 1 if failed else 0


def command_attach(arguments, tell):
    if not arguments or len(arguments) % 3:
        raise p.KitError("usage: codesign attach SIG IN OUT [SIG IN OUT ...]")
    roots = environment("VERIFY_CAFILE")
    if roots:
        readable("VERIFY_CAFILE")
    scratch = Scratch(arguments[2])
    done = []
    for signature, source, output in zip(arguments[::3], arguments[1::3], arguments[2::3]):
        if not os.path.isfile(signature):
            raise p.KitError("no signature: %s" % signature)
        if not os.path.isfile(source):
            raise p.KitError("no file to attach to: %s" % source)
        if is_signed(source, scratch):
            raise p.KitError("%s is signed already: attach to the unsigned build output" % source)
        real, staged = stage(output, tell)
        # osslsigncode 2.5 reads a detached signature only as PEM.
        pem = scratch.path("attach.pem")
        if tool(["openssl", "pkcs7", "-inform", "DER", "-in", signature, "-out", pem])[0] != 0:
            raise p.KitError("%s is not a PKCS#7 signature" % signature)
        trusted = roots
        if not trusted:
            # Without given roots, the signature's own certificates: this proves that it fits this build.
            trusted = scratch.path("attach-certs.pem")
            if tool(["openssl", "pkcs7", "-in", pem, "-print_certs", "-out", trusted])[0] != 0:
                raise p.KitError("cannot read the certificates in %s" % signature)
        verifying = verify_options(trusted)
        # attach-signature writes its output even when the digest does not match: the check decides.
        tool([osslsigncode(), "attach-signature", "-sigin", pem, "-in", source, "-out", staged])
        problem = check(staged, verifying) if os.path.isfile(staged) else UNVERIFIED
        if problem == UNVERIFIED:
            raise Failed("%s with %s attached does not verify: a different build from the one signed%s" % (
                source, signature, "" if roots else ", or a chain without its root (give VERIFY_CAFILE)"))
        if problem:
            raise Failed("%s with %s attached: %s" % (source, signature, problem))
        done.append((output, real, staged))
    for output, real, staged in done:
        commit(staged, real, output)
        print("attached and verified: %s" % output, flush=True)
    return 0


COMMANDS = {"sign": command_sign, "package": command_package, "verify": command_verify, "attach": command_attach}


def main(name, arguments):
    def work(tell, _):
        if arguments in (["--help"], ["-h"]):
            print(__doc__.strip())
            return 0
        if shutil.which(osslsigncode()) is None:
            raise p.KitError("osslsigncode is not installed (OSSLSIGNCODE=%s)" % osslsigncode())
        if shutil.which("openssl") is None:
            raise p.KitError("openssl is not installed")
        if not arguments or arguments[0] not in COMMANDS:
            raise p.KitError(USAGE)
        return COMMANDS[arguments[0]](arguments[1:], tell)
    return run_tool(name, work, failures=[(Failed, 1)])
