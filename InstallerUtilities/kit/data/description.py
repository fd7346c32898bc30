# SPDX-License-Identifier: MIT
"""What the authoring kit gives a package, said once: the module's custom actions, the remembered
port and the port dialog. generate.py renders it as the WiX 3 / wixl include, as the tables that
add-port-dialog puts into a wixl package, and as WiX 4+ sources, and the kit's tools read it to
finish and judge a package, so that none of them tells a different story. Every fact a renderer or
tool needs is a named field here: none of them tests an id's spelling or a list position."""
import string
from dataclasses import dataclass, field, replace
from typing import List, Optional, Union

BINARY_ID = "CustomActionsDll"


@dataclass(frozen=True)
class Text:
    """A text that the kit shows, by its id in the cultures' string tables (cultures.py)."""
    id: str

    def shown(self, strings):
        return strings[self.id]

    def wix4(self):
        return "!(loc.%s)" % self.id

    def label(self):
        """What a message calls it."""
        return self.id


@dataclass(frozen=True)
class Literal:
    """A control's text that is no words and the same in every culture, such as an edit field's
    length limit ({20})."""
    value: str

    def shown(self, strings):
        return self.value

    def wix4(self):
        return self.value

    def label(self):
        return repr(self.value)


ControlText = Optional[Union[Text, Literal]]


@dataclass(frozen=True)
class Variable:
    """A preprocessor variable that the author may set, and what it is when they do not."""
    name: str
    default: str


@dataclass
class Platform:
    """A platform of package and module. `id` is the value of CustomActionsPlatform, which is also
    WiX 4's $(sys.BUILDARCH) name; `module` the module's path beside the include; `win64` whether
    the package's components, and so the remembered port's search, use the 64-bit registry view."""
    id: str
    module: str
    win64: bool
    # Packages written before the 64-bit modules build unchanged: the platform when none is named.
    default: bool = False


PLATFORMS = [
    Platform("x86", "CustomActions.dll", False, default=True),
    Platform("x64", "x64/CustomActions.dll", True),
    Platform("arm64", "arm64/CustomActions.dll", True),
]
# The preprocessor variable that names the package's platform (a Platform's id).
PLATFORM_VARIABLE = "CustomActionsPlatform"


def the_one(found, what):
    """The single item of `found`: the description names exactly one `what`."""
    if len(found) != 1:
        raise ValueError("the description names %d %s, not one" % (len(found), what))
    return found[0]


DEFAULT_PLATFORM = the_one([platform for platform in PLATFORMS if platform.default], "default platforms")


# The CustomAction table's Type bits: a DLL from the Binary table, its result ignored, in the
# script, as a rollback or commit step, without impersonation; the author's HideTarget (the
# action's data stays out of the log) and TSAware (impersonated also in a per-machine installation
# on a terminal server).
DLL, CONTINUE, IN_SCRIPT, ROLLBACK, COMMIT, NO_IMPERSONATE = 1, 64, 1024, 256, 512, 2048
HIDE_TARGET, TS_AWARE = 8192, 16384
# The bits that finish-package sets and clears on the kit's actions; every other bit of a row is
# the author's and stays (TSAware it adds where the kit's form carries it, and never takes away).
KIT_TYPE_BITS = IN_SCRIPT | ROLLBACK | COMMIT | NO_IMPERSONATE
EXECUTE_BITS = {"immediate": 0, "deferred": IN_SCRIPT, "rollback": IN_SCRIPT | ROLLBACK, "commit": IN_SCRIPT | COMMIT}


@dataclass
class CustomAction:
    id: str
    entry: str
    execute: str  # "immediate", "deferred", "rollback" or "commit"
    ret: str  # "check" or "ignore"
    impersonate: bool
    comment: str
    # What the progress dialog says while it runs (None: nothing of its own).
    progress: Optional[Text] = None
    # It reads a command line, which may carry a secret: CustomActionsHideTarget asks HideTarget for it.
    takes_command_line: bool = False

    def in_script(self):
        return self.execute != "immediate"

    def terminal_server_aware(self):
        """An impersonated action in the script runs as the user on a terminal server too."""
        return self.in_script() and self.impersonate

    def type(self):
        """The CustomAction table's Type of the kit's form of the action."""
        return (DLL | EXECUTE_BITS[self.execute] | (CONTINUE if self.ret == "ignore" else 0)
                | (0 if self.impersonate or not self.in_script() else NO_IMPERSONATE)
                | (TS_AWARE if self.terminal_server_aware() else 0))

    def finished_type(self, current):
        """A package's Type for the action with the kit's bits set as the kit's form has them, and
        every other bit of `current` kept."""
        return (current & ~KIT_TYPE_BITS) | (self.type() & KIT_TYPE_BITS) | (self.type() & TS_AWARE)


# Which account a launch in the script runs as, by its impersonation.
IN_THE_USERS_CONTEXT = ("Impersonated (and TSAware, so also on a terminal server): it runs as the installing user, "
                        "for work in the user's context (HKCU, the user's profile).")
FOR_MACHINE_WORK = ("Without impersonation: in an elevated installation it runs as the system account, for "
                    "machine work (HKLM, Program Files, services).")
JUDGED = "Any exit code but 0 fails it (1603) with the line \"ERROR: the launched program ended with exit code: N\"."
QUIET_JUDGED = ("Any exit code but 0, or those that success= names, fails it (1603) with the line \"ERROR: the launched "
                "program ended with exit code: N\".")
ROLLBACK_FIRST = "Schedule a rollback partner just before it, so that its failure undoes what it began."


@dataclass(frozen=True)
class Entry:
    """A launch's entry point in the module, and how it judges the program's exit code (a sentence
    for the actions' comments; None: it only writes the code down, and never fails for it)."""
    name: str
    judged: Optional[str] = None


LAUNCH = Entry("_LaunchProcessSync@4")
CHECKED_LAUNCH = Entry("_LaunchProcessSyncChecked@4", JUDGED)
QUIET_LAUNCH = Entry("_LaunchProcessSyncQuiet@4", QUIET_JUDGED)
# The quiet launch: no window, no input, what the program prints in the log, and its settings.
QUIET = ("Quiet: no window and no input; each line that the program prints (output and errors) goes to the "
         "installer log after the mark \"> \", at most 64 KiB. The program and what it starts run in a job, which "
         "a cancel ends. Settings may stand before the command line: |timeout=SECONDS success=0,3010 dir=FOLDER "
         "output=auto log=no| (reboot=CODES in the immediate form only). In the script log=no is the way to keep "
         "a secret that the program prints out of the log.")

# What the progress dialog says of a launch, by what the launch is for.
RUNNING = Text("CA_Action_Launch")
UNDOING = Text("CA_Action_Undo")
REMOVING = Text("CA_Action_Removal")


def script_launches(id, execute, what, progress, entry=LAUNCH):
    """A launch in the installation script, as the machine form (no impersonation) and the AsUser
    form: the engine hands each the value of the property of its own name, and neither publishes
    anything, since Windows lets such an action write no property."""
    return [CustomAction(name, entry.name, execute, "check", impersonate, " ".join(
        [what, "The engine hands it the value of the property %s: set it with a Property/Value custom action "
         "before it. It publishes nothing, only its result." % name]
        + ([entry.judged, ROLLBACK_FIRST] if entry.judged else [])
        + [IN_THE_USERS_CONTEXT if impersonate else FOR_MACHINE_WORK]), progress=progress, takes_command_line=True)
        for name, impersonate in ((id, False), (id + "AsUser", True))]


VALIDATE_PORT = CustomAction(
    "ValidatePortNumber", "_ValidatePortNumber@4", "immediate", "check", True,
    "Reads LICENSE_SERVER_PORT; writes PortNumberValid (\"TRUE\"/\"FALSE\") and the canonical port. Fails (1603) "
    "only when a property cannot be read or written.", progress=Text("CA_Action_ValidatePortNumber"))

CUSTOM_ACTIONS = [
    VALIDATE_PORT,
    CustomAction("RemoveAppdirTrailingBackslash", "_RemoveAppdirTrailingBackslash@4", "immediate", "check", True,
                 "Reads APPDIR; writes AppdirNoTrailingBackslash. Schedule after CostFinalize."),
    CustomAction("LaunchProcessSync", LAUNCH.name, "immediate", "check", True,
                 "Runs the command line in the property CustomActionData, waits for it and writes its exit code "
                 "to LaunchProcessReturnValue. Immediate, so the exit code can be read in later conditions; the "
                 "exit code never fails it.", takes_command_line=True),
    *script_launches("LaunchProcessSyncDeferred", "deferred",
                     "The same launch in the installation script, between InstallInitialize and InstallFinalize. "
                     "Windows lets such an action call only MsiGetProperty (CustomActionData, ProductCode, "
                     "UserSID), MsiFormatRecord, MsiGetMode, MsiGetLanguage and MsiProcessMessage.", RUNNING),
    *script_launches("LaunchProcessSyncRollback", "rollback",
                     "The undo of a launch in the script: it runs only when the installation fails after it. "
                     "Schedule it just before the action that it undoes, under the same condition.", UNDOING),
    *script_launches("LaunchProcessSyncCommit", "commit",
                     "Runs once the installation has succeeded (clean-up that must not happen before then).", RUNNING),
    *script_launches("LaunchProcessSyncUninstall", "deferred",
                     "A second launch in the script, for the removal. Condition it REMOVE~=\"ALL\" AND NOT "
                     "UPGRADINGPRODUCTCODE.", REMOVING),
    CustomAction("LaunchProcessSyncChecked", CHECKED_LAUNCH.name, "immediate", "check", True,
                 "Runs the command line in the property CustomActionData as LaunchProcessSync does and writes its "
                 "exit code to LaunchProcessReturnValue; then the module judges it. " + JUDGED,
                 takes_command_line=True),
    *script_launches("LaunchProcessSyncCheckedDeferred", "deferred",
                     "The checked launch in the installation script, for work whose failure must fail the "
                     "installation, where no property can carry the exit code to the package.", RUNNING,
                     entry=CHECKED_LAUNCH),
    CustomAction("LaunchProcessSyncQuiet", QUIET_LAUNCH.name, "immediate", "check", True,
                 "Runs the command line in the property CustomActionData as LaunchProcessSyncChecked does: writes "
                 "its exit code to LaunchProcessReturnValue, then judges it. " + QUIET_JUDGED + " " + QUIET + " Where "
                 "MsiHiddenProperties names CustomActionData, the output is not logged.", takes_command_line=True),
    *script_launches("LaunchProcessSyncQuietDeferred", "deferred",
                     "The quiet launch in the installation script. " + QUIET, RUNNING, entry=QUIET_LAUNCH),
    *script_launches("LaunchProcessSyncQuietRollback", "rollback",
                     "The quiet undo of a launch in the script: it runs only when the installation fails after it. "
                     "Schedule it just before the action that it undoes, under the same condition. " + QUIET,
                     UNDOING, entry=QUIET_LAUNCH),
    *script_launches("LaunchProcessSyncQuietCommit", "commit",
                     "The quiet launch once the installation has succeeded (clean-up that must not happen before "
                     "then). " + QUIET, RUNNING, entry=QUIET_LAUNCH),
    *script_launches("LaunchProcessSyncQuietUninstall", "deferred",
                     "A second quiet launch in the script, for the removal (an action stands in a sequence once). "
                     "Condition it REMOVE~=\"ALL\" AND NOT UPGRADINGPRODUCTCODE. " + QUIET, REMOVING,
                     entry=QUIET_LAUNCH),
    CustomAction("RefreshEnvironmentVariables", "_RefreshEnvironmentVariables@4", "immediate", "ignore", True,
                 "Tells running programs that the environment changed. Best effort: it always succeeds. "
                 "Schedule after InstallFinalize."),
]

# Set to "yes" before the include (or in a WiX 4 build), it gives every launch form HideTarget.
HIDE_TARGET_VARIABLE = Variable("CustomActionsHideTarget", "no")


# A product's life. Windows Installer keeps no property from one run to the next, so a port given
# at the first install is gone at repair, change, upgrade and uninstall unless the package keeps
# it: the author's component stores [LICENSE_SERVER_PORT] in a registry value, and these rows read
# it back at every later run. A port given on the command line or typed in the dialog wins over the
# remembered one; where the remembered one is missing or not a port, the package's default takes
# its place, and without a default such a run is refused.

@dataclass
class PropertyAction:
    """A Property/Value custom action (type 51): sets `property` to the formatted `value`."""
    id: str
    property: str
    value: str
    comment: str
    # Exists only when the author gives a default port.
    needs_default: bool = False
    type: int = 51


@dataclass
class SequenceRow:
    action: str
    condition: str
    sequence: int
    # The row exists only when the author gives a default port (CustomActionsPortDefault).
    needs_default: bool = False
    # False: wixl cannot write the row's action (a type-19 error), so finish-package adds the row
    # to a wixl package, and WiX 3 proper gets it behind CustomActionsToolset=wix3.
    wixl_writes: bool = True


@dataclass
class ErrorAction:
    """A custom action that ends the installation with 1603 and a formatted message (type 19)."""
    id: str
    text: Text
    comment: str
    type: int = 19


# What the engine is doing in one run, as conditions.
FIRST_INSTALL = "NOT Installed"
NOT_REMOVING = 'NOT REMOVE~="ALL"'
UNINSTALL_ONLY = 'REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE'
PORT_VALID = 'PortNumberValid = "TRUE"'
PORT_NOT_VALID = 'PortNumberValid <> "TRUE"'


@dataclass(frozen=True)
class Root:
    """A registry root as the include names it and as the RegLocator and Registry tables number it."""
    name: str
    number: int
    # Whether a 32-bit and a 64-bit writer see its keys apart (HKCU's Software is one key for both).
    redirected: bool


ROOTS = [Root("HKCR", 0, True), Root("HKCU", 1, False), Root("HKLM", 2, True), Root("HKU", 3, False)]
# The Registry table's -1: HKCU in a per-user run, HKLM in a per-machine one.
PER_SCOPE_ROOT = -1
# The RegLocator row's Type of a raw value search, and its bit for the 64-bit view; the Component
# row's Attributes bit of a 64-bit component.
LOCATOR_RAW, LOCATOR_64BIT, COMPONENT_64BIT = 2, 16, 256


@dataclass(frozen=True)
class ViewVariables:
    """The variable that holds a search's registry view: wixl and WiX 3 say Win64 (yes/no), WiX 4
    Bitness (always32/always64)."""
    wix3: str
    wix4: str


@dataclass(frozen=True)
class RememberedIds:
    """The actions of a remembered property: one marks a value given, one takes the remembered
    one, one sets the default."""
    mark_given: str
    take_remembered: str
    set_default: str


@dataclass
class RememberedProperty:
    """A public property that the package keeps between runs in a registry value that the author's
    component writes ([PROPERTY]). Every later run reads it back; a value given on the command line
    or in the dialog wins; where none is given and the remembered one is missing (or, with a check,
    not valid), the author's default takes its place. The author turns it on by defining the `key`
    variable; `root`, `name` (variable, value when not defined) and `default` are theirs too."""
    property: str
    # What the search found, apart from the value in use, so that a value can be told given or
    # remembered by comparing it. AppSearch fills only public properties.
    remembered: str
    search: str  # the RegistrySearch's id
    given: str  # private: a value other than the remembered one was given
    key: str
    root: Variable
    name: Variable
    default: str
    view: ViewVariables
    ids: RememberedIds
    # An immediate check of the value in use, and the condition that is true when it found it not valid.
    check: Optional[CustomAction] = None
    invalid: Optional[str] = None
    # Ends a run that has no valid value, and the execute side's own rows (the check and the refusal).
    refusal: Optional[ErrorAction] = None
    execute: List[SequenceRow] = field(default_factory=list)
    # Its rows in both sequences start here (AppSearch is 50).
    first_sequence: int = 51
    # The WiX 4+ file of remembered properties is named for it: that file refuses a build without
    # its key, while any other property's fragment stays out until its key is given.
    names_wix4_file: bool = False

    def actions(self):
        return [
            PropertyAction(self.ids.mark_given, self.given, "1",
                           "A %s that differs from the remembered one was given, on the command line or (on the "
                           "execute side) by the dialog. Told by value, not by presence: the UI hands the remembered "
                           "value on to the execute side as if it were given." % self.property),
            PropertyAction(self.ids.take_remembered, self.property, "[%s]" % self.remembered,
                           "None given: the remembered one."),
            PropertyAction(self.ids.set_default, self.property, "$(var.%s)" % self.default,
                           "The package's default, when none was given and none%s is remembered. It must not be a "
                           "Property table value: it would count as given and win over the remembered one."
                           % (" or no valid one" if self.check else ""), needs_default=True),
        ]

    def sequence(self):
        """Its rows, the same in InstallUISequence and InstallExecuteSequence."""
        missing = self.invalid if self.check else "NOT %s" % self.property
        rows = [SequenceRow(self.ids.mark_given, "%s AND %s <> %s" % (self.property, self.property, self.remembered), 0),
                SequenceRow(self.ids.take_remembered, "NOT %s" % self.property, 0)]
        if self.check:
            rows.append(SequenceRow(self.check.id, NOT_REMOVING, 0))
        rows.append(SequenceRow(self.ids.set_default, "%s AND NOT %s AND %s" % (missing, self.given, NOT_REMOVING), 0,
                                needs_default=True))
        for number, row in enumerate(rows):
            row.sequence = self.first_sequence + number
        return rows

    def kit_rows(self):
        """The execute-side rows that wixl cannot write, which finish-package adds."""
        return [row for row in self.execute if not row.wixl_writes]


REFUSE_INVALID_PORT = ErrorAction(
    "RefuseInvalidPort", Text("CA_RefuseInvalidPort"),
    "Ends every run but the removal with 1603 before anything is written when the port in use is not one: a "
    "bad port given, or, in a package without a default, none remembered or a damaged one. Never at "
    "uninstall.")

# InstallExecuteSequence: the execute side validates on its own, in every UI level, since the
# dialog's verdict (a private property) does not reach it; never at uninstall, so that nothing the
# install was given can make a removal fail.
EXECUTE_SEQUENCE = [
    SequenceRow(VALIDATE_PORT.id, NOT_REMOVING, 1001),
    SequenceRow(REFUSE_INVALID_PORT.id, "%s AND %s" % (PORT_NOT_VALID, NOT_REMOVING), 1002, wixl_writes=False),
]

REMEMBERED_PORT = RememberedProperty(
    "LICENSE_SERVER_PORT", "CUSTOMACTIONS_REMEMBERED_PORT", "CustomActionsRememberedPort", "CustomActionsPortGiven",
    # The key, such as Software\Vendor\Product; HKLM for per-machine packages, HKCU for per-user.
    "CustomActionsPortKey", Variable("CustomActionsPortRoot", "HKLM"), Variable("CustomActionsPortName", "LicenseServerPort"),
    "CustomActionsPortDefault", ViewVariables("CustomActionsPortWin64", "CustomActionsPortBitness"),
    RememberedIds("MarkPortGiven", "TakeRememberedPort", "SetDefaultPort"),
    # ValidatePortNumber's entry point under an id of its own, before the default is chosen: a
    # remembered port that is missing or not a port gives way to the default. ValidatePortNumber
    # checks again after it.
    check=CustomAction("ValidateRememberedPort", "_ValidatePortNumber@4", "immediate", "check", True,
                       "ValidatePortNumber on the port in use before the default is chosen: a remembered port that "
                       "is missing or not a port gives way to the default."),
    invalid=PORT_NOT_VALID, refusal=REFUSE_INVALID_PORT, execute=EXECUTE_SEQUENCE, names_wix4_file=True)
REMEMBERED_PROPERTIES = [REMEMBERED_PORT]


@dataclass(frozen=True)
class TransactionStart:
    """A major upgrade removes the earlier version right after InstallInitialize, inside the
    transaction, so that Windows rolls the removal back when the new version fails; wixl's
    MajorUpgrade puts it at 1401, after InstallValidate and outside the transaction, and
    finish-package moves it."""
    removal: str
    start: str


UPGRADE_REMOVAL = TransactionStart("RemoveExistingProducts", "InstallInitialize")


@dataclass
class Event:
    event: str
    argument: str
    condition: str = "1"
    order: int = 1
    # The custom action that a DoAction runs.
    action: Optional[CustomAction] = None


def do_action(action, condition="1", order=1):
    return Event("DoAction", action.id, condition, order, action)


@dataclass
class ControlCondition:
    """What the engine does to a control when `condition` holds: Show, Hide, Enable, Disable or
    Default (the ControlCondition table)."""
    action: str
    condition: str


@dataclass
class Subscription:
    """The control takes `attribute` from the engine's `event` (the EventMapping table), such as a
    progress bar's Progress from SetProgress."""
    event: str
    attribute: str


@dataclass
class Control:
    id: str
    type: str
    x: int
    y: int
    width: int
    height: int
    text: ControlText = None
    property: Optional[str] = None
    # In the tab order (the order in which the dialog lists them; the first has the focus when the
    # dialog opens) or skipped by it.
    tab: bool = False
    default: bool = False  # pressed by Enter
    cancel: bool = False  # pressed by Escape
    sunken: bool = False
    events: List[Event] = field(default_factory=list)
    visible: bool = True  # a hidden control appears only where a Show condition holds
    conditions: List[ControlCondition] = field(default_factory=list)
    subscriptions: List[Subscription] = field(default_factory=list)
    # Attribute bits of the control's type, beside the visible, enabled and sunken ones.
    bits: int = 0


@dataclass
class Dialog:
    id: str
    width: int
    height: int
    title: Text
    controls: List[Control]
    # "PortDialog": the port dialog and its message, which a larger UI can chain in.
    # "PortDialogUI": the rest of the small complete UI around them.
    group: str = "PortDialogUI"
    # Modeless: the sequence goes on while it shows (the progress dialog during ExecuteAction).
    modeless: bool = False
    # The engine's dialog for its messages, named by the ErrorDialog property.
    error: bool = False
    # A message box (a question, a refusal): no banner across its top.
    message: bool = False

    def tab_order(self):
        return [control for control in self.controls if control.tab]

    def first_control(self):
        """The control that has the focus when the dialog opens: the first in the tab order."""
        return self.tab_order()[0]

    def next_in_tab_order(self, control):
        order = self.tab_order()
        return order[(order.index(control) + 1) % len(order)]

    def one(self, role):
        """The id of the one control with the flag `role` ("default" or "cancel"), or None."""
        found = [control.id for control in self.controls if getattr(control, role)]
        if len(found) > 1:
            raise ValueError("%s has more than one %s control" % (self.id, role))
        return found[0] if found else None


@dataclass
class TiedEvent:
    """An event of a dialog's control that belongs to the complete UI, not to the dialog itself:
    where Next and Cancel of the port dialog lead."""
    dialog: str
    control: str
    event: Event


@dataclass
class Situation:
    """What this run does to the product, as a condition that holds in the UI from the first
    dialog to the end dialog (the engine does not update Installed while it runs)."""
    id: str
    condition: str


@dataclass(frozen=True)
class ActionText:
    """What the progress dialog shows while an action runs (the ActionText table)."""
    action: str
    text: Text


def standard_action_text(action):
    """A standard action's text, by the action's own name."""
    return ActionText(action, Text("CA_Action_" + action))


# The standard actions that take a person's time, then the module's own (each with its own text).
STANDARD_ACTIONS_SHOWN = ["InstallValidate", "InstallFiles", "RemoveFiles", "WriteRegistryValues",
                          "RemoveRegistryValues", "CreateShortcuts", "RemoveShortcuts", "ProcessComponents",
                          "RegisterProduct", "PublishProduct", "PublishFeatures", "UnpublishFeatures",
                          UPGRADE_REMOVAL.removal]
ACTION_TEXTS = ([standard_action_text(action) for action in STANDARD_ACTIONS_SHOWN]
                + [ActionText(action.id, action.progress) for action in CUSTOM_ACTIONS if action.progress])


@dataclass(frozen=True)
class PropertyRow:
    """A row of the Property table that the dialog brings."""
    property: str
    value: str


FONT = "PortDialogFont"
# The dialogs' font: each culture gives its face and size (cultures.py).
TEXT_STYLES = [FONT]
ERROR_DIALOG = "ErrorDlg"
PROPERTIES = [PropertyRow("DefaultUIFont", FONT), PropertyRow("ErrorDialog", ERROR_DIALOG)]
# Set by Change port in the maintenance dialog: a change and a repair both reinstall, and only the
# texts tell them apart.
PORT_CHANGE = "CustomActionsPortChange"
# The port in use when Change port was pressed: the field writes LICENSE_SERVER_PORT as it is
# typed, so a change that the person leaves puts this back, and a cancelled one names it.
PORT_BEFORE_CHANGE = "CustomActionsPortBeforeChange"
NOT_ADMIN = 'ACTION <> "ADMIN"'
# A patch applied or removed: the product is updated, not repaired.
PATCHING = "(PATCH OR MSIPATCHREMOVE)"
SITUATIONS = [
    Situation("Admin", 'ACTION = "ADMIN"'),
    Situation("Install", "NOT Installed AND %s" % NOT_ADMIN),
    Situation("Remove", 'Installed AND %s AND REMOVE~="ALL"' % NOT_ADMIN),
    Situation("Patch", 'Installed AND %s AND NOT REMOVE~="ALL" AND %s' % (NOT_ADMIN, PATCHING)),
    Situation("Change", 'Installed AND %s AND NOT REMOVE~="ALL" AND %s AND NOT %s' % (NOT_ADMIN, PORT_CHANGE,
                                                                                   PATCHING)),
    # A repair, and any other run on the installed product (a REINSTALL from the command line).
    Situation("Repair", 'Installed AND %s AND NOT REMOVE~="ALL" AND NOT %s AND NOT %s' % (NOT_ADMIN, PORT_CHANGE,
                                                                                      PATCHING)),
]


def situation_texts(x, y, width, height, dialog):
    """One Text control per situation at the same place, hidden unless its condition holds, so that
    one dialog says what this run did; each has its text CA_DIALOG_SITUATION."""
    return [Control("Text" + situation.id, "Text", x, y, width, height, Text("CA_%s_%s" % (dialog, situation.id)),
                    visible=False, conditions=[ControlCondition("Show", situation.condition)])
            for situation in SITUATIONS]


# Wide enough for the longest button text of every culture ("インストール(&I)" clips at 56).
BUTTON_WIDTH = 70


@dataclass
class Button:
    """A push button along the bottom of a dialog: its id, whose text is CA_ + `text`."""
    id: str
    events: List[Event] = field(default_factory=list)
    default: bool = False
    cancel: bool = False
    text: Optional[str] = None
    y: int = 122
    # Shown only, or pressable only, where this condition holds.
    visible_when: Optional[str] = None
    enabled_when: Optional[str] = None

    def conditions(self):
        found = []
        if self.visible_when:
            found += [ControlCondition("Show", self.visible_when), ControlCondition("Hide", "NOT (%s)" % self.visible_when)]
        if self.enabled_when:
            found += [ControlCondition("Enable", self.enabled_when),
                      ControlCondition("Disable", "NOT (%s)" % self.enabled_when)]
        return found


def buttons(*wanted, tab_order=None, width=300):
    """Push buttons along the bottom right of a dialog `width` units wide, left to right; listed in
    `tab_order` (ids) when the focus should start elsewhere than on the leftmost."""
    controls = []
    x = width - 12 - BUTTON_WIDTH * len(wanted) - 6 * (len(wanted) - 1)
    for button in wanted:
        controls.append(Control(button.id, "PushButton", x, button.y, BUTTON_WIDTH, 17,
                                Text("CA_" + (button.text or button.id)), tab=True, default=button.default,
                                cancel=button.cancel, events=button.events, visible=not button.visible_when,
                                conditions=button.conditions()))
        x += BUTTON_WIDTH + 6
    if tab_order:
        controls.sort(key=lambda control: tab_order.index(control.id))
    return controls


def title(dialog):
    return Text("CA_%s_Title" % dialog)


def end_dialog(id, below=()):
    """An end dialog: what this run did, then the controls `below` (which leave the text 34 units)."""
    return Dialog(id, 300, 150, title(id), [
        *situation_texts(15, 15, 270, 34 if below else 60, id),
        *below,
        Control("BottomLine", "Line", 0, 112, 300, 0),
        *buttons(Button("Finish", default=True, cancel=True, events=[Event("EndDialog", "Return")])),
    ])


# Windows sets it to the log's path when the run writes one; Wine 8.0 never does.
LOG_FILE = "MsiLogFileLocation"


# Typed in a command prompt, which expands %TEMP%: it works from any folder, where a plain
# setup.log fails in System32, where msiexec runs when started from Programs and Features. The
# engine formats only what stands in brackets, so the dialog shows it as it stands.
LOG_OPTION = '/l*v "%TEMP%\\setup.log"'


def log_texts(dialog):
    """Below a failure: the log that says why, or how to get one, each a sentence of the culture's
    and the path or option on a line of its own beneath, the same in every culture, which no line
    break cuts in two."""
    controls = []
    for id, condition, shown in (("LogFile", LOG_FILE, "[%s]" % LOG_FILE), ("LogHowTo", "NOT " + LOG_FILE, LOG_OPTION)):
        show = [ControlCondition("Show", condition)]
        controls += [Control(id, "Text", 15, 52, 270, 36, Text("CA_%s_%s" % (dialog, id)), visible=False,
                             conditions=show),
                     Control(id + "Line", "Text", 15, 90, 270, 18, Literal(shown), visible=False, conditions=show)]
    return controls


def ready_dialog(id, go_on, below=()):
    """The last dialog before the work: Back to the port dialog, `go_on` (the default) and Cancel;
    the controls `below` beneath its message, which leaves them the lower half."""
    go_on.default = True
    return Dialog(id, 300, 150, title(id), [
        Control("Message", "Text", 15, 15, 270, 36 if below else 60, Text("CA_%s_Message" % id)),
        *below,
        Control("BottomLine", "Line", 0, 112, 300, 0),
        *buttons(
            Button("Back", events=[Event("NewDialog", PORT_DIALOG)]),
            go_on,
            Button("Cancel", cancel=True, events=[Event("EndDialog", "Exit")]),
            tab_order=[go_on.id, "Cancel", "Back"]),
    ])


# Repair and change: every component is written again, registry values included (m, u). They are
# properties, set before costing (the maintenance dialog comes first), which is where the engine
# turns REINSTALL and REMOVE into what each component does; under Wine, a Remove event after costing
# left the components installed.
REINSTALL = [("REINSTALL", "ALL"), ("REINSTALLMODE", "omus")]
REINSTALL_EVENTS = [Event("[%s]" % name, value, "Installed", order=number)
                    for number, (name, value) in enumerate(REINSTALL, 1)]
# Then the UI ends and the engine goes on: on the installed product, as a reinstall.
REINSTALL_AND_GO_ON = [*REINSTALL_EVENTS, Event("EndDialog", "Return", order=3)]


@dataclass(frozen=True)
class ErrorButton:
    """A button of the error dialog: the engine shows those that its message asks for and ends the
    dialog with the button's own name. No message asks for more than three, and those that share a
    place (0, 1 or 2, from the left) never show together."""
    id: str
    text: Text
    place: int


ERROR_BUTTONS = [ErrorButton("ErrorAbort", Text("CA_Abort"), 0), ErrorButton("ErrorYes", Text("CA_Yes"), 0),
                 ErrorButton("ErrorRetry", Text("CA_Retry"), 1), ErrorButton("ErrorNo", Text("CA_No"), 1),
                 ErrorButton("ErrorOk", Text("CA_OK"), 1), ErrorButton("ErrorIgnore", Text("CA_Ignore"), 2),
                 ErrorButton("ErrorCancel", Text("CA_Cancel"), 2)]
ERROR_WIDTH = 270


def error_button_x(place):
    """The x of the error dialog's button place 0, 1 or 2: three buttons, right-aligned."""
    return ERROR_WIDTH - 12 - 3 * BUTTON_WIDTH - 12 + place * (BUTTON_WIDTH + 6)


PORT_DIALOG, PORT_INVALID_DIALOG = "PortDlg", "PortInvalidDlg"
MAINTENANCE_DIALOG = "MaintenanceDlg"
READY_DIALOG, CHANGE_READY_DIALOG, EXIT_DIALOG = "ReadyDlg", "ChangeReadyDlg", "ExitDlg"
LICENCE_DIALOG, FOLDER_DIALOG, BROWSE_DIALOG = "LicenceDlg", "FolderDlg", "BrowseDlg"
FOLDER_INVALID_DIALOG, OUT_OF_SPACE_DIALOG = "FolderInvalidDlg", "OutOfSpaceDlg"
# The controls that hold a part of the setup: the licence's text, the folder's path field, the banner.
LICENCE_CONTROL, FOLDER_CONTROL, BANNER_CONTROL = "Licence", "Folder", "Banner"
# The controls that a person presses on the way: the licence's check box, the folder dialog's way
# to the browse dialog, the maintenance dialog's Change port, and a message's or the browse
# dialog's OK.
ACCEPT_CONTROL, CHANGE_FOLDER_CONTROL, CHANGE_PORT_CONTROL, OK_CONTROL = "Accept", "Change", "ChangePort", "OK"


@dataclass(frozen=True)
class Setup:
    """What an author puts in front of the port dialog of a first install (add-port-dialog's
    --licence, --folder and --banner): a licence to accept, as the RTF that its dialog shows; the
    id of the package's Directory row that the person picks; a banner across the top of every full
    dialog, the kit's Binary row BANNER_BINARY."""
    licence: Optional[str] = None
    folder: Optional[str] = None
    banner: bool = False

    def first_install(self):
        """The dialogs of a first install up to the port dialog, in the order a person meets them."""
        return ([LICENCE_DIALOG] if self.licence is not None else []) + ([FOLDER_DIALOG] if self.folder else []) \
            + [PORT_DIALOG]

    def before(self, dialog):
        chain = self.first_install()
        return chain[chain.index(dialog) - 1] if chain.index(dialog) else None

    def after(self, dialog):
        chain = self.first_install()
        return chain[chain.index(dialog) + 1]


# The setup of a package given the port dialog alone, and one with every part, for the checks that
# each culture's texts pass in every dialog.
PLAIN = Setup()
EVERY_PART = Setup(licence="{\\rtf1 }", folder="APPDIR", banner=True)

# Ticked, the licence's check box sets it to "1" (the CheckBox table), and Next goes on.
LICENCE_ACCEPTED = "CustomActionsLicenceAccepted"
ACCEPTED = '%s = "1"' % LICENCE_ACCEPTED
# Set by the engine's costing when a disk lacks the space that the installation needs.
OUT_OF_SPACE = "OutOfDiskSpace"
HAS_SPACE, LACKS_SPACE = "%s <> 1" % OUT_OF_SPACE, "%s = 1" % OUT_OF_SPACE
# Set while the folder typed or picked is not one to install into.
FOLDER_REFUSED = "CustomActionsFolderRefused"
# The folder before Change: Cancel in the browse dialog puts it back (Wine's Reset did not).
FOLDER_BEFORE_BROWSE = "CustomActionsFolderBeforeBrowse"
# A condition's text cannot hold a quotation mark; a property's value can.
QUOTE = "CustomActionsQuote"
# What Windows forbids in a path besides a quotation mark (and a colon past the drive, which no
# condition can find: they test prefixes, suffixes and substrings only).
FORBIDDEN_IN_PATHS = "<>|?*"
# The ControlEvent table's Condition column.
CONDITION_WIDTH = 255


def packed(terms, width=CONDITION_WIDTH):
    """The terms joined by OR into as few conditions of at most `width` characters as hold them."""
    conditions = []
    for term in terms:
        if conditions and len(conditions[-1]) + len(" OR ") + len(term) <= width:
            conditions[-1] += " OR " + term
        else:
            if len(term) > width:
                raise ValueError("a condition's term is longer than %d characters: %s" % (width, term))
            conditions.append(term)
    return conditions


def folder_checks(folder, first_order):
    """Events that leave FOLDER_REFUSED set unless the folder property holds a full path (from a
    drive, C:\\, or a share, \\\\server) without a character that Windows forbids in a path. The
    engine has no string functions: a path is told full by its start, one test per drive letter,
    and each row carries as many tests as its condition's column holds."""
    starts = ['%s ~<< "%s:\\"' % (folder, letter) for letter in string.ascii_uppercase] + ['%s << "\\\\"' % folder]
    holds = ['%s >< "%s"' % (folder, character) for character in FORBIDDEN_IN_PATHS] + ["%s >< %s" % (folder, QUOTE)]
    events = [Event("[%s]" % FOLDER_REFUSED, "1", order=first_order)]
    events += [Event("[%s]" % FOLDER_REFUSED, "{}", condition) for condition in packed(starts)]
    events += [Event("[%s]" % FOLDER_REFUSED, "1", condition) for condition in packed(holds)]
    for number, event in enumerate(events):
        event.order = first_order + number
    return events


def checked_folder(folder, then):
    """Next on a folder: the checks, the message for a refused one, the target path set, the message
    for a disk without the space, and the events `then` (each (event, argument)) for a folder that
    has it. The target path is set again wherever the folder is passed on, since the engine's
    costing and the space it reports follow it."""
    events = folder_checks(folder, 1)
    fine = "NOT %s" % FOLDER_REFUSED
    events += [Event("SpawnDialog", FOLDER_INVALID_DIALOG, FOLDER_REFUSED),
               Event("SetTargetPath", folder, fine),
               Event("SpawnDialog", OUT_OF_SPACE_DIALOG, "%s AND %s" % (fine, LACKS_SPACE))]
    events += [Event(event, argument, "%s AND %s" % (fine, HAS_SPACE)) for event, argument in then]
    for number, event in enumerate(events):
        event.order = number + 1
    return events


def licence_dialog(setup):
    """The licence, its consent, and Next only once it is ticked."""
    return Dialog(LICENCE_DIALOG, 300, 190, title(LICENCE_DIALOG), [
        Control("Intro", "Text", 15, 8, 270, 26, Text("CA_LicenceDlg_Intro")),
        # The author's RTF as it stands: the engine formats no ScrollableText.
        Control(LICENCE_CONTROL, "ScrollableText", 15, 36, 270, 92, Literal(setup.licence), tab=True, sunken=True),
        Control(ACCEPT_CONTROL, "CheckBox", 15, 134, 270, 12, Text("CA_LicenceDlg_Accept"), property=LICENCE_ACCEPTED,
                tab=True),
        Control("BottomLine", "Line", 0, 152, 300, 0),
        *buttons(*way_back(setup, LICENCE_DIALOG, y=162),
                 Button("Next", default=True, y=162, enabled_when=ACCEPTED,
                        events=[Event("NewDialog", setup.after(LICENCE_DIALOG), ACCEPTED)]),
                 Button("Cancel", cancel=True, y=162, events=[Event("EndDialog", "Exit")])),
    ])


def way_back(setup, dialog, y=122):
    """Back to the dialog before this one on a first install; none for the first."""
    before = setup.before(dialog)
    return [Button("Back", y=y, events=[Event("NewDialog", before)])] if before else []


# A list of the disks with what the installation needs and has on each: the engine fills it from
# costing, the columns' headings are UIText rows, and their widths pixels (as Wine drew them).
VOLUME_COLUMNS = "{88}{60}{60}{60}{60}"


def folder_dialog(setup):
    """The folder to install into, focused, with Change to the browse dialog and the space needed."""
    folder, refused = setup.folder, FOLDER_REFUSED
    # What the dialog says first: where a folder went back refused, or short of space, why.
    said = [("Intro", "NOT %s AND NOT (%s)" % (refused, LACKS_SPACE)), ("Refused", refused),
            ("NoSpace", "NOT %s AND %s" % (refused, LACKS_SPACE))]
    return Dialog(FOLDER_DIALOG, 300, 196, title(FOLDER_DIALOG), [
        *[Control(id, "Text", 15, 8, 270, 48, Text("CA_FolderDlg_" + id), visible=False, conditions=[
            ControlCondition("Show", condition), ControlCondition("Hide", "NOT (%s)" % condition)])
          for id, condition in said],
        Control("FolderLabel", "Text", 15, 59, 270, 10, Text("CA_FolderDlg_FolderLabel")),
        Control(FOLDER_CONTROL, "PathEdit", 15, 70, 195, 16, property=folder, tab=True, sunken=True),
        Control(CHANGE_FOLDER_CONTROL, "PushButton", 215, 69, BUTTON_WIDTH, 17, Text("CA_ChangeFolder"), tab=True,
                events=[Event("[%s]" % FOLDER_BEFORE_BROWSE, "[%s]" % folder, order=1),
                        Event("SpawnDialog", BROWSE_DIALOG, order=2)]),
        Control("SpaceLabel", "Text", 15, 92, 270, 10, Text("CA_FolderDlg_SpaceLabel")),
        Control("Space", "VolumeCostList", 15, 103, 270, 45, Literal(VOLUME_COLUMNS), tab=True, sunken=True),
        Control("BottomLine", "Line", 0, 158, 300, 0),
        *buttons(*way_back(setup, FOLDER_DIALOG, y=168),
                 Button("Next", default=True, y=168, events=checked_folder(
                     folder, [("NewDialog", setup.after(FOLDER_DIALOG))])),
                 Button("Cancel", cancel=True, y=168, events=[Event("EndDialog", "Exit")])),
    ])


# The volumes that the drop-down list of the browse dialog offers: fixed and network disks.
FIXED_VOLUMES, REMOTE_VOLUMES = 0x20000, 0x40000


def browse_dialog(setup):
    """Another folder, picked from the disks' folders or typed: OK takes it, Cancel leaves the one
    there was. The labels stand above their controls: beside them they clip in Russian and Japanese."""
    folder = setup.folder
    return Dialog(BROWSE_DIALOG, 300, 170, title(BROWSE_DIALOG), [
        Control("LookInLabel", "Text", 15, 10, 270, 10, Text("CA_BrowseDlg_LookIn")),
        Control("LookIn", "DirectoryCombo", 15, 21, 121, 80, property=folder, tab=True,
                bits=FIXED_VOLUMES | REMOTE_VOLUMES),
        Control("Up", "PushButton", 140, 20, 61, 17, Text("CA_Up"), tab=True,
                events=[Event("DirectoryListUp", "0")]),
        Control("NewFolder", "PushButton", 205, 20, 80, 17, Text("CA_NewFolder"), tab=True,
                events=[Event("DirectoryListNew", "0")]),
        Control("Folders", "DirectoryList", 15, 42, 270, 52, property=folder, tab=True, sunken=True),
        Control("FolderLabel", "Text", 15, 98, 270, 10, Text("CA_BrowseDlg_FolderName")),
        Control(FOLDER_CONTROL, "PathEdit", 15, 109, 270, 16, property=folder, tab=True, sunken=True),
        Control("BottomLine", "Line", 0, 132, 300, 0),
        *buttons(Button(OK_CONTROL, default=True, y=142, events=checked_folder(folder, [("EndDialog", "Return")])),
                 Button("Cancel", cancel=True, y=142, events=[
                     Event("Reset", "0", order=1),
                     Event("[%s]" % folder, "[%s]" % FOLDER_BEFORE_BROWSE, order=2),
                     Event("EndDialog", "Return", order=3)])),
    ])


def message_box(id, message_height, below=()):
    """A message with OK beneath: the text CA_ID_Message, then the controls `below`."""
    message = Control("Message", "Text", 15, 12, 230, message_height, Text("CA_%s_Message" % id))
    y = max(control.y + control.height for control in [message, *below]) + 4
    return Dialog(id, 260, y + 27, title(id), [
        message,
        *below,
        Control(OK_CONTROL, "PushButton", (260 - BUTTON_WIDTH) // 2, y, BUTTON_WIDTH, 17, Text("CA_OK"), tab=True,
                default=True, cancel=True, events=[Event("EndDialog", "Return")]),
    ], message=True)


def folder_messages(setup):
    """A refused folder, named on a line of its own beneath the culture's words, as every path the
    kit shows, and the rule with the characters that a path must not hold on a line of their own,
    the same in every culture; a disk without the space that the folder needs."""
    refused = [Control("FolderLine", "Text", 15, 40, 230, 16, Literal("[%s]" % setup.folder)),
               Control("Rule", "Text", 15, 58, 230, 38, Text("CA_%s_Rule" % FOLDER_INVALID_DIALOG)),
               Control("CharactersLine", "Text", 15, 98, 230, 10, Literal(" ".join('"' + FORBIDDEN_IN_PATHS)))]
    return [message_box(FOLDER_INVALID_DIALOG, 26, below=refused), message_box(OUT_OF_SPACE_DIALOG, 52)]


def port_dialog(setup):
    """The port dialog. Back leads to the maintenance dialog on the installed product, which came
    from there (no longer a change, with the port as it was before it), and to the dialog before it
    on a first install that has one."""
    before = setup.before(PORT_DIALOG)
    restore = [Event("[%s]" % REMEMBERED_PORT.property, "[%s]" % PORT_BEFORE_CHANGE, order=1),
               Event("[%s]" % PORT_CHANGE, "{}", order=2), Event("NewDialog", MAINTENANCE_DIALOG, order=3)]
    if before:
        for event in restore:
            event.condition = "Installed"
        back = Button("Back", events=restore + [Event("NewDialog", before, "NOT Installed", order=4)])
    else:
        back = Button("Back", visible_when="Installed", events=restore)
    # The label stands above the field: beside it, it clips in Russian and Japanese.
    return Dialog(PORT_DIALOG, 300, 150, title(PORT_DIALOG), [
        Control("Intro", "Text", 15, 15, 270, 30, Text("CA_PortDlg_Intro")),
        Control("PortLabel", "Text", 15, 50, 270, 12, Text("CA_PortDlg_PortLabel")),
        Control("Port", "Edit", 15, 64, 60, 15, Literal("{20}"), property=REMEMBERED_PORT.property, tab=True,
                sunken=True),
        Control("BottomLine", "Line", 0, 112, 300, 0),
        *buttons(
            back,
            Button("Next", default=True, events=[
                do_action(VALIDATE_PORT, order=1),
                Event("SpawnDialog", PORT_INVALID_DIALOG, PORT_NOT_VALID, order=2)]),
            Button("Cancel", cancel=True), tab_order=["Next", "Cancel", "Back"]),
    ], group="PortDialog")


def first_ready_dialog(setup):
    """The ready dialog of a first install; with a folder it names it, and Install checks it again:
    a path field may pass its text on only as it loses the focus (Wine's did, after the events of an
    Enter), and the folder must not reach the engine unchecked. A refused folder, or one without the
    space, leads back to the folder dialog, which says why: no message box, since Wine runs only the
    last of a SpawnDialog and a NewDialog of one press."""
    if not setup.folder:
        return ready_dialog(READY_DIALOG, Button("Install", events=[Event("EndDialog", "Return")]))
    folder, fine = setup.folder, "NOT %s" % FOLDER_REFUSED
    events = folder_checks(folder, 1) + [
        Event("NewDialog", FOLDER_DIALOG, FOLDER_REFUSED),
        Event("SetTargetPath", folder, fine),
        Event("NewDialog", FOLDER_DIALOG, "%s AND %s" % (fine, LACKS_SPACE)),
        Event("EndDialog", "Return", "%s AND %s" % (fine, HAS_SPACE))]
    for number, event in enumerate(events):
        event.order = number + 1
    return ready_dialog(READY_DIALOG, Button("Install", events=events), below=[
        Control("FolderText", "Text", 15, 55, 270, 10, Text("CA_ReadyDlg_Folder")),
        Control("FolderLine", "Text", 15, 67, 270, 26, Literal("[%s]" % folder))])


# The banner: the kit's Binary row, whose name no author's row takes, across the top of each full
# dialog, which grows by its height.
BANNER_BINARY = "CustomActionsBanner"
BANNER_HEIGHT = 40


def with_banner(dialog):
    if dialog.message:
        return dialog
    return replace(dialog, height=dialog.height + BANNER_HEIGHT, controls=[
        Control(BANNER_CONTROL, "Bitmap", 0, 0, dialog.width, BANNER_HEIGHT, Literal(BANNER_BINARY)),
        Control("BannerLine", "Line", 0, BANNER_HEIGHT, dialog.width, 0),
        *[replace(control, y=control.y + BANNER_HEIGHT) for control in dialog.controls]])


def dialogs(setup=PLAIN):
    """Every dialog of the kit's UI in `setup`."""
    found = [
        *([licence_dialog(setup)] if setup.licence is not None else []),
        *([folder_dialog(setup), browse_dialog(setup), *folder_messages(setup)] if setup.folder else []),
        port_dialog(setup),
        Dialog(PORT_INVALID_DIALOG, 260, 85, title(PORT_INVALID_DIALOG), [
            Control("Message", "Text", 15, 12, 230, 40, Text("CA_PortInvalidDlg_Message")),
            Control(OK_CONTROL, "PushButton", (260 - BUTTON_WIDTH) // 2, 58, BUTTON_WIDTH, 17, Text("CA_OK"), tab=True,
                    default=True, cancel=True, events=[Event("EndDialog", "Return")]),
        ], group="PortDialog", message=True),
        first_ready_dialog(setup),
        # The ready dialog of Change port: the engine rewrites what the components hold, the stored
        # port among them.
        ready_dialog(CHANGE_READY_DIALOG, Button("Change", events=REINSTALL_AND_GO_ON)),
        # Run again on the installed product (Change in Programs and Features); wider, for its four buttons.
        Dialog(MAINTENANCE_DIALOG, 330, 150, title(MAINTENANCE_DIALOG), [
            Control("Intro", "Text", 15, 15, 300, 45, Text("CA_MaintenanceDlg_Intro")),
            Control("BottomLine", "Line", 0, 112, 330, 0),
            *buttons(
                Button(CHANGE_PORT_CONTROL, events=[
                    Event("[%s]" % PORT_BEFORE_CHANGE, "[%s]" % REMEMBERED_PORT.property, order=1),
                    Event("[%s]" % PORT_CHANGE, "1", order=2), Event("NewDialog", PORT_DIALOG, order=3)]),
                Button("Repair", default=True, events=REINSTALL_AND_GO_ON),
                Button("Remove", events=[Event("NewDialog", "RemoveDlg")]),
                Button("Cancel", cancel=True, events=[Event("EndDialog", "Exit")]),
                tab_order=["Repair", CHANGE_PORT_CONTROL, "Remove", "Cancel"], width=330),
        ]),
        # Remove takes the product away at once: asked first, with the way back. It opens on Remove, the
        # step the person has just chosen: opened on Back, an Enter to confirm would land on the
        # maintenance dialog, whose Enter repairs; Escape (Cancel) changes nothing.
        Dialog("RemoveDlg", 300, 150, title("RemoveDlg"), [
            Control("Message", "Text", 15, 15, 270, 60, Text("CA_RemoveDlg_Message")),
            Control("BottomLine", "Line", 0, 112, 300, 0),
            *buttons(
                Button("Back", events=[Event("NewDialog", MAINTENANCE_DIALOG)]),
                Button("Remove", default=True, events=[Event("[REMOVE]", "ALL", order=1),
                                                        Event("EndDialog", "Return", order=2)]),
                Button("Cancel", cancel=True, events=[Event("EndDialog", "Exit")]),
                tab_order=["Remove", "Cancel", "Back"]),
        ]),
        # msiexec /a: where the network image goes (TARGETDIR, which defaults to a drive's root).
        Dialog("AdminDlg", 300, 150, title("AdminDlg"), [
            Control("Intro", "Text", 15, 15, 270, 30, Text("CA_AdminDlg_Intro")),
            Control("Path", "PathEdit", 15, 50, 270, 18, property="TARGETDIR", tab=True, sunken=True),
            Control("BottomLine", "Line", 0, 112, 300, 0),
            *buttons(
                Button("Install", default=True, enabled_when="TARGETDIR", events=[
                    Event("SetTargetPath", "TARGETDIR", order=1), Event("EndDialog", "Return", order=2)]),
                Button("Cancel", cancel=True, events=[Event("EndDialog", "Exit")])),
        ]),
        # Shown modeless before ExecuteAction: it stays while the engine works, which feeds it the
        # current action's text and the progress. Cancel asks first, as a modeless dialog's Cancel does
        # in the engine's usual road: a modal question whose Exit the engine takes for the person's cancel.
        Dialog("ProgressDlg", 300, 150, title("ProgressDlg"), [
            # Three lines of text: a Japanese or Chinese change takes them.
            *situation_texts(15, 12, 270, 40, "ProgressDlg"),
            Control("ActionText", "Text", 15, 56, 270, 12, subscriptions=[Subscription("ActionText", "Text")]),
            Control("ProgressBar", "ProgressBar", 15, 72, 270, 12,
                    subscriptions=[Subscription("SetProgress", "Progress")]),
            Control("BottomLine", "Line", 0, 112, 300, 0),
            *buttons(Button("Cancel", cancel=True, events=[Event("SpawnDialog", "CancelDlg")])),
        ], modeless=True),
        # A question that interrupts the work opens on the answer that goes on with it: a Space or an
        # Enter pressed in passing (on Windows Enter presses the focused button) cancels nothing.
        Dialog("CancelDlg", 260, 85, title("CancelDlg"), [
            Control("Message", "Text", 15, 12, 230, 40, Text("CA_CancelDlg_Message")),
            *buttons(Button("Yes", y=58, events=[Event("EndDialog", "Exit")]),
                     Button("No", y=58, default=True, cancel=True, events=[Event("EndDialog", "Return")]),
                     tab_order=["No", "Yes"], width=260),
        ], message=True),
        # The engine's messages (an error action's text, a question) during the installation.
        Dialog(ERROR_DIALOG, ERROR_WIDTH, 100, title(ERROR_DIALOG), [
            Control("ErrorText", "Text", 15, 12, 240, 48),
            *[Control(button.id, "PushButton", error_button_x(button.place), 72, BUTTON_WIDTH, 17, button.text,
                      tab=True, events=[Event("EndDialog", button.id)])
              for button in ERROR_BUTTONS],
        ], error=True, message=True),
        # Named so: the engine shows it when files that it must change are in use, listing the programs
        # that hold them in FileInUseProcess.
        Dialog("FilesInUse", 300, 170, title("FilesInUse"), [
            # Four lines of German, Russian or Japanese, as Wine draws them.
            Control("Intro", "Text", 15, 12, 270, 52, Text("CA_FilesInUse_Intro")),
            Control("List", "ListBox", 15, 68, 270, 54, property="FileInUseProcess", tab=True, sunken=True),
            Control("BottomLine", "Line", 0, 132, 300, 0),
            *buttons(
                Button("Exit", y=142, cancel=True, events=[Event("EndDialog", "Exit")]),
                Button("Ignore", y=142, events=[Event("EndDialog", "Ignore")]),
                Button("Retry", y=142, default=True, events=[Event("EndDialog", "Retry")]),
                tab_order=["Retry", "Ignore", "Exit", "List"]),
        ]),
        end_dialog(EXIT_DIALOG),
        end_dialog("UserExitDlg"),
        end_dialog("FatalErrorDlg", below=log_texts("FatalErrorDlg")),
    ]
    return [with_banner(dialog) for dialog in found] if setup.banner else found


DIALOGS = dialogs()

# The port dialog's way on in this UI: to the ready dialog of a first install or of a change once
# the port is valid, and Cancel ends the installation as the person's choice, with no second question.
TIED_EVENTS = [
    TiedEvent(PORT_DIALOG, "Next", Event("NewDialog", READY_DIALOG, "%s AND NOT Installed" % PORT_VALID, order=3)),
    TiedEvent(PORT_DIALOG, "Next", Event("NewDialog", CHANGE_READY_DIALOG, "%s AND Installed" % PORT_VALID, order=4)),
    TiedEvent(PORT_DIALOG, "Cancel", Event("EndDialog", "Exit", order=1)),
]


@dataclass(frozen=True)
class OnExit:
    """An end dialog's place in a UI sequence: WiX's OnExit name, and the sequence number by which
    the engine finds it."""
    name: str
    sequence: int


SUCCESS, CANCELLED, FAILED = OnExit("success", -1), OnExit("cancel", -2), OnExit("error", -3)


@dataclass(frozen=True)
class Show:
    """A dialog that a UI sequence shows: at `sequence` under `condition`, or as an end dialog."""
    dialog: str
    condition: str = ""
    sequence: Optional[int] = None
    on_exit: Optional[OnExit] = None

    def number(self):
        return self.on_exit.sequence if self.on_exit else self.sequence


# The command line's properties that choose features: a run given one does what it asks, with no
# maintenance dialog. The component and file forms (COMPADDLOCAL, FILEADDLOCAL, ...) would take the
# condition past the 255 characters of its column.
FEATURE_REQUESTS = ["ADDLOCAL", "ADDSOURCE", "ADDDEFAULT", "ADVERTISE", "REINSTALL", "REMOVE"]
# InstallUISequence: the first dialog of a first installation between costing (1000) and the
# execution (1300); on the installed product the maintenance dialog before costing (800), unless the
# command line chose already or a patch or a resumed installation runs; the progress dialog just
# before the execution; the end dialogs for success, cancel and failure.
END_DIALOGS = [Show(EXIT_DIALOG, on_exit=SUCCESS), Show("UserExitDlg", on_exit=CANCELLED),
               Show("FatalErrorDlg", on_exit=FAILED)]
PROGRESS = Show("ProgressDlg", sequence=1280)


def ui_sequences(setup=PLAIN):
    """The dialogs that each UI sequence shows in `setup`."""
    return {"InstallUISequence": [
        Show(setup.first_install()[0], "NOT Installed", 1250),
        # Not where the command line chose what to do (features to add, advertise, reinstall or
        # remove), nor for a patch applied or removed, nor on resuming.
        Show(MAINTENANCE_DIALOG, " AND ".join(["Installed"] + ["NOT " + name for name in FEATURE_REQUESTS]
                                              + ["NOT PATCH", "NOT MSIPATCHREMOVE", "NOT RESUME"]), 750),
        PROGRESS,
        *END_DIALOGS,
    ],
        # AdminUISequence (msiexec /a): where the image goes, then the progress and the end dialogs.
        "AdminUISequence": [Show("AdminDlg", "", 1250), PROGRESS, *END_DIALOGS]}


UI_SEQUENCES = ui_sequences()


def properties(setup=PLAIN):
    """The Property table's rows that the dialogs bring in `setup`."""
    return PROPERTIES + ([PropertyRow(QUOTE, '"')] if setup.folder else [])


@dataclass(frozen=True)
class CheckBoxRow:
    """The value that a ticked check box gives its property (the CheckBox table)."""
    property: str
    value: str


def check_boxes(setup=PLAIN):
    return [CheckBoxRow(LICENCE_ACCEPTED, "1")] if setup.licence is not None else []


@dataclass(frozen=True)
class UIText:
    """A text of the engine's own that a control shows (the UIText table)."""
    key: str
    text: Text


# The headings of the list of disks and the units of its sizes; the name of a folder that New
# folder makes, short|long.
UI_TEXT_KEYS = ["VolumeCostVolume", "VolumeCostSize", "VolumeCostAvailable", "VolumeCostRequired",
                "VolumeCostDifference", "bytes", "KB", "MB", "GB", "NewFolder"]


def ui_texts(setup=PLAIN):
    return [UIText(key, Text("CA_UIText_" + key)) for key in UI_TEXT_KEYS] if setup.folder else []
