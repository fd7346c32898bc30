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

}  // namespace

extern "C" UINT WINAPI LaunchProcessSync(MSIHANDLE session) {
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
    // The command line is the value of CustomActionData: hidden when that property is.
    SendFailureLine(session, {u"ERROR: CreateProcess() with command line: ",
                              ShownValue(session, u"CustomActionData", commandLine.View()), u" returned: ",
                              RenderUnsignedDecimal(error).View()});
    return ERROR_INSTALL_FAILURE;
  }
  ProcessHandles handles(created);
  // Any answer but WAIT_FAILED means the process has ended: there is no time-out to run into.
  if (WaitForSingleObject(handles.Process(), INFINITE) == WAIT_FAILED) {
    SendFailureLine(session, {u"ERROR: WaitForSingleObject() returned WAIT_FAILED"});
    return ERROR_INSTALL_FAILURE;
  }
  DWORD exitCode = 0;
  if (GetExitCodeProcess(handles.Process(), &exitCode) == FALSE) {
    const DWORD error = GetLastError();
    SendFailureLine(session, {u"ERROR: GetExitCodeProcess() returned: ", RenderUnsignedDecimal(error).View()});
    return ERROR_INSTALL_FAILURE;
  }
  handles.Close();
  // In the installation script Windows allows no property write: there the result is all there is.
  if (RunsInScript(session)) {
    return ERROR_SUCCESS;
  }
  // The exit code is the child's verdict for the package to read; it never fails the action.
  return ActionResult(SetSessionProperty(session, u"LaunchProcessReturnValue", RenderUnsignedDecimal(exitCode)));
}
