# SPDX-License-Identifier: MIT
"""An installer package as the kit's tools read and write it, with msitools (msiinfo, msibuild) as
the engine. A tool plans the tables it changes; `write` applies the plan to a staged copy beside
the target, reads every table, the Summary Information and every stream of the copy back, and
puts the copy in place (files.py) only when all it did not mean to change reads back as it was and
the package itself has not changed meanwhile."""
import ctypes
import hashlib
import os
import shutil
import signal
import subprocess
from dataclasses import dataclass, field, replace
from typing import Dict, List, Optional, Tuple

import files


class KitError(Exception):
    """What ends a tool: one line, and exit status 2."""


class Stopped(BaseException):
    """A signal that ends the tool: raised once where the tool is, so that its clean-up runs; a tool
    that has said itself how it stopped sets `told`."""

    def __init__(self, number):
        super().__init__(number)
        self.number, self.told = number, False


SIGNATURE_STREAM = "\x05DigitalSignature"
SUMMARY_STREAM = "\x05SummaryInformation"
# Tables that are the database's own bookkeeping, not rows of the package.
CODEPAGE_TABLE, SUMMARY_TABLE = "_ForceCodepage", "_SummaryInformation"


def need_msitools():
    missing = [tool for tool in ("msiinfo", "msibuild") if shutil.which(tool) is None]
    if missing:
        raise KitError("msitools (msibuild, msiinfo) is not installed: apt-get install msitools")


def end_with_the_tool():
    """In the child before msitools starts: it is killed when the tool dies (by SIGKILL too), so that it
    writes nothing into a staged copy that the next run removes."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
    except (OSError, AttributeError):
        pass


PR_SET_PDEATHSIG = 1


def run(arguments, failure, cwd=None):
    """The output of an msitools command; KitError(failure) when it fails, naming a full disk
    where it wrote (`cwd`)."""
    try:
        done = subprocess.run(arguments, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, preexec_fn=end_with_the_tool)
    except OSError as error:
        raise KitError("%s (%s)" % (failure, error.strerror))
    if done.returncode != 0:
        if cwd and files.full(cwd):
            raise KitError("%s: %s" % (failure, files.disk_full_text(cwd)))
        said = done.stderr.decode("utf-8", "replace").strip().splitlines()
        raise KitError(failure + (" (%s)" % said[-1] if said else ""))
    return done.stdout


@dataclass
class Table:
    """A table as msiinfo exports it: column names, their types (s72, I2, ...), the key columns,
    and its rows as text (an empty field is a null), by key."""
    name: str
    columns: List[str]
    types: List[str]
    keys: List[str]
    rows: Dict[Tuple[str, ...], Tuple[str, ...]] = field(default_factory=dict)

    def key_of(self, row):
        return tuple(row[self.columns.index(key)] for key in self.keys)

    def get(self, key, column):
        """A field of the row whose key is `key` (a value or a tuple), or None without that row."""
        row = self.rows.get(key if isinstance(key, tuple) else (key,))
        return None if row is None else row[self.columns.index(column)]

    def records(self):
        """The rows as dicts of column name to field, in key order."""
        return [dict(zip(self.columns, self.rows[key])) for key in sorted(self.rows)]

    def put(self, values):
        """A copy with the row of `values` (column name to value; the others null) added or replaced."""
        unknown = set(values) - set(self.columns)
        if unknown:
            raise ValueError("%s has no column %s" % (self.name, ", ".join(sorted(unknown))))
        row = tuple(idt_field(values.get(column)) for column in self.columns)
        rows = dict(self.rows)
        rows[self.key_of(row)] = row
        return replace(self, rows=rows)

    def updated(self, key, column, value):
        """A copy with one field of an existing row changed."""
        key = key if isinstance(key, tuple) else (key,)
        row = list(self.rows[key])
        row[self.columns.index(column)] = idt_field(value)
        rows = dict(self.rows)
        rows[key] = tuple(row)
        return replace(self, rows=rows)

    def idt(self):
        """The table as msibuild imports it: UTF-8, which it turns into the database's codepage."""
        lines = ["\t".join(self.columns), "\t".join(self.types), "\t".join([self.name] + self.keys)]
        lines += ["\t".join(self.rows[key]) for key in sorted(self.rows)]
        return "".join(line + "\r\n" for line in lines).encode("utf-8", "surrogateescape")


def idt_field(value):
    text = "" if value is None else str(value)
    if any(c in text for c in "\t\r\n"):
        raise KitError("a tab or line break in a table value cannot be written: %r" % text)
    return text


def parse_table(name, data):
    """A table from msiinfo's export. A field may hold a line break, which the export does not
    escape: a record is complete when it has as many fields as the table has columns."""
    text = data.decode("utf-8", "surrogateescape")
    lines = text.split("\r\n")
    if len(lines) < 3:
        raise KitError("msiinfo gave no table %s" % name)
    columns, types = lines[0].split("\t"), lines[1].split("\t")
    keys = lines[2].split("\t")[1:]
    table = Table(name, columns, types, keys)
    pending = None
    for line in lines[3:]:
        pending = line if pending is None else pending + "\r\n" + line
        if pending.count("\t") >= len(columns) - 1:
            row = tuple(pending.split("\t", len(columns) - 1))
            table.rows[table.key_of(row)] = row
            pending = None
    if pending:
        raise KitError("msiinfo gave a broken row of %s: %r" % (name, pending[:60]))
    return table


def digest(path):
    with open(path, "rb") as source:
        return hashlib.sha256(source.read()).hexdigest()


@dataclass
class Snapshot:
    """All of a package that a tool could change: every table, the codepage, the Summary
    Information and the content of every stream."""
    tables: Dict[str, Table]
    codepage: str
    summary: str
    streams: Dict[str, str]


class Package:
    """A package read through its path; `name` is what messages call it (a staged copy is named
    after the package it becomes). `digest` is of the bytes when it was opened, which a tool
    compares with the file's just before it puts its result in place."""

    def __init__(self, path, name=None):
        self.name = name or path
        if not os.path.isfile(path):
            raise KitError("no package: %s" % self.name)
        self.path = path
        # An absolute path: msitools would take a name that begins with - for an option.
        self.file = os.path.abspath(path)
        try:
            self.digest = digest(path)
        except OSError as error:
            raise KitError("cannot read %s (%s)" % (self.name, error.strerror))
        listed = run(["msiinfo", "tables", self.file], "%s is not an installer package" % self.name)
        self.table_names = [name for name in listed.decode("utf-8", "surrogateescape").replace("\r", "").split("\n")
                            if name]
        self._tables = {}
        self._streams = None

    def has(self, name):
        return name in self.table_names

    def table(self, name, cwd=None):
        """The table, or None when the package lacks it."""
        if not self.has(name):
            return None
        if name not in self._tables:
            # msiinfo export writes a table's streams (Binary/...) into the folder it runs in: never
            # the person's own.
            folder = cwd or files.scratch(self.path)
            try:
                self._tables[name] = parse_table(name, run(["msiinfo", "export", self.file, name],
                                                           "msiinfo cannot export the %s table of %s" % (
                                                               name, self.name), cwd=folder))
            finally:
                if cwd is None:
                    files.remove(folder)
        return self._tables[name]

    def get(self, table, key, column):
        found = self.table(table)
        return None if found is None else found.get(key, column)

    def property(self, name):
        return self.get("Property", name, "Value")

    def streams(self):
        if self._streams is None:
            listed = run(["msiinfo", "streams", self.file], "msiinfo cannot list the streams of %s" % self.name)
            self._streams = [name for name in listed.decode("utf-8", "surrogateescape").split("\n") if name]
        return self._streams

    def signed(self):
        return SIGNATURE_STREAM in self.streams()

    def stream(self, name):
        """A stream's bytes, or None when the package has no stream of that name."""
        if name not in self.streams():
            return None
        return run(["msiinfo", "extract", self.file, name],
                   "msiinfo cannot read the stream %r of %s" % (name, self.name))

    def summary(self):
        return run(["msiinfo", "suminfo", self.file],
                   "msiinfo cannot read the summary information of %s" % self.name).decode("utf-8", "surrogateescape")

    def summary_field(self, name):
        for line in self.summary().replace("\r", "").split("\n"):
            if line.startswith(name + ": "):
                return line[len(name) + 2:]
        return None

    def codepage(self):
        data = run(["msiinfo", "export", self.file, CODEPAGE_TABLE], "msiinfo cannot read the codepage of %s"
                   % self.name).decode("ascii", "replace")
        return data.replace("\0", "").split()[0]

    def snapshot(self, scratch):
        """Every table (a table's streams exported into the folder `scratch`, and digested there)."""
        tables, streams = {}, {}
        for name in self.table_names:
            if name in (CODEPAGE_TABLE, SUMMARY_TABLE):
                continue
            folder = os.path.join(scratch, str(len(tables)))
            try:
                os.mkdir(folder)
            except OSError as error:
                raise files.failed("cannot read %s" % self.name, error, scratch)
            tables[name] = self.table(name, cwd=folder)
            for top, _, found in os.walk(folder):
                for file in found:
                    streams[file] = digest(os.path.join(top, file))
            shutil.rmtree(folder)
        for name in self.streams():
            if name in streams or name == SUMMARY_STREAM:
                continue
            streams[name] = hashlib.sha256(run(["msiinfo", "extract", self.file, name],
                                               "msiinfo cannot read the stream %r of %s" % (name, self.name))
                                           ).hexdigest()
        return Snapshot(tables, self.codepage(), self.summary(), streams)


@dataclass
class Plan:
    """What a tool writes: tables whole (new ones, or existing ones with rows added or changed),
    and the codepage, which goes in before any string that needs it."""
    tables: Dict[str, Table] = field(default_factory=dict)
    codepage: Optional[int] = None
    # The streams of the planned tables' rows that are new or changed (TABLE.KEY: bytes).
    streams: Dict[str, bytes] = field(default_factory=dict)
    # What the tool tells of its changes, and what each change mends, in a few words.
    said: List[str] = field(default_factory=list)
    missing: List[str] = field(default_factory=list)
    # What the tool found doubtful in a package that it still changes: one line each.
    warnings: List[str] = field(default_factory=list)

    def warn(self, line):
        if line not in self.warnings:
            self.warnings.append(line)

    def table(self, package, name):
        """The table as this plan leaves it: planned already, or the package's own."""
        return self.tables.get(name) or package.table(name)

    def set(self, table):
        self.tables[table.name] = table

    def empty(self):
        return not self.tables and self.codepage is None


def first_difference(expected, found):
    """Where the read-back `found` differs from `expected`, in words, or None."""
    if expected.summary != found.summary:
        return "its summary information"
    if expected.codepage != found.codepage:
        return "its codepage (%s, not %s)" % (found.codepage, expected.codepage)
    for name in sorted(set(expected.tables) | set(found.tables)):
        before, after = expected.tables.get(name), found.tables.get(name)
        if before is None or after is None:
            return "the %s table, which %s" % (name, "appeared" if before is None else "went")
        if (before.columns, before.types, before.keys) != (after.columns, after.types, after.keys):
            return "the columns of the %s table" % name
        for key in sorted(set(before.rows) | set(after.rows)):
            if before.rows.get(key) != after.rows.get(key):
                shown = " ".join(key)
                if key not in after.rows:
                    return "%s %s, which went" % (name, shown)
                if key not in before.rows:
                    return "%s %s, which appeared" % (name, shown)
                # wixl writes a text that its codepage cannot hold as an empty string that the
                # pool counts as free, and msibuild hands that slot to the next new string.
                emptied = any(old == "" and new != "" for old, new in zip(before.rows[key], after.rows[key]))
                return "%s %s (%s, read back as %s)%s" % (
                    name, shown, " | ".join(before.rows[key]), " | ".join(after.rows[key]),
                    ": a text of that row reads empty, as wixl writes every text that codepage 1252 cannot "
                    "hold; keep the package's own texts within it" if emptied else "")
    for name in sorted(set(expected.streams) | set(found.streams)):
        if expected.streams.get(name) != found.streams.get(name):
            return "the stream %s" % name.replace("\x05", "\\005")
    return None


def expected_after(before, plan):
    tables = dict(before.tables)
    tables.update(plan.tables)
    streams = dict(before.streams)
    streams.update((name, hashlib.sha256(data).hexdigest()) for name, data in plan.streams.items())
    return replace(before, tables=tables, codepage=before.codepage if plan.codepage is None else str(plan.codepage),
                   streams=streams)


def check_fits(package, plan):
    """Refuses a planned text longer than its column holds (s72, L128, ...; 0 is no limit), which the
    engine would cut or refuse at its own time."""
    for name, table in sorted(plan.tables.items()):
        own = package.table(name) if package.has(name) else None
        widths = [(index, int(kind[1:])) for index, kind in enumerate(table.types)
                  if kind[:1] in "sSlL" and kind[1:].isdigit() and int(kind[1:]) > 0]
        for key in sorted(table.rows):
            row = table.rows[key]
            if own is not None and own.rows.get(key) == row:
                continue
            for index, width in widths:
                if len(row[index]) > width:
                    raise KitError("%s: the %s of %s %s would be %d characters long, more than its column holds "
                                   "(%d): %r..." % (package.name, table.columns[index], name, " ".join(key),
                                                    len(row[index]), width, row[index][:40]))


def copy_into_place(package, output):
    """The package, unchanged, as `output` (staged, so that a reader never sees half of it)."""
    if files.real_target(output) == os.path.realpath(package.path):
        return
    target = files.check_replaceable(output)
    scratch, staged = files.stage(output)
    try:
        files.copy(package.path, staged, "beside %s" % output)
        check_unchanged(package)
        files.replace(staged, target, package.path, output)
    finally:
        files.remove(scratch)


def check_unchanged(package):
    """The package reads as the bytes that the tool opened: nothing else wrote it meanwhile."""
    try:
        now = digest(package.path)
    except OSError as error:
        raise KitError("cannot read %s again (%s)" % (package.name, error.strerror))
    if now != package.digest:
        raise KitError("%s changed while the tool read it (another program wrote it): nothing written; run the tool "
                       "again" % package.name)


def write_streams(plan, name, scratch, output):
    """The plan's streams of the table `name` where msibuild reads them, in `scratch`."""
    try:
        for stream, data in plan.streams.items():
            if stream.startswith(name + "."):
                with open(os.path.join(scratch, name, stream), "wb") as out:
                    out.write(data)
    except OSError as error:
        raise files.failed("cannot write the streams for %s" % output, error, scratch)


def write(package, plan, output):
    """The package with the plan's tables as `output`, or nothing at all: KitError names the first
    row that read back otherwise than planned, and the package and `output` stay as they were."""
    # Here, not at the top: codesign reads and signs packages without the kit's description.
    import tables
    check_fits(package, plan)
    target = files.check_replaceable(output)
    reading = files.scratch(output)
    try:
        before = package.snapshot(reading)
        scratch, staged = files.stage(output)
        try:
            files.copy(package.path, staged, "beside itself" if target == os.path.realpath(package.path)
                       else "beside %s" % output)
            # The tables in TMPDIR: beside the package goes only its copy.
            arguments = []
            try:
                if plan.codepage is not None:
                    path = os.path.join(reading, tables.CODEPAGE_IDT)
                    with open(path, "w", newline="") as out:
                        out.write(tables.force_codepage_idt(plan.codepage))
                    arguments += ["-i", path]
                for name, table in plan.tables.items():
                    # msibuild takes the table's name from the file's.
                    folder = os.path.join(reading, "tables-%d" % len(arguments))
                    os.mkdir(folder)
                    path = os.path.join(folder, name + ".idt")
                    with open(path, "wb") as out:
                        out.write(table.idt())
                    arguments += ["-i", path]
                    if package.has(name) and any(kind[0] in "vV" for kind in table.types):
                        # msibuild reads a stream column's files from TABLE/ in the folder it runs
                        # in (the staged one): the rows that stay keep theirs, exported there, and
                        # the plan's are written beside them.
                        run(["msiinfo", "export", os.path.abspath(staged), name],
                            "msiinfo cannot export the %s table of %s" % (name, package.name), cwd=scratch)
                        write_streams(plan, name, scratch, output)
            except OSError as error:
                raise files.failed("cannot write the tables for %s" % output, error, reading)
            run(["msibuild", staged] + arguments, "msibuild could not write the tables into %s" % package.name,
                cwd=scratch)
            # On a full disk msibuild removes the file it could not write, and ends with 0.
            if not os.path.isfile(staged) or os.path.getsize(staged) == 0:
                if files.full(scratch):
                    raise KitError("msibuild could not write the tables into %s: %s" % (
                        package.name, files.disk_full_text(os.path.dirname(target))))
                raise KitError("msibuild left no package where it wrote the tables into %s" % package.name)
            wrong = first_difference(expected_after(before, plan), Package(staged, output).snapshot(reading))
            if wrong:
                raise KitError("left %s as it was: msibuild would have changed %s" % (package.name, wrong))
            check_unchanged(package)
            files.replace(staged, target, package.path, output)
        finally:
            files.remove(scratch)
    finally:
        files.remove(reading)
