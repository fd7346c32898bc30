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
import sys
import tempfile
import time
from dataclasses import dataclass
from typing import List, Optional

import description as d
import files
import finish
import pictures
import wine
from package import KitError, Package, Stopped, check_unchanged

# A repair and a change on the command line: what the maintenance dialog sets.
REINSTALL = ["%s=%s" % pair for pair in d.REINSTALL]


def check_finished(package, warn):
    """A package with the include must be finished: what finish-package would write is missing. A
    signed one is judged as it is (the walk only reads it)."""
    if package.get("CustomAction", d.VALIDATE_PORT.id, "Type") is None:
        return
    judged = finish.plan(package, writing=False)
    for line in judged.warnings:
        warn(line)
    if judged.missing:
        raise KitError(finish.not_finished(package, judged.missing, os.path.join(wine.HERE, "finish-package")))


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
        failure = wine.Prefix(system if system in wine.PLATFORMS.values() else "win32", left, False).end()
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
    shots = options.get("--pictures")
    key = files.key_of(paths[0])
    # Read under the kit's lock, and copied: the walk's runs see plain paths (inside the ARM64
    # chroot too), and the author's files stay untouched.
    with files.Lock(paths, [], note):
        packages = [Package(path) for path in paths]
        system = wine.system_of(packages)
        for package in packages:
            check_finished(package, warn)
        if shots:
            pictures.check_pictures(packages[0])
            pictures.check_pictures_folder(shots, pictures.planned_pictures(pictures.Dialogs(packages[0])))
        wine.check_system(system)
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
        wine.say_arm64(say)
    for package, restart in restarts:
        if restart:
            print("try-package: %s asks for a restart (%s): Wine restarts nothing, so the exit codes below are "
                  "Wine's (0 for REBOOT=Force, 3010 for ScheduleReboot, 1604 for ForceReboot, which suspends the "
                  "installation there); Windows restarts the machine, or asks to" % (package.path, restart),
                  file=sys.stderr, flush=True)
    prefix = wine.Prefix(system, work, options.get("--keep"))
    doing = ["making the Wine prefix"]
    told = []

    def tell_logs():
        if not told:
            told.append(True)
            print("verbose logs: %s/ (one per step, numbered as the rows; msiexec's own output in .out beside each)"
                  % logs, flush=True)
    try:
        if prefix.in_wine(1800, "ensure_prefix", log=os.path.join(logs, "prefix.out"))[0] != 0:
            raise KitError("the Wine prefix could not be made (see %s)" % os.path.join(logs, "prefix.out"))
        # Before the walk, in its prefix: the first install is then a first install.
        stopped = None
        if shots:
            doing[0] = "the pictures"
            print("try-package: pictures of the dialogs into %s, on a display of its own (a minute or so)" % shots,
                  file=sys.stderr, flush=True)
            taker = pictures.Pictures(prefix, packages[0], copies[0], os.path.abspath(shots), seconds)
            stopped = taker.take()
        prefix.keep_server()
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
            if step.before == DELETE:
                prefix.delete_port(port)
            elif step.before:
                prefix.write_port(port, step.before)
            started = time.monotonic()
            code, _ = prefix.in_wine(seconds, "wine_msiexec", arguments[0], os.path.basename(copies[index]), "/qn",
                                   "/l*v", log, *arguments[1:], cwd=os.path.dirname(copies[index]), log=log + ".out")
            if code == 124 and time.monotonic() - started >= seconds:
                exit_text = "timeout"
                # What hung is still running in the prefix: all of it ends before a new server is kept.
                prefix.in_wine(60, "end_prefix")
                prefix.keep_server()
            else:
                exit_text = str(wine.full_exit_code(code))
            row(step.label, exit_text, prefix.stored_port(port) if with_port else "", prefix.products())
            # Nothing after a first install that failed would say anything of the package.
            if step.first_install and exit_text not in ("0", "3010"):
                print("try-package: the first install ended with %s, so the walk ends here: see its log, %s"
                      % (exit_text, log), file=sys.stderr, flush=True)
                failed = True
                break
        doing[0] = "the end of the walk"
        tell_logs()
        if shots:
            print("pictures: %s/ (%s; taken before the walk, their runs' logs in %s/)" % (
                taker.folder, " ".join(taker.taken) or "none", taker.logs))
        if stopped:
            print("try-package: the pictures stopped: %s" % stopped, file=sys.stderr, flush=True)
            failed = True
        if options.get("--keep"):
            open(os.path.join(work, KEPT), "w").close()
            # setarch -R: as the walk starts Wine (scripts/wine.sh says why).
            by_hand = {"win32": "WINEPREFIX=%s setarch -R wine msiexec ..." % prefix.path,
                       "win64": "WINEPREFIX=%s setarch -R %s msiexec ..." % (prefix.path, wine.WINE64),
                       "arm64": "chroot %s env WINEPREFIX=%s wine msiexec ..." % (wine.arm64_root(), prefix.path)}[system]
            print("prefix kept: %s (%s system: %s; rm -rf %s when done)" % (prefix.path, system, by_hand, work))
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
        ended = prefix.end()
        if ended:
            print("try-package: %s" % ended, file=sys.stderr, flush=True)
    return 1 if failed else 0
