#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""check_setup.py KIT WORK: add-port-dialog's licence, install folder and banner in front of the
port dialog, judged in the tables that it writes into a wixl package with an APPDIR.

- The tables hold the licence's RTF in a ScrollableText as RTF reads it (no line break or tab,
  each byte beyond ASCII as \\'hh), a consent check box on which the licence dialog's Next depends,
  a PathEdit on the folder, a browse dialog with DirectoryCombo and DirectoryList, a
  VolumeCostList and SetTargetPath; in en-US, de-DE and ja-JP.
- Pressed as the engine presses them (the conditions of the ControlEvent rows evaluated in their
  order, with the properties that the rows before set): the first install goes licence, folder,
  port, ready and Back all the way; the folder's checks refuse what is no full path or holds a
  character that Windows forbids in paths, at the folder's Next, at the browse dialog's OK and
  again at Install; OutOfDiskSpace leads back to the folder; the maintenance road is the one of a
  package without them.
- The banner tops every full dialog, never a message box, from the kit's Binary row.
- What add-port-dialog refuses it refuses in one line, changing nothing; given again on a package
  that has the dialog, a culture or a part keeps the parts that it has.
Prints one line per check, as check_kit.py does, whose helpers it uses."""
import os
import re
import shutil
import subprocess
import sys
from xml.sax.saxutils import quoteattr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_kit as kit  # noqa: E402
from check_kit import check, digest, read_table, run  # noqa: E402

FOLDER = "APPDIR"
ACCEPTED = "CustomActionsLicenceAccepted"
FIRST_INSTALL = ["LicenceDlg", "FolderDlg", "PortDlg", "ReadyDlg"]
# The kit's message boxes, which no banner tops; every other dialog of the kit is a full one.
MESSAGE_BOXES = {"PortInvalidDlg", "CancelDlg", "ErrorDlg", "FolderInvalidDlg", "OutOfSpaceDlg"}
BANNER_BINARY, BANNER_HEIGHT = "CustomActionsBanner", 40
SETUP_TABLES = kit.UI_TABLES + ("CheckBox", "UIText", "Binary") + kit.ADDED_ROWS


# The engine's conditions, as far as the kit writes them: NOT, AND, OR, parentheses, properties,
# strings and integers, and the comparisons with their ~ forms (without regard to case).
TOKEN = re.compile(r'\s*(?:(?P<string>"[^"]*")|(?P<number>-?[0-9]+)|(?P<op>~?(?:><|<<|>>|<>|<=|>=|=|<|>))'
                   r'|(?P<paren>[()])|(?P<word>[A-Za-z_][A-Za-z0-9_.]*))')


def tokens(text):
    found, at = [], 0
    while text[at:].strip():
        match = TOKEN.match(text, at)
        if not match:
            raise ValueError("cannot read the condition %r at %d" % (text, at))
        found.append((match.lastgroup, match.group(match.lastgroup)))
        at = match.end()
    return found


def as_number(value):
    kind, text = value
    if kind == "number":
        return text
    return int(text) if kind == "text" and re.fullmatch(r"-?[0-9]+", text) else None


def compare(left, operator, right):
    fold = operator.startswith("~")
    operator = operator.lstrip("~")
    a, b = as_number(left), as_number(right)
    if a is not None and b is not None and operator in ("=", "<>", "<", ">", "<=", ">="):
        return {"=": a == b, "<>": a != b, "<": a < b, ">": a > b, "<=": a <= b, ">=": a >= b}[operator]
    if (a is None) != (b is None) and operator in ("=", "<>", "<", ">", "<=", ">="):
        # An integer against a text that is none: only <> holds.
        return operator == "<>"
    x, y = str(left[1]), str(right[1])
    if fold:
        x, y = x.lower(), y.lower()
    return {"=": x == y, "<>": x != y, "<": x < y, ">": x > y, "<=": x <= y, ">=": x >= y, "><": y in x,
            "<<": x.startswith(y), ">>": x.endswith(y)}[operator]


def holds(condition, properties):
    """Whether `condition` holds with `properties` (name: value; an unset property is absent)."""
    found, at = tokens(condition or "1"), [0]

    def peek():
        return found[at[0]] if at[0] < len(found) else (None, None)

    def take():
        at[0] += 1
        return found[at[0] - 1]

    def operand():
        kind, value = take()
        if (kind, value) == ("paren", "("):
            inner = disjunction()
            take()
            return ("truth", inner)
        if kind == "string":
            return ("text", value[1:-1])
        if kind == "number":
            return ("number", int(value))
        return ("text", properties.get(value, ""))

    def comparison():
        left = operand()
        if peek()[0] == "op":
            return compare(left, take()[1], operand())
        return bool(left[1]) if left[0] != "text" else left[1] != ""

    def negation():
        if peek() == ("word", "NOT"):
            take()
            return not negation()
        return comparison()

    def conjunction():
        value = negation()
        while peek() == ("word", "AND"):
            take()
            value = negation() and value
        return value

    def disjunction():
        value = conjunction()
        while peek() == ("word", "OR"):
            take()
            value = conjunction() or value
        return value
    value = disjunction()
    if at[0] != len(found):
        raise ValueError("the condition %r has more after %d tokens" % (condition, at[0]))
    return value


def press(tables, dialog, control, properties):
    """The events that a press of `control` sends, in their order: each row whose condition holds
    when its turn comes, a [PROPERTY] row setting the property for the rows after it."""
    sent = []
    rows = sorted((row for row in tables["ControlEvent"] if row[:2] == (dialog, control)), key=lambda row: row[5])
    for _, _, event, argument, condition, _ in rows:
        if not holds(condition, properties):
            continue
        if event.startswith("["):
            value = "" if argument == "{}" else re.sub(r"\[([^\]]+)\]", lambda m: properties.get(m.group(1), ""),
                                                       argument)
            if value:
                properties[event[1:-1]] = value
            else:
                properties.pop(event[1:-1], None)
        else:
            sent.append((event, argument))
    return sent


def shown(tables, dialog, properties):
    """The controls of `dialog` that show with `properties`: visible by their bit, or by a Show
    condition that holds (and no Hide condition that holds)."""
    conditions = {}
    for d, control, action, condition in tables["ControlCondition"]:
        if d == dialog:
            conditions.setdefault(control, []).append((action, condition))
    visible = set()
    for row in tables["Control"]:
        if row[0] != dialog:
            continue
        on = bool(row[7] & 1)
        for action, condition in conditions.get(row[1], []):
            if action in ("Show", "Hide") and holds(condition, properties):
                on = action == "Show"
        if on:
            visible.add(row[1])
    return visible


def enabled(tables, dialog, control, properties):
    on = True
    for d, c, action, condition in tables["ControlCondition"]:
        if (d, c) == (dialog, control) and action in ("Enable", "Disable") and holds(condition, properties):
            on = action == "Enable"
    return on


def tables_of(package):
    names = set(run(["msiinfo", "tables", package], check=True).stdout.split())
    return {name: read_table(run(["msiinfo", "export", package, name], check=True).stdout) if name in names else []
            for name in SETUP_TABLES + ("InstallExecuteSequence", "CustomAction", "Directory")}


def control(tables, dialog, name):
    return next((row for row in tables["Control"] if row[:2] == (dialog, name)), None)


def first_dialog(tables):
    return next(row[0] for row in tables["InstallUISequence"] if row[1] == "NOT Installed" and row[2] == 1250)


def next_dialog(sent):
    return next((argument for event, argument in sent if event == "NewDialog"), None)


# The first install's properties as the dialogs leave them: the package's own, the licence accepted,
# a valid port, a folder.
PACKAGE_PROPERTIES = {}


def first_install_properties():
    return dict(PACKAGE_PROPERTIES, **{ACCEPTED: "1", "PortNumberValid": "TRUE", FOLDER: "C:\\Probe Folder\\",
                                      "OutOfDiskSpace": "0"})


def check_structure(tables, what, licence_text):
    """Every part where the Done-when item asks for it, and the roads through them."""
    licence = control(tables, "LicenceDlg", "Licence")
    accept = control(tables, "LicenceDlg", "Accept")
    check(licence is not None and licence[2] == "ScrollableText" and licence[9] == licence_text,
          "%s: the licence dialog shows the RTF in a ScrollableText, as RTF reads it" % what)
    dependent = {row[1] for row in tables["ControlCondition"] if row[0] == "LicenceDlg" and ACCEPTED in row[3]}
    check(accept is not None and accept[2] == "CheckBox" and accept[8] == ACCEPTED and "&" in accept[9]
          and (ACCEPTED, "1") in tables["CheckBox"] and dependent == {"Next"},
          "%s: a consent check box with an accelerator, on which the licence dialog's Next depends (%s)"
          % (what, " ".join(sorted(dependent))))
    folder = control(tables, "FolderDlg", "Folder")
    first = {row[0]: row[7] for row in tables["Dialog"]}
    check(folder is not None and folder[2] == "PathEdit" and folder[8] == FOLDER and first.get("FolderDlg") == "Folder",
          "%s: the folder dialog opens on a PathEdit on %s" % (what, FOLDER))
    browse = {row[2]: row[8] for row in tables["Control"] if row[0] == "BrowseDlg"}
    check(browse.get("DirectoryCombo") == FOLDER and browse.get("DirectoryList") == FOLDER
          and browse.get("PathEdit") == FOLDER and {"DirectoryListUp", "DirectoryListNew"} <=
          {row[2] for row in tables["ControlEvent"] if row[0] == "BrowseDlg"},
          "%s: the browse dialog has a DirectoryCombo, a DirectoryList and a path field on %s, Up and New folder"
          % (what, FOLDER))
    check(any(row[:3] == ("FolderDlg", "Space", "VolumeCostList") for row in tables["Control"])
          and {"VolumeCostVolume", "VolumeCostRequired", "NewFolder"} <= {row[0] for row in tables["UIText"]},
          "%s: a VolumeCostList shows the space needed, with its headings in UIText" % what)
    targets = {(row[0], row[1]) for row in tables["ControlEvent"] if row[2] == "SetTargetPath" and row[3] == FOLDER}
    check(targets == {("FolderDlg", "Next"), ("BrowseDlg", "OK"), ("ReadyDlg", "Install")},
          "%s: SetTargetPath %s on the folder's Next, the browse dialog's OK and Install" % (what, FOLDER))
    ready = {row[9] for row in tables["Control"] if row[0] == "ReadyDlg"}
    check("[%s]" % FOLDER in ready, "%s: the ready dialog names the folder" % what)
    secure = dict(tables["Property"]).get("SecureCustomProperties", "").split(";")
    check(FOLDER in secure, "%s: %s crosses to an elevated installation (SecureCustomProperties)" % (what, FOLDER))

    # Forward from the first dialog, then Back all the way.
    properties, road = first_install_properties(), [first_dialog(tables)]
    while road[-1] != "ReadyDlg" and len(road) < 8:
        road.append(next_dialog(press(tables, road[-1], "Next", properties)))
    ends = press(tables, "ReadyDlg", "Install", properties)
    back = ["ReadyDlg"]
    while back[-1] and len(back) < 8:
        back.append(next_dialog(press(tables, back[-1], "Back", dict(first_install_properties())))
                    if control(tables, back[-1], "Back") else None)
    check(road == FIRST_INSTALL and ("EndDialog", "Return") in ends and back[:-1] == FIRST_INSTALL[::-1],
          "%s: a first install goes %s, Install ends the UI, and Back goes all the way (%s)"
          % (what, " -> ".join(FIRST_INSTALL), " -> ".join(str(b) for b in back[:-1])))
    unticked = dict(first_install_properties())
    del unticked[ACCEPTED]
    check(not enabled(tables, "LicenceDlg", "Next", unticked) and enabled(tables, "LicenceDlg", "Next", properties)
          and next_dialog(press(tables, "LicenceDlg", "Next", unticked)) is None,
          "%s: the licence's Next is disabled, and leads nowhere, until the consent is ticked" % what)


# Folders typed or browsed to, and whether the dialogs take them.
FOLDERS = [
    ("C:\\Probe Folder\\", True), ("c:\\probe", True), ("Z:\\", True), ("\\\\server\\share\\Kit", True),
    ("D:\\Programs (x86)\\Kit's", True), ("C:\\Überall", True),
    ("", False), ("Probe Folder", False), ("\\Probe Folder", False), ("C:Probe", False), ("C:", False),
    ("C:/Probe", False), ("C:\\a<b", False), ("C:\\a>b", False), ("C:\\a|b", False), ("C:\\What?", False),
    ("C:\\Star*", False), ('"C:\\Program Files\\Kit"', False), ("\\\\?\\C:\\Long", False),
]


def check_folder_roads(tables, what):
    """The folder's checks and the space's road, pressed at each of the three buttons that pass a
    folder on."""
    wrong = []
    for path, taken in FOLDERS:
        properties = dict(first_install_properties(), **{FOLDER: path})
        sent = press(tables, "FolderDlg", "Next", properties)
        went = ("NewDialog", "PortDlg") in sent and ("SetTargetPath", FOLDER) in sent
        refused = sent == [("SpawnDialog", "FolderInvalidDlg")]
        ok = press(tables, "BrowseDlg", "OK", dict(first_install_properties(), **{FOLDER: path}))
        install = press(tables, "ReadyDlg", "Install", dict(first_install_properties(), **{FOLDER: path}))
        if taken != went or taken == refused or (("EndDialog", "Return") in ok) != taken \
                or (("EndDialog", "Return") in install) != taken or taken == (("NewDialog", "FolderDlg") in install):
            wrong.append(repr(path))
    check(not wrong, "%s: of %d folders, the full paths without a forbidden character are taken and the others "
          "refused at Next, at the browse dialog's OK and at Install%s" % (what, len(FOLDERS), "" if not wrong else
                                                                         " (not %s)" % ", ".join(wrong)))
    full = dict(first_install_properties(), OutOfDiskSpace="1")
    sent = press(tables, "FolderDlg", "Next", dict(full))
    install = press(tables, "ReadyDlg", "Install", dict(full))
    check(sent == [("SetTargetPath", FOLDER), ("SpawnDialog", "OutOfSpaceDlg")]
          and ("NewDialog", "FolderDlg") in install and ("EndDialog", "Return") not in install,
          "%s: with OutOfDiskSpace the folder's Next says so and stays, Install leads back to the folder (%s)"
          % (what, sent))
    refused = dict(first_install_properties(), **{FOLDER: "C:\\a<b"})
    press(tables, "ReadyDlg", "Install", refused)
    says = shown(tables, "FolderDlg", refused) & {"Intro", "Refused", "NoSpace"}
    check(says == {"Refused"} and shown(tables, "FolderDlg", full) & {"Intro", "Refused", "NoSpace"} == {"NoSpace"}
          and shown(tables, "FolderDlg", first_install_properties()) & {"Intro", "Refused", "NoSpace"} == {"Intro"},
          "%s: the folder dialog says why it came back (refused, no space), and otherwise where Setup installs"
          % what)
    # Change, a folder browsed to, then Cancel: the folder there was before.
    properties = first_install_properties()
    press(tables, "FolderDlg", "Change", properties)
    properties[FOLDER] = "C:\\Browsed\\"
    sent = press(tables, "BrowseDlg", "Cancel", properties)
    check(properties[FOLDER] == "C:\\Probe Folder\\" and ("EndDialog", "Return") in sent,
          "%s: Cancel in the browse dialog leaves the folder that there was" % what)


def check_maintenance_unchanged(tables, plain, what):
    """Every dialog that a package given the port dialog alone has, but the first install's port
    and ready dialogs, reads the same; on the installed product the port dialog's Back leads to the
    maintenance dialog alone."""
    mine = {"PortDlg", "ReadyDlg"}
    differ = []
    for table in ("Control", "ControlEvent", "ControlCondition", "EventMapping"):
        a = {row for row in tables[table] if row[0] not in mine and row[0] in {r[0] for r in plain["Dialog"]}}
        b = {row for row in plain[table] if row[0] not in mine}
        if a != b:
            differ.append(table)
    installed = dict(first_install_properties(), Installed="1")
    back = press(tables, "PortDlg", "Back", dict(installed))
    maintenance = [row for row in tables["InstallUISequence"] if row[0] == "MaintenanceDlg"]
    check(not differ and back == press(plain, "PortDlg", "Back", dict(installed)) == [("NewDialog", "MaintenanceDlg")]
          and maintenance == [row for row in plain["InstallUISequence"] if row[0] == "MaintenanceDlg"]
          and shown(tables, "PortDlg", installed) >= {"Back"},
          "%s: the maintenance road is the plain package's: its dialogs, their rows, and Back to the maintenance "
          "dialog on the installed product%s" % (what, "" if not differ else " (not %s)" % ", ".join(differ)))


def rtf(text):
    return text.encode("latin-1") if isinstance(text, str) else text


# RTF as files hold it, and as the dialog's table holds it: a line break ends a control word or is
# nothing, one after a backslash is \par, a tab is \tab, bytes beyond ASCII \'hh (both of a
# double-byte character, whose second may be a backslash), and escapes stay as they are.
LICENCES = [
    ("line breaks after control words", b"{\\rtf1\\ansi\r\n\\b Bold\\b0\r\ntext}", "{\\rtf1\\ansi \\b Bold\\b0 text}"),
    ("a line break inside the text", b"{\\rtf1 words\r\nrun on}", "{\\rtf1 wordsrun on}"),
    ("a backslash before a line break", b"{\\rtf1 line one\\\nline two}", "{\\rtf1 line one\\par line two}"),
    ("a tab", b"{\\rtf1 a\tb\\b\tc}", "{\\rtf1 a\\tab b\\b \\tab c}"),
    ("a byte of codepage 1252", b"{\\rtf1\\ansi\\ansicpg1252 caf\xe9}", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}"),
    ("escapes", b"{\\rtf1 \\'e9\\u8364?\\{\\}\\\\}", "{\\rtf1 \\'e9\\u8364?\\{\\}\\\\}"),
]
# "ソフト" in codepage 932: the second byte of ソ is a backslash.
JAPANESE_HEAD = "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 MS UI Gothic;}}\\f0 "
JAPANESE = JAPANESE_HEAD.encode("ascii") + "ソフト".encode("cp932") + b"}"
JAPANESE_HELD = JAPANESE_HEAD + "\\'83\\'5c\\'83\\'74\\'83\\'67}"


def bmp(width, height, depth=24):
    row = (width * depth // 8 + 3) & ~3
    pixels = bytes(row * height)
    return (b"BM" + (54 + len(pixels)).to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little")
            + (40).to_bytes(4, "little") + width.to_bytes(4, "little", signed=True)
            + height.to_bytes(4, "little", signed=True) + (1).to_bytes(2, "little") + depth.to_bytes(2, "little")
            + bytes(24) + pixels)


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)
    return path


def check_banner(tables, plain, banner, what):
    """Across the top of every full dialog, none of the message boxes: the full dialog grows by the
    banner, its controls move down by it."""
    heights = {row[0]: row[4] for row in plain["Dialog"]}
    wrong = []
    for row in tables["Dialog"]:
        dialog, height = row[0], row[4]
        bitmap = control(tables, dialog, "Banner")
        if dialog in MESSAGE_BOXES:
            if bitmap is not None or height != heights.get(dialog, height):
                wrong.append(dialog)
        elif bitmap is None or bitmap[2:7] != ("Bitmap", 0, 0, row[3], BANNER_HEIGHT) or bitmap[9] != BANNER_BINARY \
                or (dialog in heights and height != heights[dialog] + BANNER_HEIGHT):
            wrong.append(dialog)
    moved = [row[:2] for row in plain["Control"] if row[0] not in MESSAGE_BOXES
             and control(tables, row[0], row[1])[4] != row[4] + BANNER_HEIGHT]
    binary = {row[0]: row[1] for row in tables["Binary"]}
    check(not wrong and not moved and binary.get(BANNER_BINARY) == "Binary." + BANNER_BINARY,
          "%s: the banner tops the %d full dialogs, and none of the message boxes%s" % (
              what, len([r for r in tables["Dialog"] if r[0] not in MESSAGE_BOXES]),
              "" if not (wrong or moved) else " (not %s)" % ", ".join(wrong + ["%s %s" % m for m in moved[:3]])))
    return banner


def stream(package, name):
    return subprocess.run(["msiinfo", "extract", package, name], stdout=subprocess.PIPE, check=True).stdout


def main(kit_folder, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    add = os.path.join(kit_folder, "ui", "add-port-dialog")
    path = lambda name: os.path.join(work, name)  # noqa: E731
    for name in ("CustomActions.wxi",):
        shutil.copy(os.path.join(kit_folder, name), work)
    write(path("CustomActions.dll"), b"module")
    write(path("readme.txt"), b"Kestrel\n")
    package = kit.authors_package(work, "kestrel")
    licence = write(path("licence.rtf"), b"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Tahoma;}}\r\n\\f0 Terms.\\par\r\n}")
    held = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Tahoma;}}\\f0 Terms.\\par }"
    japanese = write(path("licence-ja.rtf"), JAPANESE)
    banner = write(path("banner.bmp"), bmp(400, 53))
    run([add, package, path("plain.msi")], check=True)
    plain = tables_of(path("plain.msi"))

    # The Done-when's command, and the same in de-DE and ja-JP.
    for culture, text, held_text in (("en-US", licence, held), ("de-DE", licence, held), ("ja-JP", japanese, JAPANESE_HELD)):
        out = path("setup-%s.msi" % culture)
        result = run([add, "--culture", culture, "--licence", text, "--folder", FOLDER, package, out])
        if not check(result.returncode == 0 and "with the licence %s and the folder %s" % (text, FOLDER) in result.stdout,
                     "add-port-dialog --culture %s --licence --folder %s: %s" % (culture, FOLDER, (
                         result.stdout + result.stderr).strip().splitlines()[-1])):
            continue
        tables = tables_of(out)
        what = "the %s package" % culture
        PACKAGE_PROPERTIES.clear()
        PACKAGE_PROPERTIES.update(tables["Property"])
        check_structure(tables, what, held_text)
        check_folder_roads(tables, what)
        kit.check_dialogs_hang_together(tables, what)
        kit.check_ice_rules(tables, what)
        kit.check_focus(tables, what)
        if culture == "en-US":
            check_maintenance_unchanged(tables, plain, what)

    # The RTF as the table holds it.
    wrong = []
    for number, (case, data, expected) in enumerate(LICENCES):
        out = path("licence-%d.msi" % number)
        result = run([add, "--licence", write(path("case-%d.rtf" % number), data), "--folder", FOLDER, package, out])
        found = control(tables_of(out), "LicenceDlg", "Licence")[9] if result.returncode == 0 else result.stderr
        if found != expected:
            wrong.append("%s: %r" % (case, found))
    check(not wrong, "the licence's RTF as RTF reads it, in %d cases%s" % (len(LICENCES), "" if not wrong else
                                                                          " (not %s)" % "; ".join(wrong)))
    # Ten times a long licence, and the longest text that msitools writes.
    words = b" ".join([b"The licensee may use the software as these terms allow.\\par"] * 2000)
    big = write(path("big.rtf"), b"{\\rtf1\\ansi " + words + b"}")
    result = run([add, "--licence", big, "--folder", FOLDER, package, path("big.msi")])
    check(result.returncode == 0 and len(control(tables_of(path("big.msi")), "LicenceDlg", "Licence")[9]) == 12 + len(words) + 1,
          "a licence of %d bytes, ten times a long one, is held whole" % os.path.getsize(big))

    # The banner, the kit's Binary row beside the author's, its stream the file.
    # Run from a folder of the person's, which the tool leaves as it was: msiinfo would write a
    # table's streams (Binary/...) into the folder it runs in.
    out, caller = path("banner.msi"), path("caller")
    os.mkdir(caller)
    result = run([add, "--licence", licence, "--folder", FOLDER, "--banner", banner, package, out], cwd=caller)
    if check(result.returncode == 0 and os.listdir(caller) == [], "add-port-dialog --banner, the folder it ran in "
             "left empty (%s; %s)" % (result.stderr.strip(), " ".join(os.listdir(caller)) or "empty")):
        tables = tables_of(out)
        check_banner(tables, tables_of(path("setup-en-US.msi")), banner, "the package with a banner")
        kit.check_ice_rules(tables, "the package with a banner")
        check(stream(out, "Binary." + BANNER_BINARY) == open(banner, "rb").read()
              and stream(out, "Binary.CustomActionsDll") == stream(package, "Binary.CustomActionsDll"),
              "the banner's stream is the file, and the author's Binary rows stay as they were")
        other = write(path("other.bmp"), bmp(200, 30, 8))
        again = run([add, "--banner", other, out])
        check(again.returncode == 0 and stream(out, "Binary." + BANNER_BINARY) == open(other, "rb").read()
              and control(tables_of(out), "LicenceDlg", "Licence")[9] == held,
              "another banner given again takes the place of the first, and the licence stays")

    count = check_refusals(add, package, licence, japanese, banner, work)
    count += check_again(add, package, licence, banner, work)
    check_own_words(add, package, licence, work)
    print("%d check(s) failed" % len(kit.failures) if kit.failures else "all checks passed (%d refusals)" % count)
    return 1 if kit.failures else 0


def check_refusals(add, package, licence, japanese, banner, work):
    path = lambda name: os.path.join(work, name)  # noqa: E731
    binary = write(path("binary.rtf"), b"{\\rtf1 {\\pict\\bin4 \x00\x01\x02\x03}}")
    long = write(path("long.rtf"), b"{\\rtf1 " + b"x" * 131070 + b"}")
    png = write(path("banner.png"), b"\x89PNG\r\n\x1a\n" + bytes(40))
    short = write(path("short.bmp"), bmp(400, 53)[:20])
    flat = write(path("flat.bmp"), bmp(400, 0))
    out = path("refused.msi")
    # A folder and a device that never ends, which check_refusals would read itself.
    before = digest(package)
    for what, given, text in (("a folder", work, "cannot read the licence"),
                              ("a device that never ends", "/dev/zero", "is longer than 16777216 bytes")):
        result = run([add, "--licence", given, package, out])
        lines = result.stderr.strip().splitlines()
        check(result.returncode == 2 and len(lines) == 1 and text in lines[0] and digest(package) == before
              and not os.path.exists(out), "add-port-dialog refuses a licence that is %s in one line (%s)"
              % (what, lines[:1]))
    return 2 + kit.check_refusals(add, [
        ("a licence that is not RTF", ["--licence", banner, "--folder", FOLDER, package, out], "is not RTF"),
        ("a licence that is not there", ["--licence", path("none.rtf"), package, out], "cannot read the licence"),

        ("a licence beyond ASCII in another codepage than the culture's",
         ["--culture", "de-DE", "--licence", japanese, package, out],
         "holds text beyond ASCII in the codepage 932 (\\ansicpg932), but the dialogs of de-DE are in 1252"),
        ("a licence with binary data", ["--licence", binary, package, out], "holds binary data"),
        ("a licence longer than msitools writes", ["--licence", long, package, out], "more than the 131071"),
        ("a folder that the package does not have", ["--folder", "INSTALLDIR", package, out],
         "has no directory INSTALLDIR"),
        ("a private folder", ["--folder", "LocalAppDataFolder", package, out], "is a private property"),
        ("a banner that is a PNG", ["--banner", png, package, out], "is not a BMP"),
        ("a banner cut short", ["--banner", short, package, out], "is not a BMP"),
        ("a banner of no height", ["--banner", flat, package, out], "is not a BMP that a dialog draws"),
        ("--licence without its file", [package, "--licence"], "usage"),
    ]) + (0 if not os.path.exists(out) else check(False, "a refusal left %s" % out))


def check_again(add, package, licence, banner, work):
    """On a package that has the dialog, a culture or a part keeps the parts it has: the tables
    read as those of a package given all of it at once; another folder leaves no row of the first."""
    path = lambda name: os.path.join(work, name)  # noqa: E731
    steps = [
        ("--culture de-DE on the licence and the folder", path("setup-en-US.msi"), ["--culture", "de-DE"],
         ["--culture", "de-DE", "--licence", licence, "--folder", FOLDER]),
        ("--banner on the licence and the folder", path("setup-en-US.msi"), ["--banner", banner],
         ["--licence", licence, "--folder", FOLDER, "--banner", banner]),
        ("--folder TARGETDIR in place of APPDIR", path("setup-en-US.msi"), ["--folder", "TARGETDIR"],
         ["--licence", licence, "--folder", "TARGETDIR"]),
        ("--licence and --folder on the port dialog alone", path("plain.msi"), ["--licence", licence, "--folder", FOLDER],
         ["--licence", licence, "--folder", FOLDER]),
        ("the same parts again", path("setup-en-US.msi"), ["--licence", licence, "--folder", FOLDER],
         ["--licence", licence, "--folder", FOLDER]),
    ]
    for number, (what, start, given, at_once) in enumerate(steps):
        out, fresh = path("again-%d.msi" % number), path("fresh-%d.msi" % number)
        result = run([add] + given + [start, out])
        run([add] + at_once + [package, fresh], check=True)
        a, b = tables_of(out) if result.returncode == 0 else {}, tables_of(fresh)
        # The folder that the kit made secure stays so: it may be the author's wish too.
        rows = lambda t, table: {row for row in t.get(table, []) if row[0] != "SecureCustomProperties"}  # noqa: E731
        differ = [table for table in SETUP_TABLES if rows(a, table) != rows(b, table)]
        stale = [row for row in a.get("ControlEvent", []) + a.get("Control", []) if "APPDIR" in " ".join(map(str, row))] \
            if "TARGETDIR" in given else []
        check(result.returncode == 0 and not differ and not stale,
              "add-port-dialog %s: the tables of a package given it all at once%s" % (
                  what, "" if not (differ or stale) else " (not %s)" % ", ".join(differ + [str(stale[:1])])))
    return 0


def check_own_words(add, package, licence, work):
    """--strings gives the new dialogs the author's words too; one that may not fit its control is
    said, and written."""
    path = os.path.join(work, "words.wxl")
    with open(path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="utf-8"?>\n<WixLocalization xmlns="http://wixtoolset.org/schemas/v4/'
                  'wxl" Culture="en-US">\n')
        for id, text in (("CA_LicenceDlg_Accept", "I &agree to the terms"),
                         ("CA_FolderDlg_FolderLabel", "Install the gateway in " + "this very folder " * 10)):
            out.write("  <String Id=%s Value=%s/>\n" % (quoteattr(id), quoteattr(text)))
        out.write("</WixLocalization>\n")
    out = os.path.join(work, "words.msi")
    result = run([add, "--strings", path, "--licence", licence, "--folder", FOLDER, package, out])
    accept = control(tables_of(out), "LicenceDlg", "Accept") if result.returncode == 0 else None
    check(accept is not None and accept[9] == "I &agree to the terms"
          and "CA_FolderDlg_FolderLabel takes about" in result.stdout,
          "--strings words the new dialogs too, and says which text may not fit (%s)" % [
              line for line in result.stdout.splitlines() if "takes about" in line][:1])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
