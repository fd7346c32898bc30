#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""generate.py OUT: writes the authoring kit from description.py into OUT:

    CustomActions.wxi        the custom actions for WiX 3 and wixl (<?include?> inside <Product>),
                             with the remembered port when CustomActionsPortKey is set
    finish-package           writes the rows that wixl cannot into a wixl package built with it
    try-package              lives a package's life under Wine and prints a row per step
    kit/                     the program behind them and ui/add-port-dialog (Python 3, standard
                             library only): this description, the cultures and msitools as the engine;
                             codesign's program (signing.py) and the PE reader (pe.py) too
    wine/                    the Wine systems that try-package runs on (scripts/wine.sh, arm64-system.sh),
                             and its pictures' display and keys (ui.sh, display.sh)
    ui/CULTURE/*.idt         the port dialog's tables in each culture (UTF-8, _ForceCodepage.idt
                             first), for an author who imports them by hand
    ui/rows.sql              the port dialog's rows in tables that a package has
    ui/add-port-dialog       adds them to a wixl package
    wix4/CustomActions.wxs   the custom actions as a WiX 4+ <Fragment>
    wix4/RememberedPort.wxs  the remembered port as a WiX 4+ <Fragment>
    wix4/PortDialog.wxs      the port dialog as WiX 4+ <UI> fragments
    wix4/CustomActions.CULTURE.wxl  its texts and font in each culture (wix build -culture CULTURE)

generate.py OUT CULTURES.py takes the culture tables from CULTURES.py instead of cultures.py. A
culture that does not match the reference culture is refused in one line, and nothing is written.
"""
import importlib.util
import os
import shutil
import sys
import textwrap
from dataclasses import dataclass
from typing import Optional
from xml.sax.saxutils import escape, quoteattr

# The data and this generator here; the kit's program, whose tables.py renders the dialog's rows for
# both, in ../program.
HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.path.join(os.path.dirname(HERE), "program")
sys.path[:0] = [HERE, PROGRAM]
import cultures  # noqa: E402
import description as d  # noqa: E402
import tables  # noqa: E402

WIX3 = "http://schemas.microsoft.com/wix/2006/wi"
WIX4 = "http://wixtoolset.org/schemas/v4/wxs"
# WiX 4 writes a ControlCondition row from these attributes of a Control.
CONDITION_ATTRIBUTES = {"Show": "ShowCondition", "Hide": "HideCondition", "Enable": "EnableCondition",
                        "Disable": "DisableCondition", "Default": "DefaultCondition"}
# wixl (the default) or wix3: which compiler builds the include, for what only WiX 3 proper can author.
TOOLSET = "CustomActionsToolset"
# The folder of the modules, for a build outside it (wixl takes SourceFile from where it runs).
MODULES_DIR = d.Variable("CustomActionsDir", ".")
# The kit's Python modules, which the tools beside the include import: the data it reads at run
# time, and the program.
DATA_MODULES = ["description.py", "cultures.py"]
PROGRAM_MODULES = ["tables.py", "package.py", "files.py", "finish.py", "dialog.py", "walk.py", "wine.py", "pictures.py",
                   "commands.py", "start.py", "pe.py", "signing.py"]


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
    view_variable: str  # ...of this field of its ViewVariables, and its values for a 32-bit and a 64-bit view
    bitness_values: tuple
    platform_variable: str  # what names the package's platform in the preprocessor
    elseif_works: bool  # wixl's <?elseif?> is broken
    # The preprocessor condition under which a type-19 action may be authored (None: always).
    refusal_condition: Optional[str]
    localised: bool  # a text as !(loc.ID), else in the reference culture
    # The preprocessor condition under which the compiler knows Secure and TerminalServerAware
    # (None: always); wixl warns on both, and finish-package writes what they would.
    full_schema: Optional[str]

    def text(self, value):
        if value is None:
            return None
        return value.wix4() if self.localised else value.shown(ENGLISH.strings)


WIX3_DIALECT = Dialect(WIX3, "BinaryKey", False, False, "Win64", "wix3", ("no", "yes"),
                       "$(var.%s)" % d.PLATFORM_VARIABLE, False, '$(var.%s) = "wix3"' % TOOLSET, False,
                       '$(var.%s) = "wix3"' % TOOLSET)
WIX4_DIALECT = Dialect(WIX4, "BinaryRef", True, True, "Bitness", "wix4", ("always32", "always64"), "$(sys.BUILDARCH)",
                       True, None, True, None)


def only_where(condition, full, plain, indent):
    """Lines `full` where the compiler knows the whole schema, else `plain`."""
    if condition is None:
        return full
    return ([indent + "<?if %s ?>" % condition] + ["  " + line for line in full] + [indent + "<?else?>"]
            + ["  " + line for line in plain] + [indent + "<?endif?>"])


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


def view_variable(remembered, dialect):
    return getattr(remembered.view, dialect.view_variable)


def registry_search(remembered, dialect, indent):
    return [indent + "<RegistrySearch %s/>" % attributes([
        ("Id", remembered.search), ("Root", "$(var.%s)" % remembered.root.name), ("Key", "$(var.%s)" % remembered.key),
        ("Name", "$(var.%s)" % remembered.name.name), ("Type", "raw"),
        (dialect.bitness_attribute, "$(var.%s)" % view_variable(remembered, dialect))])]


def platform_ladder(variable, branches, dialect, indent, refuse_others):
    """Preprocessor lines that keep branches[platform id] (lines) for the platform that `variable`
    names: an <?if?>/<?elseif?> chain, or nested <?if?>s where <?elseif?> is broken. The default
    platform comes last. With refuse_others any other value stops the build; without, the last
    branch takes it."""
    order = [p for p in d.PLATFORMS if not p.default] + [p for p in d.PLATFORMS if p.default]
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
    variable = view_variable(remembered, dialect)
    return platform_ladder(dialect.platform_variable, {
        p.id: ['<?define %s = "%s" ?>' % (variable, dialect.bitness_values[p.win64])]
        for p in d.PLATFORMS}, dialect, indent, refuse_others=False)


def binary_row(dialect, folder, separator, indent):
    return platform_ladder("$(var.%s)" % d.PLATFORM_VARIABLE, {
        p.id: ['<Binary Id="%s" SourceFile="%s%s"/>' % (d.BINARY_ID, folder, p.module.replace("/", separator))]
        for p in d.PLATFORMS}, dialect, indent, refuse_others=True)


def define_default(variable, indent):
    return [indent + "<?ifndef var.%s ?>" % variable.name, indent + '  <?define %s = "%s" ?>' % (variable.name,
                                                                                            variable.default),
            indent + "<?endif?>"]


def custom_action(action, dialect, indent):
    """A DLL action; a launch takes HideTarget from CustomActionsHideTarget (wixl writes none, so
    finish-package adds the bit), an impersonated one in the script TerminalServerAware."""
    def render(tsaware):
        head = "%s<CustomAction %s" % (indent, attributes([
            ("Id", action.id), (dialect.binary_attribute, d.BINARY_ID), ("DllEntry", action.entry)]))
        tail = attributes([("Execute", action.execute), ("Return", action.ret), ("Impersonate", yes(action.impersonate)),
                           ("HideTarget", "$(var.%s)" % d.HIDE_TARGET_VARIABLE.name
                            if action.takes_command_line else None),
                           ("TerminalServerAware", "yes" if tsaware else None)])
        return [head, indent + " " * len("<CustomAction ") + tail + "/>"]
    if not action.terminal_server_aware():
        return render(False)
    return only_where(dialect.full_schema, render(True), render(False), indent)


def sql_text(value):
    if "'" in value:
        raise ValueError("a single quote in an inserted value: %r" % value)
    return "'%s'" % value


def write_rows_sql(path):
    """Rows for tables that a package already has, one INSERT per line."""
    with open(path, "w") as out:
        for table, shows in d.UI_SEQUENCES.items():
            for action, condition, sequence in tables.sequence_rows(shows):
                out.write("INSERT INTO `%s` (`Action`, `Condition`, `Sequence`) VALUES (%s, %s, %d)\n"
                          % (table, sql_text(action), sql_text(condition), sequence))
        for row in d.PROPERTIES:
            out.write("INSERT INTO `Property` (`Property`, `Value`) VALUES (%s, %s)\n"
                      % (sql_text(row.property), sql_text(row.value)))


# WiX sources.

def wix3_include():
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             "<!-- Generated from description.py by generate.py. -->",
             "<!--",
             "  CustomActions.dll for a WiX 3 (or wixl) package. Include it inside <Product> with",
             "    <?include CustomActions.wxi ?>",
             "  CustomActions.dll (32-bit), x64/CustomActions.dll and arm64/CustomActions.dll are taken from",
             "  the folder %s names (default: the current one), so that a package builds from its" % MODULES_DIR.name,
             "  author's own folder:  wixl -I DIST -D %s=DIST -o Product.msi Product.wxs" % MODULES_DIR.name,
             "  Set the properties that an action reads, and add the sequence rows (see the README). Under",
             "  wixl, give every <Custom> row an explicit Sequence number.",
             "",
             "  %s=yes gives every launch HideTarget: its command line stays out of the log." % d.HIDE_TARGET_VARIABLE.name,
             "",
             "  The variable %s picks the module: x86 (the default), x64 or arm64, for example" % d.PLATFORM_VARIABLE,
             "    wixl -a x64 -D {0}=x64 ...     candle -arch x64 -d{0}=x64 ...".format(d.PLATFORM_VARIABLE),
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
             "  <?ifndef var.%s ?>" % d.PLATFORM_VARIABLE,
             '    <?define %s = "%s" ?>' % (d.PLATFORM_VARIABLE, d.DEFAULT_PLATFORM.id),
             "  <?endif?>"]
    lines += define_default(MODULES_DIR, "  ") + define_default(d.HIDE_TARGET_VARIABLE, "  ")
    lines += binary_row(WIX3_DIALECT, "$(var.%s)/" % MODULES_DIR.name, "/", "  ")
    # wixl writes no HideTarget bit: the request, as a property that finish-package reads.
    lines += ['  <?if $(var.%s) = "yes" ?>' % d.HIDE_TARGET_VARIABLE.name,
              '    <?if $(var.%s) = "wixl" ?>' % TOOLSET,
              '      <Property Id="%s" Value="yes"/>' % d.HIDE_TARGET_VARIABLE.name,
              "    <?endif?>", "  <?endif?>"]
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
    # wixl warns on Secure; finish-package writes SecureCustomProperties.
    lines = only_where(dialect.full_schema, ['    <Property Id="%s" Secure="yes"/>' % remembered.property],
                       ['    <Property Id="%s"/>' % remembered.property], "    ")
    lines.append('    <Property Id="%s">' % remembered.remembered)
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
    return ("set %s (and %s, %s if not %s, %s%s)" % (remembered.key, root.name, name.name, name.default,
                                                     remembered.default,
                                                     view_note))


def wix3_remembered():
    """Each remembered property, when the author names its key; finish-package adds what wixl cannot."""
    lines = []
    for remembered in d.REMEMBERED_PROPERTIES:
        note = ("Remembered %s: %s to keep the accepted value for repair, change, upgrade and uninstall. Your "
                "component stores it: <RegistryValue Root=ROOT Key=KEY Name=NAME Value=\"[%s]\" Type=\"string\"/>."
                % (remembered.property, variables_note(remembered, ", and %s when the component's bitness is not the "
                                                       "module's" % remembered.view.wix3), remembered.property))
        if remembered.refusal:
            note += (" wixl: run finish-package on the built package; it adds the refusal of a bad value. WiX 3 proper "
                     "(candle -d%s=wix3) gets the refusal from here." % TOOLSET)
        lines += comment(note, "  ") + ["  <?ifdef var.%s ?>" % remembered.key]
        lines += define_default(remembered.root, "    ")
        lines += define_default(remembered.name, "    ")
        # The search reads the registry view that the package's components write: wixl leaves their
        # bitness to the author, so the module's platform is the guess, and the variable the override.
        lines += ["    <?ifndef var.%s ?>" % remembered.view.wix3]
        lines += view_define(remembered, WIX3_DIALECT, "      ")
        lines += ["    <?endif?>"]
        lines += remembered_body(remembered, WIX3_DIALECT)
        lines.append("  <?endif?>")
    return lines


def wix4_remembered():
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             "<!-- Generated from description.py by generate.py. -->",
             "<!--"]
    for remembered in d.REMEMBERED_PROPERTIES:
        lines += textwrap.wrap("Remembered %s for a WiX 4 or later package, with CustomActions.wxs: %s, reference "
                               "it with" % (remembered.property, variables_note(remembered, "")), 98,
                               initial_indent="  ", subsequent_indent="  ")
        lines += ['    <PropertyRef Id="%s"/>' % remembered.property, "  and store it in your component:",
                  '    <RegistryValue Root=ROOT Key=KEY Name=NAME Value="[%s]" Type="string"/>' % remembered.property]
    lines += ["-->", '<Wix xmlns="%s">' % WIX4]
    for remembered in d.REMEMBERED_PROPERTIES:
        body = define_default(remembered.root, "  ")
        body += define_default(remembered.name, "  ")
        body += view_define(remembered, WIX4_DIALECT, "  ")
        body += ["  <Fragment>"] + remembered_body(remembered, WIX4_DIALECT) + ["  </Fragment>"]
        if remembered.names_wix4_file:
            # The file's own property: it is there to be used.
            lines += ["  <?ifndef var.%s ?>" % remembered.key,
                      "    <?error Define %s: the registry key that keeps %s ?>" % (remembered.key, remembered.property),
                      "  <?endif?>"] + body
        else:
            lines += ["  <?ifdef var.%s ?>" % remembered.key] + ["  " + line for line in body] + ["  <?endif?>"]
    lines.append("</Wix>")
    return "\n".join(lines) + "\n"


def wix4_custom_actions():
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             "<!-- Generated from description.py by generate.py. -->",
             "<!--",
             "  CustomActions.dll for a WiX 4 or later package: pass this file to `wix build` beside your own.",
             "  %s picks the module, x86, x64 or arm64; it defaults to the platform of the" % d.PLATFORM_VARIABLE,
             "  build (-arch). The modules are found beside this folder: ../CustomActions.dll,",
             "  ../x64/CustomActions.dll, ../arm64/CustomActions.dll.",
             "  CustomActionsHideTarget=yes gives every launch HideTarget: its command line stays out of the log.",
             "-->",
             '<Wix xmlns="%s">' % WIX4,
             "  <?ifndef var.%s ?>" % d.PLATFORM_VARIABLE,
             "    <?define %s = $(sys.BUILDARCH) ?>" % d.PLATFORM_VARIABLE,
             "  <?endif?>"]
    lines += define_default(d.HIDE_TARGET_VARIABLE, "  ")
    lines += ["  <Fragment>"]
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
             "  <Fragment>"]
    # The kit's actions that the dialogs run are declared in CustomActions.wxs.
    run = sorted({event.action.id for dialog in d.DIALOGS if dialog.group == "PortDialog"
                  for control in dialog.controls for event in control.events if event.action})
    lines += ['    <CustomActionRef Id="%s"/>' % id for id in run]
    lines += ['    <UI Id="PortDialog">']
    for dialog in d.DIALOGS:
        if dialog.group == "PortDialog":
            lines += wix4_dialog(dialog, "      ")
    lines += ["    </UI>", "  </Fragment>", "", "  <Fragment>"]
    lines += ["    <Property %s/>" % attributes([("Id", row.property), ("Value", row.value)]) for row in d.PROPERTIES]
    lines += ['    <UI Id="PortDialogUI">', '      <UIRef Id="PortDialog"/>']
    lines += ["      <TextStyle %s/>" % attributes([("Id", name), ("FaceName", "!(loc.%s)" % tables.FONT_FACE),
                                                      ("Size", "!(loc.%s)" % tables.FONT_SIZE)])
              for name in d.TEXT_STYLES]
    lines += ["      <ProgressText %s/>" % attributes([("Action", row.action), ("Message", WIX4_DIALECT.text(row.text))])
              for row in d.ACTION_TEXTS]
    for tied in d.TIED_EVENTS:
        lines.append(publish(tied.event, "      ", tied.dialog, tied.control))
    for dialog in d.DIALOGS:
        if dialog.group == "PortDialogUI":
            lines += wix4_dialog(dialog, "      ")
    for table, shows in d.UI_SEQUENCES.items():
        lines.append("      <%s>" % table)
        for show in shows:
            if show.on_exit:
                lines.append('        <Show %s/>' % attributes([("Dialog", show.dialog), ("OnExit", show.on_exit.name)]))
            else:
                lines.append('        <Show %s/>' % attributes([("Dialog", show.dialog), ("Sequence", show.sequence),
                                                                ("Condition", show.condition or None)]))
        lines.append("      </%s>" % table)
    lines += ["    </UI>", "  </Fragment>", "</Wix>"]
    return "\n".join(lines) + "\n"


def load_cultures(path=None):
    if path is None:
        return cultures.CULTURES
    source = importlib.util.spec_from_file_location("cultures_given", path)
    module = importlib.util.module_from_spec(source)
    source.loader.exec_module(module)
    return module.CULTURES


ENGLISH = cultures.named(cultures.REFERENCE)


def wxl(culture):
    """A culture's strings for WiX 4: every text of the kit, its dialog font."""
    strings = sorted(culture.strings.items()) + [(tables.FONT_FACE, culture.font), (tables.FONT_SIZE, str(culture.size))]
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             "<!-- Generated from cultures.py by generate.py: the kit's texts in %s. -->" % culture.name,
             '<WixLocalization %s>' % attributes([("xmlns", tables.WXL), ("Culture", culture.name),
                                                  ("Language", culture.language), ("Codepage", culture.codepage)])]
    # Overridable: an author's own .wxl, given after this one, replaces any of the kit's words.
    lines += ["  <String %s/>" % attributes([("Id", id), ("Overridable", "yes"), ("Value", text)])
              for id, text in strings]
    lines.append("</WixLocalization>")
    return "\n".join(lines) + "\n"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def install(source, target, mode=0o644):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copy(source, target)
    os.chmod(target, mode)


def main(out, shipped):
    write(os.path.join(out, "CustomActions.wxi"), wix3_include())
    write(os.path.join(out, "wix4", "CustomActions.wxs"), wix4_custom_actions())
    write(os.path.join(out, "wix4", "PortDialog.wxs"), wix4_port_dialog())
    write(os.path.join(out, "wix4", "RememberedPort.wxs"), wix4_remembered())
    # The tools: thin entry points into one program, which reads this description itself.
    for folder, modules in ((HERE, DATA_MODULES), (PROGRAM, PROGRAM_MODULES)):
        for module in modules:
            install(os.path.join(folder, module), os.path.join(out, "kit", module))
    if shipped is not cultures.CULTURES:
        with open(os.path.join(out, "kit", "cultures.py"), "a", encoding="utf-8") as out_file:
            out_file.write(given_cultures(shipped))
    for tool in ("finish-package", "try-package", os.path.join("ui", "add-port-dialog")):
        install(os.path.join(PROGRAM, os.path.basename(tool)), os.path.join(out, tool), 0o755)
    ui = os.path.join(out, "ui")
    for culture in shipped:
        folder = os.path.join(ui, culture.name)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, tables.CODEPAGE_IDT), "w", newline="") as out_file:
            out_file.write(tables.force_codepage_idt(culture.codepage))
        for table in tables.TABLES:
            with open(os.path.join(folder, table.name + ".idt"), "w", encoding="utf-8", newline="") as out_file:
                out_file.write(tables.idt_text(table, culture))
        write(os.path.join(out, "wix4", "CustomActions.%s.wxl" % culture.name), wxl(culture))
    write_rows_sql(os.path.join(ui, "rows.sql"))
    # The same Wine systems as the project's own tests, so the tool answers as they do.
    for name in ("wine.sh", "arm64-system.sh", "ui.sh", "display.sh"):
        install(os.path.join(HERE, "..", "..", "..", "scripts", name), os.path.join(out, "wine", name))


def given_cultures(shipped):
    """What follows the kit's cultures.py in a kit made from other cultures: those, in place of its own."""
    return ("\n\n# Added by generate.py: the cultures it was given, in place of the ones above.\nCULTURES = [\n%s]\n"
            % "".join("    Culture(%r, %d, %d, %r, %d, %r),\n" % (c.name, c.language, c.codepage, c.font, c.size,
                                                                    c.strings) for c in shipped))


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: generate.py OUT [CULTURES.py]")
    try:
        checked = tables.check_cultures(load_cultures(sys.argv[2] if len(sys.argv) == 3 else None))
    except tables.CultureError as refusal:
        print("generate.py: %s" % refusal, file=sys.stderr)
        sys.exit(1)
    main(sys.argv[1], checked)
