# SPDX-License-Identifier: MIT
"""try-package [--keep] [--pictures DIR] PACKAGE.msi [UPGRADE.msi]: lives a package's life under Wine's msiexec,
silent, in a Wine prefix of its own, on the system that the package's platform needs (Intel: a
32-bit one, x64: a 64-bit one with the 64-bit msiexec, Arm64: the ARM64 Wine system in wine/),
and prints one row per step: step | exit | stored port | products. With the kit's remembered port
it walks: install with port 080, repair, change to 9000, change to 70000, the upgrade when given,
uninstall, install with 70000; without it: install, repair, the upgrade, uninstall.
The prefix is removed at the end (--keep keeps it); the verbose logs stay, and it says where.
With --pictures DIR, before the walk and in its prefix, on an Xvfb of its own: a PNG of each dialog
of the kit's that PACKAGE shows, in its culture, on a full-UI first install (its licence and folder
first, where it has them) and the maintenance road to a changed port, driven with the keyboard
(1-PortDlg.png, 2-PortInvalidDlg.png, ...).
TRY_PACKAGE_TIMEOUT (seconds, default 120) limits each msiexec run."""
import os
import re
import shutil
import signal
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
        search = finish.search_of(package, d.REMEMBERED_PORT)
        self.key = None
        if search is None:
            return
        self.key = "%s\\%s" % (search.root.name, search.key)
        self.name = search.name
        self.view = "64" if search.win64 else "32"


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

    def in_wine(self, seconds, *command, cwd=None, log=None, env=None, also=""):
        """COMMAND (a program, or a function of wine.sh, or of the script ALSO) with the settings of the
        prefix, in a shell of its own so that the time limit ends it and all it started; (status, output)."""
        arguments = ["timeout", "-k", "10", str(seconds), "bash", "-c",
                     'source "$1"; [ -z "$2" ] || source "$2"; use_wine_prefix "$3" "$4"; shift 4; "$@"',
                     "try-package", WINE_SH, also, self.prefix, self.system] + list(command)
        # Into a file, not a pipe: a program that the run leaves behind would hold a pipe open.
        with tempfile.TemporaryFile() as out:
            with open(log, "wb") if log else open(os.devnull, "wb") as errors:
                code = subprocess.run(arguments, cwd=cwd or self.work, stdin=subprocess.DEVNULL, stdout=out,
                                      stderr=errors, env=env).returncode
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


UI_SH = os.path.join(HERE, "wine", "ui.sh")
DISPLAY_SH = os.path.join(HERE, "wine", "display.sh")
SCREEN = "800x600x24"
# The programs that --pictures runs, and the Debian packages that hold them.
PICTURE_TOOLS = {"Xvfb": "xvfb", "xdotool": "xdotool", "xwd": "x11-apps", "xwdtopnm": "netpbm", "pnmtopng": "netpbm"}
# The pictures of an earlier run, which a shorter run would leave beside its own.
PICTURE_NAME = re.compile(r"^[0-9]+-[A-Za-z0-9_.]+\.png$")
DIALOG_MODAL = 2
# A key of a picture road's step that types the text after it, instead of pressing a key.
TYPED = "type:"
REFUSED_FOLDER = "C:\\Try<Package"


def check_pictures(package):
    if package.get("Dialog", "PortDlg", "Title") is None:
        raise KitError("%s has no port dialog (no PortDlg in its Dialog table): --pictures shows the kit's dialogs, "
                       "which ui/add-port-dialog adds" % package.path)
    missing = [tool for tool in PICTURE_TOOLS if shutil.which(tool) is None]
    if missing:
        raise KitError("--pictures needs %s: apt-get install %s" % (", ".join(missing), " ".join(
            sorted({PICTURE_TOOLS[tool] for tool in missing}))))


def title_pattern(template):
    """A dialog's Title as a pattern of the title that the engine formats from it: each [PROPERTY]
    may become any text."""
    parts = re.split(r"(\[[^\]]*\])", template or "")
    return re.compile("".join(".*" if part.startswith("[") else re.escape(part) for part in parts), re.S)


def accelerator(text):
    """The letter after the single '&' of a control's text ('&&' is a plain '&'), or None."""
    found = re.search(r"&(.)", (text or "").replace("&&", ""))
    return found.group(1) if found else None


class Dialogs:
    """The package's dialogs as windows show them: which dialog a title is, and the modeless ones
    (the progress dialog), which go on by themselves."""

    def __init__(self, package):
        self.package = package
        self.patterns, self.modeless = {}, set()
        for record in package.table("Dialog").records():
            self.patterns[record["Dialog"]] = title_pattern(record["Title"])
            if not finish.number(record["Attributes"] or "0") & DIALOG_MODAL:
                self.modeless.add(record["Dialog"])

    def of(self, title, expected=None):
        """The dialog whose title this is: the expected one when it fits, else the one whose Title
        has the most fixed text; None for a window of the engine's own (an error box)."""
        fitting = [name for name, pattern in self.patterns.items() if pattern.fullmatch(title)]
        if expected in fitting:
            return expected
        return max(fitting, key=lambda name: len(re.sub(r"\.\*", "", self.patterns[name].pattern)), default=None)

    def goes_on(self, title):
        return self.of(title) in self.modeless

    def change_keys(self):
        """The keys that press the maintenance dialog's Change port."""
        return self.press_keys("MaintenanceDlg", "ChangePort")

    def has(self, dialog):
        return dialog in self.patterns

    def tabs(self, dialog, start, control):
        """Tab along the dialog's keyboard order from `start` (its first control: None) to `control`."""
        at, tabs = start or self.package.get("Dialog", dialog, "Control_First"), 0
        while at and at != control and tabs < 50:
            at = self.package.get("Control", (dialog, at), "Control_Next")
            tabs += 1
        return ["Tab"] * tabs

    def press_keys(self, dialog, control, start=None):
        """The keys that press a control: Alt and its letter, as a person would; where the letter is
        none that xdotool types on any layout (Cyrillic), Tab along the dialog's keyboard order from
        `start` (the focus: its first control when None), then Space."""
        letter = accelerator(self.package.get("Control", (dialog, control), "Text"))
        if letter and letter.isascii() and letter.isalnum():
            return ["alt+" + letter.lower()]
        return self.tabs(dialog, start, control) + ["space"]


class PictureFailure(Exception):
    """What stopped the pictures: one line."""


class Pictures:
    """A full-UI first install and the maintenance road of one package, driven with the keyboard on
    a display of its own, a picture of each dialog it shows into a folder, named by the dialog."""

    def __init__(self, walk, package, copy, folder, seconds):
        self.walk, self.package, self.copy, self.folder, self.seconds = walk, package, copy, folder, seconds
        self.dialogs = Dialogs(package)
        self.logs = os.path.join(walk.work, "pictures")
        self.taken, self.display = [], None
        self.env = None

    def start_display(self):
        done = subprocess.run(["bash", "-c", 'source "$1"; display_start "$2" && echo "$DISPLAY $DISPLAY_PID $DISPLAY_DIR"',
                               "try-package", DISPLAY_SH, SCREEN], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
        said = done.stdout.split()
        if done.returncode != 0 or len(said) != 3:
            raise PictureFailure(" ".join(done.stderr.split()) or "Xvfb did not start")
        self.display = said
        self.env = dict(os.environ, DISPLAY=said[0])
        self.env.pop("XAUTHORITY", None)

    def stop_display(self):
        if self.display:
            subprocess.run(["bash", "-c", 'source "$1"; DISPLAY_PID="$2" DISPLAY_DIR="$3"; display_stop', "try-package",
                            DISPLAY_SH, self.display[1], self.display[2]], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.display = None

    def ui(self, window, *command):
        """A function of ui.sh on the display, for WINDOW (its UI_WINDOW)."""
        subprocess.run(["bash", "-c", 'source "$1"; UI_WINDOW="$2"; shift 2; "$@"', "try-package", UI_SH, window]
                       + list(command), env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)

    def windows(self):
        """(id, title) of each visible window, bottom to top."""
        def xdotool(*arguments):
            return subprocess.run(["xdotool"] + list(arguments), env=self.env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30).stdout
        found = []
        for window in xdotool("search", "--onlyvisible", "--name", ".").split():
            found.append((window.decode(), xdotool("getwindowname", window).decode("utf-8", "replace").strip()))
        return found

    def next_window(self, last, before, deadline, exit_file):
        """Waits for the window that follows the keys pressed on LAST (id, title), BEFORE being the
        windows that were there then: LAST gone or a new window up, and a visible window whose title
        differs from LAST's, a modeless one not counted; (id, title), or None when msiexec ended."""
        while time.monotonic() < deadline:
            shown = self.windows()
            ids = {window for window, _ in shown}
            if last is None or last[0] not in ids or ids - before:
                fitting = [(window, title) for window, title in shown
                           if (last is None or title != last[1]) and not self.dialogs.goes_on(title)]
                if fitting:
                    # The engine draws the controls once the window is up; a window gone by then was
                    # none to press keys in.
                    time.sleep(0.5)
                    if fitting[-1] in self.windows():
                        return fitting[-1]
                    continue
            if os.path.exists(exit_file):
                return None
            time.sleep(0.1)
        raise PictureFailure("no new dialog within the time limit; visible: %s" % (
            " | ".join(title for _, title in self.windows()) or "nothing"))

    def road(self, name, steps):
        """One full-UI run of msiexec /i: each step is (expected dialog, text to type, picture?, keys)."""
        log = os.path.join(self.logs, name + ".log")
        exit_file = log + ".exit"
        self.walk.in_wine(60, "ui_start", self.copy, log, env=self.env, also=UI_SH)
        deadline = time.monotonic() + self.seconds
        last, before = None, set()
        try:
            for expected, typed, picture, keys in steps:
                window = self.next_window(last, before, deadline, exit_file)
                if window is None:
                    raise PictureFailure("msiexec ended before the %s (see %s)" % (expected, log))
                seen = self.dialogs.of(window[1], expected)
                if typed is not None and seen == expected:
                    self.ui(window[0], "ui_type", typed)
                    time.sleep(0.2)
                if seen != expected:
                    try:
                        self.shoot(window[0], seen or "unknown")
                    except PictureFailure:
                        pass  # The window went; what came is said all the same.
                    raise PictureFailure("the %s was awaited, \"%s\" came (see %s)" % (expected, window[1], log))
                if picture:
                    self.shoot(window[0], seen)
                before = {shown for shown, _ in self.windows()}
                self.press(window[0], keys)
                last = window
            while not os.path.exists(exit_file):
                if time.monotonic() >= deadline:
                    raise PictureFailure("msiexec did not end after the %s (see %s)" % (steps[-1][0], log))
                time.sleep(0.1)
            with open(exit_file) as ended:
                code = full_exit_code(int(ended.read().strip() or "255"))
            if code not in (0, 3010):
                raise PictureFailure("msiexec ended with %d (see %s)" % (code, log))
        except PictureFailure:
            # What still runs would hold the display.
            self.walk.in_wine(60, "end_prefix", env=self.env)
            raise

    def settle(self, window, seconds=15):
        """Until WINDOW is the topmost one and two pictures of it agree: a dialog that a modal one
        above it gave back draws itself and takes the focus again only then (slowly under the
        ARM64 emulator, where keys pressed at once went astray)."""
        done = subprocess.run(["bash", "-c", 'source "$1"; UI_EXIT_FILE="$2"; deadline=$((SECONDS + $4)); previous=""\n'
                               'while [ $SECONDS -lt $deadline ]; do\n'
                               '  if [ "$(ui_topmost)" = "$3" ]; then picture="$(ui_picture "$3")"\n'
                               '    [ -n "$picture" ] && [ "$picture" = "$previous" ] && exit 0; previous="$picture"\n'
                               '  else previous=""; fi; sleep 0.1\ndone; exit 1', "try-package", UI_SH,
                               os.path.join(self.logs, "settle"), window, str(seconds)],
                              env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=seconds + 30)
        if done.returncode != 0:
            raise PictureFailure("the window %s did not settle on top within %d s" % (window, seconds))

    def press(self, window, keys):
        """The keys on WINDOW in their order; a TYPED entry puts its text in place of the focused
        field's (under the ARM64 system's Wine, keys such as End and "<" did other things)."""
        self.settle(window)
        pending = []
        for key in keys + [TYPED]:
            if key.startswith(TYPED):
                if pending:
                    self.ui(window, "ui_keys", *pending)
                    pending = []
                if key != TYPED:
                    self.ui(window, "ui_type", key[len(TYPED):])
            else:
                pending.append(key)

    def shoot(self, window, dialog):
        name = "%d-%s.png" % (len(self.taken) + 1, dialog)
        path = os.path.join(self.folder, name)
        self.ui(window, "ui_screenshot", path)
        if not os.path.exists(path) or os.path.getsize(path) == 0:
            if os.path.exists(path):
                os.remove(path)
            raise PictureFailure("xwd took no picture of the window of the %s" % dialog)
        self.taken.append(name)

    def setup_steps(self):
        """The first install's dialogs before the port dialog, where the package has them: the
        licence, accepted by its check box; the folder and its browse dialog, where a folder typed
        with a "<" is refused at OK (pressed by its keys, which take the focus from the path field:
        Wine's passes its text on only then), and Cancel leaves the folder there was."""
        steps = []
        if self.dialogs.has("LicenceDlg"):
            steps.append(("LicenceDlg", None, True, self.dialogs.press_keys("LicenceDlg", "Accept") + ["Return"]))
        if self.dialogs.has("FolderDlg"):
            refused = (self.dialogs.tabs("BrowseDlg", None, "Folder") + [TYPED + REFUSED_FOLDER]
                       + self.dialogs.press_keys("BrowseDlg", "OK", start="Folder"))
            steps += [("FolderDlg", None, True, self.dialogs.press_keys("FolderDlg", "Change", start="Folder")),
                      ("BrowseDlg", None, True, refused),
                      ("FolderInvalidDlg", None, True, ["Return"]),
                      ("BrowseDlg", None, False, ["Escape"]),
                      ("FolderDlg", None, False, ["Return"])]
        return steps

    def take(self):
        """The pictures, then the product removed again, so that the walk starts from an empty prefix;
        None, or what stopped them."""
        os.makedirs(self.logs, exist_ok=True)
        os.makedirs(self.folder, exist_ok=True)
        for old in os.listdir(self.folder):
            if PICTURE_NAME.match(old):
                os.remove(os.path.join(self.folder, old))
        try:
            self.start_display()
            # Unmanaged windows: Wine draws their frames itself, and changes dialogs at once.
            self.walk.in_wine(60, "ui_fast_dialogs", env=self.env, also=UI_SH)
            self.road("first-install", self.setup_steps() + [
                ("PortDlg", "70000", True, ["Return"]),
                ("PortInvalidDlg", None, True, ["Return"]),
                ("PortDlg", "9000", False, ["Return"]),
                ("ReadyDlg", None, True, ["Return"]),
                ("ExitDlg", None, True, ["Return"])])
            self.road("maintenance", [
                ("MaintenanceDlg", None, True, self.dialogs.change_keys()),
                ("PortDlg", "9100", True, ["Return"]),
                ("ChangeReadyDlg", None, True, ["Return"]),
                ("ExitDlg", None, True, ["Return"])])
            failure = None
        except PictureFailure as stopped:
            failure = str(stopped)
        finally:
            # Every process of the prefix ends with the display: none of them lives on, tied to a
            # display that is gone, into the walk.
            self.walk.in_wine(60, "end_prefix", env=self.env)
            self.stop_display()
        log = os.path.join(self.logs, "remove.log")
        code, _ = self.walk.in_wine(self.seconds, "wine_msiexec", "/x", os.path.basename(self.copy), "/qn", "/l*v",
                                    log, cwd=os.path.dirname(self.copy), log=log + ".out")
        if full_exit_code(code) not in (0, 1605) and failure is None:
            failure = "the product was not removed after the pictures (exit %d, see %s)" % (full_exit_code(code), log)
        return failure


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
    pictures = options.get("--pictures")
    if pictures:
        check_pictures(packages[0])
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
    # Ended from outside, it still ends its display and its prefix's programs (the finally blocks).
    for ending in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(ending, lambda number, frame: sys.exit(128 + number))
    try:
        if walk.in_wine(1800, "ensure_prefix", log=os.path.join(logs, "prefix.out"))[0] != 0:
            raise KitError("the Wine prefix could not be made (see %s)" % os.path.join(logs, "prefix.out"))
        # Before the walk, in its prefix: the first install is then a first install.
        stopped = None
        if pictures:
            print("try-package: pictures of the dialogs into %s, on a display of its own (a minute or so)" % pictures,
                  file=sys.stderr, flush=True)
            taker = Pictures(walk, packages[0], copies[0], os.path.abspath(pictures), seconds)
            stopped = taker.take()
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
        if pictures:
            print("pictures: %s/ (%s; taken before the walk, their runs' logs in %s/)" % (
                taker.folder, " ".join(taker.taken) or "none", taker.logs))
        if stopped:
            print("try-package: the pictures stopped: %s" % stopped, file=sys.stderr, flush=True)
            failed = True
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
