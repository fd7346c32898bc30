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

constexpr UINT kInvalidCommandLine = 1639;  // ERROR_INVALID_COMMAND_LINE, as msiexec ends then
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

// A process that this one started and that still runs (a custom-action server), or 0.
DWORD RunningChild() {
  OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  DWORD self = GetCurrentProcessId();
  for (BOOL more = snapshot.Get() != nullptr && Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ParentProcessID == self && entry.th32ProcessID != self) {
      return entry.th32ProcessID;
    }
  }
  return 0;
}

void WaitForTheEnd() {
#ifndef MSIRUN_END_AT_ONCE
  ULONGLONG until = GetTickCount64() + 5000;
  auto left = [&]() -> DWORD {
    ULONGLONG now = GetTickCount64();
    return now >= until ? 0 : static_cast<DWORD>(until - now);
  };
  for (DWORD child = RunningChild(); child != 0 && left() != 0; child = RunningChild()) {
    OwnedHandle process(OpenProcess(SYNCHRONIZE, FALSE, child));
    if (process.Get() == nullptr || WaitForSingleObject(process.Get(), left()) != WAIT_OBJECT_0) {
      Sleep(20);
    }
  }
  std::size_t threads = CountOwnThreads();
  ULONGLONG steadySince = GetTickCount64();
  while (threads > 1 && left() != 0 && GetTickCount64() - steadySince < 250) {
    Sleep(10);
    std::size_t now = CountOwnThreads();
    if (now != threads) {
      threads = now;
      steadySince = GetTickCount64();
    }
  }
#endif
#ifdef MSIRUN_PROBE
  Say({u"msirun probe: threads "sv, RenderUnsignedDecimal(static_cast<std::uint32_t>(CountOwnThreads())).View(),
       u", child "sv, RenderUnsignedDecimal(RunningChild()).View()});
#endif
}

#ifdef MSIRUN_PROBE
ULONGLONG probeStart;
std::size_t CountChildren() {
  OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  DWORD self = GetCurrentProcessId();
  std::size_t n = 0;
  for (BOOL more = snapshot.Get() != nullptr && Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry)) {
    n += entry.th32ParentProcessID == self ? 1 : 0;
  }
  return n;
}
void ProbeLine(WideView what) {
  Say({u"probe "sv, RenderUnsignedDecimal(static_cast<std::uint32_t>(GetTickCount64() - probeStart)).View(), u" ms "sv, what,
       u": threads "sv, RenderUnsignedDecimal(static_cast<std::uint32_t>(CountOwnThreads())).View(), u", children "sv,
       RenderUnsignedDecimal(static_cast<std::uint32_t>(CountChildren())).View()});
}
DWORD WINAPI Sampler(LPVOID) {
  std::size_t threads = 0, children = 0;
  for (;;) {
    std::size_t t = CountOwnThreads(), c = CountChildren();
    if (t != threads || c != children) {
      threads = t, children = c;
      ProbeLine(u"change"sv);
    }
    Sleep(5);
  }
}
#endif

UINT Run() {
#ifdef MSIRUN_PROBE
  probeStart = GetTickCount64();
  CreateThread(nullptr, 0, Sampler, nullptr, 0, nullptr);
#endif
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
#ifdef MSIRUN_PROBE
  ProbeLine(u"engine returned"sv);
#endif
  if (!run.resultFile.empty()) {
    WriteResult(run.resultFile, result);
  }
  WaitForTheEnd();
  return result;
}

}  // namespace

extern "C" void MsirunStart() { ExitProcess(Run()); }
