#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""generate.py OUT: writes the authoring kit from description.py into OUT:

    CustomActions.wxi        the custom actions for WiX 3 and wixl (<?include?> inside <Product>),
                             with the remembered port when CustomActionsPortKey is set
    finish-package           writes the rows that wixl cannot into a wixl package built with it
    finish-package.rows      what it writes, for finish-package
    ui/*.idt, ui/rows.sql    the port dialog's tables and rows, for add-port-dialog
    ui/add-port-dialog       adds them to a wixl package
    wix4/CustomActions.wxs   the custom actions as a WiX 4+ <Fragment>
    wix4/RememberedPort.wxs  the remembered port as a WiX 4+ <Fragment>
    wix4/PortDialog.wxs      the port dialog as WiX 4+ <UI> fragments
"""
import os
import shlex
import shutil
import sys
import textwrap
from xml.sax.saxutils import escape, quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import description as d  # noqa: E402

WIX3 = "http://schemas.microsoft.com/wix/2006/wi"
WIX4 = "http://wixtoolset.org/schemas/v4/wxs"
VISIBLE, ENABLED, SUNKEN = 1, 2, 4
MODAL, ERROR_DIALOG = 2, 65536
# WiX 4 writes a ControlCondition row from these attributes of a Control.
CONDITION_ATTRIBUTES = {"Show": "ShowCondition", "Hide": "HideCondition", "Enable": "EnableCondition",
                        "Disable": "DisableCondition", "Default": "DefaultCondition"}


def yes(flag):
    return "yes" if flag else "no"


def attributes(pairs):
    return " ".join("%s=%s" % (name, quoteattr(str(value))) for name, value in pairs if value is not None)


def comment(text, indent):
    """An XML comment of lines that fit 100 columns."""
    lines = textwrap.wrap(escape(text), 100 - len(indent) - 9)
    lines[-1] += " -->"
    return [indent + "<!-- " + lines[0]] + [indent + "     " + line for line in lines[1:]]


def property_action(action, indent, wix4=False):
    return [indent + "<CustomAction %s/>" % attributes([
        ("Id", action.id), ("Property", action.property), ("Value", action.value),
        ("Execute", "immediate" if wix4 else None), ("Impersonate", "yes")])]


def sequence_rows(rows, indent, wix4=False):
    """<Custom> rows with explicit sequence numbers (wixl places After= rows at the end)."""
    lines = []
    for action, condition, sequence in rows:
        if wix4:
            lines.append(indent + "<Custom %s/>" % attributes([
                ("Action", action), ("Sequence", sequence), ("Condition", condition or None)]))
        elif condition:
            lines.append(indent + "<Custom %s>%s</Custom>" % (
                attributes([("Action", action), ("Sequence", sequence)]), escape(condition)))
        else:
            lines.append(indent + "<Custom %s/>" % attributes([("Action", action), ("Sequence", sequence)]))
    return lines


def registry_search(indent, root, key, name, wix4=False):
    bitness = ("Bitness", "$(var.CustomActionsPortBitness)") if wix4 else ("Win64", "$(var.CustomActionsPortWin64)")
    return [indent + "<RegistrySearch %s/>" % attributes([
        ("Id", d.PORT_SEARCH), ("Root", root), ("Key", key), ("Name", name), ("Type", "raw"), bitness])]


def define_default(variable, value, indent):
    return [indent + "<?ifndef var.%s ?>" % variable, indent + '  <?define %s = "%s" ?>' % (variable, value),
            indent + "<?endif?>"]


def custom_action(action, binary_attribute, indent):
    head = "%s<CustomAction %s" % (indent, attributes([
        ("Id", action.id), ("BinaryKey" if binary_attribute == "BinaryKey" else "BinaryRef", d.BINARY_ID),
        ("DllEntry", action.entry)]))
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


def dialog_rows():
    for dialog in d.DIALOGS:
        order = tab_order(dialog)
        bits = VISIBLE | (0 if dialog.modeless else MODAL) | (ERROR_DIALOG if dialog.error else 0)
        yield (dialog.id, 50, 50, dialog.width, dialog.height, bits, dialog.title,
               order[0].id, only(dialog.controls, "default", dialog), only(dialog.controls, "cancel", dialog))


def control_rows():
    for dialog in d.DIALOGS:
        order = tab_order(dialog)
        for control in dialog.controls:
            following = None
            if control.tab:
                following = order[(order.index(control) + 1) % len(order)].id
            bits = (VISIBLE if control.visible else 0) | ENABLED | (SUNKEN if control.sunken else 0)
            yield (dialog.id, control.id, control.type, control.x, control.y, control.width, control.height, bits,
                   control.property, control.text or None, following, None)


def control_event_rows():
    for dialog in d.DIALOGS:
        for control in dialog.controls:
            for event in control.events:
                yield (dialog.id, control.id, event.event, event.argument, event.condition, event.order)
    for tied in d.TIED_EVENTS:
        e = tied.event
        yield (tied.dialog, tied.control, e.event, e.argument, e.condition, e.order)


def event_mapping_rows():
    for dialog in d.DIALOGS:
        for control in dialog.controls:
            for subscription in control.subscriptions:
                yield (dialog.id, control.id, subscription.event, subscription.attribute)


def control_condition_rows():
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
                  ["TextStyle"], lambda: ((name, face, size, None, None) for name, face, size in d.TEXT_STYLES)),
    "EventMapping": (["Dialog_", "Control_", "Event", "Attribute"], ["s72", "s50", "s50", "s50"],
                     ["Dialog_", "Control_", "Event"], event_mapping_rows),
    "ControlCondition": (["Dialog_", "Control_", "Action", "Condition"], ["s72", "s50", "s50", "s255"],
                         ["Dialog_", "Control_", "Action", "Condition"], control_condition_rows),
    "ActionText": (["Action", "Description", "Template"], ["s72", "L64", "L128"], ["Action"],
                   lambda: ((action, text, None) for action, text in d.ACTION_TEXTS)),
}
# The sequences that a package already has, and the rows that the port dialog adds to them.
UI_SEQUENCES = {"InstallUISequence": d.SEQUENCE, "AdminUISequence": d.ADMIN_SEQUENCE}


def table_rows():
    """Every row that the port dialog adds to a package, by table."""
    rows = {name: sorted(table[3]()) for name, table in TABLES.items()}
    rows.update((table, sorted(sequence)) for table, sequence in UI_SEQUENCES.items())
    rows["Property"] = sorted(d.PROPERTIES)
    return rows


def idt_field(value):
    text = "" if value is None else str(value)
    if any(c in text for c in "\t\r\n"):
        raise ValueError("a tab or line break in a table value: %r" % text)
    return text


def write_idt(path, name):
    columns, types, keys, rows = TABLES[name]
    with open(path, "w", encoding="cp1252", newline="\r\n") as out:
        out.write("\t".join(columns) + "\n")
        out.write("\t".join(types) + "\n")
        out.write("\t".join([name] + keys) + "\n")
        for row in sorted(rows()):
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
             "-->",
             '<Include xmlns="%s">' % WIX3,
             "  <?ifndef var.CustomActionsPlatform ?>",
             '    <?define CustomActionsPlatform = "x86" ?>',
             "  <?endif?>",
             '  <?if $(var.CustomActionsPlatform) = "x64" ?>',
             '    <Binary Id="%s" SourceFile="x64/CustomActions.dll"/>' % d.BINARY_ID,
             "  <?else?>",
             # wixl's <?elseif?> is broken: nested <?if?> instead.
             '  <?if $(var.CustomActionsPlatform) = "arm64" ?>',
             '    <Binary Id="%s" SourceFile="arm64/CustomActions.dll"/>' % d.BINARY_ID,
             "  <?else?>",
             '    <?if $(var.CustomActionsPlatform) != "x86" ?>',
             "      <?error CustomActionsPlatform is x86, x64 or arm64 ?>",
             "    <?endif?>",
             '    <Binary Id="%s" SourceFile="CustomActions.dll"/>' % d.BINARY_ID,
             "  <?endif?>",
             "  <?endif?>"]
    for action in d.CUSTOM_ACTIONS:
        lines += [""] + comment(action.comment, "  ") + custom_action(action, "BinaryKey", "  ")
    lines += [""] + wix3_remembered_port()
    lines.append("</Include>")
    return "\n".join(lines) + "\n"


def view_define(variable, platform, narrow, wide, indent):
    """`variable` is `narrow` on an x86 platform and `wide` on the 64-bit ones."""
    return [indent + '<?if %s = "x86" ?>' % platform, indent + '  <?define %s = "%s" ?>' % (variable, narrow),
            indent + "<?else?>", indent + '  <?define %s = "%s" ?>' % (variable, wide), indent + "<?endif?>"]


def default_port_guard(lines, uses_default, indent):
    """Lines that use the package's default exist only when the author gave one."""
    if not uses_default:
        return lines
    return [indent + "<?ifdef var.%s ?>" % d.PORT_DEFAULT] + lines + [indent + "<?endif?>"]


def remembered_port_actions(wix4):
    lines = []
    for action in d.REMEMBERED_PORT_ACTIONS:
        uses_default = d.PORT_DEFAULT in action.value
        indent = "      " if uses_default else "    "
        lines += default_port_guard(comment(action.comment, indent) + property_action(action, indent, wix4),
                                    uses_default, "    ")
    return lines


def remembered_port_sequences(execute_rows, wix4):
    """The remembered port's rows in both sequences, and `execute_rows` in the execute sequence."""
    defaults = {action.id for action in d.REMEMBERED_PORT_ACTIONS if d.PORT_DEFAULT in action.value}
    lines = []
    for table, rows in (("InstallUISequence", d.REMEMBERED_PORT_SEQUENCE),
                        ("InstallExecuteSequence", d.REMEMBERED_PORT_SEQUENCE + execute_rows)):
        lines.append("    <%s>" % table)
        for row in rows:
            uses_default = row[0] in defaults
            lines += default_port_guard(sequence_rows([row], "        " if uses_default else "      ", wix4),
                                        uses_default, "      ")
        lines.append("    </%s>" % table)
    return lines


def wix3_remembered_port():
    """The remembered port, when the author names its key; finish-package adds what wixl cannot."""
    root, name = d.PORT_ROOT, d.PORT_NAME
    lines = ["  <!-- The remembered port: set %s (and %s," % (d.PORT_KEY, root[0]),
             "       %s if not %s, %s, and" % (name[0], name[1], d.PORT_DEFAULT),
             "       CustomActionsPortWin64 when the component's bitness is not the module's) to keep the",
             "       accepted port for repair, change, upgrade and uninstall. Your component stores it:",
             "       <RegistryValue Root=ROOT Key=KEY Name=NAME Value=\"[LICENSE_SERVER_PORT]\" Type=\"string\"/>.",
             "       Run finish-package on the built package: it adds the refusal of a bad port. -->",
             "  <?ifdef var.%s ?>" % d.PORT_KEY]
    lines += define_default(root[0], root[1], "    ") + define_default(name[0], name[1], "    ")
    # The search reads the registry view that the package's components write: wixl leaves their
    # bitness to the author, so the module's platform is the guess, and the variable the override.
    lines += ["    <?ifndef var.CustomActionsPortWin64 ?>"]
    lines += view_define("CustomActionsPortWin64", "$(var.CustomActionsPlatform)", "no", "yes", "      ")
    lines += ["    <?endif?>", '    <Property Id="LICENSE_SERVER_PORT">']
    lines += registry_search("      ", "$(var.%s)" % root[0], "$(var.%s)" % d.PORT_KEY, "$(var.%s)" % name[0])
    lines.append("    </Property>")
    lines += remembered_port_actions(wix4=False)
    # The refusal (type 19) is finish-package's: wixl cannot author it.
    lines += remembered_port_sequences(d.EXECUTE_SEQUENCE[:1], wix4=False)
    lines.append("  <?endif?>")
    return lines


def wix4_remembered_port():
    root, name = d.PORT_ROOT, d.PORT_NAME
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             "<!-- Generated from description.py by generate.py. -->",
             "<!--",
             "  The remembered port for a WiX 4 or later package, with CustomActions.wxs. Define",
             "  %s (and %s, %s if not %s," % (d.PORT_KEY, root[0], name[0], name[1]),
             "  %s), reference it with" % d.PORT_DEFAULT,
             '    <PropertyRef Id="LICENSE_SERVER_PORT"/>',
             "  and store the port in your component:",
             '    <RegistryValue Root=ROOT Key=KEY Name=NAME Value="[LICENSE_SERVER_PORT]" Type="string"/>',
             "-->",
             '<Wix xmlns="%s">' % WIX4,
             "  <?ifndef var.%s ?>" % d.PORT_KEY,
             "    <?error Define %s: the registry key that keeps the port ?>" % d.PORT_KEY,
             "  <?endif?>"]
    lines += define_default(root[0], root[1], "  ") + define_default(name[0], name[1], "  ")
    lines += view_define("CustomActionsPortBitness", "$(sys.BUILDARCH)", "always32", "always64", "  ")
    lines += ["  <Fragment>",
              '    <Property Id="LICENSE_SERVER_PORT" Secure="yes">']
    lines += registry_search("      ", "$(var.%s)" % root[0], "$(var.%s)" % d.PORT_KEY, "$(var.%s)" % name[0],
                             wix4=True)
    lines += ["    </Property>", '    <CustomActionRef Id="ValidatePortNumber"/>']
    lines += remembered_port_actions(wix4=True)
    refusal = d.REFUSE_INVALID_PORT
    lines += comment(refusal.comment, "    ")
    lines.append("    <CustomAction %s/>" % attributes([("Id", refusal.id), ("Error", refusal.text),
                                                         ("Execute", "immediate")]))
    lines += remembered_port_sequences(d.EXECUTE_SEQUENCE, wix4=True)
    lines += ["  </Fragment>", "</Wix>"]
    return "\n".join(lines) + "\n"


def finish_rows():
    """What finish-package writes into a wixl package, as shell assignments."""
    in_script = ["%s=%d" % (action.id, action.type()) for action in d.CUSTOM_ACTIONS if action.execute != "immediate"]
    refusal = d.REFUSE_INVALID_PORT
    condition, sequence = [(c, n) for a, c, n in d.EXECUTE_SEQUENCE if a == refusal.id][0]
    values = [("in_script_types", in_script), ("pattern_action", d.REMEMBERED_PORT_ACTIONS[0].id),
              ("refusal_action", refusal.id), ("refusal_type", str(refusal.type)), ("refusal_text", refusal.text),
              ("refusal_condition", condition), ("refusal_sequence", str(sequence)),
              ("secure_properties", d.SECURE_PROPERTIES)]
    lines = ["# Generated from description.py by generate.py: what finish-package writes."]
    for name, value in values:
        if isinstance(value, list):
            lines.append("%s=(%s)" % (name, " ".join(shlex.quote(v) for v in value)))
        else:
            lines.append("%s=%s" % (name, shlex.quote(value)))
    return "\n".join(lines) + "\n"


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
             "  <Fragment>",
             '    <?if $(var.CustomActionsPlatform) = "x64" ?>',
             '      <Binary Id="%s" SourceFile="$(sys.SOURCEFILEDIR)..\\x64\\CustomActions.dll"/>' % d.BINARY_ID,
             '    <?elseif $(var.CustomActionsPlatform) = "arm64" ?>',
             '      <Binary Id="%s" SourceFile="$(sys.SOURCEFILEDIR)..\\arm64\\CustomActions.dll"/>' % d.BINARY_ID,
             '    <?elseif $(var.CustomActionsPlatform) = "x86" ?>',
             '      <Binary Id="%s" SourceFile="$(sys.SOURCEFILEDIR)..\\CustomActions.dll"/>' % d.BINARY_ID,
             "    <?else?>",
             "      <?error CustomActionsPlatform is x86, x64 or arm64 ?>",
             "    <?endif?>"]
    for action in d.CUSTOM_ACTIONS:
        lines += [""] + comment(action.comment, "    ") + custom_action(action, "BinaryRef", "    ")
    lines += ["  </Fragment>", "</Wix>"]
    return "\n".join(lines) + "\n"


def publish(event, indent, dialog=None, control=None):
    return indent + "<Publish %s/>" % attributes([
        ("Dialog", dialog), ("Control", control), ("Event", event.event), ("Value", event.argument),
        ("Condition", event.condition if event.condition != "1" else None), ("Order", event.order)])


def wix4_dialog(dialog, indent):
    lines = [indent + "<Dialog %s>" % attributes([
        ("Id", dialog.id), ("Width", dialog.width), ("Height", dialog.height), ("Title", dialog.title),
        ("NoMinimize", "yes"), ("Modeless", "yes" if dialog.modeless else None),
        ("ErrorDialog", "yes" if dialog.error else None)])]
    for control in dialog.controls:
        head = "<Control %s" % attributes([
            ("Id", control.id), ("Type", control.type), ("X", control.x), ("Y", control.y), ("Width", control.width),
            ("Height", control.height), ("Property", control.property), ("Text", control.text or None),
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
    lines += ["      <TextStyle %s/>" % attributes([("Id", name), ("FaceName", face), ("Size", size)])
              for name, face, size in d.TEXT_STYLES]
    lines += ["      <ProgressText %s/>" % attributes([("Action", action), ("Message", text)])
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


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def main(out):
    write(os.path.join(out, "CustomActions.wxi"), wix3_include())
    write(os.path.join(out, "wix4", "CustomActions.wxs"), wix4_custom_actions())
    write(os.path.join(out, "wix4", "PortDialog.wxs"), wix4_port_dialog())
    write(os.path.join(out, "wix4", "RememberedPort.wxs"), wix4_remembered_port())
    write(os.path.join(out, "finish-package.rows"), finish_rows())
    shutil.copy(os.path.join(HERE, "finish-package"), os.path.join(out, "finish-package"))
    os.chmod(os.path.join(out, "finish-package"), 0o755)
    ui = os.path.join(out, "ui")
    os.makedirs(ui, exist_ok=True)
    for name in TABLES:
        write_idt(os.path.join(ui, name + ".idt"), name)
    write_rows_sql(os.path.join(ui, "rows.sql"))
    shutil.copy(os.path.join(HERE, "add-port-dialog"), os.path.join(ui, "add-port-dialog"))
    os.chmod(os.path.join(ui, "add-port-dialog"), 0o755)


if __name__ == "__main__":
    main(sys.argv[1])
