# SPDX-License-Identifier: MIT
"""The port dialog as the engine reads it: the rows of each table that the kit adds to a package,
in one culture, from description.py and a culture's strings; and the checks that a culture's
strings must pass before any of them is written."""
import re
import unicodedata
import xml.etree.ElementTree as ET
from dataclasses import dataclass, replace
from typing import Callable, List

import cultures
import description as d
import package

VISIBLE, ENABLED, SUNKEN = 1, 2, 4
MODAL, ERROR_DIALOG = 2, 65536


@dataclass(frozen=True)
class Table:
    """A table that the kit adds whole: its columns, their IDT types, its key columns, and its rows
    in a culture."""
    name: str
    columns: List[str]
    types: List[str]
    keys: List[str]
    rows: Callable


def shown(text, culture):
    """A control's or dialog's text in `culture`; None stays None."""
    return text.shown(culture.strings) if text is not None else None


def dialog_rows(culture, setup=d.PLAIN):
    for dialog in d.dialogs(setup):
        bits = VISIBLE | (0 if dialog.modeless else MODAL) | (ERROR_DIALOG if dialog.error else 0)
        yield (dialog.id, 50, 50, dialog.width, dialog.height, bits, shown(dialog.title, culture),
               dialog.first_control().id, dialog.one("default"), dialog.one("cancel"))


def control_rows(culture, setup=d.PLAIN):
    for dialog in d.dialogs(setup):
        for control in dialog.controls:
            following = dialog.next_in_tab_order(control).id if control.tab else None
            bits = (VISIBLE if control.visible else 0) | ENABLED | (SUNKEN if control.sunken else 0) | control.bits
            yield (dialog.id, control.id, control.type, control.x, control.y, control.width, control.height, bits,
                   control.property, shown(control.text, culture) or None, following, None)


def control_event_rows(culture, setup=d.PLAIN):
    for dialog in d.dialogs(setup):
        for control in dialog.controls:
            for event in control.events:
                yield (dialog.id, control.id, event.event, event.argument, event.condition, event.order)
    for tied in d.TIED_EVENTS:
        e = tied.event
        yield (tied.dialog, tied.control, e.event, e.argument, e.condition, e.order)


def event_mapping_rows(culture, setup=d.PLAIN):
    for dialog in d.dialogs(setup):
        for control in dialog.controls:
            for subscription in control.subscriptions:
                yield (dialog.id, control.id, subscription.event, subscription.attribute)


def control_condition_rows(culture, setup=d.PLAIN):
    for dialog in d.dialogs(setup):
        for control in dialog.controls:
            for condition in control.conditions:
                yield (dialog.id, control.id, condition.action, condition.condition)


TABLES = [
    Table("Dialog", ["Dialog", "HCentering", "VCentering", "Width", "Height", "Attributes", "Title", "Control_First",
                     "Control_Default", "Control_Cancel"],
          ["s72", "i2", "i2", "i2", "i2", "I4", "L128", "s50", "S50", "S50"], ["Dialog"], dialog_rows),
    Table("Control", ["Dialog_", "Control", "Type", "X", "Y", "Width", "Height", "Attributes", "Property", "Text",
                      "Control_Next", "Help"],
          ["s72", "s50", "s20", "i2", "i2", "i2", "i2", "I4", "S72", "L0", "S50", "L50"], ["Dialog_", "Control"],
          control_rows),
    Table("ControlEvent", ["Dialog_", "Control_", "Event", "Argument", "Condition", "Ordering"],
          ["s72", "s50", "s50", "s255", "S255", "I2"], ["Dialog_", "Control_", "Event", "Argument", "Condition"],
          control_event_rows),
    Table("TextStyle", ["TextStyle", "FaceName", "Size", "Color", "StyleBits"], ["s72", "s32", "i2", "I4", "I2"],
          ["TextStyle"], lambda c, s=d.PLAIN: ((name, c.font, c.size, None, None) for name in d.TEXT_STYLES)),
    Table("EventMapping", ["Dialog_", "Control_", "Event", "Attribute"], ["s72", "s50", "s50", "s50"],
          ["Dialog_", "Control_", "Event"], event_mapping_rows),
    Table("ControlCondition", ["Dialog_", "Control_", "Action", "Condition"], ["s72", "s50", "s50", "s255"],
          ["Dialog_", "Control_", "Action", "Condition"], control_condition_rows),
    Table("ActionText", ["Action", "Description", "Template"], ["s72", "L64", "L128"], ["Action"],
          lambda c, s=d.PLAIN: ((text.action, shown(text.text, c), None) for text in d.ACTION_TEXTS)),
]
# The tables that a licence or a folder brings: the check box's value, and the engine's own words
# that the list of disks and New folder show.
SETUP_TABLES = [
    Table("CheckBox", ["Property", "Value"], ["s72", "S64"], ["Property"],
          lambda c, s=d.PLAIN: ((row.property, row.value) for row in d.check_boxes(s))),
    Table("UIText", ["Key", "Text"], ["s72", "L255"], ["Key"],
          lambda c, s=d.PLAIN: ((text.key, shown(text.text, c)) for text in d.ui_texts(s))),
]


def tables_for(setup=d.PLAIN):
    """The tables that the kit adds whole in `setup`: those of every package with the dialog, and
    those of its parts that have rows in it."""
    return TABLES + [table for table in SETUP_TABLES if list(table.rows(cultures.named(cultures.REFERENCE), setup))]


def sequence_rows(shows):
    """A UI sequence's rows (Action, Condition, Sequence) for the dialogs that it shows."""
    return [(show.dialog, show.condition, show.number()) for show in shows]


def table_rows(culture, setup=d.PLAIN):
    """Every row that the port dialog adds to a package, by table: its own tables whole, and rows
    in the UI sequences and the Property table that a package has already."""
    rows = {table.name: sorted(table.rows(culture, setup)) for table in tables_for(setup)}
    rows.update((name, sorted(sequence_rows(shows))) for name, shows in d.ui_sequences(setup).items())
    rows["Property"] = sorted((row.property, row.value) for row in d.properties(setup))
    return rows


def package_table(table, culture, setup=d.PLAIN):
    """The table in `culture` as the kit's tools write it into a package."""
    written = package.Table(table.name, table.columns, table.types, table.keys)
    for row in table.rows(culture, setup):
        written = written.put(dict(zip(table.columns, row)))
    return written


def idt_text(table, culture):
    """The table as an IDT file: UTF-8, which msibuild turns into the database's codepage."""
    return package_table(table, culture).idt().decode("utf-8")


# The file that sets a database's codepage when imported, before the first string that needs it.
CODEPAGE_IDT = package.CODEPAGE_TABLE + ".idt"


def force_codepage_idt(codepage):
    """The text of CODEPAGE_IDT for `codepage`."""
    return "\r\n\r\n%d\t%s\r\n" % (codepage, package.CODEPAGE_TABLE)


# The cultures. Every one holds the ids of the reference culture, no more; the same properties in
# each text (the engine fills them in); no bracket that the engine would read as a property; only
# characters of its codepage (msibuild empties or crashes on others); one accelerator per key in a
# dialog.

class CultureError(Exception):
    pass


PROPERTY_REFERENCE = re.compile(r"\[([A-Za-z_][A-Za-z0-9_.]*)\]")
ESCAPED_BRACKET = re.compile(r"\[\\[\[\]]\]")
ACCELERATOR = re.compile(r"&(.)")


def references(text):
    return sorted(PROPERTY_REFERENCE.findall(ESCAPED_BRACKET.sub("", text)))


def accelerator(text):
    """The key that & marks in a text (&& is a plain &), or None."""
    found = ACCELERATOR.findall(text.replace("&&", ""))
    return found[0].casefold() if found else None


# How much room a text takes, estimated as Wine draws the dialogs (300 units are 400 pixels
# across, whatever the font): the classes are Tahoma 8's advances (measured in Wine's tahoma.ttf
# and in its pictures), a CJK character is 11 pixels in the 9-point faces; a line takes 16 pixels
# of Tahoma 8 and 17 of those faces. Windows sizes units by the font and draws a line in 8 of them.
NARROW, WIDE = set("fijlrtI!'(),-./:;[\\]|’„“”‚‘ \u00a0"), set("mwMW%@—…жшщюфыЖШЩЮФЫ")
CJK_CODEPAGES = {932, 936, 949, 950}
CJK_WIDTH = 8.25


@dataclass(frozen=True)
class Metrics:
    line: float  # units down per line
    scale: float  # the classes' units across for the culture's font


LATIN, CJK = Metrics(12, 1.1), Metrics(12.5, 1.1)
# Room that a control's text does not get: a push button's edges, a check box's box.
MARGINS = {"PushButton": 7, "CheckBox": 14}
# Values for the properties that texts show, as long as a product's usually are.
SAMPLE_VALUES = {"ProductName": "Contoso License Manager", d.REMEMBERED_PORT.property: "27000",
                 d.PORT_BEFORE_CHANGE: "27000"}


def metrics(culture):
    return CJK if culture.codepage in CJK_CODEPAGES else LATIN


def character_width(character, scale=1.0):
    if unicodedata.east_asian_width(character) in "WF":
        return CJK_WIDTH
    if character in NARROW:
        width = 2.3
    elif character in WIDE:
        width = 5.8
    elif character.isupper() or character in "<>=+~^#$&*?":
        width = 4.6
    else:
        width = 4 if character.isdigit() else 3.9
    return width * scale


def text_lines(text, width, scale=1.0):
    """The lines that a text takes wrapped at `width` units: at spaces, and anywhere between CJK
    characters; a word wider than a line takes lines of its own."""
    words = re.findall(r"[\u3000-\u9fff\uff00-\uffef]|[^\s\u3000-\u9fff\uff00-\uffef]+|\s", text)
    lines, used = 1, 0
    for word in words:
        size = sum(character_width(c, scale) for c in word)
        if word.isspace() or used + size <= width:
            used += size
        else:
            lines += (1 if used else 0) + int(size // width)
            used = size % width
    return lines


def as_shown(text):
    """A text as the engine formats it: properties filled in, the accelerator's & not drawn."""
    text = ESCAPED_BRACKET.sub("[", text)
    text = PROPERTY_REFERENCE.sub(lambda m: SAMPLE_VALUES.get(m.group(1), "x" * 12), text)
    return text.replace("&&", "\0").replace("&", "").replace("\0", "&")


# A title's room: the dialog's width, less the caption's icon and close button.
CAPTION_MARGIN = 20


def fit_problems(culture):
    """The texts of every dialog in every part that would not fit their control, or a title its
    caption, estimated."""
    problems, sized = [], metrics(culture)
    for dialog in d.dialogs(d.EVERY_PART):
        title = as_shown(dialog.title.shown(culture.strings))
        if text_lines(title, dialog.width - CAPTION_MARGIN, sized.scale) > 1:
            problems.append("%s is wider than the caption of %s" % (dialog.title.label(), dialog.id))
        for control in dialog.controls:
            if not isinstance(control.text, d.Text):
                continue
            text = as_shown(control.text.shown(culture.strings))
            lines = text_lines(text, control.width - MARGINS.get(control.type, 0), sized.scale)
            # The last line's descent may touch the edge.
            held = max(1, int((control.height + 2) / sized.line))
            if control.type in MARGINS and lines > 1 or lines > held:
                problems.append("%s takes about %d line(s) in the %d x %d of %s %s" % (
                    control.text.label(), lines, control.width, control.height, dialog.id, control.id))
    return problems


def check_culture(culture, reference, fit=True):
    """Refuses a culture that breaks a rule above, or, with `fit`, whose text would not fit."""
    where = "culture %s" % culture.name
    missing = sorted(set(reference.strings) - set(culture.strings))
    extra = sorted(set(culture.strings) - set(reference.strings))
    if missing:
        raise CultureError("%s lacks %s" % (where, ", ".join(missing)))
    if extra:
        raise CultureError("%s has ids that %s has not: %s" % (where, reference.name, ", ".join(extra)))
    for id, text in sorted(culture.strings.items()):
        try:
            text.encode("cp%d" % culture.codepage)
        except UnicodeEncodeError as error:
            raise CultureError("%s: %s holds %r, which its codepage %d cannot hold"
                               % (where, id, text[error.start:error.end], culture.codepage))
        if references(text) != references(reference.strings[id]):
            raise CultureError("%s: %s refers to [%s], %s to [%s]" % (
                where, id, "] [".join(references(text)), reference.name, "] [".join(references(reference.strings[id]))))
        if re.search(r"[\[\]]", PROPERTY_REFERENCE.sub("", ESCAPED_BRACKET.sub("", text))):
            raise CultureError("%s: %s has a bracket that is not a property: write [\\[] or [\\]]" % (where, id))
    for dialog in d.dialogs(d.EVERY_PART):
        for control in dialog.controls:
            if control.type == "PushButton" and isinstance(control.text, d.Text) and not control.text.shown(
                    culture.strings).strip():
                raise CultureError("%s: %s is empty, and the button %s of %s needs a text" % (
                    where, control.text.label(), control.id, dialog.id))
        keys = {}
        for text in (control.text for control in dialog.controls if isinstance(control.text, d.Text)):
            key = accelerator(text.shown(culture.strings))
            if key is not None and key in keys and keys[key] != text.label():
                raise CultureError("%s: %s and %s share the accelerator %s in %s"
                                   % (where, keys[key], text.label(), key, dialog.id))
            keys.setdefault(key, text.label())
    problems = fit_problems(culture) if fit else []
    if problems:
        raise CultureError("%s: %s" % (where, problems[0]))


def check_cultures(tables):
    names = [culture.name for culture in tables]
    if len(set(names)) != len(names):
        raise CultureError("a culture twice: %s" % " ".join(names))
    reference = cultures.named(cultures.REFERENCE, tables)
    if reference is None:
        raise CultureError("no culture %s, which the others are checked against" % cultures.REFERENCE)
    for culture in tables:
        check_culture(culture, reference)
    return tables


WXL = "http://wixtoolset.org/schemas/v4/wxl"
# The WiX 3 localisation namespace, which wixl authors write: its strings hold their text inside.
WXL3 = "http://schemas.microsoft.com/wix/2006/localization"
# The WiX 4 strings that carry a culture's dialog font.
FONT_FACE, FONT_SIZE = "CA_FontFace", "CA_FontSize"
# The sizes in points that a dialog font may have: the dialogs are laid out for 8 or 9.
FONT_SIZES = range(6, 13)


def font_face(path, culture, value):
    """A TextStyle face: not empty, within its column, in the culture's codepage."""
    width = int(next(t for t in TABLES if t.name == "TextStyle").types[1][1:])
    try:
        value.encode("cp%d" % culture.codepage)
    except UnicodeEncodeError:
        raise CultureError("%s: %s %r holds a character that the codepage %d of %s cannot hold"
                           % (path, FONT_FACE, value, culture.codepage, culture.name))
    if not value.strip() or len(value) > width:
        raise CultureError("%s: %s %r is no font's name (1 to %d characters)" % (path, FONT_FACE, value, width))
    return value


def font_size(path, value):
    if not re.fullmatch(r"[0-9]{1,3}", value) or int(value) not in FONT_SIZES:
        raise CultureError("%s: %s %r is no size for the dialogs' font: give a whole number of points from %d to %d"
                           % (path, FONT_SIZE, value, FONT_SIZES[0], FONT_SIZES[-1]))
    return int(value)


def with_strings(culture, path):
    """`culture` with the strings of the WiX localisation file at `path` (WiX 4's or WiX 3's) in
    place of its own, and its font where the file gives one: the author's words, under the same
    checks as the kit's."""
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError) as error:
        raise CultureError("%s cannot be read as a WiX localisation file (%s)" % (path, error))
    namespace = next((n for n in (WXL, WXL3) if root.tag == "{%s}WixLocalization" % n), None)
    if namespace is None:
        raise CultureError("%s is no WixLocalization of the namespace %s or %s" % (path, WXL, WXL3))
    given = root.attrib.get("Culture")
    # WiX takes a culture's name without regard to case.
    if given is not None and given.lower() != culture.name.lower():
        raise CultureError("%s is for the culture %s, not %s" % (path, given, culture.name))
    strings, font, size = dict(culture.strings), culture.font, culture.size
    defined = set()
    for element in root:
        if element.tag != "{%s}String" % namespace or "Id" not in element.attrib:
            raise CultureError("%s holds a %s element where only <String Id=... Value=.../> belongs"
                               % (path, element.tag.split("}")[-1]))
        id = element.attrib["Id"]
        value = element.attrib.get("Value", element.text or "")
        # WiX refuses a second definition; taking either one would be a guess.
        if id in defined:
            raise CultureError("%s defines %s twice" % (path, id))
        defined.add(id)
        if id == FONT_FACE:
            font = font_face(path, culture, value)
        elif id == FONT_SIZE:
            size = font_size(path, value)
        elif id not in strings:
            raise CultureError("%s: %s is no text of the kit" % (path, id))
        else:
            strings[id] = value
    own = replace(culture, strings=strings, font=font, size=size)
    reference = cultures.named(cultures.REFERENCE)
    try:
        check_culture(own, reference, fit=False)
    except CultureError as refusal:
        raise CultureError("%s: %s" % (path, str(refusal).replace("culture %s" % culture.name, "the culture %s"
                                                                        % culture.name)))
    return own
