# SPDX-License-Identifier: MIT
"""The port dialog in a wixl package that includes CustomActions.wxi: the tables of one culture,
its rows in the UI sequences and the Property table, and what finish-package writes, which a
package with the dialog needs as well, with the refusal of a bad port in the culture's words.

The port dialog asks for LICENSE_SERVER_PORT, runs ValidatePortNumber on Next and goes on only
when PortNumberValid is "TRUE"; a message shows a rejected port; a ready dialog shows the accepted
one in canonical form; end dialogs close success, cancel and failure. Run again on the installed
product, a maintenance dialog offers to change the port, repair or remove."""
import codecs
from dataclasses import dataclass, field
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


def rows_into(package, plan, name, rows):
    """`rows` (tuples in the table's column order) added to a table that the package has, each in
    place of the row of its key; the keys of the rows that were there and stay, in key order."""
    table = plan.table(package, name)
    if table is None:
        raise KitError("%s has no %s table" % (package.path, name))
    before, written = set(table.rows), set()
    for row in rows:
        table = table.put(dict(zip(table.columns, row)))
        written.add(table.key_of(tuple(idt_field(value) for value in row)))
    plan.set(table)
    return sorted(before - written)


# What plan() did: added the dialog, put the kit's rows in another culture's or the author's words
# in place of those the package had, or nothing (the package has the dialog and no words were asked).
ADDED, REWORDED = "added", "reworded"


@dataclass
class Outcome:
    done: Optional[str]
    # The rows of the author's own in the kit's tables, which a re-wording leaves as they are.
    kept: List[str] = field(default_factory=list)


def check_sequence_numbers(package):
    """The numbers at which the kit's dialogs show are free in the package's UI sequences: two rows
    at one number run in an order that no one chose."""
    for name, shows in d.UI_SEQUENCES.items():
        table = package.table(name)
        for show in shows if table else ():
            holders = [row["Action"] for row in table.records()
                       if row["Sequence"] == str(show.number()) and row["Action"] != show.dialog]
            if holders:
                raise KitError("%s has %s at %d in %s, where the kit's %s goes: give it another number" % (
                    package.path, holders[0], show.number(), name, show.dialog))


def plan(package, culture_name=None, strings=None, names=None, say=print):
    """(plan, culture, outcome): the port dialog's tables and rows in the package and
    finish-package's as one plan. On a package that has the dialog, a culture or words asked for
    replace the kit's rows, whole (every row of the kit's, the author's own kept); with neither,
    only finish-package's are planned."""
    finish.check_package(package, "add the dialog")
    has_dialog = has_own_dialog(package)
    if has_dialog and culture_name is None and strings is None:
        # Nothing asked: the dialog's words stay, the refusal's among them.
        return finish.plan(package, names, verb="add the dialog"), None, Outcome(None)
    culture = choose_culture(package, culture_name, say)
    if strings:
        try:
            culture = tables.with_strings(culture, strings)
        except tables.CultureError as refusal:
            raise KitError(str(refusal))
    refusal = d.REMEMBERED_PORT.refusal.text.shown(culture.strings)
    if not has_dialog:
        # Dialogs of two authors do not share one sequence soundly: the package's own UI would
        # decide where the port dialog belongs, so it is left to that author.
        for table in tables.TABLES:
            if package.has(table.name):
                raise KitError("%s already has dialogs (its %s table): add the port dialog to its own UI instead "
                               "(see the README)" % (package.path, table.name))
        for row in d.PROPERTIES:
            if package.property(row.property) is not None:
                raise KitError("%s sets %s already: it has a UI of its own" % (package.path, row.property))
        check_sequence_numbers(package)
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
    kept = []
    for table in tables.TABLES:
        if package.has(table.name):
            kept += ["%s %s" % (table.name, " ".join(key))
                     for key in rows_into(package, result, table.name, list(table.rows(culture)))]
        else:
            result.set(tables.package_table(table, culture))
    for name, rows in tables.table_rows(culture).items():
        if name in d.UI_SEQUENCES or name == "Property":
            rows_into(package, result, name, rows)
    # Every string as written, the author's rows in the kit's tables among them.
    check_codepage(package, result, culture)
    if package.codepage() == str(culture.codepage):
        result.codepage = None
    finish.warn_unexpanded(package, result, [table.name for table in tables.TABLES])
    return result, culture, Outcome(REWORDED if has_dialog else ADDED, kept)
