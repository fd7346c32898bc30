# SPDX-License-Identifier: MIT
"""The port dialog in a wixl package that includes CustomActions.wxi: the tables of one culture,
its rows in the UI sequences and the Property table, and what finish-package writes, which a
package with the dialog needs as well, with the refusal of a bad port in the culture's words.

The port dialog asks for LICENSE_SERVER_PORT, runs ValidatePortNumber on Next and goes on only
when PortNumberValid is "TRUE"; a message shows a rejected port; a ready dialog shows the accepted
one in canonical form; end dialogs close success, cancel and failure. Run again on the installed
product, a maintenance dialog offers to change the port, repair or remove."""
import codecs
import re
from dataclasses import dataclass, field, replace
from typing import List, Optional

import cultures
import description as d
import finish
import tables
from package import KitError, Plan, idt_field

# Tables whose other columns are streams or identifiers: no text that the codepage must hold.
STREAM_TABLES = {"Binary", "Icon", "MsiDigitalSignature", "MsiPatchHeaders"}


def has_own_dialog(package):
    """Every dialog of the kit there, and the kit's properties with the kit's values."""
    dialogs = package.table("Dialog")
    return (dialogs is not None and all(dialogs.get(dialog.id, "Dialog") is not None for dialog in d.DIALOGS)
            and all(package.property(row.property) == row.value for row in d.PROPERTIES))


def choose_culture(package, name, say):
    if name is not None:
        culture = cultures.named(name)
        if culture is None:
            raise KitError("the kit has no culture %s: give one of %s" % (
                name, " ".join(culture.name for culture in cultures.CULTURES)))
        language = package.property("ProductLanguage")
        if language and language != str(culture.language):
            say("the culture %s (language %d) under the package's ProductLanguage %s, which stays, as does its "
                "Template's: build the package with Language=\"%d\" to make them agree"
                % (culture.name, culture.language, language, culture.language))
        return culture
    language = package.property("ProductLanguage")
    for culture in cultures.CULTURES:
        if str(culture.language) == language:
            say("the culture %s, the package's ProductLanguage %s" % (culture.name, language))
            return culture
    reference = cultures.named(cultures.REFERENCE)
    say("the culture %s: the kit has none for the package's ProductLanguage %s" % (reference.name,
                                                                                  language or "(none)"))
    return reference


# The codepages that Windows Installer takes for a package's tables: Windows' ANSI codepages (not
# UTF-8's 65001, UTF-16's 1200 or an OEM codepage).
TABLE_CODEPAGES = [874, 932, 936, 949, 950] + list(range(1250, 1259))


def table_codepage(text):
    """The codepage that --codepage gives, or KitError."""
    if not text.isdigit() or int(text) not in TABLE_CODEPAGES:
        raise KitError("--codepage %s is no codepage that Windows Installer takes for a package's tables: give one "
                       "of %s (a language's ANSI codepage, such as 1252 or 932)"
                       % (text, ", ".join(map(str, TABLE_CODEPAGES))))
    return int(text)


def codepage_name(codepage):
    # libmsi writes a database of codepage 0 in Windows-1252.
    name = "cp%d" % (codepage or 1252)
    try:
        codecs.lookup(name)
    except LookupError:
        raise KitError("the codepage %d is none that the kit knows" % codepage)
    return name


def check_codepage(package, plan, culture):
    """Every string of the package must exist in the culture's codepage: msibuild empties a string
    or crashes on a character that it lacks."""
    encoding = codepage_name(culture.codepage)
    for name in package.table_names:
        if name.startswith("_") or name in STREAM_TABLES:
            continue
        table = plan.table(package, name)
        for key in sorted(table.rows):
            row = table.rows[key]
            try:
                "\t".join(row).encode(encoding)
            except UnicodeEncodeError:
                raise KitError("%s holds \"%s\" (%s %s), which the codepage %d of %s cannot hold" % (
                    package.path, " ".join(row[1:]), name, key[0], culture.codepage, culture.name))


def rows_into(package, plan, name, rows, stale=()):
    """`rows` (tuples in the table's column order) added to a table that the package has, each in
    place of the row of its key, and the kit's rows of an earlier setup (`stale`) that these do not
    replace taken out; the keys of the rows that were there and stay, in key order."""
    table = plan.table(package, name)
    if table is None:
        raise KitError("%s has no %s table" % (package.path, name))
    before, written = set(table.rows), set()
    for row in rows:
        table = table.put(dict(zip(table.columns, row)))
        written.add(table.key_of(tuple(idt_field(value) for value in row)))
    gone = {table.key_of(tuple(idt_field(value) for value in row)) for row in stale} - written
    if gone & set(table.rows):
        table = replace(table, rows={key: row for key, row in table.rows.items() if key not in gone})
    plan.set(table)
    return sorted(before - written - gone)


# The longest text that msitools (0.101) writes: a longer one read back as rows of nonsense.
LONGEST_TEXT = 131071
# No licence or banner is longer; reading stops there (a device such as /dev/zero never ends).
LONGEST_FILE = 16 * 1024 * 1024


def read_file(path, what, limit):
    try:
        with open(path, "rb") as source:
            data = source.read(limit + 1)
    except OSError as error:
        raise KitError("cannot read the %s %s (%s)" % (what, path, error.strerror))
    if len(data) > limit:
        raise KitError("the %s %s is longer than %d bytes, more than a dialog shows" % (what, path, limit))
    return data


# RTF's character sets and the codepage of each, where no \ansicpg names one.
RTF_CHARSETS = {b"ansi": 1252, b"mac": 10000, b"pc": 437, b"pca": 850}
CONTROL_WORD = re.compile(r"\\[A-Za-z]{1,32}(-?[0-9]{1,10})?( ?)")


def flattened(rtf):
    """The RTF with no line break or tab, which a table's text cannot hold, read as RTF reads them:
    a line break is nothing, or the end of the control word before it, and one after a backslash
    is \\par; a tab is \\tab."""
    out, at, open_word = [], 0, False
    while at < len(rtf):
        character = rtf[at]
        if character == "\\" and CONTROL_WORD.match(rtf, at):
            word = CONTROL_WORD.match(rtf, at)
            out.append(word.group(0))
            at, open_word = word.end(), not word.group(2)
            continue
        if character == "\\" and rtf[at + 1:at + 2] in ("\r", "\n"):
            out.append("\\par ")
            at += 3 if rtf[at + 1:at + 3] == "\r\n" else 2
        elif character == "\\":
            out.append(rtf[at:at + 2])
            at += 2
        elif character in "\r\n":
            out.append(" " if open_word else "")
            at += 1
        elif character == "\t":
            out.append(" \\tab " if open_word else "\\tab ")
            at += 1
        else:
            out.append(character)
            at += 1
        open_word = False
    return "".join(out)


def read_licence(path, culture):
    """The licence at `path` as the licence dialog's ScrollableText holds it. Its bytes beyond
    ASCII are text in its codepage (\\ansicpg, or its character set's), which must be the culture's;
    they are kept as \\'hh, which RTF reads as the same bytes: the engine hands the text on in a
    codepage of its own (Wine's in the system's, which turned Japanese into question marks), and
    ASCII passes every one. \\'hh and \\uN that the file has are ASCII already."""
    data = read_file(path, "licence", LONGEST_FILE)
    data = data.rstrip(b"\0\x1a\r\n\t ")
    start = re.match(rb"\s*\{\\rtf1?(\\(ansi|mac|pc|pca)\b)?", data)
    if not start:
        raise KitError("%s is not RTF (it does not begin with {\\rtf): save the licence as Rich Text Format" % path)
    named = re.search(rb"\\ansicpg([0-9]+)", data)
    codepage = int(named.group(1)) if named else RTF_CHARSETS.get(start.group(2) or b"ansi")
    where = "\\ansicpg%d" % codepage if named else "no \\ansicpg: %d" % codepage
    if re.search(rb"\\bin[0-9]", data):
        raise KitError("%s holds binary data (\\bin), which the table's text cannot hold: save the licence without "
                       "embedded objects" % path)
    if re.search(rb"[\x80-\xff]", data) and codepage != culture.codepage:
        raise KitError("%s holds text beyond ASCII in the codepage %d (%s), but the dialogs of %s are in %d: save it "
                       "in the codepage %d, or give those characters as \\'hh or \\uN" % (
                           path, codepage, where, culture.name, culture.codepage, culture.codepage))
    try:
        data.decode("ascii" if codepage != culture.codepage else codepage_name(codepage))
    except UnicodeDecodeError as error:
        raise KitError("%s holds the byte 0x%02x, which is no text in its codepage %d" % (
            path, data[error.start], codepage))
    control = re.search(rb"[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]", data)
    if control:
        raise KitError("%s holds the control character 0x%02x, which the table's text cannot hold" % (
            path, control.group(0)[0]))
    held = flattened(escaped(data, codepage))
    if len(held) > LONGEST_TEXT:
        raise KitError("%s is %d characters long as the dialog holds it (each byte beyond ASCII as \\'hh), more than "
                       "the %d that msitools writes into one text: shorten it, or leave out its pictures"
                       % (path, len(held), LONGEST_TEXT))
    return held


def escaped(data, codepage):
    """The RTF's bytes as ASCII text, each byte beyond ASCII as \\'hh: both bytes of a character
    of a double-byte codepage, whose second byte may be a backslash or a brace."""
    out, at = [], 0
    while at < len(data):
        byte = data[at]
        width = 1
        if byte >= 0x80 and at + 1 < len(data):
            try:
                data[at:at + 1].decode(codepage_name(codepage))
            except UnicodeDecodeError:
                width = 2
            except LookupError:
                pass
        out.append("".join("\\'%02x" % b for b in data[at:at + width]) if byte >= 0x80 else chr(byte))
        at += width
    return "".join(out)


# A BMP's file header (14 bytes, "BM") and the sizes of the information headers that follow it.
BMP_HEADERS = {12, 40, 52, 56, 64, 108, 124}
BMP_DEPTHS = {1, 4, 8, 16, 24, 32}
# Uncompressed, run-length, bit fields: the ones that a dialog's Bitmap control draws.
BMP_COMPRESSIONS = {0, 1, 2, 3}


def read_banner(path):
    """The banner's bytes: a BMP, checked in its headers."""
    data = read_file(path, "banner", LONGEST_FILE)

    def number(at, size, signed=False):
        return int.from_bytes(data[at:at + size], "little", signed=signed)
    if len(data) < 26 or data[:2] != b"BM":
        raise KitError("%s is not a BMP (it does not begin with BM): save the banner as a Windows bitmap" % path)
    header = number(14, 4)
    if header not in BMP_HEADERS or len(data) < 14 + header:
        raise KitError("%s is not a BMP (its header is %d bytes long)" % (path, header))
    if header == 12:
        width, height, planes, depth, compression = number(18, 2), number(20, 2, True), number(22, 2), number(24, 2), 0
    else:
        width, height, planes, depth = number(18, 4, True), number(22, 4, True), number(26, 2), number(28, 2)
        compression = number(30, 4)
    if width <= 0 or height == 0 or planes != 1 or depth not in BMP_DEPTHS or compression not in BMP_COMPRESSIONS:
        raise KitError("%s is not a BMP that a dialog draws (%d x %d pixels, %d bits, compression %d)" % (
            path, width, abs(height), depth, compression))
    if number(10, 4) >= len(data):
        raise KitError("%s is not a BMP (it holds no pixels)" % path)
    return data


def check_folder(package, folder):
    """The folder's Directory row, and a public name: only a public property carries what the person
    picks in the dialogs to the installation itself."""
    directories = package.table("Directory")
    if directories is None or directories.get(folder, "Directory") is None:
        names = sorted(key[0] for key in directories.rows) if directories else []
        raise KitError("%s has no directory %s (its Directory rows: %s): give --folder one of them" % (
            package.path, folder, " ".join(names) or "none"))
    if folder != folder.upper():
        raise KitError("%s: the directory %s is a private property (not all upper case), so the folder that the "
                       "person picks would not reach the installation: give it an id in upper case, such as APPDIR"
                       % (package.path, folder))


def setup_of(package):
    """The parts that the kit's dialogs in the package have: a package given them by an earlier run."""
    licence = package.get("Control", (d.LICENCE_DIALOG, d.LICENCE_CONTROL), "Text")
    folder = package.get("Control", (d.FOLDER_DIALOG, d.FOLDER_CONTROL), "Property")
    banner = package.get("Control", (d.PORT_DIALOG, d.BANNER_CONTROL), "Type") is not None
    return d.Setup(licence=licence, folder=folder or None, banner=banner)


def plan_banner(package, plan, data):
    """The kit's Binary row of the banner, with `data` as its stream."""
    binary = plan.table(package, "Binary")
    stream = "Binary." + d.BANNER_BINARY
    if binary.get(d.BANNER_BINARY, "Data") != stream or package.stream(stream) != data:
        plan.set(binary.put(dict(zip(binary.columns, (d.BANNER_BINARY, stream)))))
        plan.streams[stream] = data


def plan_secure_folder(package, plan, folder):
    """The folder in SecureCustomProperties: what the person picks crosses to an elevated installation."""
    properties = plan.table(package, "Property")
    listed = [name for name in (properties.get(finish.SECURE, "Value") or "").split(";") if name]
    if folder not in listed:
        plan.set(properties.put({"Property": finish.SECURE, "Value": ";".join(listed + [folder])}))


# What plan() did: added the dialog, put the kit's rows in another culture's or the author's words
# in place of those the package had, or nothing (the package has the dialog and no words were asked).
ADDED, REWORDED = "added", "reworded"


@dataclass
class Outcome:
    done: Optional[str]
    # The rows of the author's own in the kit's tables, which a re-wording leaves as they are.
    kept: List[str] = field(default_factory=list)


def check_sequence_numbers(package, setup):
    """The numbers at which the kit's dialogs show in `setup` are free in the package's UI
    sequences: two rows at one number run in an order that no one chose."""
    for name, shows in d.ui_sequences(setup).items():
        table = package.table(name)
        for show in shows if table else ():
            holders = [row["Action"] for row in table.records()
                       if row["Sequence"] == str(show.number()) and row["Action"] != show.dialog]
            if holders:
                raise KitError("%s has %s at %d in %s, where the kit's %s goes: give it another number" % (
                    package.path, holders[0], show.number(), name, show.dialog))


def plan(package, culture_name=None, strings=None, names=None, say=print, licence=None, folder=None, banner=None):
    """(plan, culture, outcome): the port dialog's tables and rows in the package and
    finish-package's as one plan; with a licence (a file), a folder (a Directory row's id) or a
    banner (a file), those dialogs and the banner too. On a package that has the dialog, a culture,
    words or a part asked for replace the kit's rows, whole (every row of the kit's, the author's
    own kept), and the parts that it has stay; with none, only finish-package's are planned."""
    finish.check_package(package, "add the dialog")
    has_dialog = has_own_dialog(package)
    asked = any(given is not None for given in (culture_name, strings, licence, folder, banner))
    if has_dialog and not asked:
        # Nothing asked: the dialog's words stay, the refusal's among them.
        return finish.plan(package, names, verb="add the dialog"), None, Outcome(None)
    culture = choose_culture(package, culture_name, say)
    if strings:
        try:
            culture = tables.with_strings(culture, strings)
        except tables.CultureError as refusal:
            raise KitError(str(refusal))
        # The author's words are theirs to judge: what may not fit is said, not refused.
        for problem in tables.fit_problems(culture):
            say("%s: %s, estimated: look at it (try-package --pictures)" % (strings, problem))
    if folder is not None:
        check_folder(package, folder)
    banner_data = read_banner(banner) if banner is not None else None
    old = setup_of(package) if has_dialog else d.PLAIN
    setup = d.Setup(licence=read_licence(licence, culture) if licence is not None else old.licence,
                    folder=folder if folder is not None else old.folder, banner=banner is not None or old.banner)
    refusal = d.REMEMBERED_PORT.refusal.text.shown(culture.strings)
    if not has_dialog:
        # Dialogs of two authors do not share one sequence soundly: the package's own UI would
        # decide where the port dialog belongs, so it is left to that author.
        for table in tables.TABLES + tables.SETUP_TABLES:
            if package.has(table.name):
                raise KitError("%s already has dialogs (its %s table): add the port dialog to its own UI instead "
                               "(see the README)" % (package.path, table.name))
        for row in d.PROPERTIES:
            if package.property(row.property) is not None:
                raise KitError("%s sets %s already: it has a UI of its own" % (package.path, row.property))
        check_sequence_numbers(package, setup)
    if has_dialog and package.codepage() != str(culture.codepage):
        # msitools keeps every text that a package ever held in its string pool, and msibuild ends
        # with a crash turning the pool into a codepage that lacks one of them.
        try:
            check_codepage(package, Plan(), culture)
        except KitError as refusal:
            raise KitError("%s, and msibuild cannot change the codepage of a package that holds such a text, even "
                           "once the text is replaced: give the dialog in %s to the package as wixl built it"
                           % (refusal, culture.name))
    verb = "re-word the dialog" if has_dialog else "add the dialog"
    result = finish.plan(package, names, refusal, Plan(codepage=culture.codepage), verb=verb)
    # The kit's rows of the setup that the package has: what the new rows do not replace goes.
    stale = tables.table_rows(cultures.named(cultures.REFERENCE), old) if has_dialog else {}
    kept = []
    for table in tables.tables_for(setup):
        if package.has(table.name):
            kept += ["%s %s" % (table.name, " ".join(key)) for key in rows_into(
                package, result, table.name, list(table.rows(culture, setup)), stale.get(table.name, []))]
        else:
            result.set(tables.package_table(table, culture, setup))
    for name, rows in tables.table_rows(culture, setup).items():
        if name in d.UI_SEQUENCES or name == "Property":
            rows_into(package, result, name, rows, stale.get(name, []))
    if setup.folder:
        plan_secure_folder(package, result, setup.folder)
    if banner_data is not None:
        plan_banner(package, result, banner_data)
    # Every string as written, the author's rows in the kit's tables among them.
    check_codepage(package, result, culture)
    if package.codepage() == str(culture.codepage):
        result.codepage = None
    finish.warn_unexpanded(package, result, [table.name for table in tables.TABLES])
    return result, culture, Outcome(REWORDED if has_dialog else ADDED, kept)
