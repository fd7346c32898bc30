#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""generate.py OUT: writes the authoring kit from description.py into OUT:

    CustomActions.wxi        the custom actions for WiX 3 and wixl (<?include?> inside <Product>),
                             with the remembered port when CustomActionsPortKey is set
    finish-package           writes the rows that wixl cannot into a wixl package built with it
    finish-package.rows      what it writes, for finish-package (and try-package, which checks it)
    package-tools.sh         what finish-package, ui/add-port-dialog and codesign do to a package
    try-package              lives a package's life under Wine and prints a row per step
    wine/                    the Wine systems that try-package runs on (scripts/wine.sh, arm64-system.sh)
    ui/CULTURE/*.idt         the port dialog's tables in each culture (UTF-8, _ForceCodepage.idt
                             first), and ui/CULTURE/culture.rows its language, codepage and refusal
    ui/rows.sql              the port dialog's rows in tables that a package has, for add-port-dialog
    ui/add-port-dialog.rows  the tables it imports and how it knows its own dialog
    ui/add-port-dialog       adds them to a wixl package
    wix4/CustomActions.wxs   the custom actions as a WiX 4+ <Fragment>
    wix4/RememberedPort.wxs  the remembered port as a WiX 4+ <Fragment>
    wix4/PortDialog.wxs      the port dialog as WiX 4+ <UI> fragments
    wix4/CustomActions.CULTURE.wxl  its texts and font in each culture (wix build -culture CULTURE)

generate.py OUT CULTURES.py takes the culture tables from CULTURES.py instead of cultures.py. A
culture that does not match en-US is refused in one line, and nothing is written.
"""
import importlib.util
import os
import re
import shlex
import shutil
import sys
import textwrap
from dataclasses import dataclass
from typing import Optional
from xml.sax.saxutils import escape, quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import cultures  # noqa: E402
import description as d  # noqa: E402

WIX3 = "http://schemas.microsoft.com/wix/2006/wi"
WIX4 = "http://wixtoolset.org/schemas/v4/wxs"
VISIBLE, ENABLED, SUNKEN = 1, 2, 4
MODAL, ERROR_DIALOG = 2, 65536
# WiX 4 writes a ControlCondition row from these attributes of a Control.
CONDITION_ATTRIBUTES = {"Show": "ShowCondition", "Hide": "HideCondition", "Enable": "EnableCondition",
                        "Disable": "DisableCondition", "Default": "DefaultCondition"}
# wixl (the default) or wix3: which compiler builds the include, for what only WiX 3 proper can author.
TOOLSET = "CustomActionsToolset"
WXL = "http://wixtoolset.org/schemas/v4/wxl"
# The WiX 4 strings that carry a culture's dialog font.
FONT_FACE, FONT_SIZE = "CA_FontFace", "CA_FontSize"


def yes(flag):
    return "yes" if flag else "no"


def attributes(pairs):
    return " ".join("%s=%s" % (name, quoteattr(str(value))) for name, value in pairs if value is not None)


def comment(text, indent):
    """An XML comment of lines that fit 100 columns. Markup may stand in it as it is; only "--" may not."""
    if "--" in text:
        raise ValueError("-- in a comment: %r" % text)
    lines = textwrap.wrap(text, 100 - len(indent) - 9)
    lines[-1] += " -->"
    return [indent + "<!-- " + lines[0]] + [indent + "     " + line for line in lines[1:]]


@dataclass
class Dialect:
    """What differs between the WiX 3 / wixl include and the WiX 4 sources."""
    namespace: str
    binary_attribute: str  # how a custom action names its Binary row
    spells_immediate: bool  # Execute="immediate" written on Property/Value and error actions
    condition_attribute: bool  # a row's condition as Condition= (else as inner text)
    bitness_attribute: str  # a RegistrySearch's registry view, from the remembered property's variable...
    view_variable: int  # ...of this index in its view_variables, and its values for a 32-bit and a 64-bit view
    bitness_values: tuple
    platform_variable: str  # what names the package's platform in the preprocessor
    elseif_works: bool  # wixl's <?elseif?> is broken
    # The preprocessor condition under which a type-19 action may be authored (None: always).
    refusal_condition: Optional[str]
    localised: bool  # a text as !(loc.ID), else in en-US

    def text(self, value):
        if not isinstance(value, d.Text):
            return value
        return "!(loc.%s)" % value.id if self.localised else shown(value, ENGLISH)


WIX3_DIALECT = Dialect(WIX3, "BinaryKey", False, False, "Win64", 0, ("no", "yes"),
                       "$(var.CustomActionsPlatform)", False, '$(var.%s) = "wix3"' % TOOLSET, False)
WIX4_DIALECT = Dialect(WIX4, "BinaryRef", True, True, "Bitness", 1, ("always32", "always64"), "$(sys.BUILDARCH)",
                       True, None, True)


def property_action(action, indent, dialect):
    return [indent + "<CustomAction %s/>" % attributes([
        ("Id", action.id), ("Property", action.property), ("Value", action.value),
        ("Execute", "immediate" if dialect.spells_immediate else None), ("Impersonate", "yes")])]


def sequence_rows(rows, indent, dialect):
    """<Custom> rows with explicit sequence numbers (wixl places After= rows at the end)."""
    lines = []
    for row in rows:
        if dialect.condition_attribute:
            lines.append(indent + "<Custom %s/>" % attributes([
                ("Action", row.action), ("Sequence", row.sequence), ("Condition", row.condition or None)]))
        elif row.condition:
            lines.append(indent + "<Custom %s>%s</Custom>" % (
                attributes([("Action", row.action), ("Sequence", row.sequence)]), escape(row.condition)))
        else:
            lines.append(indent + "<Custom %s/>" % attributes([("Action", row.action), ("Sequence", row.sequence)]))
    return lines


def registry_search(remembered, dialect, indent):
    return [indent + "<RegistrySearch %s/>" % attributes([
        ("Id", remembered.search), ("Root", "$(var.%s)" % remembered.root[0]), ("Key", "$(var.%s)" % remembered.key),
        ("Name", "$(var.%s)" % remembered.name[0]), ("Type", "raw"),
        (dialect.bitness_attribute, "$(var.%s)" % remembered.view_variables[dialect.view_variable])])]


def platform_ladder(variable, branches, dialect, indent, refuse_others):
    """Preprocessor lines that keep branches[platform id] (lines) for the platform that `variable`
    names: an <?if?>/<?elseif?> chain, or nested <?if?>s where <?elseif?> is broken. The default
    platform comes last. With refuse_others any other value stops the build; without, the last
    branch takes it."""
    order = [p for p in d.PLATFORMS if p.id != d.DEFAULT_PLATFORM] + [p for p in d.PLATFORMS
                                                                      if p.id == d.DEFAULT_PLATFORM]
    names = [p.id for p in d.PLATFORMS]
    error = ["  <?error %s is %s ?>" % (variable.strip("$()").split(".")[-1],
                                        ", ".join(names[:-1]) + " or " + names[-1])]
    test = '%s = "%s"'
    lines = []
    if dialect.elseif_works:
        for number, platform in enumerate(order):
            last = number == len(order) - 1
            if last and not refuse_others:
                lines.append("<?else?>")
            else:
                lines.append(("<?if %s ?>" if number == 0 else "<?elseif %s ?>") % (test % (variable, platform.id)))
            lines += ["  " + line for line in branches[platform.id]]
        if refuse_others:
            lines += ["<?else?>"] + error
        lines.append("<?endif?>")
    else:
        depth = 0
        for number, platform in enumerate(order):
            pad = "  " * depth
            if number < len(order) - 1:
                lines.append(pad + "<?if %s ?>" % (test % (variable, platform.id)))
                lines += [pad + "  " + line for line in branches[platform.id]]
                lines.append(pad + "<?else?>")
                depth += 1
            else:
                if refuse_others:
                    lines += [pad + '<?if %s != "%s" ?>' % (variable, platform.id), pad + error[0],
                              pad + "<?endif?>"]
                lines += [pad + line for line in branches[platform.id]]
        for level in reversed(range(depth)):
            lines.append("  " * level + "<?endif?>")
    return [indent + line for line in lines]


def view_define(remembered, dialect, indent):
    """A remembered property's registry view, from the package's platform."""
    variable = remembered.view_variables[dialect.view_variable]
    return platform_ladder(dialect.platform_variable, {
        p.id: ['<?define %s = "%s" ?>' % (variable, dialect.bitness_values[p.win64])]
        for p in d.PLATFORMS}, dialect, indent, refuse_others=False)


def binary_row(dialect, folder, separator, indent):
    return platform_ladder("$(var.CustomActionsPlatform)", {
        p.id: ['<Binary Id="%s" SourceFile="%s%s"/>' % (d.BINARY_ID, folder, p.module.replace("/", separator))]
        for p in d.PLATFORMS}, dialect, indent, refuse_others=True)


def define_default(variable, value, indent):
    return [indent + "<?ifndef var.%s ?>" % variable, indent + '  <?define %s = "%s" ?>' % (variable, value),
            indent + "<?endif?>"]


def custom_action(action, dialect, indent):
    head = "%s<CustomAction %s" % (indent, attributes([
        ("Id", action.id), (dialect.binary_attribute, d.BINARY_ID), ("DllEntry", action.entry)]))
    tail = attributes([("Execute", action.execute), ("Return", action.ret), ("Impersonate", yes(action.impersonate))])
    return [head, indent + " " * len("<CustomAction ") + tail + "/>"]


# The tables, as the engine reads them.

def tab_order(dialog):
    return [control for control in dialog.controls if control.tab]


def only(controls, what, dialog):
    found = [control.id for control in controls if getattr(control, what)]
    if len(found) > 1:
        raise ValueError("%s has more than one %s control" % (dialog.id, what))
    return found[0] if found else None


def shown(value, culture):
    """A text of the kit in `culture`; any other value as it is."""
    return culture.strings[value.id] if isinstance(value, d.Text) else value


def dialog_rows(culture):
    for dialog in d.DIALOGS:
        order = tab_order(dialog)
        bits = VISIBLE | (0 if dialog.modeless else MODAL) | (ERROR_DIALOG if dialog.error else 0)
        yield (dialog.id, 50, 50, dialog.width, dialog.height, bits, shown(dialog.title, culture),
               order[0].id, only(dialog.controls, "default", dialog), only(dialog.controls, "cancel", dialog))


def control_rows(culture):
    for dialog in d.DIALOGS:
        order = tab_order(dialog)
        for control in dialog.controls:
            following = None
            if control.tab:
                following = order[(order.index(control) + 1) % len(order)].id
            bits = (VISIBLE if control.visible else 0) | ENABLED | (SUNKEN if control.sunken else 0)
            yield (dialog.id, control.id, control.type, control.x, control.y, control.width, control.height, bits,
                   control.property, shown(control.text, culture) or None, following, None)


def control_event_rows(culture):
    for dialog in d.DIALOGS:
        for control in dialog.controls:
            for event in control.events:
                yield (dialog.id, control.id, event.event, event.argument, event.condition, event.order)
    for tied in d.TIED_EVENTS:
        e = tied.event
        yield (tied.dialog, tied.control, e.event, e.argument, e.condition, e.order)


def event_mapping_rows(culture):
    for dialog in d.DIALOGS:
        for control in dialog.controls:
            for subscription in control.subscriptions:
                yield (dialog.id, control.id, subscription.event, subscription.attribute)


def control_condition_rows(culture):
    for dialog in d.DIALOGS:
        for control in dialog.controls:
            for condition in control.conditions:
                yield (dialog.id, control.id, condition.action, condition.condition)


TABLES = {
    "Dialog": (["Dialog", "HCentering", "VCentering", "Width", "Height", "Attributes", "Title", "Control_First",
                "Control_Default", "Control_Cancel"],
               ["s72", "i2", "i2", "i2", "i2", "I4", "L128", "s50", "S50", "S50"], ["Dialog"], dialog_rows),
    "Control": (["Dialog_", "Control", "Type", "X", "Y", "Width", "Height", "Attributes", "Property", "Text",
                 "Control_Next", "Help"],
                ["s72", "s50", "s20", "i2", "i2", "i2", "i2", "I4", "S72", "L0", "S50", "L50"],
                ["Dialog_", "Control"], control_rows),
    "ControlEvent": (["Dialog_", "Control_", "Event", "Argument", "Condition", "Ordering"],
                     ["s72", "s50", "s50", "s255", "S255", "I2"],
                     ["Dialog_", "Control_", "Event", "Argument", "Condition"], control_event_rows),
    "TextStyle": (["TextStyle", "FaceName", "Size", "Color", "StyleBits"], ["s72", "s32", "i2", "I4", "I2"],
                  ["TextStyle"], lambda c: ((name, c.font, c.size, None, None) for name in d.TEXT_STYLES)),
    "EventMapping": (["Dialog_", "Control_", "Event", "Attribute"], ["s72", "s50", "s50", "s50"],
                     ["Dialog_", "Control_", "Event"], event_mapping_rows),
    "ControlCondition": (["Dialog_", "Control_", "Action", "Condition"], ["s72", "s50", "s50", "s255"],
                         ["Dialog_", "Control_", "Action", "Condition"], control_condition_rows),
    "ActionText": (["Action", "Description", "Template"], ["s72", "L64", "L128"], ["Action"],
                   lambda c: ((action, shown(text, c), None) for action, text in d.ACTION_TEXTS)),
}
# The sequences that a package already has, and the rows that the port dialog adds to them.
UI_SEQUENCES = {"InstallUISequence": d.SEQUENCE, "AdminUISequence": d.ADMIN_SEQUENCE}


def table_rows(culture):
    """Every row that the port dialog adds to a package, by table."""
    rows = {name: sorted(table[3](culture)) for name, table in TABLES.items()}
    rows.update((table, sorted(sequence)) for table, sequence in UI_SEQUENCES.items())
    rows["Property"] = sorted(d.PROPERTIES)
    return rows


def idt_field(value):
    text = "" if value is None else str(value)
    if any(c in text for c in "\t\r\n"):
        raise ValueError("a tab or line break in a table value: %r" % text)
    return text


def write_idt(path, name, culture):
    """UTF-8, which msibuild turns into the database's codepage (_ForceCodepage.idt, imported first)."""
    columns, types, keys, rows = TABLES[name]
    with open(path, "w", encoding="utf-8", newline="\r\n") as out:
        out.write("\t".join(columns) + "\n")
        out.write("\t".join(types) + "\n")
        out.write("\t".join([name] + keys) + "\n")
        for row in sorted(rows(culture)):
            out.write("\t".join(idt_field(value) for value in row) + "\n")


def sql_text(value):
    if "'" in value:
        raise ValueError("a single quote in an inserted value: %r" % value)
    return "'%s'" % value


def write_rows_sql(path):
    """Rows for tables that a package already has, one INSERT per line."""
    with open(path, "w") as out:
        for table, sequence_rows in UI_SEQUENCES.items():
            for action, condition, sequence in sequence_rows:
                out.write("INSERT INTO `%s` (`Action`, `Condition`, `Sequence`) VALUES (%s, %s, %d)\n"
                          % (table, sql_text(action), sql_text(condition), sequence))
        for name, value in d.PROPERTIES:
            out.write("INSERT INTO `Property` (`Property`, `Value`) VALUES (%s, %s)\n" % (sql_text(name), sql_text(value)))


# WiX sources.

def wix3_include():
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             "<!-- Generated from description.py by generate.py. -->",
             "<!--",
             "  CustomActions.dll for a WiX 3 (or wixl) package. Include it inside <Product> with",
             "    <?include CustomActions.wxi ?>",
             "  keep CustomActions.dll (32-bit), x64/CustomActions.dll and arm64/CustomActions.dll beside it,",
             "  set the properties that an action reads, and add the sequence rows (see the README). Under",
             "  wixl, give every <Custom> row an explicit Sequence number.",
             "",
             "  The variable CustomActionsPlatform picks the module: x86 (the default), x64 or arm64, for example",
             "    wixl -a x64 -D CustomActionsPlatform=x64 ...     candle -arch x64 -dCustomActionsPlatform=x64 ...",
             "  Every custom action below is the same for all three.",
             "",
             "  The variable %s says which compiler builds it: wixl (the default), whose package" % TOOLSET,
             "  finish-package completes, or wix3 for WiX 3 proper (candle -d%s=wix3), where the" % TOOLSET,
             "  include authors all of it itself.",
             "-->",
             '<Include xmlns="%s">' % WIX3,
             "  <?ifndef var.%s ?>" % TOOLSET,
             '    <?define %s = "wixl" ?>' % TOOLSET,
             "  <?endif?>",
             '  <?if $(var.%s) != "wixl" ?>' % TOOLSET,
             '    <?if $(var.%s) != "wix3" ?>' % TOOLSET,
             "      <?error %s is wixl or wix3 ?>" % TOOLSET,
             "    <?endif?>",
             "  <?endif?>",
             "  <?ifndef var.CustomActionsPlatform ?>",
             '    <?define CustomActionsPlatform = "%s" ?>' % d.DEFAULT_PLATFORM,
             "  <?endif?>"]
    lines += binary_row(WIX3_DIALECT, "", "/", "  ")
    for action in d.CUSTOM_ACTIONS:
        lines += [""] + comment(action.comment, "  ") + custom_action(action, WIX3_DIALECT, "  ")
    lines += [""] + wix3_remembered()
    lines.append("</Include>")
    return "\n".join(lines) + "\n"


def guarded(render, condition, indent):
    """The lines of render(indent) kept only under the preprocessor condition (None: always)."""
    if condition is None:
        return render(indent)
    return [indent + "<?%s ?>" % condition] + render(indent + "  ") + [indent + "<?endif?>"]


def default_condition(remembered, needs_default):
    """Lines that use the package's default exist only when the author gave one."""
    return "ifdef var.%s" % remembered.default if needs_default else None


def refusal_condition(dialect, wixl_writes):
    """The refusal of a bad value: WiX 4 and WiX 3 proper author it; wixl cannot (a type-19 action
    aborts its build), so a wixl package gets it from finish-package."""
    if wixl_writes or dialect.refusal_condition is None:
        return None
    return "if " + dialect.refusal_condition


def remembered_body(remembered, dialect):
    """A remembered property's properties, actions and sequence rows, in either dialect."""
    lines = ['    <Property Id="%s" Secure="yes"/>' % remembered.property,
             '    <Property Id="%s">' % remembered.remembered]
    lines += registry_search(remembered, dialect, "      ")
    lines.append("    </Property>")
    if dialect.condition_attribute:
        # The kit's own actions that its rows run are declared in the other fragment.
        declared = {action.id for action in d.CUSTOM_ACTIONS}
        lines += ['    <CustomActionRef Id="%s"/>' % row.action for row in remembered.execute if row.action in declared]
    if remembered.check:
        lines += comment(remembered.check.comment, "    ") + custom_action(remembered.check, dialect, "    ")
    for action in remembered.actions():
        lines += guarded(lambda indent: comment(action.comment, indent) + property_action(action, indent, dialect),
                         default_condition(remembered, action.needs_default), "    ")
    refusal = remembered.refusal
    if refusal:
        lines += guarded(lambda indent: comment(refusal.comment, indent) + [indent + "<CustomAction %s/>" % attributes(
            [("Id", refusal.id), ("Error", dialect.text(refusal.text)),
             ("Execute", "immediate" if dialect.spells_immediate else None)])], refusal_condition(dialect, False), "    ")
    for table, rows in (("InstallUISequence", remembered.sequence()),
                        ("InstallExecuteSequence", remembered.sequence() + remembered.execute)):
        lines.append("    <%s>" % table)
        for row in rows:
            condition = default_condition(remembered, row.needs_default) or refusal_condition(dialect, row.wixl_writes)
            lines += guarded(lambda indent: sequence_rows([row], indent, dialect), condition, "      ")
        lines.append("    </%s>" % table)
    return lines


def variables_note(remembered, view_note):
    root, name = remembered.root, remembered.name
    return ("set %s (and %s, %s if not %s, %s%s)" % (remembered.key, root[0], name[0], name[1], remembered.default,
                                                     view_note))


def wix3_remembered():
    """Each remembered property, when the author names its key; finish-package adds what wixl cannot."""
    lines = []
    for remembered in d.REMEMBERED_PROPERTIES:
        note = ("Remembered %s: %s to keep the accepted value for repair, change, upgrade and uninstall. Your "
                "component stores it: <RegistryValue Root=ROOT Key=KEY Name=NAME Value=\"[%s]\" Type=\"string\"/>."
                % (remembered.property, variables_note(remembered, ", and %s when the component's bitness is not the "
                                                       "module's" % remembered.view_variables[0]), remembered.property))
        if remembered.refusal:
            note += (" wixl: run finish-package on the built package; it adds the refusal of a bad value. WiX 3 proper "
                     "(candle -d%s=wix3) gets the refusal from here." % TOOLSET)
        lines += comment(note, "  ") + ["  <?ifdef var.%s ?>" % remembered.key]
        lines += define_default(remembered.root[0], remembered.root[1], "    ")
        lines += define_default(remembered.name[0], remembered.name[1], "    ")
        # The search reads the registry view that the package's components write: wixl leaves their
        # bitness to the author, so the module's platform is the guess, and the variable the override.
        lines += ["    <?ifndef var.%s ?>" % remembered.view_variables[0]]
        lines += view_define(remembered, WIX3_DIALECT, "      ")
        lines += ["    <?endif?>"]
        lines += remembered_body(remembered, WIX3_DIALECT)
        lines.append("  <?endif?>")
    return lines


def wix4_remembered():
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             "<!-- Generated from description.py by generate.py. -->",
             "<!--"]
    for number, remembered in enumerate(d.REMEMBERED_PROPERTIES):
        lines += textwrap.wrap("Remembered %s for a WiX 4 or later package, with CustomActions.wxs: %s, reference "
                               "it with" % (remembered.property, variables_note(remembered, "")), 98,
                               initial_indent="  ", subsequent_indent="  ")
        lines += ['    <PropertyRef Id="%s"/>' % remembered.property, "  and store it in your component:",
                  '    <RegistryValue Root=ROOT Key=KEY Name=NAME Value="[%s]" Type="string"/>' % remembered.property]
    lines += ["-->", '<Wix xmlns="%s">' % WIX4]
    for number, remembered in enumerate(d.REMEMBERED_PROPERTIES):
        body = define_default(remembered.root[0], remembered.root[1], "  ")
        body += define_default(remembered.name[0], remembered.name[1], "  ")
        body += view_define(remembered, WIX4_DIALECT, "  ")
        body += ["  <Fragment>"] + remembered_body(remembered, WIX4_DIALECT) + ["  </Fragment>"]
        if number == 0:
            # The file's own property: it is there to be used.
            lines += ["  <?ifndef var.%s ?>" % remembered.key,
                      "    <?error Define %s: the registry key that keeps %s ?>" % (remembered.key, remembered.property),
                      "  <?endif?>"] + body
        else:
            lines += ["  <?ifdef var.%s ?>" % remembered.key] + ["  " + line for line in body] + ["  <?endif?>"]
    lines.append("</Wix>")
    return "\n".join(lines) + "\n"


# The 64-bit registry view: a RegLocator row's Type bit, a Component row's Attributes bit; the
# roots (HKCR 0, HKLM 2) whose keys a 32-bit and a 64-bit writer see apart (HKCU's Software is shared).
LOCATOR_64BIT, COMPONENT_64BIT = 16, 256
REDIRECTED_ROOTS = ["0", "2"]


def finish_rows():
    """What finish-package writes into a wixl package, as shell assignments."""
    in_script = ["%s=%d" % (action.id, action.type()) for action in d.CUSTOM_ACTIONS if action.execute != "immediate"]
    port = d.REMEMBERED_PORT
    refusal = port.refusal
    # finish-package writes the one row that wixl cannot, in a package that has the remembered port.
    row, = [row for row in port.execute if not row.wixl_writes]
    values = [("in_script_types", in_script), ("pattern_action", port.check.id),
              ("refusal_action", refusal.id), ("refusal_type", str(refusal.type)), ("refusal_text", shown(refusal.text, ENGLISH)),
              ("refusal_condition", row.condition), ("refusal_sequence", str(row.sequence)),
              # Windows hands the execute side of an elevated per-machine installation only the public
              # properties listed in SecureCustomProperties: what the UI sets and the execute side reads.
              ("secure_properties", [remembered.property for remembered in d.REMEMBERED_PROPERTIES]),
              ("port_search", port.search), ("search_64bit", str(LOCATOR_64BIT)),
              ("component_64bit", str(COMPONENT_64BIT)), ("redirected_roots", REDIRECTED_ROOTS),
              ("upgrade_removal", d.UPGRADE_REMOVAL), ("upgrade_removal_after", d.UPGRADE_REMOVAL_AFTER)]
    return shell_rows("what finish-package writes and checks", values)


def shell_rows(what, values):
    """Shell assignments, for a script of the kit to source: a list becomes an array."""
    lines = ["# Generated from description.py by generate.py: %s." % what]
    for name, value in values:
        if isinstance(value, list):
            lines.append("%s=(%s)" % (name, " ".join(shlex.quote(v) for v in value)))
        else:
            lines.append("%s=%s" % (name, shlex.quote(value)))
    return "\n".join(lines) + "\n"


def dialog_rows_file(tables):
    """What add-port-dialog imports (ui/TABLE.idt for each table) and how it knows its own dialog
    in a package: every dialog id present, and the kit's properties with the kit's values."""
    return shell_rows("what add-port-dialog adds and recognises", [
        ("dialog_tables", list(TABLES)), ("dialog_ids", [dialog.id for dialog in d.DIALOGS]),
        ("dialog_cultures", ["%s=%d" % (culture.name, culture.language) for culture in tables]),
        ("dialog_properties", ["%s=%s" % pair for pair in d.PROPERTIES])])


def wix4_custom_actions():
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             "<!-- Generated from description.py by generate.py. -->",
             "<!--",
             "  CustomActions.dll for a WiX 4 or later package: pass this file to `wix build` beside your own.",
             "  CustomActionsPlatform picks the module, x86, x64 or arm64; it defaults to the platform of the",
             "  build (-arch). The modules are found beside this folder: ../CustomActions.dll,",
             "  ../x64/CustomActions.dll, ../arm64/CustomActions.dll.",
             "-->",
             '<Wix xmlns="%s">' % WIX4,
             "  <?ifndef var.CustomActionsPlatform ?>",
             "    <?define CustomActionsPlatform = $(sys.BUILDARCH) ?>",
             "  <?endif?>",
             "  <Fragment>"]
    lines += binary_row(WIX4_DIALECT, "$(sys.SOURCEFILEDIR)..\\", "\\", "    ")
    for action in d.CUSTOM_ACTIONS:
        lines += [""] + comment(action.comment, "    ") + custom_action(action, WIX4_DIALECT, "    ")
    lines += ["  </Fragment>", "</Wix>"]
    return "\n".join(lines) + "\n"


def publish(event, indent, dialog=None, control=None):
    return indent + "<Publish %s/>" % attributes([
        ("Dialog", dialog), ("Control", control), ("Event", event.event), ("Value", event.argument),
        ("Condition", event.condition if event.condition != "1" else None), ("Order", event.order)])


def wix4_dialog(dialog, indent):
    lines = [indent + "<Dialog %s>" % attributes([
        ("Id", dialog.id), ("Width", dialog.width), ("Height", dialog.height), ("Title", WIX4_DIALECT.text(dialog.title)),
        ("NoMinimize", "yes"), ("Modeless", "yes" if dialog.modeless else None),
        ("ErrorDialog", "yes" if dialog.error else None)])]
    for control in dialog.controls:
        head = "<Control %s" % attributes([
            ("Id", control.id), ("Type", control.type), ("X", control.x), ("Y", control.y), ("Width", control.width),
            ("Height", control.height), ("Property", control.property), ("Text", WIX4_DIALECT.text(control.text) or None),
            ("TabSkip", yes(not control.tab)), ("Default", "yes" if control.default else None),
            ("Cancel", "yes" if control.cancel else None), ("Sunken", "yes" if control.sunken else None),
            ("Hidden", None if control.visible else "yes")] +
            [(CONDITION_ATTRIBUTES[condition.action], condition.condition) for condition in control.conditions])
        if control.events or control.subscriptions:
            lines.append(indent + "  " + head + ">")
            lines += [indent + "    <Subscribe %s/>" % attributes([("Event", s.event), ("Attribute", s.attribute)])
                      for s in control.subscriptions]
            lines += [publish(event, indent + "    ") for event in control.events]
            lines.append(indent + "  </Control>")
        else:
            lines.append(indent + "  " + head + "/>")
    lines.append(indent + "</Dialog>")
    return lines


def wix4_port_dialog():
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             "<!-- Generated from description.py by generate.py. -->",
             "<!--",
             "  The license server port dialog for a WiX 4 or later package, with CustomActions.wxs.",
             "    <UIRef Id=\"PortDialogUI\"/>   a complete small UI: the port dialog, its message for a port that",
             "                                 is not valid, a ready dialog and the end dialogs.",
             "    <UIRef Id=\"PortDialog\"/>     only the port dialog and its message, to chain into a larger UI",
             "                                 such as WixUI: publish its Next (Order 3 or later, on",
             "                                 PortNumberValid = \"TRUE\"), its Cancel, and a way back (README).",
             "  Its texts and font are !(loc.CA_...) strings: build with one culture's .wxl beside it, such as",
             "    wix build -culture de-DE -loc CustomActions.de-DE.wxl ...",
             "-->",
             '<Wix xmlns="%s">' % WIX4,
             "  <Fragment>",
             '    <CustomActionRef Id="ValidatePortNumber"/>',
             '    <UI Id="PortDialog">']
    for dialog in d.DIALOGS:
        if dialog.group == "PortDialog":
            lines += wix4_dialog(dialog, "      ")
    lines += ["    </UI>", "  </Fragment>", "", "  <Fragment>"]
    lines += ["    <Property %s/>" % attributes([("Id", name), ("Value", value)]) for name, value in d.PROPERTIES]
    lines += ['    <UI Id="PortDialogUI">', '      <UIRef Id="PortDialog"/>']
    lines += ["      <TextStyle %s/>" % attributes([("Id", name), ("FaceName", "!(loc.%s)" % FONT_FACE),
                                                      ("Size", "!(loc.%s)" % FONT_SIZE)])
              for name in d.TEXT_STYLES]
    lines += ["      <ProgressText %s/>" % attributes([("Action", action), ("Message", WIX4_DIALECT.text(text))])
              for action, text in d.ACTION_TEXTS]
    for tied in d.TIED_EVENTS:
        lines.append(publish(tied.event, "      ", tied.dialog, tied.control))
    for dialog in d.DIALOGS:
        if dialog.group == "PortDialogUI":
            lines += wix4_dialog(dialog, "      ")
    on_exit = {-1: "success", -2: "cancel", -3: "error"}
    for table, sequence_rows in UI_SEQUENCES.items():
        lines.append("      <%s>" % table)
        for action, condition, sequence in sequence_rows:
            if sequence < 0:
                lines.append('        <Show %s/>' % attributes([("Dialog", action), ("OnExit", on_exit[sequence])]))
            else:
                lines.append('        <Show %s/>' % attributes([("Dialog", action), ("Sequence", sequence),
                                                                ("Condition", condition or None)]))
        lines.append("      </%s>" % table)
    lines += ["    </UI>", "  </Fragment>", "</Wix>"]
    return "\n".join(lines) + "\n"


# The cultures. Every one holds the ids of en-US, no more; the same properties in each text (the
# engine fills them in); no bracket that the engine would read as a property; only characters of
# its codepage (msibuild empties or crashes on others); one accelerator per key in a dialog.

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


def dialog_texts(dialog):
    """The ids of the texts that a dialog's controls show."""
    return [control.text.id for control in dialog.controls if isinstance(control.text, d.Text)]


def check_culture(culture, english):
    where = "culture %s" % culture.name
    missing = sorted(set(english.strings) - set(culture.strings))
    extra = sorted(set(culture.strings) - set(english.strings))
    if missing:
        raise CultureError("%s lacks %s" % (where, ", ".join(missing)))
    if extra:
        raise CultureError("%s has ids that en-US has not: %s" % (where, ", ".join(extra)))
    for id, text in sorted(culture.strings.items()):
        try:
            text.encode("cp%d" % culture.codepage)
        except UnicodeEncodeError as error:
            raise CultureError("%s: %s holds %r, which its codepage %d cannot hold"
                               % (where, id, text[error.start:error.end], culture.codepage))
        if references(text) != references(english.strings[id]):
            raise CultureError("%s: %s refers to [%s], en-US to [%s]" % (
                where, id, "] [".join(references(text)), "] [".join(references(english.strings[id]))))
        if re.search(r"[\[\]]", PROPERTY_REFERENCE.sub("", ESCAPED_BRACKET.sub("", text))):
            raise CultureError("%s: %s has a bracket that is not a property: write [\\[] or [\\]]" % (where, id))
    for dialog in d.DIALOGS:
        keys = {}
        for id in dialog_texts(dialog):
            key = accelerator(culture.strings[id])
            if key is not None and key in keys and keys[key] != id:
                raise CultureError("%s: %s and %s share the accelerator %s in %s"
                                   % (where, keys[key], id, key, dialog.id))
            keys.setdefault(key, id)


def check_cultures(tables):
    names = [culture.name for culture in tables]
    if not tables or names[0] != "en-US":
        raise CultureError("the first culture is en-US, which the others are checked against")
    if len(set(names)) != len(names):
        raise CultureError("a culture twice: %s" % " ".join(names))
    for culture in tables:
        check_culture(culture, tables[0])
    return tables


def load_cultures(path=None):
    if path is None:
        return cultures.CULTURES
    source = importlib.util.spec_from_file_location("cultures_given", path)
    module = importlib.util.module_from_spec(source)
    source.loader.exec_module(module)
    return module.CULTURES


ENGLISH = cultures.CULTURES[0]


def wxl(culture):
    """A culture's strings for WiX 4: every text of the kit, its dialog font."""
    strings = sorted(culture.strings.items()) + [(FONT_FACE, culture.font), (FONT_SIZE, str(culture.size))]
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             "<!-- Generated from cultures.py by generate.py: the kit's texts in %s. -->" % culture.name,
             '<WixLocalization %s>' % attributes([("xmlns", WXL), ("Culture", culture.name),
                                                  ("Language", culture.language), ("Codepage", culture.codepage)])]
    lines += ["  <String %s/>" % attributes([("Id", id), ("Value", text)]) for id, text in strings]
    lines.append("</WixLocalization>")
    return "\n".join(lines) + "\n"


def culture_rows(culture):
    """add-port-dialog writes the refusal's text with an UPDATE, whose text cannot hold a quote."""
    return shell_rows("the port dialog in %s" % culture.name, [
        ("culture_name", culture.name), ("culture_language", str(culture.language)),
        ("culture_codepage", str(culture.codepage)),
        ("refusal_text", sql_text(shown(d.REMEMBERED_PORT.refusal.text, culture))[1:-1])])


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def main(out, tables):
    write(os.path.join(out, "CustomActions.wxi"), wix3_include())
    write(os.path.join(out, "wix4", "CustomActions.wxs"), wix4_custom_actions())
    write(os.path.join(out, "wix4", "PortDialog.wxs"), wix4_port_dialog())
    write(os.path.join(out, "wix4", "RememberedPort.wxs"), wix4_remembered())
    write(os.path.join(out, "finish-package.rows"), finish_rows())
    shutil.copy(os.path.join(HERE, "package-tools.sh"), os.path.join(out, "package-tools.sh"))
    shutil.copy(os.path.join(HERE, "finish-package"), os.path.join(out, "finish-package"))
    os.chmod(os.path.join(out, "finish-package"), 0o755)
    ui = os.path.join(out, "ui")
    for culture in tables:
        folder = os.path.join(ui, culture.name)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "_ForceCodepage.idt"), "w", newline="") as out_file:
            out_file.write("\r\n\r\n%d\t_ForceCodepage\r\n" % culture.codepage)
        for name in TABLES:
            write_idt(os.path.join(folder, name + ".idt"), name, culture)
        write(os.path.join(folder, "culture.rows"), culture_rows(culture))
        write(os.path.join(out, "wix4", "CustomActions.%s.wxl" % culture.name), wxl(culture))
    write_rows_sql(os.path.join(ui, "rows.sql"))
    write(os.path.join(ui, "add-port-dialog.rows"), dialog_rows_file(tables))
    shutil.copy(os.path.join(HERE, "add-port-dialog"), os.path.join(ui, "add-port-dialog"))
    os.chmod(os.path.join(ui, "add-port-dialog"), 0o755)
    shutil.copy(os.path.join(HERE, "try-package"), os.path.join(out, "try-package"))
    os.chmod(os.path.join(out, "try-package"), 0o755)
    # The same Wine systems as the project's own tests, so the tool answers as they do.
    os.makedirs(os.path.join(out, "wine"), exist_ok=True)
    for name in ("wine.sh", "arm64-system.sh"):
        shutil.copy(os.path.join(HERE, "..", "..", "scripts", name), os.path.join(out, "wine", name))


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: generate.py OUT [CULTURES.py]")
    try:
        checked = check_cultures(load_cultures(sys.argv[2] if len(sys.argv) == 3 else None))
    except CultureError as refusal:
        print("generate.py: %s" % refusal, file=sys.stderr)
        sys.exit(1)
    main(sys.argv[1], checked)
