#pragma once
// SPDX-License-Identifier: MIT
// The one road between the actions and the installer engine for properties and log lines. The
// property services log their own failures; a caller that gets false only turns it into its result.
#include "WideText.h"

#include <PlatformApi.h>

#include <initializer_list>

// True with the whole value stored, or false with `value` as it was.
[[nodiscard]] bool GetSessionProperty(MSIHANDLE session, TerminatedText name, WideText& value);
[[nodiscard]] bool SetSessionProperty(MSIHANDLE session, TerminatedText name, TerminatedText value);
// True when the engine runs the action in the installation script (a deferred, rollback or commit
// row), where Windows lets it read only CustomActionData, ProductCode and UserSID and write no
// property. Asked the documented way, with the three modes that such an action may ask about.
bool RunsInScript(MSIHANDLE session);
// The value of property `name` as a failure line shows it: as held, or as the engine's own log
// shows a hidden value (ten asterisks) when MsiHiddenProperties lists the name. The list is read
// only here, on the way to a failure line, and a list that cannot be read hides. In the script the
// value is shown as held: the list cannot be read there.
WideView ShownValue(MSIHANDLE session, WideView name, WideView value);
// Best effort: true only when the engine took the line and answered IDOK; nobody needs to act on it.
bool LogSessionMessage(MSIHANDLE session, WideView text);
// Joins the pieces into one line and logs it; a line that cannot be built or sent is dropped.
void SendFailureLine(MSIHANDLE session, std::initializer_list<WideView> pieces);

inline UINT ActionResult(bool succeeded) {
  return succeeded ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}
