#include "CustomActions.h"
#include "SessionServices.h"
#include "UnsignedDecimal.h"
#include "WideText.h"

namespace {

static_assert(sizeof(void*) != 4 || sizeof(STARTUPINFOW) == 68, "STARTUPINFOW of the 32-bit module");

// The two handles of a created process, closed process first on every path.
class ProcessHandles {
 public:
  explicit ProcessHandles(const PROCESS_INFORMATION& created)
      : process_(created.hProcess), thread_(created.hThread) {}
  ProcessHandles(const ProcessHandles&) = delete;
  ProcessHandles& operator=(const ProcessHandles&) = delete;
  ~ProcessHandles() { Close(); }

  HANDLE Process() const { return process_; }
  void Close() {
    if (process_ != nullptr) {
      CloseHandle(process_);
      process_ = nullptr;
    }
    if (thread_ != nullptr) {
      CloseHandle(thread_);
      thread_ = nullptr;
    }
  }

 private:
  HANDLE process_;
  HANDLE thread_;
};

// Runs the command line in CustomActionData, waits for it and, in an immediate run, publishes its
// exit code. `judged`: any exit code but 0 then fails the action. Each failed step sends one line.
UINT Launch(MSIHANDLE session, bool judged) {
  WideText commandLine;
  if (!GetSessionProperty(session, u"CustomActionData", commandLine) || commandLine.Length() == 0) {
    return ERROR_INSTALL_FAILURE;
  }
  // CreateProcessW may write into the command line it is given, so it gets a copy of its own.
  WideText writable;
  if (!writable.Assign(commandLine.View())) {
    return ERROR_INSTALL_FAILURE;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION created{};
  if (CreateProcessW(nullptr, PlatformBuffer(writable.Units()), nullptr, nullptr, FALSE, 0, nullptr,
                     nullptr, &startup, &created) == FALSE) {
    const DWORD error = GetLastError();
    // The command line is the value of CustomActionData: hidden as that property is.
    const ShownText shown = ShowValue(session, u"CustomActionData", commandLine.View(), ShownAs::CommandLine);
    SendFailureLine(session, {u"CreateProcess() with command line: ", shown.text, shown.mask, u" returned: ",
                              RenderUnsignedDecimal(error).View()});
    return ERROR_INSTALL_FAILURE;
  }
  ProcessHandles handles(created);
  // Any answer but WAIT_FAILED means the process has ended: there is no time-out to run into.
  if (WaitForSingleObject(handles.Process(), INFINITE) == WAIT_FAILED) {
    SendFailureLine(session, {u"WaitForSingleObject() returned WAIT_FAILED"});
    return ERROR_INSTALL_FAILURE;
  }
  DWORD exitCode = 0;
  if (GetExitCodeProcess(handles.Process(), &exitCode) == FALSE) {
    const DWORD error = GetLastError();
    SendFailureLine(session, {u"GetExitCodeProcess() returned: ", RenderUnsignedDecimal(error).View()});
    return ERROR_INSTALL_FAILURE;
  }
  handles.Close();
  // In the installation script Windows allows no property write: there the result is all there is.
  // Elsewhere the exit code is published first, so that a package can read it also after a failure.
  if (!RunsInScript(session) &&
      !SetSessionProperty(session, u"LaunchProcessReturnValue", RenderUnsignedDecimal(exitCode))) {
    return ERROR_INSTALL_FAILURE;
  }
  if (judged && exitCode != 0) {
    SendFailureLine(session,
                    {u"the launched program ended with exit code: ", RenderUnsignedDecimal(exitCode).View()});
    return ERROR_INSTALL_FAILURE;
  }
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" UINT WINAPI LaunchProcessSync(MSIHANDLE session) {
  // The exit code is the child's verdict for the package to read; it never fails the action.
  return Launch(session, false);
}

extern "C" UINT WINAPI LaunchProcessSyncChecked(MSIHANDLE session) {
  // The module judges the exit code, so that it counts also in the script, where no property can
  // carry it to the package.
  return Launch(session, true);
}
