# SPDX-License-Identifier: MIT
"""An installer package as the kit's tools read and write it, with msitools (msiinfo, msibuild) as
the engine. A tool plans the tables it changes; `write` applies the plan to a staged copy beside
the target, reads every table, the Summary Information and every stream of the copy back, and
puts the copy in place only when all it did not mean to change reads back as it was."""
import hashlib
import os
import shutil
import subprocess
import tempfile
from dataclasses import dataclass, field, replace
from typing import Dict, List, Optional, Tuple


class KitError(Exception):
    """What ends a tool: one line, and exit status 2."""


SIGNATURE_STREAM = "\x05DigitalSignature"
SUMMARY_STREAM = "\x05SummaryInformation"
# Tables that are the database's own bookkeeping, not rows of the package.
CODEPAGE_TABLE, SUMMARY_TABLE = "_ForceCodepage", "_SummaryInformation"


def need_msitools():
    missing = [tool for tool in ("msiinfo", "msibuild") if shutil.which(tool) is None]
    if missing:
        raise KitError("msitools (msibuild, msiinfo) is not installed: apt-get install msitools")


def run(arguments, failure, cwd=None):
    """The output of an msitools command; KitError(failure) when it fails."""
    try:
        done = subprocess.run(arguments, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except OSError as error:
        raise KitError("%s (%s)" % (failure, error.strerror))
    if done.returncode != 0:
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
    def __init__(self, path):
        if not os.path.isfile(path):
            raise KitError("no package: %s" % path)
        self.path = path
        listed = run(["msiinfo", "tables", path], "%s is not an installer package" % path)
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
            self._tables[name] = parse_table(name, run(["msiinfo", "export", os.path.abspath(self.path), name],
                                                       "msiinfo cannot export the %s table of %s" % (name, self.path),
                                                       cwd=cwd))
        return self._tables[name]

    def get(self, table, key, column):
        found = self.table(table)
        return None if found is None else found.get(key, column)

    def property(self, name):
        return self.get("Property", name, "Value")

    def streams(self):
        if self._streams is None:
            listed = run(["msiinfo", "streams", self.path], "msiinfo cannot list the streams of %s" % self.path)
            self._streams = [name for name in listed.decode("utf-8", "surrogateescape").split("\n") if name]
        return self._streams

    def signed(self):
        return SIGNATURE_STREAM in self.streams()

    def stream(self, name):
        """A stream's bytes, or None when the package has no stream of that name."""
        if name not in self.streams():
            return None
        return run(["msiinfo", "extract", self.path, name],
                   "msiinfo cannot read the stream %r of %s" % (name, self.path))

    def summary(self):
        return run(["msiinfo", "suminfo", self.path],
                   "msiinfo cannot read the summary information of %s" % self.path).decode("utf-8", "surrogateescape")

    def summary_field(self, name):
        for line in self.summary().replace("\r", "").split("\n"):
            if line.startswith(name + ": "):
                return line[len(name) + 2:]
        return None

    def codepage(self):
        data = run(["msiinfo", "export", self.path, CODEPAGE_TABLE], "msiinfo cannot read the codepage of %s"
                   % self.path).decode("ascii", "replace")
        return data.replace("\0", "").split()[0]

    def snapshot(self):
        """Every table (a table's streams exported into a scratch folder, and digested there)."""
        tables, streams = {}, {}
        with tempfile.TemporaryDirectory() as scratch:
            for name in self.table_names:
                if name in (CODEPAGE_TABLE, SUMMARY_TABLE):
                    continue
                folder = os.path.join(scratch, str(len(tables)))
                os.mkdir(folder)
                tables[name] = self.table(name, cwd=folder)
                for top, _, files in os.walk(folder):
                    for file in files:
                        streams[file] = digest(os.path.join(top, file))
            for name in self.streams():
                if name in streams or name == SUMMARY_STREAM:
                    continue
                out = os.path.join(scratch, "stream")
                with open(out, "wb") as target:
                    target.write(run(["msiinfo", "extract", self.path, name],
                                     "msiinfo cannot read the stream %r of %s" % (name, self.path)))
                streams[name] = digest(out)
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


def stage(target):
    """A fresh folder beside `target` and a path in it: a rename from there is on one file system,
    whole or not at all."""
    folder = os.path.dirname(os.path.abspath(target))
    try:
        scratch = tempfile.mkdtemp(prefix="." + os.path.basename(target) + ".", dir=folder)
    except OSError:
        raise KitError("cannot write beside %s" % target)
    return scratch, os.path.join(scratch, os.path.basename(target))


def copy_into_place(package, output):
    """The package, unchanged, as `output` (staged, so that a reader never sees half of it)."""
    if os.path.abspath(output) == os.path.abspath(package.path):
        return
    scratch, staged = stage(output)
    try:
        shutil.copy2(package.path, staged)
        os.replace(staged, output)
    except OSError as error:
        raise KitError("cannot write %s (%s)" % (output, error.strerror))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def write(package, plan, output):
    """The package with the plan's tables as `output`, or nothing at all: KitError names the first
    row that read back otherwise than planned, and the package and `output` stay as they were."""
    before = package.snapshot()
    scratch, staged = stage(output)
    try:
        try:
            shutil.copy2(package.path, staged)
        except OSError as error:
            raise KitError("cannot copy %s beside %s (%s)" % (package.path, output, error.strerror))
        arguments = []
        if plan.codepage is not None:
            path = os.path.join(scratch, CODEPAGE_TABLE + ".idt")
            with open(path, "w", newline="") as out:
                out.write("\r\n\r\n%d\t%s\r\n" % (plan.codepage, CODEPAGE_TABLE))
            arguments += ["-i", path]
        for name, table in plan.tables.items():
            # msibuild takes the table's name from the file's.
            folder = os.path.join(scratch, "tables-%d" % len(arguments))
            os.mkdir(folder)
            path = os.path.join(folder, name + ".idt")
            with open(path, "wb") as out:
                out.write(table.idt())
            arguments += ["-i", path]
            if package.has(name) and any(kind[0] in "vV" for kind in table.types):
                # msibuild reads a stream column's files from TABLE/ in the folder it runs in: the
                # rows that stay keep theirs, exported there, and the plan's are written beside.
                run(["msiinfo", "export", os.path.abspath(staged), name], "msiinfo cannot export the %s table of %s"
                    % (name, package.path), cwd=scratch)
                for stream, data in plan.streams.items():
                    if stream.startswith(name + "."):
                        with open(os.path.join(scratch, name, stream), "wb") as out:
                            out.write(data)
        run(["msibuild", staged] + arguments, "msibuild could not write the tables into %s" % package.path,
            cwd=scratch)
        wrong = first_difference(expected_after(before, plan), Package(staged).snapshot())
        if wrong:
            raise KitError("left %s as it was: msibuild would have changed %s" % (package.path, wrong))
        try:
            os.replace(staged, output)
        except OSError as error:
            raise KitError("cannot move the finished %s into place (%s)" % (output, error.strerror))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
