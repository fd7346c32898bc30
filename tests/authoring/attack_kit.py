#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""attack_kit.py KIT WORK: the kit's tools, and codesign package, attacked as a hostile user would,
in one table: signals at random moments, two tools at once, a program that writes the package
meanwhile, modes, owners, links, full disks and a full TMPDIR on small tmpfs mounts, a read-only
file system, long and bad values, and packages that the kit must refuse. After each attack the
package reads byte for byte as it was or as the planned result (what the tool writes when left
alone), a refusal or a stop was one line on the error output (never a traceback), and nothing of
the kit's is left beside the package or in TMPDIR; a run killed with SIGKILL leaves its staged
copy, which the next run clears and names. Needs root (mounts, owners). Prints one line per attack."""
import fcntl
import os
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import time
from dataclasses import dataclass, field
from typing import Callable, Optional, Tuple

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_kit as k  # noqa: E402

# What the kit names its staged and scratch folders after: they must all be gone after an attack.
MARKED = re.compile(r"^\.?(customactions-kit|try-package)\.")
SMALL, BIG = "small", "big"


@dataclass
class Attack:
    what: str
    tool: str  # finish-package, add-port-dialog or try-package, relative to the kit
    fixture: str  # the package it starts from (Fixtures.build)
    status: Tuple[int, ...] = (0,)  # the exit statuses it may end with
    result: Tuple[str, ...] = ("planned",)  # what the package may read as: "before", "planned"
    said: Optional[str] = None  # what the one line on the error output holds, when it is not 0
    arguments: Callable = lambda case: [case.package]
    prepare: Callable = lambda case: None  # the set-up in the case's folder
    run: Optional[Callable] = None  # the attack itself (default: the tool run once)
    holds: Callable = lambda case, done: (True, "")  # what else must hold: (ok, what it found)
    env: dict = field(default_factory=dict)
    # What "planned" is, from the fixtures (default: the tool's result left alone, given these
    # arguments before the package).
    planned: Optional[Callable] = None
    plan_arguments: Tuple[str, ...] = ()


@dataclass
class Case:
    attack: Attack
    folder: str
    package: str  # the path that the tool is given
    tool: str
    tmp: str
    kit: str = ""
    before: bytes = b""
    planned: Tuple[bytes, ...] = ()
    seconds: float = 1.0  # how long the tool takes on the package, left alone
    mounts: list = field(default_factory=list)

    def env(self):
        return dict(os.environ, TMPDIR=self.tmp, **self.attack.env)

    def start(self, *arguments):
        return subprocess.Popen([self.tool] + list(arguments or self.attack.arguments(self)), env=self.env(),
                                cwd=self.folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def mount(self, name, size):
        """A tmpfs of `size` bytes at FOLDER/name."""
        where = os.path.join(self.folder, name)
        os.makedirs(where)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk" % (size // 1024), "tmpfs", where], check=True)
        self.mounts.append(where)
        return where


@dataclass
class Done:
    status: int
    out: str
    err: str


def finished(process):
    out, err = process.communicate()
    return Done(process.returncode, out, err)


def read(path):
    with open(path, "rb") as source:
        return source.read()


def leftovers(*folders):
    return sorted(os.path.join(folder, name) for folder in folders if os.path.isdir(folder)
                  for name in os.listdir(folder) if MARKED.match(name))


class Fixtures:
    """The packages that the attacks start from, and what each tool makes of them left alone."""

    def __init__(self, kit, work):
        self.kit, self.work = kit, work
        self.built, self.planned, self.seconds = {}, {}, {}
        os.makedirs(os.path.join(work, "x64"), exist_ok=True)
        for name in ("CustomActions.wxi",):
            shutil.copy(os.path.join(kit, name), work)
        with open(os.path.join(work, "CustomActions.dll"), "wb") as module:
            module.write(b"module")
        with open(os.path.join(work, "blob.bin"), "wb") as blob:
            blob.write(bytes(range(256)) * 16)

    def wixl(self, name, body, key="Software\\Kit\\Check", default="27000"):
        with open(os.path.join(self.work, name + ".wxs"), "w") as source:
            source.write(k.PRODUCT % body)
        arguments = ["-D", "CustomActionsPortRoot=HKCU"]
        arguments += ["-D", "CustomActionsPortKey=" + key] if key else []
        arguments += ["-D", "CustomActionsPortDefault=" + default] if default else []
        k.run(["wixl", "-o", name + ".msi"] + arguments + [name + ".wxs"], cwd=self.work, check=True)
        return os.path.join(self.work, name + ".msi")

    def build(self, name):
        """The package NAME, built once: small (the include with the remembered port), big (and 300
        binaries, so that a run takes long enough to be hit in the middle), and the broken ones."""
        if name in self.built:
            return self.built[name]
        include = "<?include CustomActions.wxi ?>"
        if name == SMALL:
            path = self.wixl(name, include)
        elif name == BIG:
            path = self.wixl(name, include + "".join('<Binary Id="Blob%03d" SourceFile="blob.bin"/>' % i
                                                      for i in range(300)))
        elif name == "finished":
            path = self.copy(SMALL, name)
            k.run([os.path.join(self.kit, "finish-package"), path], check=True)
        elif name == "signed":
            path = self.copy("finished", name)
            k.run(["msibuild", path, "-a", "\x05DigitalSignature", os.path.join(self.work, "blob.bin")], check=True)
        elif name == "signed-unfinished":
            path = self.copy(SMALL, name)
            k.run(["msibuild", path, "-a", "\x05DigitalSignature", os.path.join(self.work, "blob.bin")], check=True)
        elif name == "unexpanded":
            # wixl leaves a variable inside <?define?> as it stands: the key names it literally.
            path = self.wixl(name, '<?define Maker = "Kit" ?><?define CustomActionsPortKey = '
                             '"Software\\$(var.Maker)\\Check" ?>' + include, key=None)
        elif name == "unexpanded-default":
            path = self.wixl(name, '<?define Port = "27000" ?><?define CustomActionsPortDefault = "$(var.Port)" ?>'
                             + include, default=None)
        else:
            path = self.copy(SMALL if name != "type-1-refusal" else "finished", name)
            k.msibuild(path, *BROKEN[name])
        self.built[name] = path
        return path

    def copy(self, fixture, name):
        path = os.path.join(self.work, name + ".msi")
        shutil.copy(self.build(fixture), path)
        return path

    def plan(self, tool, fixture, arguments=()):
        """The bytes that TOOL writes from FIXTURE left alone (with `arguments`), and how long it took."""
        key = (tool, fixture, tuple(arguments))
        if key not in self.planned:
            folder = os.path.join(self.work, "planned-%d" % len(self.planned))
            os.makedirs(folder)
            path = os.path.join(folder, os.path.basename(self.build(fixture)))
            shutil.copy(self.build(fixture), path)
            started = time.monotonic()
            k.run([os.path.join(self.kit, tool)] + list(arguments) + [path], check=True)
            self.seconds[key] = time.monotonic() - started
            self.planned[key] = read(path)
        return self.planned[key]


# Packages that the kit must refuse: msibuild statements over the small one.
def update_type(action, value):
    return "UPDATE `CustomAction` SET `Type` = %d WHERE `Action` = '%s'" % (value, action)


BROKEN = {
    "type-51-validate": [update_type("ValidatePortNumber", 51)],
    "type-51-rollback": ["UPDATE `CustomAction` SET `Type` = 51, `Source` = 'X' WHERE "
                         "`Action` = 'LaunchProcessSyncRollback'"],
    "type-1-refusal": [update_type("RefuseInvalidPort", 1)],
    "row-at-1250": ["INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES "
                    "('AuthorsOwn', '', 1250)"],
    "no-execute-sequence": ["DROP TABLE `InstallExecuteSequence`"],
}


def wxl(case, strings, name="own.wxl"):
    """A .wxl of `strings` ((id, value) pairs, in order) in the case's folder."""
    path = os.path.join(case.folder, name)
    with open(path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="utf-8"?>\n<WixLocalization xmlns="http://wixtoolset.org/schemas/v4/'
                  'wxl" Culture="en-US">\n')
        for id, value in strings:
            out.write("  <String Id=%s Value=%s/>\n" % (k.quoteattr(id), k.quoteattr(value)))
        out.write("</WixLocalization>\n")
    return path


def with_strings(*strings):
    return lambda case: ["--culture", "en-US", "--strings", wxl(case, strings), case.package]


def signalled(number, moment):
    """The tool stopped by signal `number` at `moment` (a share of its undisturbed run); after a
    SIGKILL, the tool run again, which must clear and name what the killed run left."""
    def attack(case):
        process = case.start()
        time.sleep(moment * case.seconds)
        process.send_signal(number)
        done = finished(process)
        if number != signal.SIGKILL:
            return done
        left = leftovers(os.path.dirname(case.package), case.tmp)
        again = finished(case.start())
        named = [path for path in left if path not in again.out]
        return Done(again.status if not named else 99, again.out, again.err + "".join(
            "left, and not named by the next run: %s\n" % path for path in named))
    return attack


def at_once(*tools):
    """The tools started together on the case's package."""
    def attack(case):
        processes = [subprocess.Popen([os.path.join(case.kit, tool), case.package], env=case.env(),
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for tool in tools]
        done = [finished(process) for process in processes]
        return Done(max(d.status for d in done), "".join(d.out for d in done), "".join(d.err for d in done))
    return attack


def either_order(fixtures, fixture):
    """add-port-dialog's result on the package, and on the package that finish-package finished first."""
    first = os.path.join(fixtures.work, "finished-first-%s.msi" % fixture)
    with open(first, "wb") as out:
        out.write(fixtures.plan(FINISH, fixture))
    fixtures.built[os.path.basename(first)] = first
    return (fixtures.plan(ADD, fixture), fixtures.plan(ADD, os.path.basename(first)))


def meddled(case):
    """A msibuild that, before its own work, makes another change to the package the tool reads:
    the tool must notice that the package changed and leave it with that change."""
    fake = os.path.join(case.folder, "bin")
    os.makedirs(fake)
    real = shutil.which("msibuild")
    with open(os.path.join(fake, "msibuild"), "w") as script:
        script.write("#!/bin/sh\n%s %s -q \"UPDATE \\`Property\\` SET \\`Value\\` = '9.9.9' WHERE \\`Property\\` = "
                     "'ProductVersion'\" && exec %s \"$@\"\n" % (real, case.package, real))
    os.chmod(os.path.join(fake, "msibuild"), 0o755)
    case.attack.env["PATH"] = fake + os.pathsep + os.environ["PATH"]
    return finished(case.start())


def product_version(path):
    rows = k.read_table(k.run(["msiinfo", "export", path, "Property"]).stdout)
    return dict(rows).get("ProductVersion")


def fill(folder, room):
    """Fills the tmpfs at `folder` until `room` bytes are left."""
    free = os.statvfs(folder).f_bavail * os.statvfs(folder).f_frsize
    with open(os.path.join(folder, "filler"), "wb") as out:
        out.write(b"\0" * max(0, free - room))


def package_on_full_disk(room):
    """The package moved onto a tmpfs of its own, with `room` bytes left beside it."""
    def prepare(case):
        where = case.mount("full", 4 << 20)
        moved = os.path.join(where, os.path.basename(case.package))
        shutil.move(case.package, moved)
        case.package = moved
        fill(where, room + len(case.before) if room is not None else 0)
    return prepare


def tmpdir_full(case):
    case.tmp = case.mount("tmp-full", 1 << 20)
    fill(case.tmp, 8192)


def read_only_file_system(case):
    where = case.mount("ro", 4 << 20)
    moved = os.path.join(where, os.path.basename(case.package))
    shutil.copy(case.package, moved)
    os.remove(case.package)
    case.package = moved
    subprocess.run(["mount", "-o", "remount,ro", where], check=True)


def chmod(mode):
    return lambda case: os.chmod(case.package, mode)


def owned(case):
    os.chown(case.package, 65534, 65534)
    os.chmod(case.package, 0o640)


def keeps(mode, uid=0, gid=0):
    def holds(case, done):
        found = os.stat(case.package)
        return (stat.S_IMODE(found.st_mode), found.st_uid, found.st_gid) == (mode, uid, gid), \
            "mode %04o, owner %d:%d" % (stat.S_IMODE(found.st_mode), found.st_uid, found.st_gid)
    return holds


def symlink_elsewhere(case):
    """The package in another folder, given through a relative link."""
    other = os.path.join(case.folder, "elsewhere")
    os.makedirs(other)
    target = os.path.join(other, os.path.basename(case.package))
    shutil.move(case.package, target)
    link = os.path.join(case.folder, "link.msi")
    os.symlink(os.path.join("elsewhere", os.path.basename(target)), link)
    case.package = link


def link_stays(case, done):
    return os.path.islink(case.package) and not leftovers(os.path.dirname(os.path.realpath(case.package))), \
        "a link: %s" % os.path.islink(case.package)


def hard_linked(case):
    os.link(case.package, os.path.join(case.folder, "other-name.msi"))


def both_names_agree(case, done):
    other = os.path.join(case.folder, "other-name.msi")
    same = os.stat(other).st_ino == os.stat(case.package).st_ino and os.stat(case.package).st_nlink == 2
    return same, "one file with two names: %s" % same


def looped(case):
    os.remove(case.package)
    os.symlink("loop-b.msi", os.path.join(case.folder, "loop-a.msi"))
    os.symlink("loop-a.msi", os.path.join(case.folder, "loop-b.msi"))
    case.package = os.path.join(case.folder, "loop-a.msi")


def looped_output(case):
    for a, b in (("out-a.msi", "out-b.msi"), ("out-b.msi", "out-a.msi")):
        os.symlink(b, os.path.join(case.folder, a))
    return os.path.join(case.folder, "out-a.msi")


def renamed(name):
    def prepare(case):
        path = os.path.join(case.folder, name)
        os.rename(case.package, path)
        case.package = path
    return prepare


def warned(text):
    def holds(case, done):
        lines = done.err.strip().splitlines()
        return len(lines) == 1 and "warning: " in lines[0] and text in lines[0], "said %s" % lines
    return holds


def said_out(text):
    return lambda case, done: (text in done.out, "said %r" % done.out.strip()[-160:])


def while_locked(case):
    """The tool started while another of the kit's tools reads a package in the same folder: it
    says that it waits, waits, and goes on once the folder is free."""
    fd = os.open(os.path.dirname(os.path.realpath(case.package)), os.O_RDONLY | os.O_DIRECTORY)
    try:
        fcntl.flock(fd, fcntl.LOCK_SH)
        process = case.start()
        time.sleep(2)
        waited = process.poll() is None
    finally:
        os.close(fd)
    done = finished(process)
    return Done(done.status if waited else 99, done.out, done.err + ("" if waited else "did not wait for the lock\n"))


FINISH, ADD, TRY = "finish-package", os.path.join("ui", "add-port-dialog"), "try-package"
# codesign as the source tree has it (an absolute path: the kit's folder does not hold it), signing
# a package in place with the key that main makes.
CODESIGN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "InstallerUtilities", "kit", "program",
                        "codesign")
SIGN = ("package",)
MOMENTS = 4


def signing_key(work):
    """A code-signing key and certificate of the attacks' own, and a signing time, so that
    codesign's result left alone is one set of bytes."""
    key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
    k.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-subj",
           "/CN=Kit Attacks", "-days", "2", "-addext", "extendedKeyUsage=codeSigning"], check=True)
    os.environ.update(SIGN_CERT=cert, SIGN_KEY=key, SOURCE_DATE_EPOCH="1798000000")


def codesign(what, fixture=SMALL, **given):
    return Attack(what, CODESIGN, fixture, arguments=lambda case: list(SIGN) + [case.package], plan_arguments=SIGN,
                  **given)


def attacks(seed):
    """The table: signals at moments drawn from `seed`, then everything else."""
    moments = random.Random(seed)
    table = []
    for tool in (FINISH, ADD, CODESIGN):
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGKILL):
            for _ in range(MOMENTS):
                # After Python's own start, which a signal would end with its own words.
                moment = moments.uniform(0.25, 1.1)
                name = signal.Signals(number).name
                stopped = (128 + number,) if number != signal.SIGKILL else ()
                what = "%s stopped by %s at %.0f%% of its run" % (os.path.basename(tool), name, moment * 100)
                given = dict(status=(0,) + stopped, result=("before", "planned") if stopped else ("planned",),
                             said="stopped by %s" % name, run=signalled(number, moment))
                table.append(codesign(what, BIG, **given) if tool == CODESIGN else Attack(what, tool, BIG, **given))
    cp_99999 = "--codepage 99999 is no codepage that Windows Installer takes"
    table += [
        Attack("add-port-dialog and finish-package at once", ADD, SMALL, run=at_once(ADD, FINISH),
               planned=either_order),
        Attack("two add-port-dialogs at once", ADD, SMALL, run=at_once(ADD, ADD)),
        Attack("finish-package and add-port-dialog at once on the large package", ADD, BIG, run=at_once(FINISH, ADD),
               planned=either_order),
        Attack("another program writes the package while finish-package reads it", FINISH, SMALL, status=(2,),
               result=("other",), said="changed while the tool read it", run=meddled,
               holds=lambda case, done: (product_version(case.package) == "9.9.9", "ProductVersion %s"
                                         % product_version(case.package))),
        Attack("a package of mode 0600", FINISH, SMALL, prepare=chmod(0o600), holds=keeps(0o600)),
        Attack("a package of another owner and group, mode 0640", ADD, SMALL, prepare=owned,
               holds=keeps(0o640, 65534, 65534)),
        Attack("a package of mode 0444 (as root)", FINISH, SMALL, status=(2,), result=("before",),
               said="is read-only (mode 0444)", prepare=chmod(0o444), holds=keeps(0o444)),
        Attack("a finished package of mode 0444 (nothing to write)", FINISH, "finished", result=("before",),
               prepare=chmod(0o444), holds=said_out("needed nothing")),
        Attack("a package given through a link to another folder", ADD, SMALL, prepare=symlink_elsewhere,
               holds=link_stays),
        Attack("a package with a second name (a hard link)", FINISH, SMALL, status=(2,), result=("before",),
               said="1 name(s) more (hard links)", prepare=hard_linked, holds=both_names_agree),
        Attack("a loop of links", FINISH, SMALL, status=(2,), result=("gone",), said="no package: ", prepare=looped),
        Attack("a loop of links as the output", FINISH, SMALL, status=(2,), result=("before",), said="leads nowhere",
               arguments=lambda case: [case.package, looped_output(case)]),
        Attack("a full disk: no room for the staged copy", FINISH, SMALL, status=(2,), result=("before",),
               said="is full", prepare=package_on_full_disk(None)),
        Attack("a full disk: room for the copy, not for msibuild's result", ADD, SMALL, status=(2,),
               result=("before",), said="is full", prepare=package_on_full_disk(4096)),
        Attack("a full TMPDIR, where the package's streams are read", FINISH, BIG, status=(2,), result=("before",),
               said="(TMPDIR) is full", prepare=tmpdir_full),
        Attack("a package on a read-only file system", FINISH, SMALL, status=(2,), result=("before",),
               said="read-only file system", prepare=read_only_file_system),
        Attack("a file name of 250 characters", ADD, SMALL, prepare=renamed("n" * 246 + ".msi")),
        Attack("a file name that begins with -, after --", FINISH, SMALL, prepare=renamed("-x.msi"),
               arguments=lambda case: ["--", os.path.basename(case.package)]),
        Attack("--codepage 99999", FINISH, SMALL, status=(2,), result=("before",), said=cp_99999,
               arguments=lambda case: ["--codepage", "99999", case.package]),
        Attack("--codepage 65001 (UTF-8)", FINISH, SMALL, status=(2,), result=("before",),
               said="--codepage 65001 is no codepage", arguments=lambda case: ["--codepage", "65001", case.package]),
        Attack("a 10,000-character title for a column of 128", ADD, SMALL, status=(2,), result=("before",),
               said="the Title of Dialog PortDlg would be 10000 characters long, more than its column holds (128)",
               arguments=with_strings(("CA_PortDlg_Title", "[ProductName] " + "T" * 9986))),
        Attack("a 10,000-character refusal for a column of 255", ADD, SMALL, status=(2,), result=("before",),
               said="the Target of CustomAction RefuseInvalidPort would be 10000 characters long",
               arguments=with_strings(("CA_RefuseInvalidPort", "[LICENSE_SERVER_PORT] " + "R" * 9978))),
        Attack("an empty button text", ADD, SMALL, status=(2,), result=("before",),
               said="CA_Next is empty, and the button Next of LicenceDlg needs a text",
               arguments=with_strings(("CA_Next", ""))),
        Attack("a .wxl that defines one id twice", ADD, SMALL, status=(2,), result=("before",),
               said="defines CA_Next twice", arguments=with_strings(("CA_Next", "&Next"), ("CA_Next", "&Go on"))),
        Attack("a ValidatePortNumber of type 51", ADD, "type-51-validate", status=(2,), result=("before",),
               said="its custom action ValidatePortNumber is of type 51 (a property set to a value)"),
        Attack("a rollback launch of type 51", FINISH, "type-51-rollback", status=(2,), result=("before",),
               said="LaunchProcessSyncRollback is of type 51"),
        Attack("a RefuseInvalidPort of type 1, whose Target the dialog would reword", ADD, "type-1-refusal",
               status=(2,), result=("before",), said="RefuseInvalidPort is of type 1"),
        Attack("the author's row at 1250 in InstallUISequence", ADD, "row-at-1250", status=(2,), result=("before",),
               said="has AuthorsOwn at 1250 in InstallUISequence, where the kit's PortDlg goes"),
        Attack("a package without InstallExecuteSequence", FINISH, "no-execute-sequence", status=(2,),
               result=("before",), said="has no InstallExecuteSequence table"),
        Attack("an unexpanded $(var.Maker) in the remembered port's key", FINISH, "unexpanded", status=(2,),
               result=("before",), said="holds $(var.Maker), which wixl left unexpanded"),
        Attack("an unexpanded $(var.Maker) in the key, judged", FINISH, "unexpanded", status=(2,), result=("before",),
               said="holds $(var.Maker)", arguments=lambda case: ["--check", case.package]),
        Attack("an unexpanded $(var.Maker) in the key, tried", TRY, "unexpanded", status=(2,), result=("before",),
               said="holds $(var.Maker)"),
        Attack("an unexpanded $(var.Port) in the default: a warning", FINISH, "unexpanded-default",
               holds=warned("CustomAction SetDefaultPort holds $(var.Port)")),
        Attack("a signed, finished package, judged", FINISH, "signed", result=("before",),
               arguments=lambda case: ["--check", case.package], holds=said_out("is finished")),
        Attack("a signed package that is not finished, judged", FINISH, "signed-unfinished", status=(1,),
               result=("before",), arguments=lambda case: ["--check", case.package],
               holds=said_out("it is signed: finish the package before signing it, then sign it again")),
        Attack("a signed package, to be finished", FINISH, "signed-unfinished", status=(2,), result=("before",),
               said="is signed, and a change would break its signature"),
    ]
    # codesign package stages, locks and keeps as the kit's tools do.
    table += [
        codesign("codesign package while another tool reads in the folder", run=while_locked,
                 holds=said_out("waiting for another of the kit's tools working in")),
        codesign("codesign package on a package of mode 0600", prepare=chmod(0o600), holds=keeps(0o600)),
        codesign("codesign package on a package of another owner and group, mode 0640", prepare=owned,
                 holds=keeps(0o640, 65534, 65534)),
        codesign("codesign package on a package of mode 0444 (as root)", status=(2,), result=("before",),
                 said="is read-only (mode 0444)", prepare=chmod(0o444), holds=keeps(0o444)),
        codesign("codesign package through a link to another folder", prepare=symlink_elsewhere, holds=link_stays),
        codesign("codesign package on a package with a second name (a hard link)", status=(2,), result=("before",),
                 said="1 name(s) more (hard links)", prepare=hard_linked, holds=both_names_agree),
        codesign("codesign package on a loop of links", status=(2,), result=("gone",), said="no package: ",
                 prepare=looped),
        codesign("codesign package on a full disk", status=(1, 2), result=("before",),
                 prepare=package_on_full_disk(None)),
        codesign("codesign package on a read-only file system", status=(2,), result=("before",),
                 said="read-only file system", prepare=read_only_file_system),
    ]
    for value in ("abc", "0", "-5", ""):
        table.append(Attack("TRY_PACKAGE_TIMEOUT=%s" % value, TRY, "finished", status=(2,), result=("before",),
                            said="TRY_PACKAGE_TIMEOUT is %r: give a positive number of seconds" % value,
                            env={"TRY_PACKAGE_TIMEOUT": value}))
    return table


def planned_for(fixtures, attack):
    if "planned" not in attack.result:
        return ()
    if attack.planned:
        return attack.planned(fixtures, attack.fixture)
    return (fixtures.plan(attack.tool, attack.fixture, attack.plan_arguments),)


def run_attack(kit, fixtures, attack, folder):
    os.makedirs(folder)
    package = os.path.join(folder, os.path.basename(fixtures.build(attack.fixture)))
    shutil.copy(fixtures.build(attack.fixture), package)
    case = Case(attack, folder, package, os.path.join(kit, attack.tool), os.path.join(folder, "tmp"), kit=kit,
                before=read(package), planned=planned_for(fixtures, attack))
    os.makedirs(case.tmp)
    case.seconds = fixtures.seconds.get((attack.tool, attack.fixture, attack.plan_arguments), 1.0)
    try:
        attack.prepare(case)
        done = attack.run(case) if attack.run else finished(case.start())
        lines = [line for line in done.err.splitlines() if line.strip()]
        problems = []
        if done.status not in attack.status:
            problems.append("exit %d" % done.status)
        if "Traceback" in done.err:
            problems.append("a traceback")
        # A refusal or a stop is one line; --check's "not finished" (1) is its answer, on the output.
        if done.status not in (0, 1) and (len(lines) != 1 or (attack.said or "") not in lines[0]):
            problems.append("said %s" % (lines or "nothing"))
        real = os.path.realpath(case.package)
        now = read(real) if os.path.isfile(real) else None
        allowed = {"before": [case.before], "planned": list(case.planned), "gone": [None]}
        if "other" not in attack.result and not any(now in allowed[r] for r in attack.result):
            problems.append("the package reads as neither %s" % " nor ".join(attack.result))
        left = leftovers(os.path.dirname(real), folder, case.tmp)
        if left:
            problems.append("left %s" % ", ".join(left))
        ok, found = attack.holds(case, done)
        if not ok:
            problems.append(found)
        k.check(not problems, "%s (%s): exit %d, %s%s" % (
            attack.what, os.path.basename(attack.tool), done.status, lines[0] if lines else "nothing said",
            "" if not problems else "; " + "; ".join(problems)))
    finally:
        for where in reversed(case.mounts):
            subprocess.run(["umount", "-l", where])


def main(kit, work):
    if os.geteuid() != 0:
        k.check(False, "the attacks run as root (they mount small disks and give files to other owners)")
        return 1
    kit, work = os.path.abspath(kit), os.path.abspath(work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    fixtures = Fixtures(kit, work)
    signing_key(work)
    for tool, arguments in ((FINISH, ()), (ADD, ()), (CODESIGN, SIGN)):
        fixtures.plan(tool, BIG, arguments)
    seed = int(os.environ.get("ATTACK_SEED", time.time()))
    print("the moments of the signals come from ATTACK_SEED=%d" % seed)
    for number, attack in enumerate(attacks(seed)):
        run_attack(kit, fixtures, attack, os.path.join(work, "attack-%02d" % number))
    print("%d attack(s) failed" % len(k.failures) if k.failures else "all attacks held")
    return 1 if k.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
