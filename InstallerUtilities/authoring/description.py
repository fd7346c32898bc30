"""What the authoring kit gives a package, said once: the module's custom actions and the port
dialog. generate.py renders it as the WiX 3 / wixl include, as the tables that add-port-dialog puts
into a wixl package, and as WiX 4+ sources, so the three cannot tell different stories."""
from dataclasses import dataclass, field
from typing import List, Optional

BINARY_ID = "CustomActionsDll"


@dataclass
class CustomAction:
    id: str
    entry: str
    execute: str  # "immediate" or "deferred"
    ret: str  # "check" or "ignore"
    impersonate: bool
    comment: str


CUSTOM_ACTIONS = [
    CustomAction("ValidatePortNumber", "_ValidatePortNumber@4", "immediate", "check", True,
                 "Reads LICENSE_SERVER_PORT; writes PortNumberValid (\"TRUE\"/\"FALSE\") and the canonical port. "
                 "Fails (1603) only when a property cannot be read or written."),
    CustomAction("RemoveAppdirTrailingBackslash", "_RemoveAppdirTrailingBackslash@4", "immediate", "check", True,
                 "Reads APPDIR; writes AppdirNoTrailingBackslash. Schedule after CostFinalize."),
    CustomAction("LaunchProcessSync", "_LaunchProcessSync@4", "immediate", "check", True,
                 "Runs the command line in the property CustomActionData, waits for it and writes its exit code "
                 "to LaunchProcessReturnValue. Immediate, so the exit code can be read in later conditions."),
    CustomAction("LaunchProcessSyncDeferred", "_LaunchProcessSync@4", "deferred", "check", False,
                 "The same action in the installation script: the engine hands it the value of the property "
                 "named LaunchProcessSyncDeferred (set it with a Property/Value custom action). It publishes "
                 "nothing, only its result: Windows lets an action in the installation script call only "
                 "MsiGetProperty (CustomActionData, ProductCode, UserSID), MsiFormatRecord, MsiGetMode, "
                 "MsiGetLanguage and MsiProcessMessage, so LaunchProcessReturnValue is not written there."),
    CustomAction("RefreshEnvironmentVariables", "_RefreshEnvironmentVariables@4", "immediate", "ignore", True,
                 "Tells running programs that the environment changed. Best effort: it always succeeds. "
                 "Schedule after InstallFinalize."),
]


@dataclass
class Event:
    event: str
    argument: str
    condition: str = "1"
    order: int = 1


@dataclass
class Control:
    id: str
    type: str
    x: int
    y: int
    width: int
    height: int
    text: str = ""
    property: Optional[str] = None
    # In the tab order (the order in which the dialog lists them; the first has the focus when the
    # dialog opens) or skipped by it.
    tab: bool = False
    default: bool = False  # pressed by Enter
    cancel: bool = False  # pressed by Escape
    sunken: bool = False
    events: List[Event] = field(default_factory=list)


@dataclass
class Dialog:
    id: str
    width: int
    height: int
    title: str
    controls: List[Control]
    # "PortDialog": the port dialog and its message, which a larger UI can chain in.
    # "PortDialogUI": the rest of the small complete UI around them.
    group: str = "PortDialogUI"


@dataclass
class TiedEvent:
    """An event of a dialog's control that belongs to the complete UI, not to the dialog itself:
    where Next and Cancel of the port dialog lead."""
    dialog: str
    control: str
    event: Event


FONT = "PortDialogFont"
TEXT_STYLES = [(FONT, "Tahoma", 8)]
PROPERTIES = [("DefaultUIFont", FONT)]
PORT_VALID = 'PortNumberValid = "TRUE"'
PORT_NOT_VALID = 'PortNumberValid <> "TRUE"'


def buttons(*wanted, tab_order=None):
    """Push buttons along the bottom right of a 300-unit-wide dialog, left to right; listed in
    `tab_order` (ids) when the focus should start elsewhere than on the leftmost."""
    controls = []
    x = 300 - 12 - 56 * len(wanted) - 6 * (len(wanted) - 1)
    for button in wanted:
        controls.append(Control(button["id"], "PushButton", x, button.get("y", 122), 56, 17, button["text"], tab=True,
                                default=button.get("default", False), cancel=button.get("cancel", False),
                                events=button.get("events", [])))
        x += 62
    if tab_order:
        controls.sort(key=lambda control: tab_order.index(control.id))
    return controls


def end_dialog(id, title, text, argument):
    return Dialog(id, 300, 150, title, [
        Control("Message", "Text", 15, 15, 270, 60, text),
        Control("BottomLine", "Line", 0, 112, 300, 0),
        *buttons(dict(id="Finish", text="&Finish", default=True, cancel=True,
                      events=[Event("EndDialog", argument)])),
    ])


DIALOGS = [
    Dialog("PortDlg", 300, 150, "[ProductName] Setup: license server port", [
        Control("Intro", "Text", 15, 15, 270, 30,
                "Enter the TCP port on which the license server listens: a whole number from 0 to 65535."),
        Control("PortLabel", "Text", 15, 57, 90, 12, "License server port:"),
        Control("Port", "Edit", 110, 55, 60, 15, "{20}", property="LICENSE_SERVER_PORT", tab=True, sunken=True),
        Control("BottomLine", "Line", 0, 112, 300, 0),
        *buttons(
            dict(id="Next", text="&Next", default=True, events=[
                Event("DoAction", "ValidatePortNumber", order=1),
                Event("SpawnDialog", "PortInvalidDlg", PORT_NOT_VALID, order=2)]),
            dict(id="Cancel", text="Cancel", cancel=True)),
    ], group="PortDialog"),
    Dialog("PortInvalidDlg", 260, 85, "Not a port number: [LICENSE_SERVER_PORT]", [
        Control("Message", "Text", 15, 12, 230, 40,
                "\"[LICENSE_SERVER_PORT]\" is not a port number. Enter a whole number from 0 to 65535, "
                "with at most five digits."),
        Control("OK", "PushButton", 102, 58, 56, 17, "OK", tab=True, default=True, cancel=True,
                events=[Event("EndDialog", "Return")]),
    ], group="PortDialog"),
    Dialog("ReadyDlg", 300, 150, "Ready to install [ProductName] with port [LICENSE_SERVER_PORT]", [
        Control("Message", "Text", 15, 15, 270, 45,
                "The license server port is [LICENSE_SERVER_PORT]. Choose Install to install [ProductName], "
                "or Back to change the port."),
        Control("BottomLine", "Line", 0, 112, 300, 0),
        *buttons(
            dict(id="Back", text="&Back", events=[Event("NewDialog", "PortDlg")]),
            dict(id="Install", text="&Install", default=True, events=[Event("EndDialog", "Return")]),
            dict(id="Cancel", text="Cancel", cancel=True, events=[Event("EndDialog", "Exit")]),
            tab_order=["Install", "Cancel", "Back"]),
    ]),
    end_dialog("ExitDlg", "[ProductName] Setup: completed",
               "[ProductName] is installed. The license server port is [LICENSE_SERVER_PORT].", "Return"),
    end_dialog("UserExitDlg", "[ProductName] Setup: cancelled",
               "The installation was cancelled, and [ProductName] was not installed.", "Return"),
    end_dialog("FatalErrorDlg", "[ProductName] Setup: failed",
               "The installation ended because of an error, and [ProductName] was not installed. "
               "The installer log tells why.", "Return"),
]

# The port dialog's way on in this UI: to the ready dialog once the port is valid, and Cancel ends
# the installation as the person's choice, with no second question.
TIED_EVENTS = [
    TiedEvent("PortDlg", "Next", Event("NewDialog", "ReadyDlg", PORT_VALID, order=3)),
    TiedEvent("PortDlg", "Cancel", Event("EndDialog", "Exit", order=1)),
]

# InstallUISequence: the port dialog between costing (1000) and the execution (1300) of a first
# installation; -1, -2 and -3 are the end dialogs for success, cancel and failure.
SEQUENCE = [
    ("PortDlg", "NOT Installed", 1250),
    ("ExitDlg", "", -1),
    ("UserExitDlg", "", -2),
    ("FatalErrorDlg", "", -3),
]
