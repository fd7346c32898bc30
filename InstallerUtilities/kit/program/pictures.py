# SPDX-License-Identifier: MIT
"""try-package --pictures: the roads of a full-UI first install and of the maintenance dialog's
Change port, driven with the keyboard on an Xvfb of its own, a PNG of each dialog of the kit's on
the way."""
import os
import re
import shutil
import subprocess
import time

import description as d
import files
import finish
import tables
from package import KitError
from wine import HERE, full_exit_code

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

    def __init__(self, prefix, package, copy, folder, seconds):
        self.prefix, self.package, self.copy, self.folder, self.seconds = prefix, package, copy, folder, seconds
        self.dialogs = Dialogs(package)
        self.logs = os.path.join(prefix.work, "pictures")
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
        self.prefix.in_wine(60, "ui_start", self.copy, log, env=self.env, also=UI_SH)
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
            self.prefix.in_wine(60, "end_prefix", env=self.env)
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
            code, _ = self.prefix.in_wine(60, "ui_fast_dialogs", env=self.env, also=UI_SH)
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
            self.prefix.in_wine(60, "end_prefix", env=self.env)
            self.stop_display()
        log = os.path.join(self.logs, "remove.log")
        code, _ = self.prefix.in_wine(self.seconds, "wine_msiexec", "/x", os.path.basename(self.copy), "/qn", "/l*v",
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
