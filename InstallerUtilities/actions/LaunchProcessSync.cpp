// SPDX-License-Identifier: MIT
#include "CustomActions.h"
#include "LaunchSettings.h"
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
// How often a quiet launch asks the engine whether the person cancelled: within the second that the
// engine is owed, with room for a slow read of the pipe.
constexpr DWORD kSignMilliseconds = 500;
// The start of every line of the program's output in the log, which no line of the engine's has:
// a program's "Action ended …" or "ERROR: …" never stands where the engine's and the module's do.
constexpr WideView kOutputMark = u"> "sv;

// The code page that a decoding reads bytes in; `auto` tries UTF-8 first, then this one.
UINT CodePage(Decoding decoding) {
  return decoding == Decoding::Utf8 ? CP_UTF8 : decoding == Decoding::Ansi ? CP_ACP : CP_OEMCP;
}

// The quiet launch's pipes, what the program inherits, and the program's output on its way to the
// log line by line.
class OutputRelay {
 public:
  explicit OutputRelay(MSIHANDLE session) : session_(session) {}
  OutputRelay(const OutputRelay&) = delete;
  OutputRelay& operator=(const OutputRelay&) = delete;
  ~OutputRelay() {
    ReleaseList();
    if (bytes_ != nullptr) {
      HeapFree(GetProcessHeap(), 0, bytes_);
    }
  }

  // The program's input, at its end from the start, and one pipe for its output and its errors,
  // in `startup`, with a list that names those two ends as the only handles to inherit (Windows
  // keeps to it; Wine 8.0 ignores it). Output withheld for a reason (not empty) is read and left
  // out of the log. False after the failure's line, if any.
  bool Open(STARTUPINFOEXW& startup, WideView withheldBecause, Decoding decoding);
  // Once the program holds its ends: ours go, so that only the program keeps the pipe open.
  void CloseProgramEnds() {
    ReleaseList();
    input_.Close();
    write_.Close();
  }
  bool Relays() const { return read_.Get() != nullptr; }
  // Reads what the pipe holds now, and no more, so that a writer that never stops cannot keep the
  // action; true when it held anything. A pipe that reports its end, or fails, is closed at once.
  bool Drain();
  // After the program's end: our read end is closed, even while a program it started still holds
  // the write end, a last line without its newline is logged, then what was left out.
  void Finish();
  bool RanOutOfMemory() const { return noMemory_; }

 private:
  void Take(DWORD count);
  void LogLine(const char* line, std::size_t length);
  // A line without its newline, if one is being gathered.
  void LogPending();
  void ReleaseList() {
    if (listed_) {
      DeleteProcThreadAttributeList(list_);
      listed_ = false;
    }
    if (list_ != nullptr) {
      HeapFree(GetProcessHeap(), 0, list_);
      list_ = nullptr;
    }
  }

  MSIHANDLE session_;
  OwnedHandle read_;
  OwnedHandle write_;
  OwnedHandle input_;
  // The ends that the program inherits, where the list finds them until the program is created.
  HANDLE inherited_[2] = {};
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool listed_ = false;
  // The line being gathered at its start; past the limit, where what is read goes to be dropped.
  char* bytes_ = nullptr;
  std::size_t pending_ = 0;
  DWORD kept_ = 0;
  DWORD dropped_ = 0;  // stays at 4294967295 once there
  WideView withheldBecause_;
  Decoding decoding_ = Decoding::Auto;
  bool discarding_ = false;
  bool noMemory_ = false;
};

// Out of line, as Finish: Launch's frame stays small, and the x86 module within its size.
[[gnu::noinline]] bool OutputRelay::Open(STARTUPINFOEXW& startup, WideView withheldBecause, Decoding decoding) {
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
  // Without the list the program would inherit every inheritable handle of the process that the
  // engine runs the action in. The first call only asks the list's size.
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  list_ = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, size));
  if (list_ == nullptr) {
    return false;
  }
  if (InitializeProcThreadAttributeList(list_, 1, 0, &size) == FALSE) {
    SendCallFailure(session_, u"InitializeProcThreadAttributeList()"sv, GetLastError());
    return false;
  }
  listed_ = true;
  inherited_[0] = input_.Get();
  inherited_[1] = write_.Get();
  if (UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited_, sizeof(inherited_), nullptr,
                                nullptr) == FALSE) {
    SendCallFailure(session_, u"UpdateProcThreadAttribute()"sv, GetLastError());
    return false;
  }
  startup.lpAttributeList = list_;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input_.Get();
  startup.StartupInfo.hStdOutput = write_.Get();
  startup.StartupInfo.hStdError = write_.Get();
  withheldBecause_ = withheldBecause;
  discarding_ = !withheldBecause.empty();
  decoding_ = decoding;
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

// A line ends at a newline, and at carriage returns that no newline follows: a viewer that breaks
// lines there would otherwise show the text after them at a line's start, without the mark.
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
    } else if (bytes_[i] != '\r' && i > start && bytes_[i - 1] == '\r') {
      LogLine(bytes_ + start, i - start);
      start = i;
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
  while (length != 0 && line[length - 1] == '\r') {
    --length;
  }
  // No code page makes more UTF-16 units than it is given bytes.
  WideText text;
  if (!text.Resize(length)) {
    noMemory_ = true;
    return;
  }
  if (length != 0) {
    // Console programs write in the OEM code page (cmd's echo of é is 0x82 in code page 437), many
    // newer ones in UTF-8; what is valid UTF-8 is almost never meant as OEM text.
    const int bytes = static_cast<int>(length);
    int units = 0;
    if (decoding_ == Decoding::Auto) {
      units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line, bytes, PlatformBuffer(text.Units()), bytes);
    }
    if (units == 0) {
      units = MultiByteToWideChar(CodePage(decoding_), 0, line, bytes, PlatformBuffer(text.Units()), bytes);
    }
    if (units == 0) {
      return;
    }
    text.Truncate(static_cast<std::size_t>(units));
  }
  LogSessionMessage(session_, text.View(), kOutputMark, &noMemory_);
}

[[gnu::noinline]] void OutputRelay::Finish() {
  read_.Close();
  LogPending();
  // Withheld output is all left out, and how much of it there was is not told.
  if (!withheldBecause_.empty() && dropped_ != 0) {
    LogSessionMessage(session_, withheldBecause_, u"NOTE: output not logged: "sv, &noMemory_);
  } else if (dropped_ != 0) {
    LogSessionMessage(session_, RenderUnsignedDecimal(dropped_).View(), u"NOTE: output cut at 65536 bytes, left out: "sv,
                      &noMemory_);
  }
}

// The line of a setting that stops the launch: the setting by its name, never its value, which
// may be what a secret is.
[[gnu::noinline]] void SendSettingsFault(MSIHANDLE session, const SettingsFault& fault) {
  WideView name = fault.name;
  WideView problem;
  switch (fault.kind) {
    case SettingsFault::kNotClosed:
      name = u"settings"sv;
      problem = u": no closing |"sv;
      break;
    case SettingsFault::kNoCommandLine:
      name = u"settings"sv;
      problem = u": no command line after them"sv;
      break;
    case SettingsFault::kUnknown:
      problem = u": not known"sv;
      break;
    case SettingsFault::kTwice:
      problem = u": given twice"sv;
      break;
    default:
      switch (fault.known) {
        case Setting::Timeout:
          problem = u": not 1 to 4294967 seconds"sv;
          break;
        case Setting::Success:
        case Setting::Reboot:
          problem = u": not exit codes in decimal, separated by commas"sv;
          break;
        case Setting::Dir:
          problem = u": not a folder (in double quotes if it has blanks)"sv;
          break;
        case Setting::Output:
          problem = u": not auto, utf-8, oem or ansi"sv;
          break;
        case Setting::Log:
          problem = u": not yes or no"sv;
          break;
      }
  }
  SendFailureLine(session, {fault.kind <= SettingsFault::kNoCommandLine ? u""sv : u"setting "sv, name, problem});
}

// When the program cannot be had in a job: with a time limit the launch cannot keep it, and fails
// (false, after its line); without one the program runs outside a job, and a cancel ends it alone.
[[gnu::noinline]] bool StartsWithoutJob(MSIHANDLE session, WideView call, DWORD error, DWORD limit) {
  const DecimalText code = RenderUnsignedDecimal(error);
  const std::initializer_list<WideView> line = {
      u"no job for the launched program, "sv,
      limit != 0 ? u"its time limit cannot be kept: "sv : u"a cancel ends it alone: "sv, call, u" returned: "sv,
      code.View()};
  if (limit != 0) {
    SendFailureLine(session, line);
    return false;
  }
  return SendNoteLine(session, line);
}

enum class Form { Plain, Checked, Quiet };
// How the wait for the program ended: with the program, or because the module ended it.
enum class Ending { Ended, TimedOut, Cancelled };

// What a quiet launch learns before it starts anything.
struct QuietPlan {
  LaunchSettings settings;
  WideView commandLine;
  // Why the output stays out of the log; empty: it is logged.
  WideView withheldBecause;
  bool inScript = false;
};

// Reads the settings in front of the command line and where the action runs; false after the line
// that stops the launch, if any.
[[gnu::noinline]] bool PlanQuietLaunch(MSIHANDLE session, WideView data, QuietPlan& plan) {
  const SettingsFault fault = ReadLaunchSettings(data, plan.settings, plan.commandLine);
  if (fault.kind != SettingsFault::kNone) {
    SendSettingsFault(session, fault);
    return false;
  }
  plan.inScript = RunsInScript(session);
  // Windows lets no action in the script ask for a restart.
  if (plan.inScript && !plan.settings.reboot.empty()) {
    SendFailureLine(session, {u"setting reboot: not allowed in the installation script"sv});
    return false;
  }
  // The output may carry what the command line carries: hidden as that property is, which only an
  // immediate run can learn.
  bool noMemory = false;
  if (plan.settings.unlogged) {
    plan.withheldBecause = u"log=no"sv;
  } else if (!plan.inScript && ListsHiddenProperty(session, u"CustomActionData"sv, noMemory)) {
    plan.withheldBecause = u"CustomActionData is hidden"sv;
  }
  return !noMemory;
}

// Puts the program, created suspended, in its job before it can start anything, then lets it run.
// False after the line when it cannot run, or cannot be kept to its time limit: then it is ended.
[[gnu::noinline]] bool StartInJob(MSIHANDLE session, OwnedHandle& job, const PROCESS_INFORMATION& created,
                                  DWORD limit) {
  bool runs = true;
  if (job.Get() != nullptr && AssignProcessToJobObject(job.Get(), created.hProcess) == FALSE) {
    const DWORD error = GetLastError();
    job.Close();
    runs = StartsWithoutJob(session, u"AssignProcessToJobObject()"sv, error, limit);
  }
  if (runs && ResumeThread(created.hThread) == MAXDWORD) {
    SendCallFailure(session, u"ResumeThread()"sv, GetLastError());
    runs = false;
  }
  if (!runs) {
    TerminateProcess(created.hProcess, ERROR_INSTALL_FAILURE);
  }
  return runs;
}

// Waits for the program's end while its output is relayed: the wait is short when the pipe was
// quiet and none when it was not. A quiet launch waits no longer than its next sign of life to the
// engine or its time limit, and ends the program (in its job, with all it started) at the limit or
// when the person cancels; the other launches wait with no time-out. False after the line of a wait
// or an end that failed.
[[gnu::noinline]] bool WaitForProgram(MSIHANDLE session, OutputRelay& relay, HANDLE process, HANDLE job,
                                      bool quiet, DWORD limit, Ending& ending) {
  const DWORD started = quiet ? GetTickCount() : 0;
  DWORD lastSign = started;
  DWORD waited = WAIT_TIMEOUT;
  // Any answer but WAIT_TIMEOUT means the process has ended, or the wait failed.
  while (waited == WAIT_TIMEOUT && ending == Ending::Ended) {
    const bool read = relay.Drain();
    DWORD wait = INFINITE;
    if (quiet) {
      // Differences of the clock stay right across its wrap after 49.7 days.
      const DWORD now = GetTickCount();
      const DWORD ran = now - started;
      if (now - lastSign >= kSignMilliseconds) {
        lastSign = now;
        ending = SessionCancelled(session) ? Ending::Cancelled : ending;
      }
      ending = ending == Ending::Ended && limit != 0 && ran >= limit ? Ending::TimedOut : ending;
      wait = !relay.Relays() ? kSignMilliseconds : read ? 0 : kPollMilliseconds;
      wait = limit != 0 && limit - ran < wait ? limit - ran : wait;
    }
    if (ending == Ending::Ended) {
      waited = WaitForSingleObject(process, wait);
    }
  }
  if (ending != Ending::Ended) {
    // The program and all it started end with the job; without one, the program alone. A program
    // that ended by itself since the last wait cannot be ended again: that is no failure.
    const UINT code = ending == Ending::Cancelled ? ERROR_INSTALL_USEREXIT : ERROR_TIMEOUT;
    if ((job != nullptr ? TerminateJobObject(job, code) : TerminateProcess(process, code)) == FALSE) {
      const DWORD error = GetLastError();
      if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) {
        SendCallFailure(session, job != nullptr ? u"TerminateJobObject()"sv : u"TerminateProcess()"sv, error);
        return false;
      }
    }
    waited = WaitForSingleObject(process, INFINITE);
  }
  if (waited == WAIT_FAILED) {
    SendFailureLine(session, {u"WaitForSingleObject() returned WAIT_FAILED"sv});
    return false;
  }
  return true;
}

// The module's verdict on an exit code: the checked and quiet launches count the codes of the
// settings (0 by default) as success, and those of reboot= as success that asks for a restart.
[[gnu::noinline]] UINT Judge(MSIHANDLE session, Form form, const LaunchSettings& settings, DWORD exitCode) {
  if (form == Form::Plain) {
    return ERROR_SUCCESS;
  }
  if (ListsExitCode(settings.reboot, exitCode)) {
    return ActionResult(AskRestartAtEnd(session));
  }
  if (settings.success.empty() ? exitCode != 0 : !ListsExitCode(settings.success, exitCode)) {
    SendFailureLine(session,
                    {u"the launched program ended with exit code: "sv, RenderUnsignedDecimal(exitCode).View()});
    return ERROR_INSTALL_FAILURE;
  }
  return ERROR_SUCCESS;
}

// Runs the command line in CustomActionData, waits for it and, in an immediate run, publishes its
// exit code. The checked and quiet forms fail the action on an exit code that does not count as
// success; the quiet one reads settings before the command line, gives the program no window and
// no input, logs its output, keeps it and what it starts in a job, and ends them at its time limit
// or the person's cancel. A failed step sends one line, but for an empty CustomActionData and a
// failed allocation, which end the action with 1603 alone.
UINT Launch(MSIHANDLE session, Form form) {
  WideText data;
  if (!GetSessionProperty(session, u"CustomActionData", data) || data.Length() == 0) {
    return ERROR_INSTALL_FAILURE;
  }
  const bool quiet = form == Form::Quiet;
  QuietPlan plan;
  plan.commandLine = data.View();
  if (quiet && !PlanQuietLaunch(session, data.View(), plan)) {
    return ERROR_INSTALL_FAILURE;
  }
  const LaunchSettings& settings = plan.settings;
  // CreateProcessW may write into the command line it is given, so it gets a copy of its own; the
  // folder needs its terminator.
  WideText writable;
  WideText folder;
  if (!writable.Assign(plan.commandLine) || (!settings.folder.empty() && !folder.Assign(settings.folder))) {
    return ERROR_INSTALL_FAILURE;
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = quiet ? sizeof(STARTUPINFOEXW) : sizeof(STARTUPINFOW);
  OutputRelay relay(session);
  OwnedHandle job;
  const DWORD limit = settings.timeoutSeconds * 1000;  // milliseconds; 0: none
  if (quiet) {
    if (!relay.Open(startup, plan.withheldBecause, settings.output)) {
      return ERROR_INSTALL_FAILURE;
    }
    // Only a job ends what the program started as well.
    *job.Receive() = CreateJobObjectW(nullptr, nullptr);
    if (job.Get() == nullptr && !StartsWithoutJob(session, u"CreateJobObject()"sv, GetLastError(), limit)) {
      return ERROR_INSTALL_FAILURE;
    }
  }
  PROCESS_INFORMATION created{};
  if (CreateProcessW(nullptr, PlatformBuffer(writable.Units()), nullptr, nullptr, quiet ? TRUE : FALSE,
                     quiet ? CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT : 0, nullptr,
                     settings.folder.empty() ? nullptr : PlatformText(folder.Terminated()), &startup.StartupInfo,
                     &created) == FALSE) {
    const DWORD error = GetLastError();
    // The command line is the value of CustomActionData: hidden as that property is.
    const ShownText shown = ShowValue(session, u"CustomActionData"sv, plan.commandLine, ShownAs::CommandLine);
    SendCallFailure(session, u"CreateProcess() with command line: "sv, error, shown.text, shown.mask);
    return ERROR_INSTALL_FAILURE;
  }
  ProcessHandles handles(created);
  relay.CloseProgramEnds();
  Ending ending = Ending::Ended;
  if ((quiet && !StartInJob(session, job, created, limit)) ||
      !WaitForProgram(session, relay, handles.Process(), job.Get(), quiet, limit, ending)) {
    return ERROR_INSTALL_FAILURE;
  }
  // What the program wrote before its end; a program it left running may hold the pipe open.
  relay.Drain();
  relay.Finish();
  if (relay.RanOutOfMemory()) {
    return ERROR_INSTALL_FAILURE;
  }
  if (ending == Ending::TimedOut) {
    SendFailureLine(session, {u"the launched program ran past its time limit of "sv,
                              RenderUnsignedDecimal(settings.timeoutSeconds).View(), u" s"sv});
    return ERROR_INSTALL_FAILURE;
  }
  if (ending == Ending::Cancelled) {
    return SendNoteLine(session, {u"the installation was cancelled: the launched program was ended"sv})
               ? ERROR_INSTALL_USEREXIT
               : ERROR_INSTALL_FAILURE;
  }
  DWORD exitCode = 0;
  if (GetExitCodeProcess(handles.Process(), &exitCode) == FALSE) {
    SendCallFailure(session, u"GetExitCodeProcess()"sv, GetLastError());
    return ERROR_INSTALL_FAILURE;
  }
  handles.Close();
  // In the installation script Windows allows no property write: there the result is all there is.
  // Elsewhere the exit code is published first, so that a package can read it also after a failure.
  if (!(quiet ? plan.inScript : RunsInScript(session)) &&
      !SetSessionProperty(session, u"LaunchProcessReturnValue", RenderUnsignedDecimal(exitCode))) {
    return ERROR_INSTALL_FAILURE;
  }
  return Judge(session, form, settings, exitCode);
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
