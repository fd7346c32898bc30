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
TRY_PACKAGE_TIMEOUT (a positive number of seconds, default 120) limits each msiexec run.

It reads the packages under the kit's lock (files.py) and walks copies of them. Its work folder
in TMPDIR is named with the first package's key and the run: a run that was killed leaves its
prefix there, which the next run for that package ends and removes (its logs stay). A signal ends
the walk with one line naming the step and the logs' place; the prefix still goes, also after a
second Ctrl-C."""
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
import files
import finish
import tables
from package import KitError, Package, Stopped, check_unchanged

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINE_SH = os.path.join(HERE, "wine", "wine.sh")
WINE64 = "/usr/lib/wine/wine64"
PLATFORMS = {"Intel": "win32", "x64": "win64", "Arm64": "arm64"}
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
# A repair and a change on the command line: what the maintenance dialog sets.
REINSTALL = ["%s=%s" % pair for pair in d.REINSTALL]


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


def check_finished(package, warn):
    """A package with the include must be finished: what finish-package would write is missing. A
    signed one is judged as it is (the walk only reads it)."""
    if package.get("CustomAction", d.VALIDATE_PORT.id, "Type") is None:
        return
    judged = finish.plan(package, writing=False)
    for line in judged.warnings:
        warn(line)
    if judged.missing:
        raise KitError(finish.not_finished(package, judged.missing, os.path.join(HERE, "finish-package")))


def timeout_seconds():
    """TRY_PACKAGE_TIMEOUT: a positive number of seconds (timeout(1) would take 0 for no limit)."""
    text = os.environ.get("TRY_PACKAGE_TIMEOUT", "120")
    if not re.fullmatch(r"[0-9]+(\.[0-9]+)?", text) or float(text) <= 0:
        raise KitError("TRY_PACKAGE_TIMEOUT is %r: give a positive number of seconds that each msiexec run may take "
                       "(without it: 120)" % text)
    return float(text)


# What asks Windows for a restart: the standard actions, and REBOOT=Force (the engine reads its
# first letter), in the Property table or set by a Property/Value action.
RESTART_ACTIONS = ("ForceReboot", "ScheduleReboot")
RESTART_SEQUENCES = ("InstallExecuteSequence", "InstallUISequence", "AdminExecuteSequence", "AdvtExecuteSequence")
PROPERTY_VALUE = 51


def restart_of(package):
    """Where the package asks for a restart, in words, or None."""
    for name in RESTART_SEQUENCES:
        table = package.table(name)
        for action in RESTART_ACTIONS:
            if table is not None and table.get(action, "Sequence") is not None:
                return "%s in its %s" % (action, name)
    reboot = package.property("REBOOT") or ""
    if reboot[:1].upper() == "F":
        return "REBOOT=%s in its Property table" % reboot
    actions = package.table("CustomAction")
    for row in actions.records() if actions else []:
        if (finish.number(row["Type"]) & finish.KIND_BITS == PROPERTY_VALUE and row["Source"] == "REBOOT"
                and (row["Target"] or "")[:1].upper() == "F"):
            return "its custom action %s, which sets REBOOT=%s" % (row["Action"], row["Target"])
    return None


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


# wineserver -p ends with 2, saying nothing, when a server of the prefix runs already (measured,
# Wine 8.0).
SERVER_RUNS = 2


class Walk:
    def __init__(self, system, work, keep):
        self.system, self.work, self.keep = system, work, keep
        self.prefix = os.path.join(work, "prefix")

    def in_wine(self, seconds, *command, cwd=None, log=None, env=None, also="", merged=False):
        """COMMAND (a program, or a function of wine.sh, or of the script ALSO) with the settings of the
        prefix, in a shell of its own so that the time limit ends it and all it started; (status, output),
        its errors in the output when `merged`."""
        arguments = ["timeout", "-k", "10", "%.3f" % seconds, "bash", "-c",
                     'source "$1"; [ -z "$2" ] || source "$2"; use_wine_prefix "$3" "$4"; shift 4; "$@"',
                     "try-package", WINE_SH, also, self.prefix, self.system] + list(command)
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

    def change_port(self, port, what):
        """Deletes the stored port's value (one that is not there is deleted already), or writes `what`
        in its place."""
        if what == DELETE:
            self.reg("delete the stored port", "delete", port.key, "/v", port.name, "/f", *self.view_options(port.view))
        else:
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
            shutil.rmtree(self.prefix, ignore_errors=True)
        if code != 0:
            return "not every program of the prefix ended (see %s)" % log
        if not self.keep and os.path.exists(self.prefix):
            return "the prefix %s could not be removed" % self.prefix
        return None


UI_SH = os.path.join(HERE, "wine", "ui.sh")
DISPLAY_SH = os.path.join(HERE, "wine", "display.sh")
SCREEN = "800x600x24"
# The programs that --pictures runs, and the Debian packages that hold them.
PICTURE_TOOLS = {"Xvfb": "xvfb", "xdotool": "xdotool", "xwd": "x11-apps", "xwdtopnm": "netpbm", "pnmtopng": "netpbm"}
# The names that --pictures wrote into its folder, kept there: the next run removes those (a
# shorter run would leave them beside its own) and never a file of the person's.
PICTURES_LIST = ".try-package-pictures"
PICTURE_NAME = re.compile(r"^[0-9]+-[A-Za-z0-9_.]+\.png$")
# A key of a picture road's step that types the text after it, instead of pressing a key.
TYPED = "type:"
REFUSED_FOLDER = "C:\\Try<Package"


def earlier_pictures(folder):
    """The pictures that the last run wrote into `folder`, by its list."""
    try:
        with open(os.path.join(folder, PICTURES_LIST), encoding="utf-8") as listed:
            return [name for name in listed.read().split("\n") if PICTURE_NAME.match(name)]
    except FileNotFoundError:
        return []
    except (OSError, UnicodeDecodeError) as error:
        raise KitError("cannot read %s (%s)" % (os.path.join(folder, PICTURES_LIST), error))


def check_pictures_folder(folder, planned):
    """A folder where the pictures can go without writing over a file of the person's."""
    if os.path.exists(folder) and not os.path.isdir(folder):
        raise KitError("--pictures %s: that is a file, not a folder" % folder)
    ours = set(earlier_pictures(folder)) if os.path.isdir(folder) else set()
    for name in planned:
        if name not in ours and os.path.lexists(os.path.join(folder, name)):
            raise KitError("--pictures %s holds %s, which no run of try-package wrote: move it, or give another "
                           "folder" % (folder, name))


def check_pictures(package):
    if package.get("Dialog", d.PORT_DIALOG, "Title") is None:
        raise KitError("%s has no port dialog (no %s in its Dialog table): --pictures shows the kit's dialogs, "
                       "which ui/add-port-dialog adds" % (package.path, d.PORT_DIALOG))
    missing = [tool for tool in PICTURE_TOOLS if shutil.which(tool) is None]
    if missing:
        raise KitError("--pictures needs %s: apt-get install %s" % (", ".join(missing), " ".join(
            sorted({PICTURE_TOOLS[tool] for tool in missing}))))


def title_pattern(template):
    """A dialog's Title as a pattern of the title that the engine formats from it: each [PROPERTY]
    may become any text."""
    parts = re.split(r"(\[[^\]]*\])", template or "")
    return re.compile("".join(".*" if part.startswith("[") else re.escape(part) for part in parts), re.S)


class Dialogs:
    """The package's dialogs as windows show them: which dialog a title is, and the modeless ones
    (the progress dialog), which go on by themselves."""

    def __init__(self, package):
        self.package = package
        self.patterns, self.modeless = {}, set()
        for record in package.table("Dialog").records():
            self.patterns[record["Dialog"]] = title_pattern(record["Title"])
            if not finish.number(record["Attributes"] or "0") & tables.MODAL:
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
        return self.press_keys(d.MAINTENANCE_DIALOG, d.CHANGE_PORT_CONTROL)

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
        letter = tables.accelerator(self.package.get("Control", (dialog, control), "Text") or "")
        if letter and len(letter) == 1 and letter.isascii() and letter.isalnum():
            return ["alt+" + letter]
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
        try:
            done = subprocess.run(["bash", "-c", 'source "$1"; UI_EXIT_FILE="$2"; deadline=$((SECONDS + $4)); '
                                   'previous=""\nwhile [ $SECONDS -lt $deadline ]; do\n'
                                   '  if [ "$(ui_topmost)" = "$3" ]; then picture="$(ui_picture "$3")"\n'
                                   '    [ -n "$picture" ] && [ "$picture" = "$previous" ] && exit 0; previous="$picture"\n'
                                   '  else previous=""; fi; sleep 0.1\ndone; exit 1', "try-package", UI_SH,
                                   os.path.join(self.logs, "settle"), window, str(seconds)],
                                  env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=seconds + 30)
        except subprocess.TimeoutExpired:
            done = None
        if done is None or done.returncode != 0:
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
        if os.path.lexists(path):
            raise PictureFailure("%s is a file that no run of try-package wrote: no picture of the %s taken"
                                 % (path, dialog))
        # Listed before it is written: a run stopped in between leaves nothing that the next would keep.
        self.taken.append(name)
        self.list_taken()
        self.ui(window, "ui_screenshot", path)
        if not os.path.exists(path) or os.path.getsize(path) == 0:
            if os.path.exists(path):
                os.remove(path)
            raise PictureFailure("xwd took no picture of the window of the %s" % dialog)

    def list_taken(self):
        try:
            with open(os.path.join(self.folder, PICTURES_LIST), "w", encoding="utf-8") as listed:
                listed.write("".join(name + "\n" for name in self.taken))
        except OSError as error:
            raise files.failed("cannot write the list of pictures in %s" % self.folder, error, self.folder)

    def take(self):
        """The pictures, then the product removed again, so that the walk starts from an empty prefix;
        None, or what stopped them."""
        os.makedirs(self.logs, exist_ok=True)
        try:
            os.makedirs(self.folder, exist_ok=True)
        except OSError as error:
            raise files.failed("cannot make the folder %s for the pictures" % self.folder, error,
                               os.path.dirname(self.folder))
        for old in earlier_pictures(self.folder):
            try:
                os.remove(os.path.join(self.folder, old))
            except FileNotFoundError:
                pass
        self.list_taken()
        try:
            self.start_display()
            # Unmanaged windows: Wine draws their frames itself, and changes dialogs at once.
            code, _ = self.walk.in_wine(60, "ui_fast_dialogs", env=self.env, also=UI_SH)
            if code != 0:
                raise PictureFailure("the prefix's dialogs could not be made to change at once (exit %d)" % code)
            for name, steps in roads(self.dialogs):
                self.road(name, steps)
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


def setup_steps(dialogs):
    """The first install's dialogs before the port dialog, where the package has them: the licence,
    accepted by its check box; the folder and its browse dialog, where a folder typed with a "<" is
    refused at OK (pressed by its keys, which take the focus from the path field: Wine's passes its
    text on only then), and Cancel leaves the folder there was."""
    steps = []
    if dialogs.has(d.LICENCE_DIALOG):
        accept = dialogs.press_keys(d.LICENCE_DIALOG, d.ACCEPT_CONTROL)
        steps.append((d.LICENCE_DIALOG, None, True, accept + ["Return"]))
    if dialogs.has(d.FOLDER_DIALOG):
        field = d.FOLDER_CONTROL
        refused = (dialogs.tabs(d.BROWSE_DIALOG, None, field) + [TYPED + REFUSED_FOLDER]
                   + dialogs.press_keys(d.BROWSE_DIALOG, d.OK_CONTROL, start=field))
        browse = dialogs.press_keys(d.FOLDER_DIALOG, d.CHANGE_FOLDER_CONTROL, start=field)
        steps += [(d.FOLDER_DIALOG, None, True, browse),
                  (d.BROWSE_DIALOG, None, True, refused),
                  (d.FOLDER_INVALID_DIALOG, None, True, ["Return"]),
                  (d.BROWSE_DIALOG, None, False, ["Escape"]),
                  (d.FOLDER_DIALOG, None, False, ["Return"])]
    return steps


def roads(dialogs):
    """The two full-UI runs: (name, steps), each step (expected dialog, text to type, picture?, keys)."""
    return [
        ("first-install", setup_steps(dialogs) + [
            (d.PORT_DIALOG, "70000", True, ["Return"]),
            (d.PORT_INVALID_DIALOG, None, True, ["Return"]),
            (d.PORT_DIALOG, "9000", False, ["Return"]),
            (d.READY_DIALOG, None, True, ["Return"]),
            (d.EXIT_DIALOG, None, True, ["Return"])]),
        ("maintenance", [
            (d.MAINTENANCE_DIALOG, None, True, dialogs.change_keys()),
            (d.PORT_DIALOG, "9100", True, ["Return"]),
            (d.CHANGE_READY_DIALOG, None, True, ["Return"]),
            (d.EXIT_DIALOG, None, True, ["Return"])]),
    ]


def planned_pictures(dialogs):
    shots = [dialog for _, steps in roads(dialogs) for dialog, _, picture, _ in steps if picture]
    return ["%d-%s.png" % (number, dialog) for number, dialog in enumerate(shots, 1)]


# What a step does to the stored port before it runs: nothing, delete it, or damage it.
DELETE, DAMAGE = "delete", "abc"


@dataclass
class Step:
    label: str
    package: int  # which of the packages it runs
    log: str
    arguments: List[str]
    before: Optional[str] = None  # DELETE, DAMAGE or None
    # The first install: when it fails, nothing after it would say anything of the package.
    first_install: bool = False


def changed_port(package):
    """The port that the walk changes to: 9000, or 9001 where that is the package's default, so that
    the upgrade, which comes after it, shows a kept port apart from one reset to the default."""
    default = package.get("CustomAction", d.REMEMBERED_PORT.ids.set_default, "Target")
    return "9001" if default == "9000" else "9000"


def steps(packages, with_port):
    """The walk's steps. With the remembered port, the upgrade comes after the change to a port
    that is not the default, so that its row tells a kept port from one reset; a repair after the
    stored value was deleted and one after it was damaged then both end with the package's default
    (or its refusal), as does an install with no port given."""
    first = os.path.basename(packages[0].path)
    last = len(packages) - 1
    upgrade = [Step("upgrade to %s" % os.path.basename(packages[1].path), 1, "upgrade", ["/i"])] if last else []
    walk = []
    given = d.REMEMBERED_PORT.property + "="
    if with_port:
        port = changed_port(packages[0])
        walk += [Step("install %s with port 080" % first, 0, "install-080", ["/i", given + "080"], first_install=True),
                 Step("repair, no port given", 0, "repair", ["/i"] + REINSTALL),
                 Step("change to port %s" % port, 0, "change-" + port, ["/i"] + REINSTALL + [given + port]),
                 Step("change to port 70000", 0, "change-70000", ["/i"] + REINSTALL + [given + "70000"]),
                 *upgrade,
                 Step("repair, the stored port deleted", last, "repair-deleted", ["/i"] + REINSTALL, DELETE),
                 Step("repair, the stored port damaged (%s)" % DAMAGE, last, "repair-damaged", ["/i"] + REINSTALL,
                      DAMAGE)]
    else:
        walk += [Step("install %s" % first, 0, "install", ["/i"], first_install=True),
                 Step("repair", 0, "repair", ["/i"] + REINSTALL),
                 *upgrade]
    walk.append(Step("uninstall %s" % os.path.basename(packages[last].path), last, "uninstall", ["/x"]))
    if with_port:
        walk += [Step("install %s with port 70000" % first, 0, "install-70000", ["/i", given + "70000"]),
                 Step("install %s, no port given" % first, 0, "install-no-port", ["/i"])]
    return walk


def clear_killed_runs(key, say):
    """Ends the programs of the prefixes that killed runs for this package left, and removes the
    prefixes and the package copies (their logs stay)."""
    for left in files.left_by_killed(files.scratch_root(), "try-package", key):
        prefix = os.path.join(left, "prefix")
        if os.path.exists(os.path.join(left, KEPT)) or not os.path.exists(prefix):
            continue
        try:
            with open(os.path.join(left, SYSTEM)) as named:
                system = named.read().strip()
        except OSError:
            system = "win32"
        failure = Walk(system if system in PLATFORMS.values() else "win32", left, False).end()
        for name in os.listdir(left):
            if name.startswith("package-"):
                shutil.rmtree(os.path.join(left, name), ignore_errors=True)
        say("removed the Wine prefix %s of a run that was killed%s (its logs stay in %s/logs/)" % (
            prefix, ": " + failure if failure else "", left))


# In the work folder: the system that the run's prefix is of, and the mark of a prefix kept on purpose.
SYSTEM, KEPT = "system", "kept"


def note(line):
    """What the walk tells beside its rows: on the error output, which the rows do not share."""
    print("try-package: %s" % line, file=sys.stderr, flush=True)


def main(options, paths, say, warn):
    seconds = timeout_seconds()
    pictures = options.get("--pictures")
    key = files.key_of(paths[0])
    # Read under the kit's lock, and copied: the walk's runs see plain paths (inside the ARM64
    # chroot too), and the author's files stay untouched.
    with files.Lock(paths, [], note):
        packages = [Package(path) for path in paths]
        system = system_of(packages)
        for package in packages:
            check_finished(package, warn)
        if pictures:
            check_pictures(packages[0])
            check_pictures_folder(pictures, planned_pictures(Dialogs(packages[0])))
        check_system(system)
        ports = [Port(package) for package in packages]
        restarts = [(package, restart_of(package)) for package in packages]
        clear_killed_runs(key, note)
        try:
            work = tempfile.mkdtemp(prefix="try-package.%s.%s." % (key, files.RUN), dir=files.scratch_root())
        except OSError as error:
            raise files.failed("cannot make the walk's folder in TMPDIR", error, files.scratch_root())
        logs = os.path.join(work, "logs")
        copies = []
        try:
            os.makedirs(logs)
            with open(os.path.join(work, SYSTEM), "w") as named:
                named.write(system + "\n")
            for number, package in enumerate(packages):
                folder = os.path.join(work, "package-%d" % (number + 1))
                os.makedirs(folder)
                copies.append(os.path.join(folder, os.path.basename(package.path)))
                files.copy(package.path, copies[-1], "into the walk's folder")
            for package in packages:
                check_unchanged(package)
        except OSError as error:
            shutil.rmtree(work, ignore_errors=True)
            raise files.failed("cannot make the walk's folder in TMPDIR", error, files.scratch_root())
        except BaseException:
            # Nothing of the walk has begun: nothing of it stays.
            shutil.rmtree(work, ignore_errors=True)
            raise
    if system == "arm64":
        say_arm64(say)
    for package, restart in restarts:
        if restart:
            print("try-package: %s asks for a restart (%s): Wine restarts nothing, so the exit codes below are "
                  "Wine's (0 for REBOOT=Force, 3010 for ScheduleReboot, 1604 for ForceReboot, which suspends the "
                  "installation there); Windows restarts the machine, or asks to" % (package.path, restart),
                  file=sys.stderr, flush=True)
    walk = Walk(system, work, options.get("--keep"))
    doing = ["making the Wine prefix"]
    told = []

    def tell_logs():
        if not told:
            told.append(True)
            print("verbose logs: %s/ (one per step, numbered as the rows; msiexec's own output in .out beside each)"
                  % logs, flush=True)
    try:
        if walk.in_wine(1800, "ensure_prefix", log=os.path.join(logs, "prefix.out"))[0] != 0:
            raise KitError("the Wine prefix could not be made (see %s)" % os.path.join(logs, "prefix.out"))
        # Before the walk, in its prefix: the first install is then a first install.
        stopped = None
        if pictures:
            doing[0] = "the pictures"
            print("try-package: pictures of the dialogs into %s, on a display of its own (a minute or so)" % pictures,
                  file=sys.stderr, flush=True)
            taker = Pictures(walk, packages[0], copies[0], os.path.abspath(pictures), seconds)
            stopped = taker.take()
        walk.keep_server()
        with_port = ports[0].key is not None
        plan = steps(packages, with_port)
        width = max([4] + [len(step.label) for step in plan])

        def row(*fields):
            print("%-*s | %-7s | %-11s | %s" % (width, fields[0], fields[1], fields[2], fields[3]), flush=True)
        row("step", "exit", "stored port", "products")
        failed = False
        for number, step in enumerate(plan, 1):
            doing[0] = "the step '%s'" % step.label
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
                walk.keep_server()
            else:
                exit_text = str(full_exit_code(code))
            row(step.label, exit_text, walk.stored_port(port) if with_port else "", walk.products())
            # Nothing after a first install that failed would say anything of the package.
            if step.first_install and exit_text not in ("0", "3010"):
                print("try-package: the first install ended with %s, so the walk ends here: see its log, %s"
                      % (exit_text, log), file=sys.stderr, flush=True)
                failed = True
                break
        doing[0] = "the end of the walk"
        tell_logs()
        if pictures:
            print("pictures: %s/ (%s; taken before the walk, their runs' logs in %s/)" % (
                taker.folder, " ".join(taker.taken) or "none", taker.logs))
        if stopped:
            print("try-package: the pictures stopped: %s" % stopped, file=sys.stderr, flush=True)
            failed = True
        if options.get("--keep"):
            open(os.path.join(work, KEPT), "w").close()
            # setarch -R: as the walk starts Wine (scripts/wine.sh says why).
            by_hand = {"win32": "WINEPREFIX=%s setarch -R wine msiexec ..." % walk.prefix,
                       "win64": "WINEPREFIX=%s setarch -R %s msiexec ..." % (walk.prefix, WINE64),
                       "arm64": "chroot %s env WINEPREFIX=%s wine msiexec ..." % (arm64_root(), walk.prefix)}[system]
            print("prefix kept: %s (%s system: %s; rm -rf %s when done)" % (walk.prefix, system, by_hand, work))
    except Stopped as stop:
        tell_logs()
        print("try-package: stopped by %s during %s: the prefix's programs end and the prefix goes (a minute at "
              "most); the verbose logs stay in %s/" % (signal.Signals(stop.number).name, doing[0], logs),
              file=sys.stderr, flush=True)
        stop.told = True
        raise
    except KitError as error:
        tell_logs()
        raise KitError("%s, during %s" % (error, doing[0]))
    finally:
        # A kept prefix's programs end too: the walk's are all done.
        ended = walk.end()
        if ended:
            print("try-package: %s" % ended, file=sys.stderr, flush=True)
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
