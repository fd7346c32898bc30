#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""check_kit.py KIT WORK: checks the generated authoring kit without a WiX 4 compiler.

- The WiX 4+ sources are well-formed, in the v4 namespace, use only elements and attributes of
  that schema that the kit needs, carry no inner-text conditions, and every reference resolves.
- Read back as WiX 4 compiles them into tables, they give exactly the rows of the tables that
  add-port-dialog puts into a wixl package, and the same custom actions as the wixl include.
- A wixl package given the dialog by add-port-dialog holds those rows, and its dialogs hang
  together: tab chains, default and cancel buttons, and the targets of every event.
- The kit's tables and the package pass the ICE rules that dialog and sequence rows can break
  (ICE17, ICE20, ICE31, ICE44, ICE77), and each rule catches its fault in a broken copy.
- add-port-dialog refuses what it must, with one line, and leaves the package as it was.
- Every culture's .wxl, read into the WiX 4 sources, gives that culture's wixl tables, with no
  text left in English; add-port-dialog --culture puts them, the codepage and the refusal's text
  into a package, picks the culture of ProductLanguage unasked, and refuses a string that the
  codepage lacks; generate.py refuses each kind of broken culture table in one line, and ships a
  sound one given to it.
- The kit's program spells none of the description's dialog ids, remembered properties or
  reinstall properties itself: it reads them from the description.
- finish-package and add-port-dialog on a package ten times the kit's own, signed for real and not,
  give the same right answer eight times in a row: the finishing, the second run that changes
  nothing, the refusal of a signed package and of a port stored in the other registry view.
Prints one line per check."""
import hashlib
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape, quoteattr

# The kit's sources: its data and generator, and its program.
KIT_SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "InstallerUtilities", "kit")
DATA = os.path.join(KIT_SOURCES, "data")

WIX4 = "{http://wixtoolset.org/schemas/v4/wxs}"
WIX3 = "{http://schemas.microsoft.com/wix/2006/wi}"
# The part of the WiX 4 schema that the kit uses: element, its allowed parent, its attributes.
SCHEMA = {
    "Wix": (None, set()),
    "Fragment": ("Wix", set()),
    "Binary": ("Fragment", {"Id", "SourceFile"}),
    "CustomAction": ("Fragment", {"Id", "BinaryRef", "DllEntry", "Execute", "Return", "Impersonate", "Property",
                                  "Value", "Error", "HideTarget", "TerminalServerAware"}),
    "CustomActionRef": ("Fragment", {"Id"}),
    "Property": ("Fragment", {"Id", "Value", "Secure"}),
    "RegistrySearch": ("Property", {"Id", "Root", "Key", "Name", "Type", "Bitness"}),
    "InstallExecuteSequence": ("Fragment", set()),
    "Custom": (("InstallUISequence", "InstallExecuteSequence"), {"Action", "Sequence", "Condition"}),
    "UI": ("Fragment", {"Id"}),
    "UIRef": ("UI", {"Id"}),
    "TextStyle": ("UI", {"Id", "FaceName", "Size"}),
    "Dialog": ("UI", {"Id", "Width", "Height", "Title", "NoMinimize", "Modeless", "ErrorDialog"}),
    "Control": ("Dialog", {"Id", "Type", "X", "Y", "Width", "Height", "Text", "Property", "TabSkip", "Default",
                           "Cancel", "Sunken", "Hidden", "ShowCondition", "HideCondition", "EnableCondition",
                           "DisableCondition", "DefaultCondition"}),
    "Subscribe": ("Control", {"Event", "Attribute"}),
    "Publish": (("Control", "UI"), {"Dialog", "Control", "Event", "Value", "Condition", "Order"}),
    "ProgressText": ("UI", {"Action", "Message"}),
    "InstallUISequence": (("UI", "Fragment"), set()),
    "AdminUISequence": ("UI", set()),
    "Show": (("InstallUISequence", "AdminUISequence"), {"Dialog", "Sequence", "OnExit", "Condition"}),
}
VISIBLE, ENABLED, SUNKEN, MODAL, MINIMIZE, ERROR_DIALOG = 1, 2, 4, 2, 4, 65536
# The ControlCondition action of each condition attribute of a WiX 4 Control.
CONDITION_ACTIONS = {"ShowCondition": "Show", "HideCondition": "Hide", "EnableCondition": "Enable",
                     "DisableCondition": "Disable", "DefaultCondition": "Default"}
# The kit's dialog tables, beside the sequence and Property rows it adds.
UI_TABLES = ("Dialog", "Control", "ControlEvent", "EventMapping", "ControlCondition", "TextStyle", "ActionText")
ADDED_ROWS = ("InstallUISequence", "AdminUISequence", "Property")
ON_EXIT = {"success": -1, "cancel": -2, "error": -3}
WXL = "{http://wixtoolset.org/schemas/v4/wxl}"
# en-US's strings, from the kit's own .wxl.
ENGLISH = {}
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)
    return condition


def local(tag):
    return tag.split("}", 1)[1] if "}" in tag else tag


def walk(element, parent=None):
    yield element, parent
    for child in element:
        yield from walk(child, element)


def schema_problems(root):
    problems = []
    for element, parent in walk(root):
        if not element.tag.startswith(WIX4):
            problems.append("%s is outside the v4 namespace" % element.tag)
            continue
        name = local(element.tag)
        if name not in SCHEMA:
            problems.append("element %s" % name)
            continue
        parents, allowed = SCHEMA[name]
        parents = parents if isinstance(parents, tuple) else (parents,)
        if (local(parent.tag) if parent is not None else None) not in parents:
            problems.append("%s inside %s" % (name, local(parent.tag) if parent is not None else "nothing"))
        extra = set(element.attrib) - allowed
        if extra:
            problems.append("%s with %s" % (name, sorted(extra)))
        if (element.text or "").strip():
            problems.append("%s has inner text (a v3 condition?): %r" % (name, element.text.strip()))
    return problems


def check_schema(path):
    root = ET.parse(path).getroot()
    problems = schema_problems(root)
    check(not problems, "%s: v4 schema only, no inner text%s" % (os.path.basename(path),
                                                                  "" if not problems else " (%s)" % "; ".join(problems)))
    return root


def tables_from_wix4(port_dialog):
    """The rows that WiX 4 writes for the UI fragments: Control_First is the first control in the
    tab order, the tab order the authored order of controls without TabSkip, closed into a loop;
    Default and Cancel name the dialog's buttons; a Publish is a ControlEvent row (condition 1
    when it has none); Show rows go to their sequence, OnExit as -1, -2, -3; Modeless drops the modal
    bit and ErrorDialog sets the error bit; Hidden drops a control's visible bit, its condition
    attributes are ControlCondition rows and its Subscribe children EventMapping rows; ProgressText
    is an ActionText row."""
    rows = {name: [] for name in UI_TABLES + ADDED_ROWS}
    for element, parent in walk(port_dialog):
        name = local(element.tag)
        a = element.attrib
        if name == "TextStyle":
            rows["TextStyle"].append((a["Id"], a["FaceName"], int(a["Size"]), None, None))
        elif name == "Property":
            rows["Property"].append((a["Id"], a["Value"]))
        elif name == "ProgressText":
            rows["ActionText"].append((a["Action"], a["Message"], None))
        elif name == "Show":
            sequence = ON_EXIT[a["OnExit"]] if "OnExit" in a else int(a["Sequence"])
            rows[local(parent.tag)].append((a["Dialog"], a.get("Condition"), sequence))
        elif name == "Publish" and local(parent.tag) == "UI":
            rows["ControlEvent"].append((a["Dialog"], a["Control"], a["Event"], a["Value"], a.get("Condition", "1"),
                                         int(a["Order"])))
        elif name == "Dialog":
            controls = [c for c in element if local(c.tag) == "Control"]
            tabbed = [c.attrib["Id"] for c in controls if c.attrib.get("TabSkip") != "yes"]
            default = [c.attrib["Id"] for c in controls if c.attrib.get("Default") == "yes"]
            cancel = [c.attrib["Id"] for c in controls if c.attrib.get("Cancel") == "yes"]
            bits = (VISIBLE | (0 if a.get("Modeless") == "yes" else MODAL) | (0 if a.get("NoMinimize") == "yes" else MINIMIZE)
                    | (ERROR_DIALOG if a.get("ErrorDialog") == "yes" else 0))
            rows["Dialog"].append((a["Id"], 50, 50, int(a["Width"]), int(a["Height"]), bits, a["Title"], tabbed[0],
                                   default[0] if default else None, cancel[0] if cancel else None))
            for control in controls:
                c = control.attrib
                following = None
                if c["Id"] in tabbed:
                    following = tabbed[(tabbed.index(c["Id"]) + 1) % len(tabbed)]
                control_bits = ((0 if c.get("Hidden") == "yes" else VISIBLE) | ENABLED
                                | (SUNKEN if c.get("Sunken") == "yes" else 0))
                rows["Control"].append((a["Id"], c["Id"], c["Type"], int(c["X"]), int(c["Y"]), int(c["Width"]),
                                        int(c["Height"]), control_bits, c.get("Property"), c.get("Text"), following,
                                        None))
                rows["ControlCondition"] += [(a["Id"], c["Id"], action, c[attribute])
                                             for attribute, action in CONDITION_ACTIONS.items() if attribute in c]
                for child in control:
                    p = child.attrib
                    if local(child.tag) == "Subscribe":
                        rows["EventMapping"].append((a["Id"], c["Id"], p["Event"], p["Attribute"]))
                    else:
                        rows["ControlEvent"].append((a["Id"], c["Id"], p["Event"], p["Value"],
                                                     p.get("Condition", "1"), int(p["Order"])))
    return {name: sorted(values) for name, values in rows.items()}


def read_table(text):
    """Rows of an exported (IDT) table, typed by its column types; empty optional cells are None."""
    lines = text.replace("\r\n", "\n").rstrip("\n").split("\n")
    types = lines[1].split("\t")
    rows = []
    for line in lines[3:]:
        cells = line.split("\t")
        row = []
        for cell, column_type in zip(cells, types):
            if cell == "":
                row.append(None if column_type[0].isupper() else "")
            else:
                row.append(int(cell) if column_type[0] in "iI" else cell)
        rows.append(tuple(row))
    return sorted(rows)


def read_rows_sql(path):
    rows = {name: [] for name in ADDED_ROWS}
    for line in open(path):
        table = re.search(r"INSERT INTO `(\w+)`", line).group(1)
        values = re.search(r"VALUES \((.*)\)$", line.strip()).group(1)
        # An empty text is a null cell, as the engine stores it.
        cells = [int(v) if re.fullmatch(r"-?\d+", v) else (v[1:-1] or None)
                 for v in re.findall(r"'[^']*'|-?\d+", values)]
        rows[table].append(tuple(cells))
    return {name: sorted(values) for name, values in rows.items()}


def kit_tables(kit, culture="en-US"):
    tables = {name: read_table(open(os.path.join(kit, "ui", culture, name + ".idt"), encoding="utf-8").read())
              for name in UI_TABLES}
    tables.update(read_rows_sql(os.path.join(kit, "ui", "rows.sql")))
    return tables


def custom_actions(root, namespace, binary_attribute):
    """Each DLL action once: the include gives an action two forms under <?if?>, one per compiler."""
    return sorted({(ca.attrib["Id"], ca.attrib[binary_attribute], ca.attrib["DllEntry"], ca.attrib["Execute"],
                    ca.attrib["Return"], ca.attrib["Impersonate"]) for ca in root.iter(namespace + "CustomAction")
                   if "DllEntry" in ca.attrib})


# The CustomAction table's Type bits as WiX compiles Execute, Return and Impersonate: a DLL from the
# Binary table, its result ignored, in the script, as rollback or commit, without impersonation
# (only in the script), TerminalServerAware.
DLL, CONTINUE, IN_SCRIPT, ROLLBACK, COMMIT, NO_IMPERSONATE, TS_AWARE = 1, 64, 1024, 256, 512, 2048, 16384
EXECUTE_BITS = {"immediate": 0, "deferred": IN_SCRIPT, "rollback": IN_SCRIPT | ROLLBACK, "commit": IN_SCRIPT | COMMIT}


def dll_action_type(a):
    """The Type of a DLL action from the Binary table, as the compilers write it."""
    bits = EXECUTE_BITS[a.get("Execute", "immediate")]
    return (DLL | bits | (CONTINUE if a.get("Return") == "ignore" else 0)
            | (NO_IMPERSONATE if bits and a.get("Impersonate") == "no" else 0)
            | (TS_AWARE if a.get("TerminalServerAware") == "yes" else 0))


def wix4_action_types(root):
    return {ca.attrib["Id"]: dll_action_type(ca.attrib) for ca in root.iter(WIX4 + "CustomAction")
            if "DllEntry" in ca.attrib}


def check_references(custom_root, port_root):
    binaries = {b.attrib["Id"] for b in custom_root.iter(WIX4 + "Binary")}
    actions = {ca.attrib["Id"] for ca in custom_root.iter(WIX4 + "CustomAction")}
    check(all(ca.attrib["BinaryRef"] in binaries for ca in custom_root.iter(WIX4 + "CustomAction")),
          "every BinaryRef names the Binary")
    dialogs = {d.attrib["Id"]: {c.attrib["Id"] for c in d if local(c.tag) == "Control"}
               for d in port_root.iter(WIX4 + "Dialog")}
    uis = {ui.attrib["Id"] for ui in port_root.iter(WIX4 + "UI")}
    problems = []
    for element, parent in walk(port_root):
        name = local(element.tag)
        a = element.attrib
        if name == "Publish":
            if a["Event"] == "DoAction" and a["Value"] not in actions:
                problems.append("DoAction %s" % a["Value"])
            if a["Event"] in ("NewDialog", "SpawnDialog") and a["Value"] not in dialogs:
                problems.append("%s %s" % (a["Event"], a["Value"]))
            if local(parent.tag) == "UI" and a["Control"] not in dialogs.get(a["Dialog"], set()):
                problems.append("Publish on %s/%s" % (a["Dialog"], a["Control"]))
        if name == "Show" and a["Dialog"] not in dialogs:
            problems.append("Show %s" % a["Dialog"])
        if name in ("UIRef",) and a["Id"] not in uis:
            problems.append("UIRef %s" % a["Id"])
        if name == "CustomActionRef" and a["Id"] not in actions:
            problems.append("CustomActionRef %s" % a["Id"])
    check(not problems, "every dialog, control, action and UI that the WiX 4 sources name exists%s" %
          ("" if not problems else " (%s)" % ", ".join(problems)))


def check_dialogs_hang_together(tables, what):
    controls = {}
    for row in tables["Control"]:
        controls.setdefault(row[0], {})[row[1]] = row
    problems = []
    for dialog, _, _, _, _, _, _, first, default, cancel in tables["Dialog"]:
        own = controls.get(dialog, {})
        for role, control in (("first", first), ("default", default), ("cancel", cancel)):
            if control is not None and control not in own:
                problems.append("%s %s of %s" % (role, control, dialog))
        # The tab chain from Control_First visits every control with a Control_Next and comes back.
        chain, seen = first, []
        while chain is not None and chain not in seen and chain in own:
            seen.append(chain)
            chain = own[chain][10]
        tabbed = {name for name, row in own.items() if row[10] is not None}
        if chain != first or set(seen) != tabbed:
            problems.append("tab chain of %s" % dialog)
    names = {row[0] for row in tables["Dialog"]}
    for table in ("ControlEvent", "EventMapping", "ControlCondition"):
        for dialog, control, *_ in tables[table]:
            if control not in controls.get(dialog, {}):
                problems.append("%s row of %s/%s" % (table, dialog, control))
    for dialog, control, event, argument, _, _ in tables["ControlEvent"]:
        if event in ("NewDialog", "SpawnDialog") and argument not in names:
            problems.append("%s %s" % (event, argument))
    check(not problems, "%s: tab chains, default and cancel buttons and event targets hang together%s" % (
        what, "" if not problems else " (%s)" % ", ".join(problems)))


# The ICE rules that dialog and sequence rows can break, each written from Microsoft's description
# of the rule, over tables as read_table gives them (columns in table order). Each returns the
# problems it found.
PUSH_BUTTON_PICTURE, ERROR_BUTTONS = 0x40000 | 0x80000, ("ErrorAbort", "ErrorCancel", "ErrorIgnore", "ErrorNo",
                                                          "ErrorOk", "ErrorRetry", "ErrorYes")
LIST_TABLES = {"RadioButtonGroup": "RadioButton", "ComboBox": "ComboBox", "ListBox": "ListBox", "ListView": "ListView"}


def ice17(t):
    """Control references by type: a push button has an event; a bitmap or icon (or a push button
    showing one) names a Binary row; a list control's property has its rows, except the list of
    files in use, which the engine fills."""
    binaries = {row[0] for row in t.get("Binary", [])}
    with_events = {(row[0], row[1]) for row in t["ControlEvent"]}
    problems = []
    for dialog, control, kind, _, _, _, _, bits, prop, text, *_ in t["Control"]:
        if kind == "PushButton" and (dialog, control) not in with_events:
            problems.append("push button %s/%s has no event" % (dialog, control))
        if (kind in ("Bitmap", "Icon") or (kind == "PushButton" and (bits or 0) & PUSH_BUTTON_PICTURE)) \
                and text not in binaries:
            problems.append("%s/%s names no Binary row" % (dialog, control))
        if kind in LIST_TABLES and not (kind == "ListBox" and prop == "FileInUseProcess") and \
                prop not in {row[0] for row in t.get(LIST_TABLES[kind], [])}:
            problems.append("%s/%s: no %s rows for %s" % (dialog, control, LIST_TABLES[kind], prop))
    return problems


def end_dialog_events(t, dialog):
    """(control, argument) of each push button's EndDialog event on `dialog`."""
    kinds = {(row[0], row[1]): row[2] for row in t["Control"]}
    return {(control, argument) for d, control, event, argument, *_ in t["ControlEvent"]
            if d == dialog and event == "EndDialog" and kinds.get((d, control)) == "PushButton"}


def ice20(t):
    """The standard dialogs: end dialogs at -1, -2, -3 in both UI sequences; a FilesInUse dialog
    with the list of FileInUseProcess and Exit, Retry and Ignore; the ErrorDialog property's dialog
    with the error bit, an ErrorText text and every Error button ending the dialog with its name."""
    dialogs = {row[0]: row for row in t["Dialog"]}
    controls = {(row[0], row[1]): row for row in t["Control"]}
    problems = []
    for table in ("InstallUISequence", "AdminUISequence"):
        for number in (-1, -2, -3):
            if not [row for row in t[table] if row[2] == number and row[0] in dialogs]:
                problems.append("%s has no dialog at %d" % (table, number))
    if "FilesInUse" not in dialogs:
        problems.append("no FilesInUse dialog")
    else:
        if not [row for row in t["Control"] if row[0] == "FilesInUse" and row[2] == "ListBox"
                and row[8] == "FileInUseProcess"]:
            problems.append("FilesInUse lists no FileInUseProcess")
        missing = {"Exit", "Retry", "Ignore"} - {argument for _, argument in end_dialog_events(t, "FilesInUse")}
        if missing:
            problems.append("FilesInUse cannot end with %s" % ", ".join(sorted(missing)))
    error = dict(t["Property"]).get("ErrorDialog")
    if error not in dialogs:
        problems.append("ErrorDialog names no dialog (%s)" % error)
    else:
        if not (dialogs[error][5] or 0) & ERROR_DIALOG:
            problems.append("%s lacks the error bit" % error)
        if controls.get((error, "ErrorText"), (None,) * 3)[2] != "Text":
            problems.append("%s has no ErrorText text" % error)
        ends = end_dialog_events(t, error)
        problems += ["%s: %s does not end the dialog with its name" % (error, button)
                     for button in ERROR_BUTTONS if (button, button) not in ends]
    return problems


def ice31(t):
    """Text styles: DefaultUIFont and every {\\Style} or {&Style} in a control's text name a row (a
    ScrollableText's text is RTF, whose braces are its own)."""
    styles = {row[0] for row in t["TextStyle"]}
    used = [("DefaultUIFont", dict(t["Property"]).get("DefaultUIFont"))]
    used += [("%s/%s" % (row[0], row[1]), style) for row in t["Control"] if row[2] != "ScrollableText"
             for style in re.findall(r"\{[\\&]([^}]*)\}", row[9] or "")]
    return ["%s uses the text style %s" % (where, style) for where, style in used if style not in styles]


def ice44(t):
    """NewDialog, SpawnDialog and SpawnWaitDialog name a dialog."""
    dialogs = {row[0] for row in t["Dialog"]}
    return ["%s/%s: %s %s" % (dialog, control, event, argument) for dialog, control, event, argument, *_ in
            t["ControlEvent"] if event in ("NewDialog", "SpawnDialog", "SpawnWaitDialog") and argument not in dialogs]


def ice77(t):
    """An action in the installation script (type bit 1024) is sequenced after InstallInitialize
    and before InstallFinalize."""
    sequence = {row[0]: row[2] for row in t.get("InstallExecuteSequence", [])}
    first, last = sequence.get("InstallInitialize", 1500), sequence.get("InstallFinalize", 6600)
    return ["%s at %d, outside %d..%d" % (action, sequence[action], first, last)
            for action, kind, *_ in t.get("CustomAction", [])
            if kind & 1024 and action in sequence and not first < sequence[action] < last]


ICE_RULES = [("ICE17", ice17), ("ICE20", ice20), ("ICE31", ice31), ("ICE44", ice44), ("ICE77", ice77)]


def broken(tables, table, keep=lambda row: True, add=()):
    """A copy of `tables` with the rows of `table` that `keep` refuses dropped and `add` added."""
    copy = dict(tables)
    copy[table] = [row for row in tables.get(table, []) if keep(row)] + list(add)
    return copy


def check_ice_rules(tables, what):
    for rule, function in ICE_RULES:
        problems = function(tables)
        check(not problems, "%s: %s passes%s" % (what, rule, "" if not problems else " (%s)" % "; ".join(problems)))


def check_ice_rules_catch(tables):
    """Each rule finds the fault it is about in the kit's tables made wrong in one place."""
    cases = [
        ("ICE17", "a push button without events", broken(tables, "ControlEvent", lambda r: r[:2] != ("ExitDlg", "Finish"))),
        ("ICE17", "a bitmap without its Binary row",
         broken(tables, "Control", add=[("ExitDlg", "Logo", "Bitmap", 0, 0, 9, 9, 1, None, "LogoBmp", None, None)])),
        ("ICE20", "no failure dialog in AdminUISequence", broken(tables, "AdminUISequence", lambda r: r[2] != -3)),
        ("ICE20", "a FilesInUse dialog without Retry",
         broken(tables, "ControlEvent", lambda r: r[:2] != ("FilesInUse", "Retry"))),
        ("ICE20", "an error dialog without the error bit",
         broken(tables, "Dialog", lambda r: r[0] != "ErrorDlg",
                [r[:5] + (r[5] & ~ERROR_DIALOG,) + r[6:] for r in tables["Dialog"] if r[0] == "ErrorDlg"])),
        ("ICE31", "DefaultUIFont naming no style",
         broken(tables, "Property", lambda r: r[0] != "DefaultUIFont", [("DefaultUIFont", "NoSuchFont")])),
        ("ICE44", "a NewDialog to no dialog",
         broken(tables, "ControlEvent", add=[("ReadyDlg", "Back", "NewDialog", "NoSuchDlg", "1", 9)])),
        ("ICE77", "a deferred action before InstallInitialize",
         broken(broken(tables, "CustomAction", add=[("Late", 1025, "B", "E")]), "InstallExecuteSequence",
                add=[("InstallInitialize", None, 1500), ("InstallFinalize", None, 6600), ("Late", None, 1002)])),
    ]
    rules = dict(ICE_RULES)
    for rule, fault, fixture in cases:
        check(rules[rule](fixture), "%s catches %s" % (rule, fault))


# What each question of the kit opens on, with the focus and as its default: the cancel question on
# its No (which goes on with the work), the removal's on Remove (the step that the person has just
# chosen; Escape there changes nothing).
QUESTIONS = {"CancelDlg": "No", "RemoveDlg": "Remove"}


def focus_problems(t):
    """Where a dialog opens on a push button, that button is its default: Windows presses the focused
    button on Enter (and on Space), Wine the default, so the two must agree; a question opens on the
    answer that QUESTIONS names."""
    kinds = {(row[0], row[1]): row[2] for row in t["Control"]}
    problems = []
    for dialog, _, _, _, _, _, _, first, default, _ in t["Dialog"]:
        if kinds.get((dialog, first)) == "PushButton" and default is not None and first != default:
            problems.append("%s opens on %s, its default is %s" % (dialog, first, default))
        if dialog in QUESTIONS and first != QUESTIONS[dialog]:
            problems.append("the question %s opens on %s, not %s" % (dialog, first, QUESTIONS[dialog]))
    return problems + ["no question %s" % name for name in sorted(set(QUESTIONS) - {row[0] for row in t["Dialog"]})]


def check_focus(tables, what):
    problems = focus_problems(tables)
    check(not problems, "%s: every dialog opens on its default button, each question on its answer%s"
          % (what, "" if not problems else " (%s)" % "; ".join(problems)))


def check_focus_catches(tables):
    """The cancel question as 1.2.0 had it, opening on Yes, and a removal's opening on Back."""
    for dialog, first in (("CancelDlg", "Yes"), ("RemoveDlg", "Back")):
        fixture = broken(tables, "Dialog", lambda r: r[0] != dialog,
                         [r[:7] + (first,) + r[8:] for r in tables["Dialog"] if r[0] == dialog])
        check(focus_problems(fixture), "the focus rule catches %s opening on %s" % (dialog, first))


# msiinfo export writes a table's streams (Binary/...) into the folder it runs in: a scratch folder,
# never the caller's.
EXPORTS = tempfile.TemporaryDirectory(prefix="check_kit-exports.")


def run(arguments, **kw):
    if arguments[:2] == ["msiinfo", "export"] and "cwd" not in kw:
        arguments = arguments[:2] + [os.path.abspath(arguments[2])] + arguments[3:]
        kw["cwd"] = EXPORTS.name
    return subprocess.run(arguments, capture_output=True, text=True, **kw)


def digest(path):
    return hashlib.sha256(open(path, "rb").read()).hexdigest()


def check_refusals(tool, refusals):
    """Each (what, arguments, text): the tool fails with one line holding text and changes no file."""
    for what, arguments, text in refusals:
        before = {path: digest(path) for path in arguments if os.path.exists(path)}
        result = run([tool] + arguments)
        lines = [line for line in result.stderr.splitlines() if line.strip()]
        unchanged = all(digest(path) == value for path, value in before.items())
        check(result.returncode != 0 and len(lines) == 1 and text in lines[0] and unchanged,
              "%s refuses %s in one line, changing nothing (%s)" % (os.path.basename(tool), what,
                                                                    lines[0] if lines else "silent"))
    return len(refusals)


PRODUCT = """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Kit Check" Language="1033" Version="1.0.0" Manufacturer="tests"
           UpgradeCode="2a7b0c1d-3e4f-4a5b-8c6d-7e8f9a0b1c2d">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perUser"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Component Id="CheckStore" Guid="5e2d3c4b-6a7f-4e8d-9cab-1d2e3f4a5b6c">
        <RegistryValue Root="HKCU" Key="Software\\Kit\\Check" Name="LicenseServerPort" Value="[LICENSE_SERVER_PORT]"
                       Type="string" KeyPath="yes"/>
      </Component>
    </Directory>
    <Feature Id="Check" Level="1"><ComponentRef Id="CheckStore"/></Feature>
    %s
  </Product>
</Wix>
"""


def check_package(kit, work):
    """A wixl package from the include, given the dialog, and add-port-dialog's refusals."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "x64"))
    for name in ("CustomActions.wxi",):
        shutil.copy(os.path.join(kit, name), work)
    open(os.path.join(work, "CustomActions.dll"), "wb").write(b"module")
    packages = {"kit": "<?include CustomActions.wxi ?>",
                "bare": '<Property Id="X" Value="1"/>',
                "font": '<?include CustomActions.wxi ?><Property Id="DefaultUIFont" Value="Other"/>'}
    for name, body in packages.items():
        open(os.path.join(work, name + ".wxs"), "w").write(PRODUCT % body)
        run(["wixl", "-o", name + ".msi", name + ".wxs"], cwd=work, check=True)
    add = os.path.join(kit, "ui", "add-port-dialog")
    package = os.path.join(work, "kit.msi")
    shutil.copy(package, os.path.join(work, "kit-original.msi"))
    added = run([add, package, os.path.join(work, "with-dialog.msi")])
    check(added.returncode == 0 and digest(package) == digest(os.path.join(work, "kit-original.msi")),
          "add-port-dialog with an output file leaves the package itself alone")
    tables = {}
    for name in UI_TABLES + ADDED_ROWS + ("CustomAction", "InstallExecuteSequence"):
        exported = run(["msiinfo", "export", os.path.join(work, "with-dialog.msi"), name], check=True).stdout
        tables[name] = read_table(exported)
    expected = kit_tables(kit)
    for name in UI_TABLES:
        check(tables[name] == expected[name], "the package's %s table is the kit's (%d rows)" % (name, len(expected[name])))
    for name in ADDED_ROWS:
        check(set(expected[name]) <= set(tables[name]), "the package's %s holds the kit's rows" % name)
    check_dialogs_hang_together(tables, "the package")
    check_ice_rules(tables, "the package")
    check_focus(tables, "the package")

    signed = os.path.join(work, "signed.msi")
    shutil.copy(package, signed)
    run(["msibuild", signed, "-a", "\x05DigitalSignature", os.path.join(work, "kit.wxs")], check=True)
    other_ui = other_authors_dialog(package, os.path.join(work, "other-ui.msi"))
    refusals = [
        ("a package with another author's dialogs", [other_ui], "already has dialogs"),
        ("a package without the include", [os.path.join(work, "bare.msi")], "no ValidatePortNumber"),
        ("a package with a UI font of its own", [os.path.join(work, "font.msi")], "DefaultUIFont"),
        ("a signed package", [signed], "is signed"),
        ("a file that is not a package", [os.path.join(work, "kit.wxs")], "not an installer package"),
        ("no package", [os.path.join(work, "none.msi")], "no package"),
        ("no arguments", [], "usage"),
    ]
    return check_refusals(add, refusals)


def other_authors_dialog(package, path):
    """PACKAGE with a dialog of another author's UI (a Dialog table of its own) as PATH."""
    shutil.copy(package, path)
    idt = os.path.join(os.path.dirname(path), "Dialog.idt")
    with open(idt, "w", newline="\r\n") as out:
        out.write("Dialog\tHCentering\tVCentering\tWidth\tHeight\tAttributes\tTitle\tControl_First\tControl_Default\t"
                  "Control_Cancel\ns72\ti2\ti2\ti2\ti2\tI4\tL128\ts50\tS50\tS50\nDialog\tDialog\n"
                  "WelcomeDlg\t50\t50\t370\t270\t3\tWelcome\tNext\tNext\tCancel\n")
    run(["msibuild", path, "-i", idt], check=True)
    return path


# Values for the remembered port's variables, the same in the WiX 4 read-back and the wixl build.
PORT_VARIABLES = {"CustomActionsPortKey": r"Software\Kit\Check", "CustomActionsPortRoot": "HKCU",
                  "CustomActionsPortName": "LicenseServerPort", "CustomActionsPortDefault": "27000",
                  "CustomActionsPortBitness": "always32",
                  # A second remembered property, which only the generator's test has.
                  "CustomActionsHostKey": r"Software\Kit\Check", "CustomActionsHostRoot": "HKCU",
                  "CustomActionsHostName": "LicenseServerHost", "CustomActionsHostDefault": "license.example",
                  "CustomActionsHostBitness": "always32"}
ROOTS = {"HKCR": 0, "HKCU": 1, "HKLM": 2, "HKU": 3}
RAW, SIXTY_FOUR = 2, 16


def substitute(text):
    """Variables from PORT_VARIABLES, localisation strings in en-US (finish-package's own language)."""
    text = re.sub(r"\$\(var\.(\w+)\)", lambda m: PORT_VARIABLES[m.group(1)], text)
    return re.sub(r"!\(loc\.(\w+)\)", lambda m: ENGLISH[m.group(1)], text)


def rows_from_wix4_remembered_port(root):
    """The rows that WiX 4 writes for RememberedPort.wxs, with PORT_VARIABLES: type 51 for a
    Property/Value action, 19 for an Error action; Custom rows per sequence; the search as RegLocator
    and AppSearch rows; Secure properties in SecureCustomProperties."""
    rows = {"CustomAction": [], "InstallUISequence": [], "InstallExecuteSequence": [], "RegLocator": [],
            "AppSearch": [], "Secure": []}
    for element, parent in walk(root):
        name, a = local(element.tag), {k: substitute(v) for k, v in element.attrib.items()}
        if name == "CustomAction" and "Property" in a:
            rows["CustomAction"].append((a["Id"], 51, a["Property"], a["Value"]))
        elif name == "CustomAction" and "Error" in a:
            rows["CustomAction"].append((a["Id"], 19, None, a["Error"]))
        elif name == "CustomAction" and "DllEntry" in a:
            rows["CustomAction"].append((a["Id"], dll_action_type(a), a.get("BinaryRef", a.get("BinaryKey")),
                                         a["DllEntry"]))
        elif name == "Custom":
            condition = a.get("Condition", (element.text or "").strip() or None)
            rows[local(parent.tag)].append((a["Action"], condition, int(a["Sequence"])))
        elif name == "RegistrySearch":
            bits = RAW | (SIXTY_FOUR if a.get("Bitness", a.get("Win64")) in ("always64", "yes") else 0)
            rows["RegLocator"].append((a["Id"], ROOTS[a["Root"]], a["Key"], a["Name"], bits))
            rows["AppSearch"].append((parent.attrib["Id"], a["Id"]))
        elif name == "Property" and a.get("Secure") == "yes":
            rows["Secure"].append(a["Id"])
    return {table: sorted(values) for table, values in rows.items()}


def rows_of_package(package, reference):
    """The same rows, read from a built package: only the actions and sequence rows that the WiX 4
    source names, so that standard actions and other authors' rows stay out of it."""
    tables = {name: read_table(run(["msiinfo", "export", package, name], check=True).stdout)
              for name in ("CustomAction", "InstallUISequence", "InstallExecuteSequence", "RegLocator", "AppSearch",
                           "Property")}
    actions = {row[0] for row in reference["CustomAction"]}
    sequenced = {row[0] for table in ("InstallUISequence", "InstallExecuteSequence") for row in reference[table]}
    secure = dict(tables["Property"]).get("SecureCustomProperties", "").split(";")
    return {"CustomAction": sorted((a, t, s, v) for a, t, s, v, *_ in tables["CustomAction"] if a in actions),
            "InstallUISequence": sorted(r for r in tables["InstallUISequence"] if r[0] in sequenced),
            "InstallExecuteSequence": sorted(r for r in tables["InstallExecuteSequence"] if r[0] in sequenced),
            "RegLocator": tables["RegLocator"], "AppSearch": tables["AppSearch"],
            "Secure": sorted(p for p in secure if p in reference["Secure"])}


def check_remembered_port(kit, work, wix4_root):
    """A wixl package with the include's remembered port, finished by finish-package, holds exactly
    the rows of the WiX 4 source; finish-package is idempotent and refuses what it must."""
    reference = rows_from_wix4_remembered_port(wix4_root)
    check(reference["CustomAction"] and reference["InstallExecuteSequence"] and reference["Secure"],
          "RememberedPort.wxs has actions, execute rows and a secure property")
    defines = []
    for name in ("CustomActionsPortKey", "CustomActionsPortRoot", "CustomActionsPortDefault"):
        defines += ["-D", "%s=%s" % (name, PORT_VARIABLES[name])]
    run(["wixl", "-o", "port.msi"] + defines + ["kit.wxs"], cwd=work, check=True)
    package = os.path.join(work, "port.msi")
    finish = os.path.join(kit, "finish-package")
    first = run([finish, package])
    check(first.returncode == 0, "finish-package finishes a wixl package with the remembered port")
    built = rows_of_package(package, reference)
    for table in sorted(reference):
        check(built[table] == reference[table], "the finished wixl package and RememberedPort.wxs agree on %s (%d rows)"
              % (table, len(reference[table])))
    in_script = {row[0]: row[1] for row in read_table(run(["msiinfo", "export", package, "CustomAction"]).stdout)}
    check(in_script.get("LaunchProcessSyncRollback") == 3329 and in_script.get("LaunchProcessSyncCommit") == 3585,
          "finish-package gives the rollback and commit forms their in-script types (3329, 3585)")
    check_wix3_branch(kit, package)
    compiled = wix4_action_types(ET.parse(os.path.join(kit, "wix4", "CustomActions.wxs")).getroot())
    differ = ["%s %s, WiX 4 %d" % (action, in_script.get(action), type) for action, type in sorted(compiled.items())
              if in_script.get(action) != type]
    check(not differ, "the finished wixl package gives each of the %d DLL actions the type that WiX 4 compiles%s" % (
        len(compiled), "" if not differ else " (%s)" % "; ".join(differ)))
    before = digest(package)
    again = run([finish, package])
    check(again.returncode == 0 and digest(package) == before and "needed nothing" in again.stdout,
          "finish-package run twice changes nothing the second time")

    taken = os.path.join(work, "taken.msi")
    run(["wixl", "-o", "taken.msi"] + defines + ["kit.wxs"], cwd=work, check=True)
    run(["msibuild", taken, "-q", "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) "
         "VALUES ('RemoveAppdirTrailingBackslash', '1', 1002)"], check=True)
    signed = os.path.join(work, "port-signed.msi")
    shutil.copy(package, signed)
    run(["msibuild", signed, "-a", "\x05DigitalSignature", os.path.join(work, "kit.wxs")], check=True)
    refusals = [
        ("a package whose slot for the refusal is taken", [taken], "where RefuseInvalidPort goes"),
        ("a package without the include", [os.path.join(work, "bare.msi")], "no ValidatePortNumber"),
        ("a signed package", [signed], "is signed"),
        ("a file that is not a package", [os.path.join(work, "kit.wxs")], "not an installer package"),
        ("no arguments", [], "usage"),
    ]
    return check_refusals(finish, refusals)


def preprocess(text, variables):
    """The include as a WiX 3 preprocessor leaves it, for the directives that the include uses:
    ifdef, ifndef, if = / !=, else, endif, define and error, one to a line."""
    variables, kept, stack = dict(variables), [], []
    for line in text.splitlines():
        directive = re.fullmatch(r"\s*<\?(\w+)\s*(.*?)\s*\?>\s*", line)
        live = all(stack)
        if not directive:
            if live:
                kept.append(re.sub(r"\$\(var\.(\w+)\)", lambda m: variables[m.group(1)], line))
            continue
        word, rest = directive.groups()
        if word in ("ifdef", "ifndef"):
            stack.append((rest[len("var."):] in variables) == (word == "ifdef"))
        elif word == "if":
            name, operator, value = re.fullmatch(r'\$\(var\.(\w+)\) (=|!=) "(.*)"', rest).groups()
            stack.append((variables.get(name) == value) == (operator == "="))
        elif word == "else":
            stack[-1] = not stack[-1]
        elif word == "endif":
            stack.pop()
        elif word == "define" and live:
            name, value = re.fullmatch(r'(\w+) = "(.*)"', rest).groups()
            variables[name] = value
        elif word == "error" and live:
            raise ValueError("the include stops the build: " + rest)
    return "\n".join(kept)


def check_wix3_branch(kit, package):
    """The include as WiX 3 proper builds it (CustomActionsToolset=wix3) authors natively every row
    that finish-package writes into a wixl package: read back into tables, its custom actions,
    sequence rows, search and secure properties are those of the finished wixl package."""
    variables = {name: PORT_VARIABLES[name] for name in ("CustomActionsPortKey", "CustomActionsPortRoot",
                                                         "CustomActionsPortDefault")}
    variables.update(CustomActionsToolset="wix3")
    root = ET.fromstring(preprocess(open(os.path.join(kit, "CustomActions.wxi"), encoding="utf-8").read(), variables))
    reference = rows_from_wix4_remembered_port(root)
    built = rows_of_package(package, reference)
    check(any(row[1] == 19 for row in reference["CustomAction"]), "the include's WiX 3 branch authors the refusal")
    for table in sorted(reference):
        check(built[table] == reference[table], "the include built by WiX 3 proper and the finished wixl package "
              "agree on %s (%d rows)" % (table, len(reference[table])))
    try:
        preprocess(open(os.path.join(kit, "CustomActions.wxi"), encoding="utf-8").read(),
                   dict(variables, CustomActionsToolset="wix4"))
        check(False, "the include refuses a toolset it does not know")
    except ValueError as refusal:
        check("wixl or wix3" in str(refusal), "the include refuses a toolset it does not know")


def check_second_remembered_property(kit, work):
    """A second remembered property is one entry of data: the generator renders its search, actions and
    rows in both dialects, next to the port's, and the two read back into the same rows as a finished
    wixl package built from the rendered include."""
    # The entry, appended to a copy of the description, which the generator and the tools both read.
    host = textwrap.dedent("""
        REMEMBERED_PROPERTIES.append(RememberedProperty(
            "LICENSE_SERVER_HOST", "CUSTOMACTIONS_REMEMBERED_HOST", "CustomActionsRememberedHost",
            "CustomActionsHostGiven", "CustomActionsHostKey", Variable("CustomActionsHostRoot", "HKLM"),
            Variable("CustomActionsHostName", "LicenseServerHost"), "CustomActionsHostDefault",
            ViewVariables("CustomActionsHostWin64", "CustomActionsHostBitness"),
            RememberedIds("MarkHostGiven", "TakeRememberedHost", "SetDefaultHost"), first_sequence=60))
        """)
    tree = os.path.join(work, "second-tree")
    shutil.rmtree(tree, ignore_errors=True)
    shutil.copytree(KIT_SOURCES, os.path.join(tree, "InstallerUtilities", "kit"))
    source = os.path.join(tree, "InstallerUtilities", "kit", "data")
    # generate.py ships the Wine scripts from the project's scripts/ beside it.
    shutil.copytree(os.path.join(KIT_SOURCES, "..", "..", "scripts"), os.path.join(tree, "scripts"))
    with open(os.path.join(source, "description.py"), "a") as out:
        out.write(host)
    folder = os.path.join(work, "second")
    shutil.rmtree(folder, ignore_errors=True)
    run([sys.executable, os.path.join(source, "generate.py"), folder], check=True)
    open(os.path.join(folder, "CustomActions.dll"), "wb").write(b"module")
    open(os.path.join(folder, "second.wxs"), "w").write(PRODUCT % """<?include CustomActions.wxi ?>
    <DirectoryRef Id="TARGETDIR">
      <Component Id="HostStore" Guid="6f3e4d5c-7b8a-4f9e-8dbc-2e3f4a5b6c7d">
        <RegistryValue Root="HKCU" Key="Software\\Kit\\Check" Name="LicenseServerHost" Value="[LICENSE_SERVER_HOST]"
                       Type="string" KeyPath="yes"/>
      </Component>
    </DirectoryRef>
    <Feature Id="Host" Level="1"><ComponentRef Id="HostStore"/></Feature>""")
    defines = []
    for name in ("CustomActionsPortKey", "CustomActionsPortRoot", "CustomActionsPortDefault", "CustomActionsHostKey",
                 "CustomActionsHostRoot", "CustomActionsHostDefault"):
        defines += ["-D", "%s=%s" % (name, PORT_VARIABLES[name])]
    run(["wixl", "-o", "second.msi"] + defines + ["second.wxs"], cwd=folder, check=True)
    package = os.path.join(folder, "second.msi")
    check(run([os.path.join(folder, "finish-package"), package]).returncode == 0,
          "finish-package finishes a package with two remembered properties")
    reference = rows_from_wix4_remembered_port(ET.parse(os.path.join(folder, "wix4", "RememberedPort.wxs")).getroot())
    built = rows_of_package(package, reference)
    check(built == reference and [row[0] for row in reference["AppSearch"]] == [
        "CUSTOMACTIONS_REMEMBERED_HOST", "CUSTOMACTIONS_REMEMBERED_PORT"],
          "a second remembered property: its WiX 4 rows and the finished wixl package agree, beside the port's")
    rows = {row[0]: row for row in reference["InstallExecuteSequence"]}
    check(rows.get("SetDefaultHost") == ("SetDefaultHost", 'NOT LICENSE_SERVER_HOST AND NOT CustomActionsHostGiven '
                                         'AND NOT REMOVE~="ALL"', 62) and ("SetDefaultHost", 51, "LICENSE_SERVER_HOST",
                                                                           "license.example") in reference["CustomAction"],
          "a remembered property without a check takes the default when none is given or remembered")


def check_other_file_system(kit, work):
    """add-port-dialog writes onto another file system (a tmpfs) whole, leaving no staged copy, and
    an msibuild that fails there leaves the earlier output as it was."""
    target = "/dev/shm"
    if not os.path.isdir(target) or os.stat(target).st_dev == os.stat(work).st_dev:
        check(False, "a tmpfs at /dev/shm on another file system than %s" % work)
        return
    out_dir = os.path.join(target, "kit-check-%d" % os.getpid())
    os.makedirs(out_dir)
    try:
        add = os.path.join(kit, "ui", "add-port-dialog")
        output = os.path.join(out_dir, "with-dialog.msi")
        result = run([add, os.path.join(work, "kit.msi"), output])
        tables = {name: read_table(run(["msiinfo", "export", output, name]).stdout) for name in ("Dialog", "Control")}
        expected = kit_tables(kit)
        check(result.returncode == 0 and tables == {n: expected[n] for n in tables} and os.listdir(out_dir) == [
            "with-dialog.msi"], "add-port-dialog writes a whole package onto a tmpfs and leaves nothing staged there")
        before = digest(output)
        fake = os.path.join(work, "failing-bin")
        os.makedirs(fake, exist_ok=True)
        with open(os.path.join(fake, "msibuild"), "w") as script:
            script.write("#!/bin/sh\nexit 1\n")
        os.chmod(os.path.join(fake, "msibuild"), 0o755)
        environment = dict(os.environ, PATH=fake + os.pathsep + os.environ["PATH"])
        failed = run([add, os.path.join(work, "kit.msi"), output], env=environment)
        check(failed.returncode != 0 and digest(output) == before and os.listdir(out_dir) == ["with-dialog.msi"],
              "a failing msibuild leaves the output on the tmpfs as it was, with nothing staged")
    finally:
        shutil.rmtree(out_dir, ignore_errors=True)


# A package ten times the kit's own: the include with the remembered port, a major upgrade, 400
# more custom actions in as many execute rows (one taking InstallInitialize + 1) and 500 binaries.
BIG_PRODUCT = PRODUCT % """<MajorUpgrade DowngradeErrorMessage="A later version is installed."/>
    <DirectoryRef Id="TARGETDIR">
      <Component Id="PortStore" Guid="4f1d2c3b-5a6e-4d7c-8b9a-0c1d2e3f4a5c" Win64="$(var.StoreWin64)">
        <RegistryValue Root="$(var.CustomActionsPortRoot)" Key="Software\\Kit\\Check" Name="LicenseServerPort"
                       Value="[LICENSE_SERVER_PORT]" Type="string" KeyPath="yes"/>
      </Component>
    </DirectoryRef>
    <Feature Id="Main" Level="1"><ComponentRef Id="PortStore"/></Feature>
    <?include CustomActions.wxi ?>
    %s
    <InstallExecuteSequence>%s</InstallExecuteSequence>"""
REPEATS = 8


def sequence_of(package, action):
    rows = read_table(run(["msiinfo", "export", package, "InstallExecuteSequence"], check=True).stdout)
    return {row[0]: row[2] for row in rows}.get(action)


def check_real_sizes(kit, work):
    """finish-package and add-port-dialog on a package with hundreds of rows and streams, as built,
    finished, given the dialog, signed for real, with the port stored in the other registry view,
    and with another author's dialogs: each answer right REPEATS times in a row."""
    big = os.path.join(work, "big")
    shutil.rmtree(big, ignore_errors=True)
    os.makedirs(os.path.join(big, "x64"))
    for name in ("CustomActions.dll", "CustomActions.wxi"):
        shutil.copy(os.path.join(work, name), big)
    shutil.copy(os.path.join(work, "CustomActions.dll"), os.path.join(big, "x64"))
    open(os.path.join(big, "blob.bin"), "wb").write(bytes(range(256)) * 4)
    extra = [('<CustomAction Id="Extra%03d" Property="EXTRA%03d" Value="%d"/>' % (i, i, i)) for i in range(400)]
    extra += ['<Binary Id="Blob%03d" SourceFile="blob.bin"/>' % i for i in range(500)]
    rows = ['<Custom Action="Extra%03d" Sequence="%d">NOT Installed</Custom>' % (i, 1501 if i == 0 else 2000 + i)
            for i in range(400)]
    open(os.path.join(big, "big.wxs"), "w").write(BIG_PRODUCT % ("\n    ".join(extra), "".join(rows)))
    port = ["-D", "CustomActionsPortKey=%s" % PORT_VARIABLES["CustomActionsPortKey"]]
    x64 = ["-a", "x64", "-D", "CustomActionsPlatform=x64"]
    path = lambda name: os.path.join(big, name)  # noqa: E731
    for name, arguments in (("big.msi", x64 + ["-D", "StoreWin64=yes", "-D", "CustomActionsPortRoot=HKLM"]),
                            # The search reads the 64-bit view, the component writes the 32-bit one,
                            ("narrow-store.msi", x64 + ["-D", "StoreWin64=no", "-D", "CustomActionsPortRoot=HKLM"]),
                            # and the other way round;
                            ("wide-store.msi", ["-a", "x86", "-D", "StoreWin64=yes", "-D", "CustomActionsPortRoot=HKLM"]),
                            # HKCU's Software is one key in both views.
                            ("narrow-user.msi", x64 + ["-D", "StoreWin64=no", "-D", "CustomActionsPortRoot=HKCU"])):
        run(["wixl", "-o", name] + arguments + port + ["big.wxs"], cwd=big, check=True)
    streams = run(["msiinfo", "streams", path("big.msi")], check=True).stdout.count("\n")
    rows_count = len(read_table(run(["msiinfo", "export", path("big.msi"), "InstallExecuteSequence"]).stdout))
    check(streams >= 500 and rows_count >= 400, "the large package has %d streams and %d execute rows" % (streams, rows_count))
    finish, add = os.path.join(kit, "finish-package"), os.path.join(kit, "ui", "add-port-dialog")
    run([finish, path("big.msi"), path("finished.msi")], check=True)
    run([add, path("big.msi"), path("dialog.msi")], check=True)
    # A real signature, from a key made for this check.
    run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("key.pem"), "-out", path("cert.pem"),
         "-subj", "/CN=Kit Check", "-days", "2", "-addext", "extendedKeyUsage=codeSigning"], check=True)
    codesign = os.path.join(KIT_SOURCES, "program", "codesign")
    key = dict(os.environ, SIGN_CERT=path("cert.pem"), SIGN_KEY=path("key.pem"))
    shutil.copy(path("finished.msi"), path("signed.msi"))
    signed = run([codesign, "package", path("signed.msi")], env=key)
    check(signed.returncode == 0 and not [name for name in os.listdir(big) if name.startswith(".")],
          "codesign signs the large package in place, leaving nothing staged (%s)" % (signed.stdout + signed.stderr).strip())
    # Timestamp servers are words, never file name patterns.
    pattern = run([codesign, "package", path("finished.msi")], env=dict(key, SIGN_TIMESTAMP_URLS="*"), cwd=big)
    check(pattern.returncode == 2 and pattern.stderr.strip() == "codesign: SIGN_TIMESTAMP_URLS: '*' is not an http:// "
          "or https:// URL", "codesign takes SIGN_TIMESTAMP_URLS as words (%s)" % pattern.stderr.strip())
    other_authors_dialog(path("big.msi"), path("other-ui.msi"))
    kit_dialogs = kit_tables(kit)["Dialog"]

    def moved(output):
        # Extra000 holds 1501: InstallInitialize moves one down, and the removal takes its number.
        return (sequence_of(output, "InstallInitialize") == 1499 and sequence_of(output, "RemoveExistingProducts") == 1500
                and sequence_of(output, "RefuseInvalidPort") == 1002)

    def has_dialog(output):
        exported = read_table(run(["msiinfo", "export", output, "Dialog"]).stdout)
        return exported == kit_dialogs and moved(output)

    # what, tool, package, fresh output or None (in place), exit status, text, what else holds
    # (a refusal changes nothing and says one line; a no-op changes nothing).
    cases = [
        ("finishes the large package, the removal moved right after InstallInitialize, which makes room",
         finish, "big.msi", "out.msi", 0, "moved InstallInitialize from 1500 to 1499 and RemoveExistingProducts from "
         "1401 to 1500, right after it (Extra000 at 1501, which came right after InstallInitialize, now runs after the "
         "earlier version is removed)", moved),
        ("finishes a finished package into another file: the same bytes, staged", finish, "finished.msi", "out.msi", 0,
         "needed nothing", lambda output: digest(output) == digest(path("finished.msi"))),
        ("changes nothing in a finished package", finish, "finished.msi", None, 0, "needed nothing", None),
        ("gives the large package the dialog", add, "big.msi", "out.msi", 0, "added the port dialog", has_dialog),
        ("changes nothing in a package that has the dialog", add, "dialog.msi", None, 0, "nothing to add", None),
        ("refuses the signed package", finish, "signed.msi", None, 2, "is signed", None),
        ("refuses the signed package", add, "signed.msi", None, 2, "is signed", None),
        ("refuses a port stored in the 32-bit view and searched in the 64-bit one", finish, "narrow-store.msi", None, 2,
         "component PortStore writes the remembered port to the 32-bit registry view, but CustomActionsRememberedPort "
         "reads the 64-bit view", None),
        ("refuses a port stored in the 64-bit view and searched in the 32-bit one", finish, "wide-store.msi", None, 2,
         "component PortStore writes the remembered port to the 64-bit registry view, but CustomActionsRememberedPort "
         "reads the 32-bit view", None),
        ("refuses the views that disagree", add, "narrow-store.msi", None, 2, "PortStore", None),
        ("finishes a port stored under HKCU from either view", finish, "narrow-user.msi", "out.msi", 0,
         "and RemoveExistingProducts from 1401 to 1500", moved),
        ("refuses another author's dialogs", add, "other-ui.msi", None, 2, "already has dialogs", None),
    ]
    for what, tool, package, output, status, text, holds in cases:
        right, answers = 0, set()
        for _ in range(REPEATS):
            before = digest(path(package))
            if output:
                shutil.rmtree(path("out"), ignore_errors=True)
                os.makedirs(path("out"))
            target = os.path.join(path("out"), output) if output else path(package)
            result = run([tool, path(package)] + ([target] if output else []))
            said = result.stdout if status == 0 else result.stderr
            lines = [line for line in result.stderr.splitlines() if line.strip()]
            answers.add(lines[0] if lines else said.strip().splitlines()[-1] if said.strip() else "silent")
            unchanged = digest(path(package)) == before
            ok = result.returncode == status and text in said and unchanged
            if status != 0:
                ok = ok and len(lines) == 1
            if output:
                ok = ok and os.listdir(path("out")) == ([output] if status == 0 else [])
            if holds:
                ok = ok and holds(target)
            right += ok
        check(right == REPEATS, "%s %s, %d of %d times (%s)" % (os.path.basename(tool), what, right, REPEATS,
                                                                 " | ".join(sorted(answers))))
    verified = run(["osslsigncode", "verify", "-CAfile", path("cert.pem"), "-in", path("signed.msi")])
    check(verified.returncode == 0, "the signed package still verifies after the refusals")


# An author's package unlike the demo: its own file, registry value, features and action, a major
# upgrade, the remembered port in a store of its own; NAME, MAKER, LANGUAGE, CODEPAGE and BODY vary.
AUTHORS = """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="{name}" Language="{language}" Codepage="{codepage}" Version="1.0.0" Manufacturer="{maker}"
           UpgradeCode="7c1b2a3d-4e5f-4a6b-9c7d-8e9f0a1b2c3d">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perUser"/>
    <MajorUpgrade DowngradeErrorMessage="A later version is installed."/>
    <Media Id="1" Cabinet="product.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="LocalAppDataFolder">
        <Directory Id="APPDIR" Name="Kestrel">
          <Component Id="Readme" Guid="8d2c3b4a-5e6f-4b7a-8c9d-0e1f2a3b4c5d">
            <File Id="ReadmeFile" Name="readme.txt" Source="readme.txt" KeyPath="yes"/>
            <RegistryValue Root="HKCU" Key="Software\\Halyard\\Kestrel\\Files" Name="Readme" Value="[#ReadmeFile]"
                           Type="string"/>
            <RemoveFolder Id="RemoveAppdir" On="uninstall"/>
          </Component>
          <Component Id="PortStore" Guid="9e3d4c5b-6f7a-4c8b-9dae-1f2a3b4c5d6e">
            <RegistryValue Root="{root}" Key="{store}" Name="LicenseServerPort" Value="[LICENSE_SERVER_PORT]"
                           Type="string" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Main" Title="{title}" Level="1"><ComponentRef Id="Readme"/></Feature>
    <Feature Id="Port" Title="Port" Level="1"><ComponentRef Id="PortStore"/></Feature>
    <CustomAction Id="AuthorsOwn" Property="AUTHORS_OWN" Value="1"/>
    <InstallExecuteSequence>{rows}</InstallExecuteSequence>
    <?include CustomActions.wxi ?>
  </Product>
</Wix>
"""
STORE = r"Software\Halyard\Kestrel"


def authors_package(folder, file, defines=(), name="Kestrel", maker="Halyard", language=1033, codepage=1252,
                    title="Main", root="HKCU", store=STORE, rows=""):
    source = AUTHORS.format(name=name, maker=maker, language=language, codepage=codepage, title=title, root=root,
                            store=store, rows=rows)
    open(os.path.join(folder, file + ".wxs"), "w", encoding="utf-8").write(source)
    result = run(["wixl", "-D", "CustomActionsPortKey=" + STORE, "-D", "CustomActionsPortRoot=HKCU"] + list(defines)
                 + ["-o", file + ".msi", file + ".wxs"], cwd=folder)
    check(result.returncode == 0, "wixl builds %s.msi (%s)" % (file, result.stderr.strip()[-200:]))
    return os.path.join(folder, file + ".msi")


def tables_of(package):
    """Every table of the package, its rows as msiinfo gives them (integers as integers)."""
    names = [n for n in run(["msiinfo", "tables", package], check=True).stdout.split() if not n.startswith("_")]
    tables = {}
    for name in names:
        lines = run(["msiinfo", "export", package, name], check=True).stdout.replace("\r", "").split("\n")
        tables[name] = [tuple(int(v) if re.fullmatch(r"-?\d+", v) and t[0] in "iI" else v
                              for v, t in zip(line.split("\t"), lines[1].split("\t"))) for line in lines[3:] if line]
    return tables


def msibuild(package, *statements):
    for statement in statements:
        run(["msibuild", package, "-q", statement], check=True)
    return package


def check_packages_unlike_the_demo(kit, work):
    """The tools on authors' packages unlike the demo: each refusal in one line with the package byte
    for byte unchanged; what they do change is only the kit's, and the author's bits and rows stay;
    a msibuild that changes one row more is caught by the read-back and the package left alone."""
    folder = os.path.join(work, "authors")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    open(os.path.join(folder, "readme.txt"), "w").write("Kestrel\n")
    # The include from the author's own folder, with the modules elsewhere, and not a warning
    # (a relative folder: wixl takes no absolute SourceFile).
    dist = os.path.join(work, "dist")
    shutil.rmtree(dist, ignore_errors=True)
    shutil.copytree(kit, dist)
    open(os.path.join(dist, "CustomActions.dll"), "wb").write(b"module")
    plain = AUTHORS.format(name="Kestrel", maker="Halyard", language=1033, codepage=1252, title="Main", root="HKCU",
                           store=STORE, rows="")
    open(os.path.join(folder, "own.wxs"), "w").write(plain)
    own = run(["wixl", "-I", "../dist", "-D", "CustomActionsDir=../dist", "-D", "CustomActionsPortKey=" + STORE,
               "-D", "CustomActionsPortRoot=HKCU", "-o", "own.msi", "own.wxs"], cwd=folder)
    check(own.returncode == 0 and not own.stderr.strip(),
          "wixl -I DIST -D CustomActionsDir=DIST builds from the author's folder, without a warning (%s)"
          % own.stderr.strip()[:200])
    for name in ("CustomActions.wxi", "CustomActions.dll"):
        shutil.copy(os.path.join(dist, name), folder)
    finish, add = os.path.join(kit, "finish-package"), os.path.join(kit, "ui", "add-port-dialog")
    path = lambda name: os.path.join(folder, name)  # noqa: E731

    japanese = authors_package(folder, "japanese", name="ケストレル", maker="ハリヤード", language=1041, codepage=932)
    russian = authors_package(folder, "russian", name="Кестрел", maker="Халярд", language=1049, codepage=1251)
    feature = authors_package(folder, "feature", name="ケストレル", maker="ハリヤード", language=1041, codepage=932,
                              title="メイン機能")
    busy = authors_package(folder, "busy", rows='<Custom Action="AuthorsOwn" Sequence="1499"/>'
                           '<Custom Action="LaunchProcessSyncRollback" Sequence="1501"/>')
    misspelt = authors_package(folder, "misspelt", store=r"Software\Halyard\Kestrle")
    hkmu = authors_package(folder, "hkmu", root="HKMU")
    both = msibuild(authors_package(folder, "both"), "UPDATE `Registry` SET `Root` = -1 WHERE `Component_` = 'PortStore'")
    refusals = [
        ("a Japanese product whose names wixl wrote empty", add, ["--culture", "ja-JP", japanese, path("out.msi")],
         "its ProductName or Manufacturer reads empty (ProductName)"),
        ("a Russian product whose names wixl wrote empty", add, ["--culture", "ru-RU", russian], "(ProductName)"),
        ("a Russian product whose names wixl wrote empty", finish, [russian], "(ProductName)"),
        ("the names in a codepage that cannot hold them", finish,
         ["--product-name", "Кестрел", "--manufacturer", "Халярд", russian], "give --codepage"),
        ("a Japanese feature title that wixl wrote empty, which msibuild would fill", add,
         ["--culture", "ja-JP", "--product-name", "ケストレル", "--manufacturer", "ハリヤード", feature],
         "would have changed Feature Main"),
        ("actions on both sides of InstallInitialize", finish, [busy],
         "RemoveExistingProducts cannot go right after InstallInitialize (1500): LaunchProcessSyncRollback holds 1501 "
         "and AuthorsOwn 1499"),
        ("a misspelt key", finish, [misspelt], r"no Registry row writes HKCU\Software\Halyard\Kestrel value "
         "LicenseServerPort"),
        ("a misspelt key", add, [misspelt], r"HKCU\Software\Halyard\Kestrel value LicenseServerPort"),
        ("wixl's HKMU, the root 4", finish, [hkmu], "the component PortStore writes " + STORE +
         " under the registry root 4, which is none"),
        ("a port stored under the root -1", add, [both], "the component PortStore stores LICENSE_SERVER_PORT under "
         "the root -1"),
        ("a codepage that is no number", finish, ["--codepage", "ja", russian],
         "--codepage ja is no codepage that Windows Installer takes"),
        ("one name without the other", add, ["--product-name", "Kestrel", russian], "together"),
    ]
    count = check_refusals_of(refusals)

    # What the tools may change, and nothing else of the author's.
    named = path("japanese-named.msi")
    result = run([add, "--culture", "ja-JP", "--product-name", "ケストレル", "--manufacturer", "ハリヤード", japanese, named])
    properties = dict(tables_of(named)["Property"]) if result.returncode == 0 else {}
    check(result.returncode == 0 and properties.get("ProductName") == "ケストレル" and properties.get("Manufacturer")
          == "ハリヤード", "add-port-dialog gives the Japanese product the names given (%s)" % result.stderr.strip())
    ru = path("russian-named.msi")
    result = run([finish, "--codepage", "1251", "--product-name", "Кестрел", "--manufacturer", "Халярд", russian, ru])
    again = run([add, "--culture", "ru-RU", ru]) if result.returncode == 0 else result
    properties = dict(tables_of(ru)["Property"]) if again.returncode == 0 else {}
    check(again.returncode == 0 and properties.get("ProductName") == "Кестрел"
          and properties.get("Manufacturer") == "Халярд",
          "finish-package --codepage 1251 names the Russian product, and the dialog keeps the names (%s)"
          % again.stderr.strip())

    plain = authors_package(folder, "plain", rows='<Custom Action="AuthorsOwn" Sequence="1501"/>'
                            '<Custom Action="LaunchProcessSyncDeferred" Sequence="1502"/>')
    # The author's HideTarget on the deferred launch, as the README shows (11265 once finished).
    msibuild(plain, "UPDATE `CustomAction` SET `Type` = 11265 WHERE `Action` = 'LaunchProcessSyncDeferred'")
    before = tables_of(plain)
    dialog = path("plain-dialog.msi")
    result = run([add, plain, dialog])
    after = tables_of(dialog) if result.returncode == 0 else {}
    sequence = {row[0]: row[2] for row in after.get("InstallExecuteSequence", [])}
    types = {row[0]: row[1] for row in after.get("CustomAction", [])}
    check(result.returncode == 0 and sequence.get("InstallInitialize") == 1499
          and sequence.get("RemoveExistingProducts") == 1500 and sequence.get("AuthorsOwn") == 1501
          and types.get("LaunchProcessSyncDeferred") == 11265,
          "the author's actions at 1501/1502: nothing between InstallInitialize and the removal, and type 11265 "
          "stays 11265 (%s)" % result.stdout.strip().splitlines()[-2:])
    # The kit's own: its tables, its actions' types and rows, the two sequence rows it moved, its properties.
    kit_actions = set(re.findall(r'CustomAction Id="(\w+)"', open(os.path.join(kit, "CustomActions.wxi")).read()))
    changed = []
    for table, rows in sorted(before.items()):
        left = {row[0]: row for row in after.get(table, [])}
        for row in rows:
            if table == "CustomAction" and row[0] in kit_actions:
                continue
            if table == "InstallExecuteSequence" and row[0] in ("InstallInitialize", "RemoveExistingProducts"):
                continue
            if table == "Property" and row[0] == "SecureCustomProperties":
                continue
            if left.get(row[0]) != row and row not in after.get(table, []):
                changed.append("%s %s" % (table, row[0]))
    check(result.returncode == 0 and not changed and len(before) >= 20,
          "every row of the author's %d tables reads back unchanged after add-port-dialog, but the kit's%s"
          % (len(before), "" if not changed else " (not %s)" % ", ".join(changed[:5])))

    hidden = authors_package(folder, "hidden", defines=["-D", "CustomActionsHideTarget=yes"])
    result = run([finish, hidden])
    types = {row[0]: row[1] for row in tables_of(hidden)["CustomAction"]}
    check(result.returncode == 0 and types.get("LaunchProcessSyncDeferred") == 3073 | 8192
          and types.get("LaunchProcessSyncDeferredAsUser") == 1025 | 8192 | 16384
          and types.get("LaunchProcessSync") == 1 | 8192 and types.get("ValidatePortNumber") == 1,
          "CustomActionsHideTarget=yes gives every launch HideTarget, and the AsUser forms TSAware (%s)"
          % {k: v for k, v in types.items() if k.startswith("LaunchProcessSyncDeferred")})

    # A msibuild that writes the plan and one row more: the read-back names the row, nothing moves.
    fake = os.path.join(folder, "meddling-bin")
    os.makedirs(fake, exist_ok=True)
    real = shutil.which("msibuild")
    with open(os.path.join(fake, "msibuild"), "w") as script:
        script.write("#!/bin/sh\n%s \"$@\" && %s \"$1\" -q \"UPDATE \\`Property\\` SET \\`Value\\` = '9.9.9' WHERE "
                     "\\`Property\\` = 'ProductVersion'\"\n" % (real, real))
    os.chmod(os.path.join(fake, "msibuild"), 0o755)
    fresh = authors_package(folder, "fresh")
    before = digest(fresh)
    listing = sorted(os.listdir(folder))
    meddled = run([finish, fresh], env=dict(os.environ, PATH=fake + os.pathsep + os.environ["PATH"]))
    lines = meddled.stderr.strip().splitlines()
    check(meddled.returncode == 2 and len(lines) == 1 and "would have changed Property ProductVersion (ProductVersion "
          "| 1.0.0, read back as ProductVersion | 9.9.9)" in lines[0] and digest(fresh) == before
          and sorted(os.listdir(folder)) == listing and not [
              name for name in os.listdir(folder) if name.startswith(".")],
          "a msibuild that changes a row more is caught, the package left byte for byte (%s)" % lines)
    return count + 1


def check_own_words(kit, work):
    """add-port-dialog --strings: an author's .wxl whose strings name a gateway in place of the
    license server leaves no text of the dialog, its titles or the refusal naming the license
    server; a .wxl that breaks the kit's checks is refused naming the string."""
    folder = os.path.join(work, "words")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    _, strings = read_wxl(os.path.join(kit, "wix4", "CustomActions.en-US.wxl"))
    own = {id: re.sub(r"license server", "gateway", text, flags=re.I) for id, text in strings.items()
           if re.search(r"license server", text, re.I)}
    def wxl(path, values):
        with open(path, "w", encoding="utf-8") as out:
            out.write('<?xml version="1.0" encoding="utf-8"?>\n<WixLocalization xmlns="http://wixtoolset.org/schemas/'
                      'v4/wxl" Culture="en-US">\n')
            for id, text in sorted(values.items()):
                out.write('  <String Id=%s Value=%s/>\n' % (quoteattr(id), quoteattr(text)))
            out.write("</WixLocalization>\n")
        return path
    words = wxl(os.path.join(folder, "gateway.wxl"), own)
    package = os.path.join(work, "port.msi")
    output = os.path.join(folder, "gateway.msi")
    result = run([os.path.join(kit, "ui", "add-port-dialog"), "--culture", "en-US", "--strings", words, package, output])
    texts = []
    if result.returncode == 0:
        for table, column in (("Dialog", 6), ("Control", 9), ("CustomAction", 3), ("ActionText", 1)):
            texts += [row[column] for row in read_table(run(["msiinfo", "export", output, table]).stdout)
                      if isinstance(row[column], str)]
    named = [text for text in texts if re.search(r"license server", text, re.I)]
    check(result.returncode == 0 and len(own) >= 10 and texts and not named
          and any("gateway" in text for text in texts),
          "add-port-dialog --strings: %d strings in the author's words, and no text names the license server%s"
          % (len(own), "" if not named else " (%s)" % named[:2]))
    broken = wxl(os.path.join(folder, "broken.wxl"), {"CA_Remove": "&Repair it", "CA_Next": "Weiter [Port"})
    return check_refusals(os.path.join(kit, "ui", "add-port-dialog"), [
        ("an author's string with a stray bracket", ["--culture", "en-US", "--strings", broken, package,
                                                     os.path.join(folder, "broken.msi")],
         "CA_Next has a bracket that is not a property"),
        ("strings of another culture", ["--culture", "de-DE", "--strings", words, package], "is for the culture en-US"),
    ])


def write_wxl(path, strings, culture="en-US", namespace="http://wixtoolset.org/schemas/v4/wxl"):
    """A localisation file: WiX 4's form (Value=) or, in WiX 3's namespace, the text inside."""
    wix3 = namespace.endswith("/2006/localization")
    with open(path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="utf-8"?>\n<WixLocalization xmlns=%s Culture=%s>\n'
                  % (quoteattr(namespace), quoteattr(culture)))
        for id, text in sorted(strings.items()):
            if wix3:
                out.write("  <String Id=%s>%s</String>\n" % (quoteattr(id), escape(text)))
            else:
                out.write("  <String Id=%s Value=%s/>\n" % (quoteattr(id), quoteattr(text)))
        out.write("</WixLocalization>\n")
    return path


def dialog_rows(package):
    """The kit's tables of a package, each as a set of rows (msiinfo lists rows in pool order)."""
    return {table: set(read_table(run(["msiinfo", "export", package, table]).stdout)) for table in UI_TABLES}


def check_rewording(kit, work):
    """add-port-dialog --culture or --strings on a package that has the kit's dialog replaces the
    kit's rows whole: the tables read as a package given the dialog in those words at once, the
    author's own rows in them stay and are named; without either it changes nothing, the refusal's
    words included. A localisation file is taken whatever the case of its Culture, in WiX 3's
    namespace too, and its font is applied or refused in one line; a change of codepage that
    msibuild cannot make is refused in one line."""
    folder = os.path.join(work, "rewording")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    add = os.path.join(kit, "ui", "add-port-dialog")
    path = lambda name: os.path.join(folder, name)  # noqa: E731
    bare = os.path.join(work, "port.msi")
    gateway = {"CA_PortDlg_PortLabel": "Gateway port:", "CA_PortDlg_Title": "[ProductName] Setup: gateway port"}
    font = {"CA_FontFace": "Segoe UI", "CA_FontSize": "9"}
    wxl4 = write_wxl(path("lower.wxl"), gateway, culture="en-us")
    wxl3 = write_wxl(path("wix3.wxl"), dict(gateway, **font), namespace="http://schemas.microsoft.com/wix/2006/localization")
    # Fresh packages given the dialog in the same words, to compare with.
    for name, arguments in (("fresh-gateway.msi", ["--culture", "en-US", "--strings", wxl4]),
                            ("fresh-wix3.msi", ["--culture", "en-US", "--strings", wxl3]),
                            ("fresh-ru.msi", ["--culture", "ru-RU"]), ("fresh-de.msi", ["--culture", "de-DE"]),
                            ("fresh-ja.msi", ["--culture", "ja-JP"]), ("english.msi", ["--culture", "en-US"])):
        run([add] + arguments + [bare, path(name)], check=True)
    english = path("english.msi")
    # The dialog of en-US with two rows of the author's own in the kit's tables.
    owned = path("owned.msi")
    shutil.copy(english, owned)
    run(["msibuild", owned, "-q", "INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, "
         "`Ordering`) VALUES ('PortDlg', 'Next', 'DoAction', 'AuthorsCheck', '1', 5)",
         "-q", "INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Text`) "
         "VALUES ('ExitDlg', 'AuthorsNote', 'Text', 15, 80, 270, 12, 3, 'See the README.')"], check=True)
    cases = [
        # what, package, arguments, the package it must read as, lines said
        ("--strings with Culture=\"en-us\"", english, ["--strings", wxl4], "fresh-gateway.msi",
         "replaced the kit's rows of the port dialog in"),
        ("--strings in WiX 3's namespace, with a font", english, ["--strings", wxl3], "fresh-wix3.msi",
         "(its font Segoe UI 9)"),
        ("--culture ru-RU", english, ["--culture", "ru-RU"], "fresh-ru.msi", "with those in ru-RU, whole"),
        ("--culture de-DE, the author's rows kept", owned, ["--culture", "de-DE"], "fresh-de.msi",
         "kept 2 row(s) of its own in them: Control ExitDlg AuthorsNote, ControlEvent PortDlg Next DoAction "
         "AuthorsCheck 1"),
    ]
    for what, package, arguments, like, said in cases:
        out = path("out.msi")
        if os.path.exists(out):
            os.remove(out)
        before = digest(package)
        result = run([add] + arguments + [package, out])
        rows = dialog_rows(out) if result.returncode == 0 else {}
        expected = dialog_rows(path(like))
        if package == owned:
            expected["Control"].add(("ExitDlg", "AuthorsNote", "Text", 15, 80, 270, 12, 3, None, "See the README.", None,
                                     None))
            expected["ControlEvent"].add(("PortDlg", "Next", "DoAction", "AuthorsCheck", "1", 5))
        differ = [table for table in UI_TABLES if rows.get(table) != expected[table]]
        refusal = [row[3] for row in read_table(run(["msiinfo", "export", out, "CustomAction"]).stdout)
                   if row[0] == "RefuseInvalidPort"] if result.returncode == 0 else []
        wanted = [row[3] for row in read_table(run(["msiinfo", "export", path(like), "CustomAction"]).stdout)
                  if row[0] == "RefuseInvalidPort"]
        check(result.returncode == 0 and not differ and refusal == wanted and said in result.stdout
              and digest(package) == before,
              "add-port-dialog %s on a package with the dialog: its rows as given at once, said so%s" % (
                  what, "" if not differ else " (not %s)" % ", ".join(differ)))
    # Nothing asked: a dialog in Japanese under ProductLanguage 1033 keeps its words, the refusal's too.
    japanese = path("fresh-ja.msi")
    before = digest(japanese)
    result = run([add, japanese])
    check(result.returncode == 0 and "nothing to add" in result.stdout and digest(japanese) == before,
          "add-port-dialog with neither --culture nor --strings changes nothing in a package with the dialog "
          "in another culture than its ProductLanguage's")
    # The pool keeps what a package held: en-US over German, then Russian, which 1251 cannot hold.
    once_german = path("once-german.msi")
    run([add, "--culture", "en-US", path("fresh-de.msi"), once_german], check=True)
    return check_refusals(add, [
        ("Japanese over a dialog in Russian", ["--culture", "ja-JP", path("fresh-ru.msi"), path("x.msi")],
         "which the codepage 932 of ja-JP cannot hold, and msibuild cannot change the codepage"),
        ("Russian over a package that held German", ["--culture", "ru-RU", once_german, path("y.msi")],
         "msitools keeps every text that a package ever held"),
        ("a font size that is no number", ["--strings", write_wxl(path("big.wxl"), {"CA_FontSize": "big"}), english],
         "CA_FontSize 'big' is no size for the dialogs' font"),
        ("a font size the dialogs do not fit", ["--strings", write_wxl(path("huge.wxl"), {"CA_FontSize": "40"}), english],
         "give a whole number of points from 6 to 12"),
        ("a font name too long for its column",
         ["--strings", write_wxl(path("long.wxl"), {"CA_FontFace": "F" * 33}), english], "is no font's name"),
        ("a localisation file of another namespace",
         ["--strings", write_wxl(path("other.wxl"), gateway, namespace="urn:other"), english],
         "is no WixLocalization of the namespace"),
    ])


# Windows Installer's REINSTALLMODE letter that rewrites a Registry row's values, by its root
# (0 HKCR, 1 HKCU, 2 HKLM, 3 HKU): m for the machine's hives, u for the user's.
REWRITTEN_BY = {0: "m", 1: "u", 2: "m", 3: "u"}


def check_demo_rewrites(work):
    """The demo's launches that follow the stored port run in a repair only with the REINSTALLMODE
    letter that rewrites it, per user (HKCU) and per machine (HKLM); Wine rewrites values whatever
    the letters, so the tables are what shows it."""
    demo = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "demo")
    for name in ("PortDialog.wxs", "PortDialogLicence.rtf"):
        shutil.copy(os.path.join(demo, name), work)
    for scope in ("perUser", "perMachine"):
        package = "demo-%s.msi" % scope
        run(["wixl", "-D", "PortDialogScope=" + scope, "-o", package, "PortDialog.wxs"], cwd=work, check=True)
        package = os.path.join(work, package)
        roots = {row[1] for row in read_table(run(["msiinfo", "export", package, "Registry"]).stdout)
                 if row[3] == "LicenseServerPort"}
        letters = {letter for row in read_table(run(["msiinfo", "export", package, "InstallExecuteSequence"]).stdout)
                   for letter in re.findall(r'REINSTALLMODE ~>< "(\w)"', row[1] or "")}
        check(len(roots) == 1 and letters == {REWRITTEN_BY[roots.pop()]},
              "the %s demo's repair conditions test the REINSTALLMODE letter of its stored port's root (%s)"
              % (scope, " ".join(sorted(letters))))


def check_refusals_of(refusals):
    """Each (what, tool, arguments, text): check_refusals with the tool of each case."""
    for what, tool, arguments, text in refusals:
        check_refusals(tool, [(what, arguments, text)])
    return len(refusals)


def read_wxl(path):
    root = ET.parse(path).getroot()
    check(root.tag == WXL + "WixLocalization" and all(local(e.tag) == "String" for e in root),
          "%s: a WixLocalization of String elements" % os.path.basename(path))
    return root.attrib, {e.attrib["Id"]: e.attrib["Value"] for e in root}


def localised(root, strings):
    """A copy of a WiX 4 source with every !(loc.ID) replaced as `wix build -culture` does."""
    copy = ET.fromstring(ET.tostring(root))
    for element in copy.iter():
        for name, value in element.attrib.items():
            element.attrib[name] = re.sub(r"!\(loc\.(\w+)\)", lambda m: strings[m.group(1)], value)
    return copy


# What a native reader found wrong in 1.2.0's texts, by culture and id (None: any text of the
# culture), as patterns that must not come back.
FLAGGED = [
    (None, None, r"/l\*v setup\.log"),
    ("de-DE", "CA_ExitDlg_Install", r"^Setup von"),
    ("de-DE", "CA_CancelDlg_Message", r"Die Arbeit an"),
    ("fr-FR", "CA_UserExitDlg_Repair", r"L’installation a été annulée"),
    ("fr-FR", "CA_ChangeReadyDlg_Title", r"changer .* en "),
    ("fr-FR", "CA_ProgressDlg_Change", r"changement .* en "),
    ("fr-FR", None, r"relancez l’installation| [:;?]"),
    ("es-ES", "CA_UserExitDlg_Repair", r"cancelado la instalación"),
    ("es-ES", None, r"ejecutar la instalación|con un registro:"),
    ("ru-RU", "CA_UserExitDlg_Repair", r"Установка отменена"),
    ("ru-RU", "CA_ExitDlg_Change", r"теперь"),
    ("ru-RU", None, r"запустите установку| - |\""),
    ("ja-JP", None, r" 「|」 "),
    ("zh-CN", None, r"\?"),
]


# The texts that a culture shares with en-US: the words are the same (the units of a size among them).
UNITS = {"CA_UIText_KB", "CA_UIText_MB", "CA_UIText_GB"}
SAME_AS_ENGLISH = {"de-DE": {"CA_OK", "CA_ErrorDlg_Title"} | UNITS, "fr-FR": {"CA_OK", "CA_UIText_VolumeCostVolume"},
                   "es-ES": {"CA_No", "CA_UIText_bytes"} | UNITS, "ja-JP": {"CA_OK"} | UNITS, "zh-CN": UNITS}


def check_cultures(kit, port_root):
    """Every culture's .wxl read into the WiX 4 sources gives exactly that culture's wixl tables;
    its language and codepage are the ones add-port-dialog writes; no English is left in it."""
    names = sorted(os.listdir(os.path.join(kit, "ui")))
    cultures = {}
    for name in names:
        if not os.path.isfile(os.path.join(kit, "ui", name, "_ForceCodepage.idt")):
            continue
        attributes, strings = read_wxl(os.path.join(kit, "wix4", "CustomActions.%s.wxl" % name))
        cultures[name] = (int(attributes["Language"]), int(attributes["Codepage"]), strings)
        if name == "en-US":
            ENGLISH.update(strings)
    check(sorted(cultures) == ["de-DE", "en-US", "es-ES", "fr-FR", "ja-JP", "ru-RU", "zh-CN"],
          "the kit has the seven cultures (%s)" % " ".join(sorted(cultures)))
    for name, (language, codepage, strings) in sorted(cultures.items()):
        attributes, _ = read_wxl(os.path.join(kit, "wix4", "CustomActions.%s.wxl" % name))
        force = open(os.path.join(kit, "ui", name, "_ForceCodepage.idt"), newline="").read()
        check(attributes == {"Culture": name, "Language": str(language), "Codepage": str(codepage)}
              and force == "\r\n\r\n%d\t_ForceCodepage\r\n" % codepage,
              "%s: the .wxl and the wixl tables have language %d and codepage %d" % (name, language, codepage))
        from_wix4 = tables_from_wix4(localised(port_root, strings))
        expected = kit_tables(kit, name)
        differ = [table for table in sorted(expected) if from_wix4[table] != expected[table]]
        check(not differ, "%s: WiX 4 sources and the wixl tables agree on %d tables%s" % (
            name, len(expected), "" if not differ else " (not %s)" % ", ".join(differ)))
        # msiexec run from Programs and Features works in System32, which an unelevated run cannot write.
        from_anywhere = '/l*v "%TEMP%\\setup.log"'
        logs = [row[9] for row in expected["Control"] if "/l*v" in (row[9] or "")]
        failure = [row[1] for row in expected["Control"] if row[0] == "FatalErrorDlg" and row[9] == from_anywhere]
        check(logs == [from_anywhere] and failure and not [id for id, text in strings.items() if "/l*v" in text],
              "%s: the one log that a text asks for is %s, which works from any folder, on a line of its own in "
              "the failure dialog (%s)" % (name, from_anywhere, " | ".join(logs)))
        flagged = ["%s %r" % (id, pattern) for culture, only, pattern in FLAGGED if culture in (None, name)
                   for id, text in sorted(strings.items()) if only in (None, id) and re.search(pattern, text)]
        check(not flagged, "%s: none of the faults that a native reader found is back%s"
              % (name, "" if not flagged else " (%s)" % ", ".join(flagged)))
        if name != "en-US":
            english = [id for id, text in strings.items() if text == ENGLISH[id] and not id.startswith("CA_Font")
                       and id not in SAME_AS_ENGLISH.get(name, ())]
            check(not english, "%s: no text left in English%s" % (name, "" if not english else " (%s)" % ", ".join(english)))
    return cultures


def check_packages_in_cultures(kit, work, cultures):
    """add-port-dialog --culture gives a package of each culture its tables, codepage and refusal
    text; without it, the package's ProductLanguage picks the culture; a string that the culture's
    codepage lacks is refused."""
    add = os.path.join(kit, "ui", "add-port-dialog")
    defines = []
    for name in ("CustomActionsPortKey", "CustomActionsPortRoot", "CustomActionsPortDefault"):
        defines += ["-D", "%s=%s" % (name, PORT_VARIABLES[name])]
    run(["wixl", "-o", "port.msi"] + defines + ["kit.wxs"], cwd=work, check=True)
    for name, (language, codepage, strings) in sorted(cultures.items()):
        output = os.path.join(work, "culture-%s.msi" % name)
        result = run([add, "--culture", name, os.path.join(work, "port.msi"), output])
        tables = {table: read_table(run(["msiinfo", "export", output, table]).stdout) for table in UI_TABLES}
        expected = {table: rows for table, rows in kit_tables(kit, name).items() if table in UI_TABLES}
        force = run(["msiinfo", "export", output, "_ForceCodepage"]).stdout.replace("\0", "").split()
        refusal = [row[3] for row in read_table(run(["msiinfo", "export", output, "CustomAction"]).stdout)
                   if row[0] == "RefuseInvalidPort"]
        check(result.returncode == 0 and tables == expected and force[-2:] == [str(codepage), "_ForceCodepage"]
              and refusal == [strings["CA_RefuseInvalidPort"]],
              "add-port-dialog --culture %s: its tables, codepage %d and refusal text in the package" % (name, codepage))
    said = {}
    for name, language in (("russian", 1049), ("dutch", 1043)):
        open(os.path.join(work, name + ".wxs"), "w").write(
            (PRODUCT % "<?include CustomActions.wxi ?>").replace('Language="1033"', 'Language="%d"' % language))
        run(["wixl", "-o", name + ".msi", name + ".wxs"], cwd=work, check=True)
        result = run([add, os.path.join(work, name + ".msi"), os.path.join(work, name + "-dialog.msi")])
        title = dict((row[0], row[6]) for row in read_table(
            run(["msiinfo", "export", os.path.join(work, name + "-dialog.msi"), "Dialog"]).stdout)).get("PortDlg")
        said[name] = (result.returncode, result.stdout.splitlines()[:1], title)
    check(said["russian"] == (0, ["add-port-dialog: the culture ru-RU, the package's ProductLanguage 1049"],
                              cultures["ru-RU"][2]["CA_PortDlg_Title"]),
          "a package of ProductLanguage 1049 gets ru-RU unasked, and is told so (%s)" % said["russian"][1])
    check(said["dutch"] == (0, ["add-port-dialog: the culture en-US: the kit has none for the package's "
                                "ProductLanguage 1043"], ENGLISH["CA_PortDlg_Title"]),
          "a package of ProductLanguage 1043 gets en-US, and is told so (%s)" % said["dutch"][1])
    open(os.path.join(work, "umlaut.wxs"), "w", encoding="utf-8").write(
        (PRODUCT % "<?include CustomActions.wxi ?>").replace('Name="Kit Check"', 'Name="Kit Müller"'))
    run(["wixl", "-o", "umlaut.msi", "umlaut.wxs"], cwd=work, check=True)
    umlaut = os.path.join(work, "umlaut.msi")
    return check_refusals(add, [
        ("a ProductName that ru-RU's codepage lacks", ["--culture", "ru-RU", umlaut, os.path.join(work, "u-ru.msi")],
         "holds \"Kit Müller\" (Property ProductName), which the codepage 1251 of ru-RU cannot hold"),
        ("a ProductName that ja-JP's codepage lacks", ["--culture", "ja-JP", umlaut, os.path.join(work, "u-ja.msi")],
         "which the codepage 932 of ja-JP cannot hold"),
        ("a culture that the kit has not", ["--culture", "nl-NL", umlaut], "the kit has no culture nl-NL"),
    ])


# A culture table broken one way each, and the line that generate.py refuses it with.
GENERATOR_REFUSALS = [
    ("a missing id", 'del CULTURES[1].strings["CA_Next"]', "culture de-DE lacks CA_Next"),
    ("an extra id", 'CULTURES[1].strings["CA_Later"] = "Sp&äter"', "culture de-DE has ids that en-US has not: CA_Later"),
    ("a character outside the codepage", 'CULTURES[4].strings["CA_Next"] = "&Далее \u00fc"',
     "culture ru-RU: CA_Next holds 'ü', which its codepage 1251 cannot hold"),
    ("another set of properties", 'CULTURES[1].strings["CA_ExitDlg_Title"] = "[ProductTitle] Setup: abgeschlossen"',
     "culture de-DE: CA_ExitDlg_Title refers to [ProductTitle], en-US to [ProductName]"),
    ("an unescaped bracket", 'CULTURES[5].strings["CA_ReadyDlg_Message"] += " [インストール"',
     "culture ja-JP: CA_ReadyDlg_Message has a bracket that is not a property"),
    ("a shared accelerator", 'CULTURES[1].strings["CA_Remove"] = "&Reparieren weg"',
     "culture de-DE: CA_Repair and CA_Remove share the accelerator r in MaintenanceDlg"),
    ("a text too long for its control", 'CULTURES[1].strings["CA_PortDlg_PortLabel"] = "Port des Servers " * 20',
     "culture de-DE: CA_PortDlg_PortLabel takes about 5 line(s) in the 270 x 12 of PortDlg PortLabel"),
    ("a title too wide for its caption", 'CULTURES[6].strings["CA_LicenceDlg_Title"] += "许可协议" * 6',
     "culture zh-CN: CA_LicenceDlg_Title is wider than the caption of LicenceDlg"),
]


def check_generator_refusals(work):
    """generate.py refuses each broken culture table in one line, with a non-zero exit, writing nothing, and
    ships a sound one to the kit's tools."""
    for what, change, text in GENERATOR_REFUSALS:
        module = os.path.join(work, "broken-cultures.py")
        open(module, "w", encoding="utf-8").write("import copy, sys\nsys.path.insert(0, %r)\nimport cultures\n"
                                                  "CULTURES = copy.deepcopy(cultures.CULTURES)\n%s\n" % (DATA, change))
        out = os.path.join(work, "broken-kit")
        shutil.rmtree(out, ignore_errors=True)
        result = run([sys.executable, os.path.join(DATA, "generate.py"), out, module])
        lines = result.stderr.splitlines()
        check(result.returncode != 0 and len(lines) == 1 and text in lines[0] and not os.path.exists(out),
              "generate.py refuses %s in one line (%s)" % (what, lines[0] if lines else "silent"))
    # Cultures that pass are what the kit's tools read: a changed text, a culture left out.
    open(module, "w", encoding="utf-8").write("import copy, sys\nsys.path.insert(0, %r)\nimport cultures\n"
                                              "CULTURES = copy.deepcopy(cultures.CULTURES)\n"
                                              "CULTURES[1].strings['CA_Next'] = '&Weiter!'\ndel CULTURES[6]\n"
                                              % DATA)
    shutil.rmtree(out, ignore_errors=True)
    result = run([sys.executable, os.path.join(DATA, "generate.py"), out, module])
    read = run([sys.executable, "-c", "import cultures; print(' '.join(c.name for c in cultures.CULTURES), "
                "cultures.named('de-DE').strings['CA_Next'])"], cwd=os.path.join(out, "kit"))
    check(result.returncode == 0 and read.stdout.split() == ["en-US", "de-DE", "fr-FR", "es-ES", "ru-RU", "ja-JP",
                                                             "&Weiter!"]
          and os.path.isdir(os.path.join(out, "ui", "ja-JP")) and not os.path.exists(os.path.join(out, "ui", "zh-CN")),
          "generate.py ships the cultures it is given to the kit's tools (%s%s)" % (result.stderr.strip(),
                                                                                     read.stderr.strip()[-200:]))
    return len(GENERATOR_REFUSALS)


def main(kit, work):
    custom_root = check_schema(os.path.join(kit, "wix4", "CustomActions.wxs"))
    port_root = check_schema(os.path.join(kit, "wix4", "PortDialog.wxs"))
    check_schema_negative()
    check_one_source(kit)
    check_references(custom_root, port_root)
    wix3 = ET.parse(os.path.join(kit, "CustomActions.wxi")).getroot()
    remembered_root = check_schema(os.path.join(kit, "wix4", "RememberedPort.wxs"))
    check(sorted(custom_actions(custom_root, WIX4, "BinaryRef") + custom_actions(remembered_root, WIX4, "BinaryRef"))
          == custom_actions(wix3, WIX3, "BinaryKey"),
          "the WiX 4 fragments and the wixl include declare the same custom actions")
    cultures = check_cultures(kit, port_root)
    expected = kit_tables(kit)
    check_dialogs_hang_together(expected, "the kit's tables")
    check_ice_rules(expected, "the kit's tables")
    check_ice_rules_catch(expected)
    check_focus(expected, "the kit's tables")
    check_focus_catches(expected)
    refusals = check_package(kit, work)
    refusals += check_packages_in_cultures(kit, work, cultures)
    refusals += check_generator_refusals(work)
    refusals += check_remembered_port(kit, work, remembered_root)
    check_second_remembered_property(kit, work)
    check_other_file_system(kit, work)
    check_real_sizes(kit, work)
    refusals += check_packages_unlike_the_demo(kit, work)
    refusals += check_own_words(kit, work)
    refusals += check_rewording(kit, work)
    check_demo_rewrites(work)
    check_no_exports_left()
    print("%d check(s) failed" % len(failures) if failures else "all checks passed (%d refusals)" % refusals)
    return 1 if failures else 0


def check_one_source(kit):
    """The kit's program names the dialogs, the remembered properties, the reinstall's properties,
    the platform variable and Change port only through the description it ships with: none of them
    is spelt as a literal outside description.py and cultures.py."""
    program = os.path.join(kit, "kit")
    loader = importlib.util.spec_from_file_location("shipped_description", os.path.join(program, "description.py"))
    d = importlib.util.module_from_spec(loader)
    loader.loader.exec_module(d)
    ids = ({dialog.id for dialog in d.dialogs(d.EVERY_PART)} | {row.property for row in d.REMEMBERED_PROPERTIES}
           | {name for name, _ in d.REINSTALL} | {d.PLATFORM_VARIABLE, d.CHANGE_PORT_CONTROL})
    spelt = re.compile(r"""["'](%s)["'=]""" % "|".join(re.escape(id) for id in sorted(ids, key=len, reverse=True)))
    found = []
    for name in sorted(os.listdir(program)):
        if name.endswith(".py") and name not in ("description.py", "cultures.py"):
            with open(os.path.join(program, name), encoding="utf-8") as source:
                found += ["%s: %s" % (name, match.group(1)) for match in spelt.finditer(source.read())]
    check(len(ids) > 20 and not found, "the kit's program spells no id of the description itself (%d ids; %s)"
          % (len(ids), ", ".join(found) or "none spelt"))
    # The check itself sees a spelt id.
    check(spelt.search('press_keys("MaintenanceDlg", x)') and spelt.search("['LICENSE_SERVER_PORT=080']"),
          "the check of spelt ids sees one")


def check_no_exports_left():
    """No table's streams lie in the source tree or where the check ran: msiinfo export writes them
    into the folder it runs in, and once they were committed that way."""
    tests = os.path.dirname(os.path.abspath(__file__))
    left = [folder for folder in dict.fromkeys((os.path.dirname(os.path.dirname(tests)), tests, os.getcwd()))
            if os.path.exists(os.path.join(folder, "Binary"))]
    check(not left, "no Binary/ of exported streams in the source tree (%s)" % (", ".join(left) or "none"))


def check_schema_negative():
    """The schema check itself notices a v3 inner-text condition and a v3 attribute."""
    sample = ('<Wix xmlns="http://wixtoolset.org/schemas/v4/wxs"><Fragment><UI Id="U"><Dialog Id="D" Width="1" '
              'Height="1" Title="t"><Control Id="C" Type="PushButton" X="0" Y="0" Width="1" Height="1">'
              '<Publish Event="EndDialog" Value="Exit">1</Publish></Control></Dialog></UI>'
              '<CustomAction Id="A" BinaryKey="B" DllEntry="E" Execute="immediate" Return="check" Impersonate="yes"/>'
              '</Fragment></Wix>')
    problems = schema_problems(ET.fromstring(sample))
    check(len(problems) == 2 and "inner text" in problems[0] and "BinaryKey" in problems[1],
          "the schema check catches an inner-text condition and BinaryKey")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
