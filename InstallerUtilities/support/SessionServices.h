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
// A value of property `name` as a failure line shows it: `text`, then `mask`. In an immediate run
// the value, or ten asterisks (as the engine's own log shows a hidden value) when
// MsiHiddenProperties lists the name; the list is read only here, on the way to a failure line,
// and a list that cannot be read hides. In the script, where the list cannot be read, a plain
// value is shown as held, and a command line without its arguments (where a secret goes): the
// program as CreateProcessW takes it from the line (a leading quoted token up to its closing
// quote, else up to the first blank or tab), then " **********"; with nothing but blanks after the
// program, the program alone. An unclosed quote makes the whole line the program's name, and a
// leading blank an empty one: then all that is shown is ten asterisks (nothing for a line of
// blanks).
struct ShownText {
  WideView text;
  WideView mask;
};
enum class ShownAs { Value, CommandLine };
ShownText ShowValue(MSIHANDLE session, WideView name, WideView value, ShownAs kind);
// Whether MsiHiddenProperties lists `name`, or cannot be read: then a text tied to the property
// stays out of the log. For an immediate run only: in the script Windows lets no action read the
// list. Memory running out while reading it sets `noMemory` (and hides).
bool ListsHiddenProperty(MSIHANDLE session, WideView name, bool& noMemory);
// Best effort: true only when the engine took the line (`prefix`, then `text` as it stands) and
// answered IDOK; nobody needs to act on it. `noMemory`, when given, is set when the line could not
// be built for want of memory, for a caller that must then end with 1603.
bool LogSessionMessage(MSIHANDLE session, WideView text, WideView prefix = {}, bool* noMemory = nullptr);
// Joins the pieces into one line after "ERROR: ", which starts every failure line of the module,
// and logs it; a line that cannot be built or sent is dropped.
void SendFailureLine(MSIHANDLE session, std::initializer_list<WideView> pieces);
// The same after "NOTE: ", which starts the module's lines that are no failure; false when memory
// ran out for it, for a caller that must then end with 1603 (a lost failure line needs no such
// care: its action fails anyway).
[[nodiscard]] bool SendNoteLine(MSIHANDLE session, std::initializer_list<WideView> pieces);
// The line of a failed platform call: `call`, then what it was given as ShowValue shows it, if
// anything, then " returned: " and the code.
void SendCallFailure(MSIHANDLE session, WideView call, DWORD code, WideView shown = {}, WideView mask = {});
// Sends the engine a progress message that moves nothing, the sign of life on which the engine
// answers that the person cancelled the installation: true exactly when it answers so (IDCANCEL).
// A message that cannot be built or sent is a missed chance to cancel, no more. Progress, not
// action data: the engine logs no line for it.
bool SessionCancelled(MSIHANDLE session);
// Asks the engine for a restart at the end of the installation; false after its failure line.
// Windows allows it only outside the installation script.
bool AskRestartAtEnd(MSIHANDLE session);

inline UINT ActionResult(bool succeeded) {
  return succeeded ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}
