#include "CustomActions.h"
#include "SessionServices.h"
#include "UnsignedDecimal.h"
#include "WideText.h"

#include <cstring>

namespace {

using namespace std::string_view_literals;

static_assert(sizeof(void*) != 4 || sizeof(STARTUPINFOW) == 68, "STARTUPINFOW of the 32-bit module");

// One handle of the platform, closed once: by Close, or at the end of its scope.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { Close(); }

  HANDLE Get() const { return handle_; }
  HANDLE* Receive() { return &handle_; }
  void Close() {
    if (handle_ != nullptr) {
      CloseHandle(handle_);
      handle_ = nullptr;
    }
  }

 private:
  HANDLE handle_ = nullptr;
};

// The two handles of a created process, closed process first on every path.
class ProcessHandles {
 public:
  explicit ProcessHandles(const PROCESS_INFORMATION& created)
      : thread_(created.hThread), process_(created.hProcess) {}

  HANDLE Process() const { return process_.Get(); }
  void Close() {
    process_.Close();
    thread_.Close();
  }

 private:
  // Members end in the reverse order: the process first.
  OwnedHandle thread_;
  OwnedHandle process_;
};

// At most this much of a program's output reaches the log; the rest is still read, and counted, so
// that the program never waits on a full pipe.
constexpr DWORD kLoggedBytes = 64 * 1024;
// How long one wait for the program lasts while its pipe has nothing to read.
constexpr DWORD kPollMilliseconds = 50;

// The quiet launch's pipes, and the program's output on its way to the log line by line.
class OutputRelay {
 public:
  explicit OutputRelay(MSIHANDLE session) : session_(session) {}
  OutputRelay(const OutputRelay&) = delete;
  OutputRelay& operator=(const OutputRelay&) = delete;
  ~OutputRelay() {
    if (bytes_ != nullptr) {
      HeapFree(GetProcessHeap(), 0, bytes_);
    }
  }

  // The program's input, at its end from the start, and one pipe for its output and its errors,
  // in `startup`. Only the program's ends are inherited. False after the failure's line, if any.
  bool Open(STARTUPINFOW& startup, bool withheld);
  // Once the program holds its ends: ours go, so that only the program keeps the pipe open.
  void CloseProgramEnds() {
    input_.Close();
    write_.Close();
  }
  bool Relays() const { return read_.Get() != nullptr; }
  // Reads what the pipe holds now, and no more, so that a writer that never stops cannot keep the
  // action; true when it held anything. A pipe that reports its end, or fails, is closed at once.
  bool Drain();
  // After the program's end: the pipe is closed whoever else holds it, a last line without its
  // newline is logged, then what was left out.
  void Finish();
  bool RanOutOfMemory() const { return noMemory_; }

 private:
  void Take(DWORD count);
  void LogLine(const char* line, std::size_t length);
  // A line without its newline, if one is being gathered.
  void LogPending();

  MSIHANDLE session_;
  OwnedHandle read_;
  OwnedHandle write_;
  OwnedHandle input_;
  // The line being gathered at its start; past the limit, where what is read goes to be dropped.
  char* bytes_ = nullptr;
  std::size_t pending_ = 0;
  DWORD kept_ = 0;
  DWORD dropped_ = 0;  // stays at 4294967295 once there
  bool discarding_ = false;
  bool withheld_ = false;
  bool noMemory_ = false;
};

// Out of line, as Finish: Launch's frame stays small, and the x86 module within its size.
[[gnu::noinline]] bool OutputRelay::Open(STARTUPINFOW& startup, bool withheld) {
  bytes_ = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, kLoggedBytes));
  if (bytes_ == nullptr) {
    return false;
  }
  SECURITY_ATTRIBUTES inherited{};
  inherited.nLength = sizeof(inherited);
  inherited.bInheritHandle = TRUE;
  OwnedHandle inputEnd;
  if (CreatePipe(input_.Receive(), inputEnd.Receive(), &inherited, 0) == FALSE ||
      CreatePipe(read_.Receive(), write_.Receive(), &inherited, 0) == FALSE) {
    SendCallFailure(session_, u"CreatePipe()"sv, GetLastError());
    return false;
  }
  // No one writes to the input: the program reads its end at once.
  inputEnd.Close();
  // A program that inherited our read end would keep the pipe open for its own writes after ours
  // closed, and block on them for ever once it is full.
  if (SetHandleInformation(read_.Get(), HANDLE_FLAG_INHERIT, 0) == FALSE) {
    SendCallFailure(session_, u"SetHandleInformation()"sv, GetLastError());
    return false;
  }
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input_.Get();
  startup.hStdOutput = write_.Get();
  startup.hStdError = write_.Get();
  withheld_ = discarding_ = withheld;
  return true;
}

bool OutputRelay::Drain() {
  DWORD available = 0;
  if (!Relays() || PeekNamedPipe(read_.Get(), nullptr, 0, nullptr, &available, nullptr) == FALSE) {
    read_.Close();
    return false;
  }
  const bool any = available != 0;
  while (available != 0) {
    // Kept bytes join the line being gathered; dropped ones land anywhere in the buffer.
    char* target = discarding_ ? bytes_ : bytes_ + pending_;
    const DWORD room = discarding_ ? kLoggedBytes : kLoggedBytes - kept_;
    DWORD count = 0;
    if (ReadFile(read_.Get(), target, available < room ? available : room, &count, nullptr) == FALSE ||
        count == 0) {
      read_.Close();
      break;
    }
    available -= count;
    Take(count);
  }
  return any;
}

void OutputRelay::Take(DWORD count) {
  if (discarding_) {
    dropped_ = dropped_ > MAXDWORD - count ? MAXDWORD : dropped_ + count;
    return;
  }
  kept_ += count;
  const std::size_t end = pending_ + count;
  std::size_t start = 0;
  for (std::size_t i = pending_; i < end; ++i) {
    if (bytes_[i] == '\n') {
      LogLine(bytes_ + start, i - start);
      start = i + 1;
    }
  }
  pending_ = end - start;
  std::memmove(bytes_, bytes_ + start, pending_);
  if (kept_ == kLoggedBytes) {
    // The limit cuts the line it falls in: what came before the cut is its own line.
    LogPending();
    discarding_ = true;
  }
}

void OutputRelay::LogPending() {
  if (pending_ != 0) {
    LogLine(bytes_, pending_);
    pending_ = 0;
  }
}

void OutputRelay::LogLine(const char* line, std::size_t length) {
  if (length != 0 && line[length - 1] == '\r') {
    --length;
  }
  // No code page makes more UTF-16 units than it is given bytes.
  WideText text;
  if (!text.Resize(length)) {
    noMemory_ = true;
    return;
  }
  if (length != 0) {
    // Console programs write in the OEM code page (cmd's echo of é is 0x82 in code page 437).
    const int units = MultiByteToWideChar(CP_OEMCP, 0, line, static_cast<int>(length),
                                          PlatformBuffer(text.Units()), static_cast<int>(length));
    if (units == 0) {
      return;
    }
    text.Truncate(static_cast<std::size_t>(units));
  }
  LogSessionMessage(session_, text.View(), {}, &noMemory_);
}

[[gnu::noinline]] void OutputRelay::Finish() {
  read_.Close();
  LogPending();
  // Withheld output is all left out, and how much of it there was is not told.
  if (withheld_ && dropped_ != 0) {
    LogSessionMessage(session_, u"CustomActionData is hidden"sv, u"NOTE: output not logged: "sv, &noMemory_);
  } else if (dropped_ != 0) {
    LogSessionMessage(session_, RenderUnsignedDecimal(dropped_).View(), u"NOTE: output cut at 65536 bytes, left out: "sv,
                      &noMemory_);
  }
}

enum class Form { Plain, Checked, Quiet };

// Runs the command line in CustomActionData, waits for it and, in an immediate run, publishes its
// exit code. The checked and quiet forms fail the action on any exit code but 0; the quiet one
// gives the program no window and no input, and logs its output. Each failed step sends one line.
UINT Launch(MSIHANDLE session, Form form) {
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
  OutputRelay relay(session);
  const bool quiet = form == Form::Quiet;
  if (quiet) {
    // The output may carry what the command line carries: hidden as that property is.
    bool noMemory = false;
    const bool withheld = KeepsOutOfLog(session, u"CustomActionData"sv, noMemory);
    if (noMemory || !relay.Open(startup, withheld)) {
      return ERROR_INSTALL_FAILURE;
    }
  }
  PROCESS_INFORMATION created{};
  if (CreateProcessW(nullptr, PlatformBuffer(writable.Units()), nullptr, nullptr, quiet ? TRUE : FALSE,
                     quiet ? CREATE_NO_WINDOW : 0, nullptr, nullptr, &startup, &created) == FALSE) {
    const DWORD error = GetLastError();
    // The command line is the value of CustomActionData: hidden as that property is.
    const ShownText shown = ShowValue(session, u"CustomActionData"sv, commandLine.View(), ShownAs::CommandLine);
    SendCallFailure(session, u"CreateProcess() with command line: "sv, error, shown.text, shown.mask);
    return ERROR_INSTALL_FAILURE;
  }
  ProcessHandles handles(created);
  relay.CloseProgramEnds();
  // While output is relayed, the wait is short when the pipe was quiet and none when it was not;
  // otherwise there is no time-out. Any answer but these two means the process has ended.
  DWORD waited = WAIT_TIMEOUT;
  while (waited == WAIT_TIMEOUT) {
    const bool read = relay.Drain();
    waited = WaitForSingleObject(handles.Process(), !relay.Relays() ? INFINITE : read ? 0 : kPollMilliseconds);
  }
  if (waited == WAIT_FAILED) {
    SendFailureLine(session, {u"WaitForSingleObject() returned WAIT_FAILED"sv});
    return ERROR_INSTALL_FAILURE;
  }
  // What the program wrote before its end; a program it left running may hold the pipe open.
  relay.Drain();
  relay.Finish();
  if (relay.RanOutOfMemory()) {
    return ERROR_INSTALL_FAILURE;
  }
  DWORD exitCode = 0;
  if (GetExitCodeProcess(handles.Process(), &exitCode) == FALSE) {
    SendCallFailure(session, u"GetExitCodeProcess()"sv, GetLastError());
    return ERROR_INSTALL_FAILURE;
  }
  handles.Close();
  // In the installation script Windows allows no property write: there the result is all there is.
  // Elsewhere the exit code is published first, so that a package can read it also after a failure.
  if (!RunsInScript(session) &&
      !SetSessionProperty(session, u"LaunchProcessReturnValue", RenderUnsignedDecimal(exitCode))) {
    return ERROR_INSTALL_FAILURE;
  }
  if (form != Form::Plain && exitCode != 0) {
    SendFailureLine(session,
                    {u"the launched program ended with exit code: "sv, RenderUnsignedDecimal(exitCode).View()});
    return ERROR_INSTALL_FAILURE;
  }
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" UINT WINAPI LaunchProcessSync(MSIHANDLE session) {
  // The exit code is the child's verdict for the package to read; it never fails the action.
  return Launch(session, Form::Plain);
}

extern "C" UINT WINAPI LaunchProcessSyncChecked(MSIHANDLE session) {
  // The module judges the exit code, so that it counts also in the script, where no property can
  // carry it to the package.
  return Launch(session, Form::Checked);
}

extern "C" UINT WINAPI LaunchProcessSyncQuiet(MSIHANDLE session) {
  // Judged as the checked launch; its output is what tells why a program failed.
  return Launch(session, Form::Quiet);
}
