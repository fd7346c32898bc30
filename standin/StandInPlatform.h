#pragma once
// SPDX-License-Identifier: MIT
// A scriptable stand-in for the installer engine, the process services, the process heap and window
// messaging, for exercising the module's sources on the build machine. One instance serves the
// thread that created it. It keeps the engine's contract as the module relies on it, records every
// call in order as readable text, and counts what is left open.
#include <PlatformApi.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

enum class Op {
  MsiGetProperty,
  MsiSetProperty,
  MsiCreateRecord,
  MsiRecordSetString,
  MsiProcessMessage,
  MsiCloseHandle,
  MsiGetMode,
  CreateProcess,
  WaitForSingleObject,
  GetExitCodeProcess,
  CloseHandle,
  GetLastError,
  SendMessageTimeout,
};

// The platform's name of the operation, as traces show it.
const char* OpName(Op op);

// UTF-16 to readable UTF-8 for traces and messages: printable ASCII as it is, anything else as
// \u{XXXX}, so that U+0000 and other scripts' characters stay visible.
std::string Narrow(std::u16string_view text);

// Where the engine runs the action: in the sequence (immediate), or in the installation script as a
// deferred, rollback or commit row.
enum class RunMode { Immediate, Scheduled, Rollback, Commit };

struct Creation {
  bool applicationNameNull = false;
  std::u16string commandLine;      // the buffer's units up to its first U+0000
  std::size_t bufferUnits = 0;     // size of the heap block that holds the buffer, 0 if not one
  bool processAttributesNull = false;
  bool threadAttributesNull = false;
  BOOL inheritHandles = TRUE;
  DWORD creationFlags = 0;
  bool environmentNull = false;
  bool currentDirectoryNull = false;
  DWORD startupSize = 0;
  bool startupRestZero = false;    // every field of the start-up record but cb is zero
  bool processRecordZero = false;  // the process record was all zero before the call
};

struct Broadcast {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  std::u16string area;  // the text lParam points to
  UINT flags = 0;
  UINT timeout = 0;
  bool resultLocationGiven = false;
};

class StandInPlatform {
 public:
  static constexpr MSIHANDLE kSession = 0x51;
  static constexpr DWORD kNoise = 0xDEADu;  // what GetLastError gives after a call that did not fail

  StandInPlatform();
  StandInPlatform(const StandInPlatform&) = delete;
  StandInPlatform& operator=(const StandInPlatform&) = delete;
  ~StandInPlatform();

  static StandInPlatform& Current();

  // Properties. An unset property reads as the empty text, as in the engine.
  void SetProperty(std::u16string_view name, std::u16string_view value);
  std::optional<std::u16string> Property(std::u16string_view name) const;
  // After the next size query for `name`, the property holds `value` (a value that grew).
  void ChangeAfterSizeQuery(std::u16string_view name, std::u16string_view value);

  // The nth call (counted from 0) of `op` answers `result` and does nothing else. Operations that
  // report failure through the last error (CreateProcess, GetExitCodeProcess) fail with `result`
  // as that error. For MsiCreateRecord the result is the handle given out (0: none).
  void Answer(Op op, int nth, std::uint32_t result);
  // What MsiProcessMessage answers when not scripted: IDOK, or 0 as under a silent install.
  void SetMessageAnswer(INT answer) { messageAnswer_ = answer; }
  // The run that MsiGetMode describes. In the script the engine forbids all but a few calls (see
  // ForbiddenInScript); an immediate run may call everything.
  void SetRunMode(RunMode mode) { runMode_ = mode; }
  void SetExitCode(DWORD code) { exitCode_ = code; }
  void SetBroadcastResult(LRESULT result) { broadcastResult_ = result; }
  // The nth allocation (counted from 0) of the heap fails.
  void FailAllocation(int nth) { failAllocation_ = nth; }
  // For benchmarks: no records of the calls and no filling of fresh blocks, so that the stand-in
  // costs about what an engine would.
  void SetQuiet(bool quiet) { quiet_ = quiet; }

  // What happened.
  const std::vector<std::string>& Trace() const { return trace_; }
  std::vector<Op> Ops() const;
  int Count(Op op) const;
  // Field 0 of every message the engine took, as received and as the log shows it after formatting.
  const std::vector<std::u16string>& ReceivedMessages() const { return received_; }
  std::vector<std::u16string> LogLines() const;
  std::size_t OpenRecords() const { return records_.size(); }
  std::size_t OpenHandles() const { return handles_.size(); }
  std::size_t OpenAllocations() const { return blocks_.size(); }
  int Allocations() const { return allocations_; }
  std::size_t PeakBytes() const { return peakBytes_; }
  void ResetPeak() { peakBytes_ = liveBytes_; }
  const std::vector<std::string>& Misuse() const { return misuse_; }
  // Calls that Windows does not allow an action in the installation script, made in such a run:
  // any MsiSetProperty, MsiGetProperty of other names than CustomActionData, ProductCode (not in
  // commit rows) and UserSID, MsiGetMode of other modes. Answered as in an immediate run all the
  // same, since what Windows answers is not known here.
  const std::vector<std::string>& ForbiddenInScript() const { return forbidden_; }
  const std::vector<Creation>& Creations() const { return creations_; }
  const std::vector<Broadcast>& Broadcasts() const { return broadcasts_; }

  // The engine's formatting of field 0, as far as the module meets it: "[\x]" shows x, "[Name]"
  // shows the property's value.
  std::u16string Format(std::u16string_view field) const;

  // Entry points of the platform operations.
  UINT GetProperty(MSIHANDLE install, LPCWSTR name, LPWSTR buffer, DWORD* count);
  UINT SetPropertyOp(MSIHANDLE install, LPCWSTR name, LPCWSTR value);
  MSIHANDLE CreateRecord(UINT fields);
  UINT RecordSetString(MSIHANDLE record, UINT field, LPCWSTR value);
  INT ProcessMessage(MSIHANDLE install, INSTALLMESSAGE kind, MSIHANDLE record);
  UINT CloseMsiHandle(MSIHANDLE handle);
  BOOL GetMode(MSIHANDLE install, MSIRUNMODE mode);
  BOOL CreateProcessOp(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                       LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                       LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                       LPPROCESS_INFORMATION processInformation);
  DWORD Wait(HANDLE handle, DWORD milliseconds);
  BOOL ExitCode(HANDLE process, DWORD* exitCode);
  BOOL Close(HANDLE handle);
  DWORD LastError();
  LPVOID Allocate(SIZE_T bytes);
  BOOL Release(LPVOID block);
  LRESULT SendBroadcast(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                        PDWORD_PTR result);

 private:
  std::optional<std::uint32_t> Scripted(Op op);
  void Record(std::string text);
  void CheckAllowedInScript(bool allowed, const std::string& call);
  std::string HandleName(HANDLE handle) const;

  std::map<std::u16string, std::u16string, std::less<>> properties_;
  std::map<std::u16string, std::u16string, std::less<>> changeAfterSizeQuery_;
  std::map<std::pair<Op, int>, std::uint32_t> answers_;
  std::map<Op, int> calls_;
  std::vector<std::string> trace_;
  std::vector<Op> ops_;
  std::map<MSIHANDLE, std::u16string> records_;
  MSIHANDLE nextRecord_ = 0x100;
  std::vector<std::u16string> received_;
  INT messageAnswer_ = IDOK;
  std::set<HANDLE> handles_;
  std::uintptr_t nextHandle_ = 0x1000;
  std::map<HANDLE, std::string> handleNames_;
  RunMode runMode_ = RunMode::Immediate;
  DWORD exitCode_ = 0;
  DWORD lastError_ = kNoise;
  LRESULT broadcastResult_ = 1;
  std::map<const void*, std::size_t> blocks_;
  int allocations_ = 0;
  std::size_t liveBytes_ = 0;
  std::size_t peakBytes_ = 0;
  bool quiet_ = false;
  int failAllocation_ = -1;
  std::vector<std::string> misuse_;
  std::vector<std::string> forbidden_;
  std::vector<Creation> creations_;
  std::vector<Broadcast> broadcasts_;
  StandInPlatform* previous_ = nullptr;
};

}  // namespace standin
