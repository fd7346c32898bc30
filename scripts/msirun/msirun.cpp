// SPDX-License-Identifier: MIT
// msirun: one installer run through the engine's own API, as msiexec makes it, its result written
// to a file before the process ends. Under Wine 8.0 a process may crash in its own end, after the
// installation is over; the file still holds what the engine answered.
#include "Invocation.h"
#include "UnsignedDecimal.h"
#include "WideText.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <utility>

namespace {

using namespace std::string_view_literals;

static_assert(engine::kUiNone == INSTALLUILEVEL_NONE && engine::kUiBasic == INSTALLUILEVEL_BASIC &&
              engine::kUiReduced == INSTALLUILEVEL_REDUCED && engine::kUiFull == INSTALLUILEVEL_FULL &&
              engine::kUiHideCancel == INSTALLUILEVEL_HIDECANCEL &&
              engine::kUiProgressOnly == INSTALLUILEVEL_PROGRESSONLY &&
              engine::kUiEndDialog == INSTALLUILEVEL_ENDDIALOG);
static_assert(engine::LogBit(INSTALLMESSAGE_PROGRESS >> 24) == INSTALLLOGMODE_PROPERTYDUMP &&
              engine::LogBit(INSTALLMESSAGE_INITIALIZE >> 24) == INSTALLLOGMODE_VERBOSE &&
              engine::LogBit(INSTALLMESSAGE_TERMINATE >> 24) == INSTALLLOGMODE_EXTRADEBUG &&
              engine::kLogAppend == INSTALLLOGATTRIBUTES_APPEND &&
              engine::kLogFlushEachLine == INSTALLLOGATTRIBUTES_FLUSHEACHLINE);
static_assert(engine::kRepairDefault == (REINSTALLMODE_FILEOLDERVERSION | REINSTALLMODE_USERDATA |
                                         REINSTALLMODE_MACHINEDATA | REINSTALLMODE_SHORTCUT));

constexpr UINT kInvalidCommandLine = 1639;  // ERROR_INVALID_COMMAND_LINE, as Windows' msiexec ends then
constexpr UINT kLogFailure = 1622;          // ERROR_INSTALL_LOG_FAILURE
constexpr UINT kPackageOpenFailed = 1619;   // ERROR_INSTALL_PACKAGE_OPEN_FAILED
constexpr UINT kPackageInvalid = 1620;      // ERROR_INSTALL_PACKAGE_INVALID

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    if (handle_ != nullptr) {
      CloseHandle(handle_);
    }
  }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

class EngineHandle {
 public:
  EngineHandle() = default;
  EngineHandle(const EngineHandle&) = delete;
  EngineHandle& operator=(const EngineHandle&) = delete;
  ~EngineHandle() {
    if (handle_ != 0) {
      MsiCloseHandle(handle_);
    }
  }
  MSIHANDLE Get() const { return handle_; }
  MSIHANDLE* Receive() { return &handle_; }

 private:
  MSIHANDLE handle_ = 0;
};

// The command line as the system splits it, freed at the end.
class Arguments {
 public:
  Arguments() : units_(CommandLineToArgvW(GetCommandLineW(), &count_)) {}
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;
  ~Arguments() {
    if (units_ != nullptr) {
      LocalFree(units_);
    }
  }
  // Those after the program's own name.
  const char16_t* const* Given() const {
    return count_ > 1 ? reinterpret_cast<const char16_t* const*>(units_ + 1) : nullptr;
  }
  std::size_t GivenCount() const { return count_ > 1 ? static_cast<std::size_t>(count_ - 1) : 0; }
  bool Read() const { return units_ != nullptr; }

 private:
  int count_ = 0;
  LPWSTR* units_;
};

// One line on the error output, in UTF-8; dropped when it cannot be written.
void Say(std::initializer_list<WideView> pieces) {
  WideText line;
  if (!JoinText(pieces, line) || !JoinText({line.View(), u"\n"sv}, line)) {
    return;
  }
  int length = static_cast<int>(line.Length());
  int bytes = WideCharToMultiByte(CP_UTF8, 0, PlatformText(line.Terminated()), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) {
    return;
  }
  auto* text = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(bytes)));
  if (text == nullptr) {
    return;
  }
  WideCharToMultiByte(CP_UTF8, 0, PlatformText(line.Terminated()), length, text, bytes, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(bytes), &written, nullptr);
  HeapFree(GetProcessHeap(), 0, text);
}

bool FullPath(WideView given, WideText& full) {
  WideText terminated;
  if (!terminated.Assign(given)) {
    return false;
  }
  DWORD needed = GetFullPathNameW(PlatformText(terminated.Terminated()), 0, nullptr, nullptr);
  if (needed == 0 || !full.Resize(needed)) {
    return false;
  }
  DWORD length = GetFullPathNameW(PlatformText(terminated.Terminated()), needed, PlatformBuffer(full.Units()), nullptr);
  if (length == 0 || length >= needed) {
    return false;
  }
  full.Truncate(length);
  return true;
}

// The ProductCode property of a package, which /x and /f of a package act on, as on Windows (Wine's
// msiexec takes a package there for a product code, and finds none).
UINT ProductCodeOf(const WideText& package, WideText& code) {
  EngineHandle database;
  // MSIDBOPEN_READONLY is a narrow text's null, whatever the character width.
  if (MsiOpenDatabaseW(PlatformText(package.Terminated()), nullptr, database.Receive()) != ERROR_SUCCESS) {
    Say({u"msirun: cannot open the package "sv, package.View()});
    return kPackageOpenFailed;
  }
  EngineHandle view;
  EngineHandle record;
  if (MsiDatabaseOpenViewW(database.Get(), L"SELECT `Value` FROM `Property` WHERE `Property` = 'ProductCode'",
                           view.Receive()) != ERROR_SUCCESS ||
      MsiViewExecute(view.Get(), 0) != ERROR_SUCCESS || MsiViewFetch(view.Get(), record.Receive()) != ERROR_SUCCESS) {
    Say({u"msirun: the package "sv, package.View(), u" has no ProductCode"sv});
    return kPackageInvalid;
  }
  DWORD length = 0;
  wchar_t none[1] = {};
  if (MsiRecordGetStringW(record.Get(), 1, none, &length) != ERROR_MORE_DATA || !code.Resize(length) ||
      MsiRecordGetStringW(record.Get(), 1, PlatformBuffer(code.Units()), &(++length)) != ERROR_SUCCESS) {
    Say({u"msirun: the package "sv, package.View(), u" has no ProductCode"sv});
    return kPackageInvalid;
  }
  return ERROR_SUCCESS;
}

// The product that a run acts on: the code as given, or the package's.
UINT ProductOf(const Invocation& run, WideText& code) {
  if (run.targetIsProductCode) {
    return code.Assign(run.target) ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
  }
  WideText package;
  if (!FullPath(run.target, package)) {
    return kPackageOpenFailed;
  }
  return ProductCodeOf(package, code);
}

UINT RunEngine(const Invocation& run) {
  MsiSetInternalUI(static_cast<INSTALLUILEVEL>(run.uiLevel), nullptr);
  if (!run.logFile.empty()) {
    WideText log;
    if (!log.Assign(run.logFile)) {
      return ERROR_NOT_ENOUGH_MEMORY;
    }
    UINT logged = MsiEnableLogW(run.logMode, PlatformText(log.Terminated()), run.logAttributes);
    if (logged != ERROR_SUCCESS) {
      Say({u"msirun: the log "sv, run.logFile, u" cannot be written: "sv, RenderUnsignedDecimal(logged).View()});
      return kLogFailure;
    }
  }
  LPCWSTR properties = PlatformText(run.properties.Terminated());
  WideText product;
  switch (run.kind) {
    case RunKind::Install:
    case RunKind::Administrative: {
      if (run.targetIsProductCode) {
        // An installed product run again with new properties.
        if (!product.Assign(run.target)) {
          return ERROR_NOT_ENOUGH_MEMORY;
        }
        return MsiConfigureProductExW(PlatformText(product.Terminated()), INSTALLLEVEL_DEFAULT, INSTALLSTATE_DEFAULT,
                                      properties);
      }
      WideText package;
      WideText administrative;
      if (!FullPath(run.target, package)) {
        return kPackageOpenFailed;
      }
      if (run.kind == RunKind::Administrative) {
        if (!JoinText({u"ACTION=ADMIN "sv, run.properties.View()}, administrative)) {
          return ERROR_NOT_ENOUGH_MEMORY;
        }
        properties = PlatformText(administrative.Terminated());
      }
      return MsiInstallProductW(PlatformText(package.Terminated()), properties);
    }
    case RunKind::Uninstall: {
      if (UINT found = ProductOf(run, product); found != ERROR_SUCCESS) {
        return found;
      }
      return MsiConfigureProductExW(PlatformText(product.Terminated()), INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT,
                                    properties);
    }
    case RunKind::Repair: {
      if (UINT found = ProductOf(run, product); found != ERROR_SUCCESS) {
        return found;
      }
      return MsiReinstallProductW(PlatformText(product.Terminated()), run.repairMode);
    }
  }
  return ERROR_INVALID_PARAMETER;
}

// The result as decimal digits and a line end, written whole under a name of its own and then
// renamed into place, so that a reader finds it complete or not at all.
bool WriteResult(WideView file, UINT result) {
  WideText target;
  WideText staged;
  if (!target.Assign(file) || !JoinText({file, u".part"sv}, staged)) {
    return false;
  }
  DecimalText digits(result);
  char bytes[12] = {};
  DWORD count = 0;
  for (char16_t unit : digits.View()) {
    bytes[count++] = static_cast<char>(unit);
  }
  bytes[count++] = '\n';
  bool written = false;
  {
    OwnedHandle out(CreateFileW(PlatformText(staged.Terminated()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD done = 0;
    written = out.Get() != nullptr && WriteFile(out.Get(), bytes, count, &done, nullptr) && done == count &&
              FlushFileBuffers(out.Get());
  }
  if (!written || !MoveFileExW(PlatformText(staged.Terminated()), PlatformText(target.Terminated()),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Say({u"msirun: the result "sv, digits.View(), u" could not be written to "sv, file, u": "sv,
         RenderUnsignedDecimal(GetLastError()).View()});
    DeleteFileW(PlatformText(staged.Terminated()));
    return false;
  }
  return true;
}

std::size_t CountOwnThreads() {
  OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  std::size_t count = 0;
  DWORD self = GetCurrentProcessId();
  for (BOOL more = snapshot.Get() != nullptr && Thread32First(snapshot.Get(), &entry); more;
       more = Thread32Next(snapshot.Get(), &entry)) {
    count += entry.th32OwnerProcessID == self ? 1 : 0;
  }
  return count;
}

std::uint64_t Began(HANDLE process) {
  FILETIME creation{};
  FILETIME exit{};
  FILETIME kernel{};
  FILETIME user{};
  if (!GetProcessTimes(process, &creation, &exit, &kernel, &user)) {
    return 0;
  }
  return (static_cast<std::uint64_t>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
}

bool IsServerName(const wchar_t* name) {
  WideView given(reinterpret_cast<const char16_t*>(name));
  WideView server = u"msiexec.exe"sv;
  if (given.size() != server.size()) {
    return false;
  }
  for (std::size_t i = 0; i < given.size(); ++i) {
    char16_t unit = given[i] >= u'A' && given[i] <= u'Z' ? static_cast<char16_t>(given[i] + 32) : given[i];
    if (unit != server[i]) {
      return false;
    }
  }
  return true;
}

// A custom-action server (msiexec.exe) that this process started and that still runs, opened to
// wait for; none when there is none. Other children live on by design (the desktop's explorer.exe,
// started for a window or a broadcast). Process ids come back soon, so one that began before this
// process is an older process's child.
HANDLE RunningServer(std::uint64_t selfBegan) {
  OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  DWORD self = GetCurrentProcessId();
  for (BOOL more = snapshot.Get() != nullptr && Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ParentProcessID != self || entry.th32ProcessID == self || !IsServerName(entry.szExeFile)) {
      continue;
    }
    HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (child != nullptr && Began(child) >= selfBegan) {
      return child;
    }
    if (child != nullptr) {
      CloseHandle(child);
    }
  }
  return nullptr;
}

// Wine 8.0 ends a process by signalling each of its other threads, and a thread that is ending
// by itself just then (the RPC connection to a custom-action server, which ends as that server
// leaves) can take the signal after Wine has let go of it and crash the process. So the end waits
// for the servers to leave and then for the process's threads to hold still, within bounds.
void WaitForTheEnd() {
  constexpr ULONGLONG kServersAtMost = 5000;
  constexpr ULONGLONG kThreadsAtMost = 2000;
  constexpr ULONGLONG kStill = 150;
  constexpr DWORD kLook = 25;
  ULONGLONG until = GetTickCount64() + kServersAtMost;
  auto left = [&until]() -> DWORD {
    ULONGLONG now = GetTickCount64();
    return now >= until ? 0 : static_cast<DWORD>(until - now);
  };
  std::uint64_t began = Began(GetCurrentProcess());
  for (HANDLE child = RunningServer(began); child != nullptr; child = RunningServer(began)) {
    OwnedHandle server(child);
    if (left() == 0 || WaitForSingleObject(server.Get(), left()) != WAIT_OBJECT_0) {
      break;
    }
  }
  until = GetTickCount64() + kThreadsAtMost;
  std::size_t threads = CountOwnThreads();
  ULONGLONG stillSince = GetTickCount64();
  while (threads > 1 && left() != 0 && GetTickCount64() - stillSince < kStill) {
    Sleep(kLook);
    std::size_t now = CountOwnThreads();
    if (now != threads) {
      threads = now;
      stillSince = GetTickCount64();
    }
  }
}

UINT Run() {
  Arguments arguments;
  Invocation run;
  WideText refusal;
  if (!arguments.Read()) {
    Say({u"msirun: the command line could not be read"sv});
    return kInvalidCommandLine;
  }
  if (!ReadInvocation(arguments.Given(), arguments.GivenCount(), run, refusal)) {
    Say({refusal.Length() != 0 ? refusal.View() : u"msirun: out of memory"sv});
    Say({kUsage});
    if (!run.resultFile.empty()) {
      WriteResult(run.resultFile, kInvalidCommandLine);
    }
    return kInvalidCommandLine;
  }
  UINT result = RunEngine(run);
  if (!run.resultFile.empty()) {
    WriteResult(run.resultFile, result);
  }
  WaitForTheEnd();
  return result;
}

}  // namespace

extern "C" void MsirunStart() { ExitProcess(Run()); }
