# SPDX-License-Identifier: MIT
"""try-package [--keep] PACKAGE.msi [UPGRADE.msi]: lives a package's life under Wine's msiexec,
silent, in a Wine prefix of its own, on the system that the package's platform needs (Intel: a
32-bit one, x64: a 64-bit one with the 64-bit msiexec, Arm64: the ARM64 Wine system in wine/),
and prints one row per step: step | exit | stored port | products. With the kit's remembered port
it walks: install with port 080, repair, change to 9000, change to 70000, the upgrade when given,
uninstall, install with 70000; without it: install, repair, the upgrade, uninstall.
The prefix is removed at the end (--keep keeps it); the verbose logs stay, and it says where.
TRY_PACKAGE_TIMEOUT (seconds, default 120) limits each msiexec run."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from typing import List, Optional

import description as d
import finish
from package import KitError, Package

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINE_SH = os.path.join(HERE, "wine", "wine.sh")
WINE64 = "/usr/lib/wine/wine64"
PLATFORMS = {"Intel": "win32", "x64": "win64", "Arm64": "arm64"}
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
REINSTALL = ["REINSTALL=ALL", "REINSTALLMODE=omus"]


def system_of(packages):
    """The system that the packages' platforms need: an x86 package also runs on the 64-bit
    system, in its 32-bit part; the ARM64 one runs only ARM64 code."""
    system = None
    for package in packages:
        template = package.summary_field("Template") or ""
        platform = template.split(";")[0]
        if platform not in PLATFORMS:
            raise KitError("%s is for the platform '%s': try-package runs Intel, x64 and Arm64 packages"
                           % (package.path, platform))
        wanted = PLATFORMS[platform]
        if system is None or (wanted == "win64" and system == "win32"):
            system = wanted
        elif wanted != system and "arm64" in (wanted, system):
            raise KitError("%s and %s need different systems: give two packages of one platform"
                           % (packages[0].path, packages[1].path))
    return system


def check_finished(package):
    """A package with the include must be finished: what finish-package would write is missing."""
    if package.get("CustomAction", d.VALIDATE_PORT.id, "Type") is None:
        return
    missing = finish.plan(package).missing
    if missing:
        raise KitError("%s is not finished (%s): run %s %s first" % (
            package.path, ", ".join(missing), os.path.join(HERE, "finish-package"), package.path))


def check_system(system):
    if system == "win32" and shutil.which("wine") is None:
        raise KitError("Wine is not installed: apt-get install wine wine32 (with dpkg --add-architecture i386)")
    if system == "win64" and (shutil.which("wine") is None or not os.access(WINE64, os.X_OK)):
        raise KitError("the 64-bit Wine is not installed (%s): apt-get install wine wine64" % WINE64)
    if system == "arm64":
        if os.geteuid() != 0:
            raise KitError("an Arm64 package runs on the ARM64 Wine system, a chroot: run try-package as root")
        for tool in ("debootstrap", "update-binfmts", "qemu-aarch64-static"):
            if shutil.which(tool) is None:
                raise KitError("the ARM64 Wine system needs %s: apt-get install debootstrap qemu-user-static "
                               "binfmt-support" % tool)


class Port:
    """Where a package keeps the remembered port: key (with its root's name), value name, view."""

    def __init__(self, package):
        remembered = d.REMEMBERED_PORT
        locator = package.table("RegLocator")
        root = locator.get(remembered.search, "Root") if locator else None
        self.key = None
        if root is None:
            return
        roots = {r.number: r.name for r in d.ROOTS}
        if finish.number(root) not in roots:
            raise KitError("%s searches the remembered port under the registry root %s, which is none of 0 to 3"
                           % (package.path, root))
        self.key = "%s\\%s" % (roots[finish.number(root)], locator.get(remembered.search, "Key"))
        self.name = locator.get(remembered.search, "Name")
        self.view = "64" if finish.number(locator.get(remembered.search, "Type")) & d.LOCATOR_64BIT else "32"


# A string value of a .reg file: "NAME"="DATA", with \\ and \" escaped.
REG_VALUE = re.compile(r'^"((?:[^"\\]|\\.)*)"="((?:[^"\\]|\\.)*)"\r?$', re.M)


def unescape(text):
    return re.sub(r"\\(.)", r"\1", text)


def full_exit_code(code):
    """Wine hands msiexec's exit code to the shell in 8 bits (1603 arrives as 67). Windows
    Installer's own codes are 1601 to 1660 (low bytes 65 to 124) and 3010, 3011 (194, 195); 0 and
    the small codes of Wine's msiexec itself (1, 2) come through whole."""
    if 65 <= code <= 124:
        return 1536 + code
    if code in (194, 195):
        return 2816 + code
    return code


def value_of(line, name):
    """The data of the value NAME in one of reg.exe's lines ("    NAME    REG_SZ    DATA"), or None.
    Names and data may hold blanks."""
    head = "    " + name + "    "
    if not line.startswith(head):
        return None
    rest = line[len(head):]
    if rest.startswith("REG_"):
        rest = rest.split("    ", 1)[1] if "    " in rest else ""
    return rest


class Walk:
    def __init__(self, system, work, keep):
        self.system, self.work, self.keep = system, work, keep
        self.prefix = os.path.join(work, "prefix")

    def in_wine(self, seconds, *command, cwd=None, log=None):
        """COMMAND (a program, or a function of wine.sh) with the settings of the prefix, in a shell of
        its own so that the time limit ends it and all it started; (status, output)."""
        arguments = ["timeout", "-k", "10", str(seconds), "bash", "-c",
                     'source "$1"; use_wine_prefix "$2" "$3"; shift 3; "$@"', "try-package", WINE_SH, self.prefix,
                     self.system] + list(command)
        # Into a file, not a pipe: a program that the run leaves behind would hold a pipe open.
        with tempfile.TemporaryFile() as out:
            with open(log, "wb") if log else open(os.devnull, "wb") as errors:
                code = subprocess.run(arguments, cwd=cwd or self.work, stdin=subprocess.DEVNULL, stdout=out,
                                      stderr=errors).returncode
            out.seek(0)
            said = out.read()
        if log:
            with open(log, "ab") as written:
                written.write(said)
        return code, said.decode("utf-8", "replace").replace("\r", "")

    def reg_query(self, key, view, *arguments):
        options = list(arguments) + (["/reg:" + view] if view and self.system != "win32" else [])
        return self.in_wine(60, "wine", "reg", "query", key, *options)[1]

    def change_port(self, port, what):
        """Deletes the stored port's value, or writes `what` in its place."""
        view = ["/reg:" + port.view] if self.system != "win32" else []
        if what == DELETE:
            self.in_wine(60, "wine", "reg", "delete", port.key, "/v", port.name, "/f", *view)
        else:
            self.in_wine(60, "wine", "reg", "add", port.key, "/v", port.name, "/d", what, "/f", *view)

    def stored_port(self, port):
        out = self.reg_query(port.key, port.view, "/v", port.name)
        for line in out.split("\n"):
            found = value_of(line, port.name)
            if found is not None:
                return found
        return "none"

    def products(self):
        """"NAME VERSION" of every product installed in the prefix, in each view of the system. From
        reg.exe's export, a UTF-16 file: its query prints in the console's codepage, which turns a
        Japanese name into question marks."""
        views = {"win32": ["32"], "arm64": ["64"]}.get(self.system, ["64", "32"])
        found = set()
        for view in views:
            name = "uninstall-%s.reg" % view
            path = os.path.join(self.work, name)
            if os.path.exists(path):
                os.remove(path)
            options = ["/reg:" + view] if self.system != "win32" else []
            self.in_wine(60, "wine", "reg", "export", UNINSTALL_KEY, name, "/y", *options)
            if not os.path.exists(path):
                continue
            with open(path, "rb") as exported:
                text = exported.read().decode("utf-16", "replace")
            os.remove(path)
            for section in text.split("\n["):
                values = dict(REG_VALUE.findall(section))
                if "DisplayName" in values:
                    shown = unescape(values["DisplayName"])
                    version = unescape(values.get("DisplayVersion", ""))
                    found.add(shown + (" " + version if version else ""))
        return "; ".join(sorted(found)) or "none"

    def end(self):
        # Until every process of the prefix has ended (any left is ended by its pid, and named).
        self.in_wine(60, "end_prefix")
        if not self.keep:
            shutil.rmtree(self.prefix, ignore_errors=True)


# What a step does to the stored port before it runs: nothing, delete it, or damage it.
DELETE, DAMAGE = "delete", "abc"


@dataclass
class Step:
    label: str
    package: int  # which of the packages it runs
    log: str
    arguments: List[str]
    before: Optional[str] = None  # DELETE, DAMAGE or None


def steps(packages, with_port):
    """The walk's steps. With the remembered port, a repair after the stored value was deleted and one
    after it was damaged both end with the package's default (or its refusal), as does an install
    with no port given."""
    first = os.path.basename(packages[0].path)
    walk = []
    if with_port:
        walk += [Step("install %s with port 080" % first, 0, "install-080", ["/i", "LICENSE_SERVER_PORT=080"]),
                 Step("repair, no port given", 0, "repair", ["/i"] + REINSTALL),
                 Step("change to port 9000", 0, "change-9000", ["/i"] + REINSTALL + ["LICENSE_SERVER_PORT=9000"]),
                 Step("change to port 70000", 0, "change-70000", ["/i"] + REINSTALL + ["LICENSE_SERVER_PORT=70000"]),
                 Step("repair, the stored port deleted", 0, "repair-deleted", ["/i"] + REINSTALL, DELETE),
                 Step("repair, the stored port damaged (%s)" % DAMAGE, 0, "repair-damaged", ["/i"] + REINSTALL, DAMAGE)]
    else:
        walk += [Step("install %s" % first, 0, "install", ["/i"]), Step("repair", 0, "repair", ["/i"] + REINSTALL)]
    last = 0
    if len(packages) == 2:
        walk.append(Step("upgrade to %s" % os.path.basename(packages[1].path), 1, "upgrade", ["/i"]))
        last = 1
    walk.append(Step("uninstall %s" % os.path.basename(packages[last].path), last, "uninstall", ["/x"]))
    if with_port:
        walk += [Step("install %s with port 70000" % first, 0, "install-70000", ["/i", "LICENSE_SERVER_PORT=70000"]),
                 Step("install %s, no port given" % first, 0, "install-no-port", ["/i"])]
    return walk


def main(options, files, say):
    packages = [Package(path) for path in files]
    system = system_of(packages)
    for package in packages:
        check_finished(package)
    check_system(system)
    ports = [Port(package) for package in packages]
    if system == "arm64":
        say_arm64(say)
    seconds = int(os.environ.get("TRY_PACKAGE_TIMEOUT", "120"))
    work = tempfile.mkdtemp(prefix="try-package.", dir=os.environ.get("TMPDIR", "/tmp"))
    logs = os.path.join(work, "logs")
    os.makedirs(logs)
    # Copies in folders of their own: the msiexec runs see plain paths (inside the ARM64 chroot too),
    # and the author's files stay untouched.
    copies = []
    for number, package in enumerate(packages):
        folder = os.path.join(work, "package-%d" % (number + 1))
        os.makedirs(folder)
        copies.append(os.path.join(folder, os.path.basename(package.path)))
        shutil.copy(package.path, copies[-1])
    walk = Walk(system, work, options.get("--keep"))
    try:
        if walk.in_wine(1800, "ensure_prefix", log=os.path.join(logs, "prefix.out"))[0] != 0:
            raise KitError("the Wine prefix could not be made (see %s)" % os.path.join(logs, "prefix.out"))
        # One wineserver for the whole walk: starting one per run costs seconds.
        walk.in_wine(30, "wineserver", "-p")
        with_port = ports[0].key is not None
        plan = steps(packages, with_port)
        width = max([4] + [len(step.label) for step in plan])

        def row(*fields):
            print("%-*s | %-7s | %-11s | %s" % (width, fields[0], fields[1], fields[2], fields[3]), flush=True)
        row("step", "exit", "stored port", "products")
        failed = False
        for number, step in enumerate(plan, 1):
            index, arguments = step.package, step.arguments
            log = os.path.join(logs, "%d-%s.log" % (number, step.log))
            port = ports[index] if ports[index].key else ports[0]
            if step.before:
                walk.change_port(port, step.before)
            started = time.monotonic()
            code, _ = walk.in_wine(seconds, "wine_msiexec", arguments[0], os.path.basename(copies[index]), "/qn",
                                   "/l*v", log, *arguments[1:], cwd=os.path.dirname(copies[index]), log=log + ".out")
            if code == 124 and time.monotonic() - started >= seconds:
                exit_text = "timeout"
                # What hung is still running in the prefix: all of it ends before a new server is kept.
                walk.in_wine(60, "end_prefix")
                walk.in_wine(30, "wineserver", "-p")
            else:
                exit_text = str(full_exit_code(code))
            row(step.label, exit_text, walk.stored_port(port) if with_port else "", walk.products())
            # Nothing after a first install that failed would say anything of the package.
            if number == 1 and exit_text not in ("0", "3010"):
                print("try-package: the first install ended with %s, so the walk ends here: see its log, %s"
                      % (exit_text, log), file=sys.stderr, flush=True)
                failed = True
                break
        print("verbose logs: %s/ (one per step, numbered as the rows; msiexec's own output in .out beside each)"
              % logs)
        if options.get("--keep"):
            by_hand = {"win32": "WINEPREFIX=%s wine msiexec ..." % walk.prefix,
                       "win64": "WINEPREFIX=%s %s msiexec ..." % (walk.prefix, WINE64),
                       "arm64": "chroot %s env WINEPREFIX=%s wine msiexec ..." % (arm64_root(), walk.prefix)}[system]
            print("prefix kept: %s (%s system: %s; rm -rf %s when done)" % (walk.prefix, system, by_hand, work))
    finally:
        walk.end()
    return 1 if failed else 0


def arm64_root():
    done = subprocess.run(["bash", "-c", 'source "$1"; echo "$ARM64_ROOT"', "try-package", WINE_SH],
                          stdout=subprocess.PIPE, text=True)
    return done.stdout.strip()


def say_arm64(say):
    root = arm64_root()
    if not all(os.path.exists(os.path.join(root, mark)) for mark in (".debootstrap-complete", ".wine-complete",
                                                                       os.path.join("prefix", ".ready"))):
        print("try-package: making the ARM64 Wine system in %s, once (about 3 minutes: debootstrap, Wine, a booted "
              "prefix)" % root, file=sys.stderr, flush=True)
