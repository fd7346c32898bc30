# SPDX-License-Identifier: MIT
"""try-package's Wine: the system a package needs, a prefix of its own to run commands in under a
time limit, its registry read and written with reg.exe, and its end."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from package import KitError

# The kit's folder: its Wine systems are in wine/.
HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINE_SH = os.path.join(HERE, "wine", "wine.sh")
WINE64 = "/usr/lib/wine/wine64"
PLATFORMS = {"Intel": "win32", "x64": "win64", "Arm64": "arm64"}
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"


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


# wineserver -p ends with 2, saying nothing, when a server of the prefix runs already (measured,
# Wine 8.0).
SERVER_RUNS = 2


class Prefix:
    """The Wine prefix of a run, in its work folder, on `system`; kept at the end or removed."""

    def __init__(self, system, work, keep):
        self.system, self.work, self.keep = system, work, keep
        self.path = os.path.join(work, "prefix")

    def in_wine(self, seconds, *command, cwd=None, log=None, env=None, also="", merged=False):
        """COMMAND (a program, or a function of wine.sh, or of the script ALSO) with the settings of the
        prefix, in a shell of its own so that the time limit ends it and all it started; (status, output),
        its errors in the output when `merged`."""
        arguments = ["timeout", "-k", "10", "%.3f" % seconds, "bash", "-c",
                     'source "$1"; [ -z "$2" ] || source "$2"; use_wine_prefix "$3" "$4"; shift 4; "$@"',
                     "try-package", WINE_SH, also, self.path, self.system] + list(command)
        # Into a file, not a pipe: a program that the run leaves behind would hold a pipe open.
        with tempfile.TemporaryFile() as out:
            with open(log, "wb") if log else open(os.devnull, "wb") as errors:
                code = subprocess.run(arguments, cwd=cwd or self.work, stdin=subprocess.DEVNULL, stdout=out,
                                      stderr=subprocess.STDOUT if merged else errors, env=env).returncode
            out.seek(0)
            said = out.read()
        if log:
            with open(log, "ab") as written:
                written.write(said)
        return code, said.decode("utf-8", "replace").replace("\r", "")

    def reg(self, what, *arguments):
        """reg.exe ARGUMENTS, in the view of the system's own architecture where it has two; (found,
        output): found is False where reg.exe said that the key or value is not there, and any other
        failure ends the walk (a read that failed is not a value that is missing)."""
        code, said = self.in_wine(60, "wine", "reg", *arguments, merged=True)
        if code == 0:
            return True, said
        if code == 1 and "reg: Unable to find the specified registry" in said:
            return False, said
        raise KitError("reg.exe could not %s (reg %s ended with %d%s, printing %r)" % (
            what, " ".join(arguments), code, ", timed out" if code == 124 else "", " ".join(said.split())[:200]))

    def view_options(self, view):
        return ["/reg:" + view] if view and self.system != "win32" else []

    def delete_port(self, port):
        """Deletes the stored port's value: one that is not there is deleted already."""
        self.reg("delete the stored port", "delete", port.key, "/v", port.name, "/f", *self.view_options(port.view))

    def write_port(self, port, what):
        """Writes `what` in the stored port's place."""
        found, _ = self.reg("write the stored port", "add", port.key, "/v", port.name, "/d", what, "/f",
                            *self.view_options(port.view))
        if not found:
            raise KitError("reg.exe could not write the stored port %s\\%s" % (port.key, port.name))

    def stored_port(self, port):
        found, out = self.reg("read the stored port", "query", port.key, "/v", port.name,
                              *self.view_options(port.view))
        for line in out.split("\n") if found else []:
            value = value_of(line, port.name)
            if value is not None:
                return value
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
            listed, _ = self.reg("list the installed products", "export", UNINSTALL_KEY, name, "/y",
                                 *self.view_options(view))
            if not listed:
                continue
            try:
                with open(path, "rb") as exported:
                    text = exported.read().decode("utf-16", "replace")
                os.remove(path)
            except OSError as error:
                raise KitError("reg.exe exported no list of the installed products (%s)" % error.strerror)
            for section in text.split("\n["):
                values = dict(REG_VALUE.findall(section))
                if "DisplayName" in values:
                    shown = unescape(values["DisplayName"])
                    version = unescape(values.get("DisplayVersion", ""))
                    found.add(shown + (" " + version if version else ""))
        return "; ".join(sorted(found)) or "none"

    def keep_server(self):
        # One wineserver for the whole walk: starting one per run costs seconds.
        code, said = self.in_wine(30, "wineserver", "-p", merged=True)
        if code == SERVER_RUNS:
            # The server of the run before (the pictures' removal) is still ending: after its end, one
            # that stays.
            self.in_wine(60, "wineserver", "-w")
            code, said = self.in_wine(30, "wineserver", "-p", merged=True)
        if code != 0:
            raise KitError("wineserver -p could not keep the prefix's server (exit %d%s)" % (
                code, ": " + " ".join(said.split())[:200] if said.strip() else ""))

    def end(self):
        """Every process of the prefix ended (any left is ended by its pid, and named), then the
        prefix removed unless kept; what went wrong, in one line."""
        log = os.path.join(self.work, "end.out")
        code, said = self.in_wine(60, "end_prefix", log=log)
        if not self.keep:
            shutil.rmtree(self.path, ignore_errors=True)
        if code != 0:
            return "not every program of the prefix ended (see %s)" % log
        if not self.keep and os.path.exists(self.path):
            return "the prefix %s could not be removed" % self.path
        return None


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
