#pragma once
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
// Best effort: true only when the engine took the line and answered IDOK; nobody needs to act on it.
bool LogSessionMessage(MSIHANDLE session, WideView text);
// Joins the pieces into one line and logs it; a line that cannot be built or sent is dropped.
void SendFailureLine(MSIHANDLE session, std::initializer_list<WideView> pieces);

inline UINT ActionResult(bool succeeded) {
  return succeeded ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}
