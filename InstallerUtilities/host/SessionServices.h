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
// Whether a text tied to property `name` must stay out of the log: in an immediate run when
// MsiHiddenProperties lists the name or cannot be read; never in the script, where the list cannot
// be read. Memory running out while reading the list sets `noMemory` (and hides).
bool KeepsOutOfLog(MSIHANDLE session, WideView name, bool& noMemory);
// Best effort: true only when the engine took the line (`prefix`, then `text` as it stands) and
// answered IDOK; nobody needs to act on it. `noMemory`, when given, is set when the line could not
// be built for want of memory, for a caller that must then end with 1603.
bool LogSessionMessage(MSIHANDLE session, WideView text, WideView prefix = {}, bool* noMemory = nullptr);
// Joins the pieces into one line after "ERROR: ", which starts every failure line of the module,
// and logs it; a line that cannot be built or sent is dropped.
void SendFailureLine(MSIHANDLE session, std::initializer_list<WideView> pieces);
// The line of a failed platform call: `call`, then what it was given as ShowValue shows it, if
// anything, then " returned: " and the code.
void SendCallFailure(MSIHANDLE session, WideView call, DWORD code, WideView shown = {}, WideView mask = {});

inline UINT ActionResult(bool succeeded) {
  return succeeded ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}
