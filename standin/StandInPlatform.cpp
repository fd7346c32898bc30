#include "StandInPlatform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace standin {
namespace {

thread_local StandInPlatform* current = nullptr;

const HANDLE kProcessHeap = reinterpret_cast<HANDLE>(std::uintptr_t{0x4EA9});
constexpr UINT kInvalidParameter = 87;
constexpr unsigned char kUnsetByte = 0xCD;

std::u16string_view Terminated(const char16_t* units) {
  return units == nullptr ? std::u16string_view() : std::u16string_view(units);
}

std::string Number(std::uint64_t value) { return std::to_string(value); }

}  // namespace

const char* OpName(Op op) {
  switch (op) {
    case Op::MsiGetProperty: return "MsiGetPropertyW";
    case Op::MsiSetProperty: return "MsiSetPropertyW";
    case Op::MsiCreateRecord: return "MsiCreateRecord";
    case Op::MsiRecordSetString: return "MsiRecordSetStringW";
    case Op::MsiProcessMessage: return "MsiProcessMessage";
    case Op::MsiCloseHandle: return "MsiCloseHandle";
    case Op::MsiGetMode: return "MsiGetMode";
    case Op::CreateProcess: return "CreateProcessW";
    case Op::WaitForSingleObject: return "WaitForSingleObject";
    case Op::GetExitCodeProcess: return "GetExitCodeProcess";
    case Op::CloseHandle: return "CloseHandle";
    case Op::GetLastError: return "GetLastError";
    case Op::SendMessageTimeout: return "SendMessageTimeoutW";
  }
  return "unknown operation";
}

std::string Narrow(std::u16string_view text) {
  std::string narrow;
  for (char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F && unit != u'\\') {
      narrow += static_cast<char>(unit);
    } else if (unit == u'\\') {
      narrow += "\\\\";
    } else {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(unit));
      narrow += escape;
    }
  }
  return narrow;
}

StandInPlatform::StandInPlatform() : previous_(current) { current = this; }

StandInPlatform::~StandInPlatform() {
  for (const auto& block : blocks_) {
    std::free(const_cast<void*>(block.first));
  }
  current = previous_;
}

StandInPlatform& StandInPlatform::Current() {
  if (current == nullptr) {
    std::fputs("stand-in platform: an operation was called with no StandInPlatform on this thread\n", stderr);
    std::abort();
  }
  return *current;
}

void StandInPlatform::SetProperty(std::u16string_view name, std::u16string_view value) {
  properties_[std::u16string(name)] = std::u16string(value);
}

std::optional<std::u16string> StandInPlatform::Property(std::u16string_view name) const {
  const auto found = properties_.find(name);
  if (found == properties_.end()) {
    return std::nullopt;
  }
  return found->second;
}

void StandInPlatform::ChangeAfterSizeQuery(std::u16string_view name, std::u16string_view value) {
  changeAfterSizeQuery_[std::u16string(name)] = std::u16string(value);
}

void StandInPlatform::Answer(Op op, int nth, std::uint32_t result) { answers_[{op, nth}] = result; }

std::vector<Op> StandInPlatform::Ops() const { return ops_; }

int StandInPlatform::Count(Op op) const {
  const auto found = calls_.find(op);
  return found == calls_.end() ? 0 : found->second;
}

std::vector<std::u16string> StandInPlatform::LogLines() const {
  std::vector<std::u16string> lines;
  for (const auto& message : received_) {
    lines.push_back(Format(message));
  }
  return lines;
}

std::u16string StandInPlatform::Format(std::u16string_view field) const {
  std::u16string shown;
  std::size_t i = 0;
  while (i < field.size()) {
    if (field[i] != u'[') {
      shown += field[i++];
      continue;
    }
    if (i + 3 < field.size() && field[i + 1] == u'\\' && field[i + 3] == u']') {
      shown += field[i + 2];
      i += 4;
      continue;
    }
    const std::size_t close = field.find(u']', i + 1);
    if (close == std::u16string_view::npos) {
      shown += field.substr(i);
      break;
    }
    shown += Property(field.substr(i + 1, close - i - 1)).value_or(u"");
    i = close + 1;
  }
  return shown;
}

std::optional<std::uint32_t> StandInPlatform::Scripted(Op op) {
  const int nth = calls_[op]++;
  if (!quiet_) {
    ops_.push_back(op);
  }
  if (op != Op::GetLastError) {
    lastError_ = kNoise;
  }
  const auto found = answers_.find({op, nth});
  if (found == answers_.end()) {
    return std::nullopt;
  }
  return found->second;
}

void StandInPlatform::Record(std::string text) {
  if (!quiet_) {
    trace_.push_back(std::move(text));
  }
}

void StandInPlatform::CheckAllowedInScript(bool allowed, const std::string& call) {
  if (runMode_ != RunMode::Immediate && !allowed) {
    forbidden_.push_back(call);
  }
}

std::string StandInPlatform::HandleName(HANDLE handle) const {
  const auto found = handleNames_.find(handle);
  return found == handleNames_.end() ? "unknown handle " + Number(reinterpret_cast<std::uintptr_t>(handle))
                                     : found->second;
}

UINT StandInPlatform::GetProperty(MSIHANDLE install, LPCWSTR name, LPWSTR buffer, DWORD* count) {
  const std::string call = quiet_ ? std::string() : "MsiGetPropertyW(" + Narrow(Terminated(name)) + ", " +
                           (count == nullptr ? std::string("no count") : Number(*count)) +
                           (buffer == nullptr ? ", null buffer" : "") + ")";
  const std::u16string_view asked = Terminated(name);
  CheckAllowedInScript(asked == u"CustomActionData" || asked == u"UserSID" ||
                           (asked == u"ProductCode" && runMode_ != RunMode::Commit),
                       call);
  if (const auto scripted = Scripted(Op::MsiGetProperty)) {
    Record(call + " -> " + Number(*scripted));
    return *scripted;
  }
  if (install != kSession) {
    Record(call + " -> 6 (not the session)");
    return ERROR_INVALID_HANDLE;
  }
  if (name == nullptr || count == nullptr) {
    Record(call + " -> 87");
    return kInvalidParameter;
  }
  const auto stored = properties_.find(Terminated(name));
  const std::u16string_view value =
      stored == properties_.end() ? std::u16string_view() : std::u16string_view(stored->second);
  const auto length = static_cast<DWORD>(value.size());
  UINT result = ERROR_SUCCESS;
  if (buffer == nullptr) {
    // A null buffer is a size query that answers success, not ERROR_MORE_DATA.
    *count = length;
  } else if (*count <= length) {
    if (*count > 1) {
      std::memcpy(buffer, value.data(), (*count - 1) * sizeof(char16_t));
    }
    if (*count > 0) {
      buffer[*count - 1] = u'\0';
    }
    *count = length;
    result = ERROR_MORE_DATA;
  } else {
    if (!value.empty()) {
      std::memcpy(buffer, value.data(), value.size() * sizeof(char16_t));
    }
    buffer[length] = u'\0';
    *count = length;
  }
  Record(call + " -> " + Number(result) + ", " + Number(*count));
  if (result == ERROR_MORE_DATA) {
    const auto change = changeAfterSizeQuery_.find(Terminated(name));
    if (change != changeAfterSizeQuery_.end()) {
      properties_[change->first] = change->second;
      changeAfterSizeQuery_.erase(change);
    }
  }
  return result;
}

UINT StandInPlatform::SetPropertyOp(MSIHANDLE install, LPCWSTR name, LPCWSTR value) {
  const std::string call =
      quiet_ ? std::string() : "MsiSetPropertyW(" + Narrow(Terminated(name)) + ", " + Narrow(Terminated(value)) + ")";
  CheckAllowedInScript(false, call);
  if (const auto scripted = Scripted(Op::MsiSetProperty)) {
    Record(call + " -> " + Number(*scripted));
    return *scripted;
  }
  if (install != kSession) {
    Record(call + " -> 6 (not the session)");
    return ERROR_INVALID_HANDLE;
  }
  if (name == nullptr || value == nullptr) {
    Record(call + " -> 87");
    return kInvalidParameter;
  }
  SetProperty(Terminated(name), Terminated(value));
  Record(call + " -> 0");
  return ERROR_SUCCESS;
}

MSIHANDLE StandInPlatform::CreateRecord(UINT fields) {
  const std::string call = "MsiCreateRecord(" + Number(fields) + ")";
  if (const auto scripted = Scripted(Op::MsiCreateRecord)) {
    Record(call + " -> " + Number(*scripted));
    return *scripted;
  }
  const MSIHANDLE record = nextRecord_++;
  records_[record] = u"";
  Record(call + " -> record");
  return record;
}

UINT StandInPlatform::RecordSetString(MSIHANDLE record, UINT field, LPCWSTR value) {
  const std::string name = records_.count(record) != 0 ? "record" : Number(record);
  const std::string call = quiet_ ? std::string()
                                  : "MsiRecordSetStringW(" + name + ", " + Number(field) + ", " +
                                        Narrow(Terminated(value)) + ")";
  if (const auto scripted = Scripted(Op::MsiRecordSetString)) {
    Record(call + " -> " + Number(*scripted));
    return *scripted;
  }
  const auto found = records_.find(record);
  if (found == records_.end()) {
    Record(call + " -> 6");
    return ERROR_INVALID_HANDLE;
  }
  found->second = std::u16string(Terminated(value));
  Record(call + " -> 0");
  return ERROR_SUCCESS;
}

INT StandInPlatform::ProcessMessage(MSIHANDLE install, INSTALLMESSAGE kind, MSIHANDLE record) {
  const std::string call = std::string("MsiProcessMessage(") +
                           (kind == INSTALLMESSAGE_INFO ? "INFO" : Number(kind)) + ", " +
                           (records_.count(record) != 0 ? "record" : Number(record)) + ")";
  if (const auto scripted = Scripted(Op::MsiProcessMessage)) {
    Record(call + " -> " + Number(*scripted));
    return static_cast<INT>(*scripted);
  }
  const auto found = records_.find(record);
  if (install != kSession || found == records_.end()) {
    Record(call + " -> -1");
    return -1;
  }
  received_.push_back(found->second);
  Record(call + " -> " + std::to_string(messageAnswer_));
  return messageAnswer_;
}

UINT StandInPlatform::CloseMsiHandle(MSIHANDLE handle) {
  const bool known = records_.erase(handle) != 0;
  Scripted(Op::MsiCloseHandle);
  if (!known) {
    misuse_.push_back("MsiCloseHandle of " + Number(handle) + ", which is no open record");
  }
  Record("MsiCloseHandle(" + (known ? std::string("record") : Number(handle)) + ") -> " +
                                 (known ? "0" : "6"));
  return known ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

BOOL StandInPlatform::GetMode(MSIHANDLE install, MSIRUNMODE mode) {
  const char* names[] = {"SCHEDULED", "ROLLBACK", "COMMIT"};
  const bool scriptMode = mode >= MSIRUNMODE_SCHEDULED && mode <= MSIRUNMODE_COMMIT;
  const std::string call = std::string("MsiGetMode(") +
                           (scriptMode ? std::string(names[mode - MSIRUNMODE_SCHEDULED]) : Number(mode)) + ")";
  CheckAllowedInScript(scriptMode, call);
  if (const auto scripted = Scripted(Op::MsiGetMode)) {
    Record(call + " -> " + Number(*scripted));
    return static_cast<BOOL>(*scripted);
  }
  // Each script mode is true in its own rows only; anything the engine cannot answer is FALSE.
  const bool answer = install == kSession &&
                      ((mode == MSIRUNMODE_SCHEDULED && runMode_ == RunMode::Scheduled) ||
                       (mode == MSIRUNMODE_ROLLBACK && runMode_ == RunMode::Rollback) ||
                       (mode == MSIRUNMODE_COMMIT && runMode_ == RunMode::Commit));
  Record(call + " -> " + (answer ? "1" : "0") + (install != kSession ? " (not the session)" : ""));
  return answer ? TRUE : FALSE;
}

BOOL StandInPlatform::CreateProcessOp(LPCWSTR applicationName, LPWSTR commandLine,
                                      LPSECURITY_ATTRIBUTES processAttributes,
                                      LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                                      DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                                      LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation) {
  Creation creation;
  creation.applicationNameNull = applicationName == nullptr;
  creation.commandLine = std::u16string(Terminated(commandLine));
  const auto block = blocks_.find(commandLine);
  creation.bufferUnits = block == blocks_.end() ? 0 : block->second / sizeof(char16_t);
  creation.processAttributesNull = processAttributes == nullptr;
  creation.threadAttributesNull = threadAttributes == nullptr;
  creation.inheritHandles = inheritHandles;
  creation.creationFlags = creationFlags;
  creation.environmentNull = environment == nullptr;
  creation.currentDirectoryNull = currentDirectory == nullptr;
  if (startupInfo != nullptr) {
    creation.startupSize = startupInfo->cb;
    STARTUPINFOW zero{};
    zero.cb = startupInfo->cb;
    creation.startupRestZero = std::memcmp(&zero, startupInfo, sizeof zero) == 0;
  }
  if (processInformation != nullptr) {
    const PROCESS_INFORMATION zero{};
    creation.processRecordZero = std::memcmp(&zero, processInformation, sizeof zero) == 0;
  }
  if (!quiet_) {
    creations_.push_back(creation);
  }
  const std::string call = quiet_ ? std::string() : "CreateProcessW(" + Narrow(creation.commandLine) + ")";
  // The platform may write into the command line, also when it fails; this one leaves it changed,
  // so that nobody relies on reading it back.
  for (LPWSTR unit = commandLine; unit != nullptr && *unit != u'\0'; ++unit) {
    *unit = u'X';
  }
  if (const auto scripted = Scripted(Op::CreateProcess)) {
    lastError_ = *scripted;
    Record(call + " -> 0");
    return FALSE;
  }
  if (processInformation == nullptr || commandLine == nullptr) {
    lastError_ = kInvalidParameter;
    Record(call + " -> 0");
    return FALSE;
  }
  const auto process = reinterpret_cast<HANDLE>(nextHandle_++);
  const auto thread = reinterpret_cast<HANDLE>(nextHandle_++);
  handles_.insert(process);
  handles_.insert(thread);
  handleNames_[process] = "process";
  handleNames_[thread] = "thread";
  processInformation->hProcess = process;
  processInformation->hThread = thread;
  processInformation->dwProcessId = 4242;
  processInformation->dwThreadId = 4343;
  Record(call + " -> 1");
  return TRUE;
}

DWORD StandInPlatform::Wait(HANDLE handle, DWORD milliseconds) {
  const std::string call = "WaitForSingleObject(" + HandleName(handle) + ", " +
                           (milliseconds == INFINITE ? std::string("INFINITE") : Number(milliseconds)) + ")";
  if (const auto scripted = Scripted(Op::WaitForSingleObject)) {
    Record(call + " -> " + Number(*scripted));
    return *scripted;
  }
  if (handles_.count(handle) == 0) {
    misuse_.push_back("WaitForSingleObject on " + HandleName(handle));
    lastError_ = ERROR_INVALID_HANDLE;
    Record(call + " -> " + Number(WAIT_FAILED));
    return WAIT_FAILED;
  }
  Record(call + " -> 0");
  return WAIT_OBJECT_0;
}

BOOL StandInPlatform::ExitCode(HANDLE process, DWORD* exitCode) {
  const std::string call = "GetExitCodeProcess(" + HandleName(process) + ")";
  if (const auto scripted = Scripted(Op::GetExitCodeProcess)) {
    lastError_ = *scripted;
    Record(call + " -> 0");
    return FALSE;
  }
  if (handles_.count(process) == 0 || exitCode == nullptr) {
    misuse_.push_back("GetExitCodeProcess on " + HandleName(process));
    lastError_ = ERROR_INVALID_HANDLE;
    Record(call + " -> 0");
    return FALSE;
  }
  *exitCode = exitCode_;
  Record(call + " -> 1, " + Number(exitCode_));
  return TRUE;
}

BOOL StandInPlatform::Close(HANDLE handle) {
  const std::string call = "CloseHandle(" + HandleName(handle) + ")";
  const auto scripted = Scripted(Op::CloseHandle);
  if (handles_.erase(handle) == 0) {
    misuse_.push_back("CloseHandle of " + HandleName(handle) + ", which is not open");
    Record(call + " -> 0");
    return FALSE;
  }
  // A scripted answer changes only what the caller is told: the handle is gone either way.
  const BOOL result = scripted ? static_cast<BOOL>(*scripted) : TRUE;
  Record(call + " -> " + std::to_string(result));
  return result;
}

DWORD StandInPlatform::LastError() {
  Scripted(Op::GetLastError);
  Record("GetLastError() -> " + Number(lastError_));
  return lastError_;
}

LPVOID StandInPlatform::Allocate(SIZE_T bytes) {
  const int nth = allocations_++;
  if (nth == failAllocation_) {
    return nullptr;
  }
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) {
    return nullptr;
  }
  // Contents are unset: a read before the first write shows as 0xCDCD units.
  if (!quiet_) {
    std::memset(block, kUnsetByte, bytes);
  }
  blocks_[block] = bytes;
  liveBytes_ += bytes;
  peakBytes_ = std::max(peakBytes_, liveBytes_);
  return block;
}

BOOL StandInPlatform::Release(LPVOID block) {
  const auto found = blocks_.find(block);
  if (found == blocks_.end()) {
    misuse_.push_back("HeapFree of a block that the heap did not give out");
    return FALSE;
  }
  liveBytes_ -= found->second;
  blocks_.erase(found);
  std::free(block);
  return TRUE;
}

LRESULT StandInPlatform::SendBroadcast(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                       UINT timeout, PDWORD_PTR result) {
  Broadcast broadcast;
  broadcast.window = window;
  broadcast.message = message;
  broadcast.wParam = wParam;
  broadcast.area = std::u16string(Terminated(reinterpret_cast<const char16_t*>(lParam)));
  broadcast.flags = flags;
  broadcast.timeout = timeout;
  broadcast.resultLocationGiven = result != nullptr;
  if (!quiet_) {
    broadcasts_.push_back(broadcast);
  }
  const auto scripted = Scripted(Op::SendMessageTimeout);
  const LRESULT answer = scripted ? static_cast<LRESULT>(*scripted) : broadcastResult_;
  if (result != nullptr) {
    *result = 0x5A5A;  // whatever the windows answered; the caller has no use for it
  }
  Record("SendMessageTimeoutW(" + Narrow(broadcast.area) + ") -> " + std::to_string(answer));
  return answer;
}

}  // namespace standin

using standin::StandInPlatform;

UINT MsiGetPropertyW(MSIHANDLE install, LPCWSTR name, LPWSTR buffer, DWORD* count) {
  return StandInPlatform::Current().GetProperty(install, name, buffer, count);
}
UINT MsiSetPropertyW(MSIHANDLE install, LPCWSTR name, LPCWSTR value) {
  return StandInPlatform::Current().SetPropertyOp(install, name, value);
}
MSIHANDLE MsiCreateRecord(UINT fields) { return StandInPlatform::Current().CreateRecord(fields); }
UINT MsiRecordSetStringW(MSIHANDLE record, UINT field, LPCWSTR value) {
  return StandInPlatform::Current().RecordSetString(record, field, value);
}
INT MsiProcessMessage(MSIHANDLE install, INSTALLMESSAGE kind, MSIHANDLE record) {
  return StandInPlatform::Current().ProcessMessage(install, kind, record);
}
UINT MsiCloseHandle(MSIHANDLE handle) { return StandInPlatform::Current().CloseMsiHandle(handle); }
BOOL MsiGetMode(MSIHANDLE install, MSIRUNMODE mode) { return StandInPlatform::Current().GetMode(install, mode); }
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation) {
  return StandInPlatform::Current().CreateProcessOp(applicationName, commandLine, processAttributes,
                                                    threadAttributes, inheritHandles, creationFlags,
                                                    environment, currentDirectory, startupInfo,
                                                    processInformation);
}
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return StandInPlatform::Current().Wait(handle, milliseconds);
}
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  return StandInPlatform::Current().ExitCode(process, exitCode);
}
BOOL CloseHandle(HANDLE handle) { return StandInPlatform::Current().Close(handle); }
DWORD GetLastError() { return StandInPlatform::Current().LastError(); }
HANDLE GetProcessHeap() { return standin::kProcessHeap; }
LPVOID HeapAlloc(HANDLE heap, DWORD /*flags*/, SIZE_T bytes) {
  if (heap != standin::kProcessHeap) {
    return nullptr;
  }
  return StandInPlatform::Current().Allocate(bytes);
}
BOOL HeapFree(HANDLE heap, DWORD /*flags*/, LPVOID block) {
  if (heap != standin::kProcessHeap) {
    return FALSE;
  }
  return StandInPlatform::Current().Release(block);
}
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            PDWORD_PTR result) {
  return StandInPlatform::Current().SendBroadcast(window, message, wParam, lParam, flags, timeout, result);
}
