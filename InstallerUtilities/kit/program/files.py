# SPDX-License-Identifier: MIT
"""A file that the kit's tools replace but do not own: which file a path names (through links),
what may replace it, the lock that two tools take turns by, the staged copy beside it and the
scratch folders in TMPDIR (each named with the kit's mark, the package's key and the run that made
it, so that a later run can tell what a killed one left), and the replacement itself: the owner,
group and mode kept, the copy and its folder synced."""
import errno
import fcntl
import hashlib
import os
import re
import shutil
import stat
import tempfile
import time

import package

MARK = "customactions-kit"
# How long a tool waits for another one working in the same folder.
LOCK_WAIT = 120
# Free space below which a failed write is put down to a full disk.
FULL_BELOW = 1 << 20

# Every staged folder and scratch folder this run made, and the paths it moved into place: what is
# removed however the run ends, and what a message about its end may say was written.
made, written = [], []


def start_of(pid):
    """The start time of a process (clock ticks after boot), or None when there is none by that id:
    with its id it names a run even after the id is given to another process."""
    try:
        with open("/proc/%d/stat" % pid) as status:
            # The command name, in parentheses, may hold blanks and parentheses of its own.
            return status.read().rsplit(")", 1)[1].split()[19]
    except (OSError, IndexError):
        return None


RUN = "%d-%s" % (os.getpid(), start_of(os.getpid()) or "0")


def alive(run):
    pid, start = run.split("-", 1)
    return start_of(int(pid)) == start


def key_of(path):
    """The twelve hex digits that stand for a package in the names of its staged and scratch folders:
    the name of a package itself may be as long as a folder's name can be."""
    return hashlib.sha256(os.path.realpath(path).encode("utf-8", "surrogateescape")).hexdigest()[:12]


def free(folder):
    try:
        found = os.statvfs(folder)
    except OSError:
        return None
    return found.f_bavail * found.f_frsize


def full(folder):
    room = free(folder)
    return room is not None and room < FULL_BELOW


def shown_folder(folder):
    """The folder that a message names for `folder`: the one that holds the kit's staged or scratch
    folder, not the kit's own folder within it."""
    parts = os.path.abspath(folder).split(os.sep)
    for index, part in enumerate(parts):
        if part.startswith(("." + MARK + ".", MARK + ".")):
            return os.sep.join(parts[:index]) or os.sep
    return folder


def disk_full_text(folder):
    shown = shown_folder(folder)
    return "the disk of %s%s is full (%d KiB free)" % (
        shown, " (TMPDIR)" if shown == scratch_root() else "", (free(folder) or 0) // 1024)


def failed(what, error, folder):
    """A KitError for an OSError while doing `what` in `folder`: a full disk named as such."""
    if error.errno in (errno.ENOSPC, errno.EDQUOT):
        return package.KitError("%s: %s" % (what, disk_full_text(folder)))
    if error.errno == errno.EROFS:
        return package.KitError("%s: %s is on a read-only file system" % (what, shown_folder(folder)))
    return package.KitError("%s (%s)" % (what, error.strerror))


def real_target(path):
    """The file that writing `path` changes: a link's target (the link stays a link)."""
    real = os.path.realpath(path)
    if os.path.islink(real):
        raise package.KitError("%s is a link that leads nowhere (a loop of links)" % path)
    return real


def check_replaceable(path, output_option=True):
    """Refuses a file whose replacement would not be the same file to its readers: read-only by its
    mode (also for root), one with other names (hard links, which would keep the old content), and
    one whose owner or group a file written by this user cannot have. `output_option`: the tool
    takes an OUTPUT, which the refusal of a hard-linked file then offers."""
    real = real_target(path)
    try:
        found = os.stat(real)
    except FileNotFoundError:
        return real
    except OSError as error:
        raise package.KitError("cannot read %s (%s)" % (path, error.strerror))
    if not stat.S_ISREG(found.st_mode):
        raise package.KitError("%s is not a file" % path)
    mode = stat.S_IMODE(found.st_mode)
    if not mode & 0o222:
        raise package.KitError("%s is read-only (mode %04o), and the kit changes no file that its mode keeps from "
                               "being written: chmod u+w it first" % (path, mode))
    if os.geteuid() != 0 and not os.access(real, os.W_OK):
        raise package.KitError("%s may not be written by you (mode %04o): nothing changed" % (path, mode))
    if found.st_nlink > 1:
        new = "new" + os.path.splitext(path)[1]
        raise package.KitError("%s has %d name(s) more (hard links), which a replaced file would leave as they are: "
                               "%smake it a file of its own (cp %s %s && mv %s %s)"
                               % (path, found.st_nlink - 1, "give an OUTPUT, or " if output_option else "", path,
                                  new, new, path))
    if os.geteuid() != 0 and (found.st_uid != os.geteuid() or found.st_gid not in os.getgroups() + [os.getegid()]):
        raise package.KitError("%s belongs to user %d, group %d, which a file that you write cannot keep: run the tool "
                               "as its owner" % (path, found.st_uid, found.st_gid))
    return real


class Lock:
    """The folders of the packages that a tool reads (shared) and writes (alone), locked in one
    order: a lock on the folder outlives the rename of the file in it, and leaves nothing beside
    the package. A tool waits LOCK_WAIT seconds for another, then refuses."""

    def __init__(self, reading, writing, say):
        self.fds = []
        wanted = {}
        for path, exclusive in [(p, False) for p in reading] + [(p, True) for p in writing]:
            folder = os.path.dirname(os.path.realpath(path))
            wanted[folder] = wanted.get(folder, False) or exclusive
        try:
            for folder in sorted(wanted, key=lambda f: (os.stat(f).st_dev, os.stat(f).st_ino)):
                self.take(folder, wanted[folder], say)
        except BaseException:
            self.release()
            raise

    def take(self, folder, exclusive, say):
        try:
            fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        except OSError as error:
            raise package.KitError("cannot open the folder %s (%s)" % (folder, error.strerror))
        self.fds.append(fd)
        how = (fcntl.LOCK_EX if exclusive else fcntl.LOCK_SH) | fcntl.LOCK_NB
        deadline, told = time.monotonic() + LOCK_WAIT, False
        while True:
            try:
                fcntl.flock(fd, how)
                return
            except BlockingIOError:
                pass
            if time.monotonic() >= deadline:
                raise package.KitError("another of the kit's tools has been working in %s for %d s: nothing done; run "
                                       "this one again when it has ended" % (folder, LOCK_WAIT))
            if not told:
                say("waiting for another of the kit's tools working in %s (at most %d s)" % (folder, LOCK_WAIT))
                told = True
            time.sleep(0.05)

    def release(self):
        for fd in self.fds:
            os.close(fd)
        self.fds = []

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.release()


# NAME.KEY.RUN.RANDOM: a staged folder (".customactions-kit", beside the package) or a scratch
# folder ("customactions-kit", in TMPDIR) of the package KEY, made by the run RUN (pid-start).
LEFT = re.compile(r"^\.?(%s|try-package)\.([0-9a-f]{12})\.([0-9]+-[0-9]+)\.[A-Za-z0-9_]+$" % re.escape(MARK))


def marked(folder, prefix, key, what):
    """A fresh folder named with the mark, the key and this run, removed however the run ends."""
    try:
        made_folder = tempfile.mkdtemp(prefix="%s.%s.%s." % (prefix, key, RUN), dir=folder)
    except OSError as error:
        raise failed(what, error, folder)
    made.append(made_folder)
    return made_folder


def remove(path):
    shutil.rmtree(path, ignore_errors=True)
    if path in made:
        made.remove(path)


def remove_made():
    for path in list(made):
        remove(path)


def scratch_root():
    # TMPDIR as given: tempfile's own choice would go elsewhere, without a word, when it is full.
    return os.path.abspath(os.environ.get("TMPDIR") or "/tmp")


def left_by_killed(folder, kind, key):
    """The folders in `folder` that killed runs of `kind` (the mark, or "try-package") made for the
    package of `key`: a run that still lives keeps its own."""
    try:
        names = os.listdir(folder)
    except OSError:
        return []
    found = [LEFT.match(name) for name in sorted(names)]
    return [os.path.join(folder, match.group(0)) for match in found
            if match and match.group(1) == kind and match.group(2) == key and not alive(match.group(3))]


def clear_left(path, say):
    """Removes what killed runs of the kit left for the package at `path`, its staged folders
    beside it and its scratch folders in TMPDIR, saying so."""
    key = key_of(path)
    for folder in (os.path.dirname(os.path.realpath(path)), scratch_root()):
        for left in left_by_killed(folder, MARK, key):
            shutil.rmtree(left, ignore_errors=True)
            say("removed %s, which a killed run of the kit left" % left)


def stage(target):
    """A fresh folder beside the file `target` names and a path in it: a rename from there is on
    one file system, whole or not at all."""
    real = os.path.realpath(target)
    folder = marked(os.path.dirname(real), "." + MARK, key_of(target), "cannot write beside %s" % target)
    return folder, os.path.join(folder, os.path.basename(real))


def scratch(path):
    """A scratch folder in TMPDIR for the package at `path`."""
    return marked(scratch_root(), MARK, key_of(path), "cannot make a scratch folder in TMPDIR")


def copy(source, staged, where):
    """`source` as `staged`, for the message `where` it goes (say "beside P.msi")."""
    try:
        shutil.copy2(source, staged)
    except OSError as error:
        raise failed("cannot copy %s %s" % (source, where), error, os.path.dirname(staged))


def replace(staged, target, source, shown):
    """`staged` in place of `target` (a real path): with the owner, group and mode of the file it
    replaces (of `source` for a new one), synced, and its folder synced after the rename."""
    try:
        kept = os.stat(target)
    except FileNotFoundError:
        kept = None
    folder = os.path.dirname(target)
    try:
        if kept is not None:
            os.chown(staged, kept.st_uid, kept.st_gid)
        # After the owner: chown clears the set-id bits.
        os.chmod(staged, stat.S_IMODE((kept or os.stat(source)).st_mode))
        fd = os.open(staged, os.O_RDONLY)
        try:
            os.fsync(fd)
        finally:
            os.close(fd)
        os.replace(staged, target)
        written.append(shown)
        fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        try:
            os.fsync(fd)
        finally:
            os.close(fd)
    except OSError as error:
        raise failed("cannot put the new %s in place" % shown, error, folder)
