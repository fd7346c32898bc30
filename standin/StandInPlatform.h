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
#include <utility>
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
  CreatePipe,
  SetHandleInformation,
  PeekNamedPipe,
  ReadFile,
  MultiByteToWideChar,
  MsiRecordSetInteger,
  MsiSetMode,
  ResumeThread,
  TerminateProcess,
  GetTickCount,
  CreateJobObject,
  AssignProcessToJobObject,
  TerminateJobObject,
  InitializeProcThreadAttributeList,
  UpdateProcThreadAttribute,
  DeleteProcThreadAttributeList,  // the last: the fault sweep counts up to it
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
  std::u16string currentDirectory;
  // The handle list of the start-up record's attribute list, by name; `handleList` whether one was given.
  bool handleList = false;
  std::vector<std::string> listed;
  DWORD startupSize = 0;
  bool startupRestZero = false;    // every field of the start-up record but cb is zero
  bool processRecordZero = false;  // the process record was all zero before the call
  DWORD startupFlags = 0;
  // The standard handles of the start-up record by name ("none" for null), and the names of the
  // handles that the program inherited, in the order they were made.
  std::string input;
  std::string output;
  std::string error;
  std::vector<std::string> inherited;
};

// What the launched program does, once created (or resumed, when created suspended), each time the
// action waits for it: it reads its input to the end first if it `readsInput`, then makes its writes
// one after another, each as far as the pipe has room, and ends as soon as the last is done and it
// has run for `lasts` milliseconds of the stand-in's clock (kForever: it never ends on its own). A
// write to a handle it did not inherit is lost, as is one to a pipe whose read ends are all closed.
// With `leavesChild` a child that outlives it keeps every handle it inherited, and writes "child\n"
// to its output after each read of the action once the program has ended; the child is in the
// program's job when the program was in one before it first ran, and ends with the job.
struct ProgramWrite {
  enum Stream { kOutput, kError } stream = kOutput;
  std::string bytes;
};
struct Program {
  static constexpr DWORD kForever = 0xFFFFFFFFu;
  std::vector<ProgramWrite> writes;
  bool readsInput = false;
  bool leavesChild = false;
  DWORD lasts = 0;
};

// A progress message as the engine took it: when on the stand-in's clock, its two fields, and what
// the engine answered.
struct ProgressMessage {
  DWORD at = 0;
  int kind = 0;
  int ticks = 0;
  INT answer = 0;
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
  // Where the clock starts: a second before GetTickCount wraps, so that every run crosses the wrap.
  static constexpr DWORD kClockStart = 0xFFFFFFFFu - 999u;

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
  void SetProgram(Program program) { program_ = std::move(program); }
  // From `milliseconds` after the clock's start on, the engine answers every progress message with
  // IDCANCEL, as Windows does once the person has cancelled.
  void SetCancelAfter(DWORD milliseconds) { cancelAfter_ = milliseconds; }
  // What a pipe holds at most before a write waits for a read (4096 bytes unless set).
  void SetPipeCapacity(std::size_t bytes) { pipeCapacity_ = bytes; }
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
  // Where the clock stood as the engine took each of them.
  const std::vector<DWORD>& ReceivedAt() const { return receivedAt_; }
  const std::vector<ProgressMessage>& Progress() const { return progress_; }
  // Whether an action asked for a restart at the end (MsiSetMode with MSIRUNMODE_REBOOTATEND).
  bool RebootAtEnd() const { return rebootAtEnd_; }
  DWORD Clock() const { return clock_; }
  std::vector<std::u16string> LogLines() const;
  std::size_t OpenRecords() const { return records_.size(); }
  // Handles, and attribute lists initialized and not deleted.
  std::size_t OpenHandles() const { return handles_.size() + lists_.size(); }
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
  // How far the program got: whether it read its input to the end and ended, and how many of the
  // bytes it wrote were lost.
  bool ProgramReadInput() const { return inputRead_; }
  bool ProgramEnded() const { return programEnded_; }
  // Where the clock stood when the program ended (once it has).
  DWORD ProgramEndedAt() const { return programEndedAt_; }
  // The program was in a job when it first ran, so that what it started is in the job too.
  bool ProgramStartedInJob() const { return started_ && childInJob_; }
  // The program's child (leavesChild), started when the program first ran, still runs: it was not
  // ended with the program's job.
  bool ChildRunning() const { return program_.leavesChild && started_ && !childEnded_; }
  // The program was ended by TerminateProcess or TerminateJobObject, with this exit code.
  bool ProgramTerminated() const { return programTerminated_; }
  std::size_t ProgramBytesLost() const { return bytesLost_; }

  // The engine's formatting of field 0, as far as the module meets it: "[\x]" shows x, "[Name]"
  // shows the property's value.
  std::u16string Format(std::u16string_view field) const;

  // Entry points of the platform operations.
  UINT GetProperty(MSIHANDLE install, LPCWSTR name, LPWSTR buffer, DWORD* count);
  UINT SetPropertyOp(MSIHANDLE install, LPCWSTR name, LPCWSTR value);
  MSIHANDLE CreateRecord(UINT fields);
  UINT RecordSetString(MSIHANDLE record, UINT field, LPCWSTR value);
  UINT RecordSetInteger(MSIHANDLE record, UINT field, int value);
  UINT SetMode(MSIHANDLE install, MSIRUNMODE mode, BOOL state);
  INT ProcessMessage(MSIHANDLE install, INSTALLMESSAGE kind, MSIHANDLE record);
  UINT CloseMsiHandle(MSIHANDLE handle);
  BOOL GetMode(MSIHANDLE install, MSIRUNMODE mode);
  BOOL CreateProcessOp(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                       LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                       LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                       LPPROCESS_INFORMATION processInformation);
  DWORD Wait(HANDLE handle, DWORD milliseconds);
  BOOL CreatePipeOp(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES attributes, DWORD size);
  BOOL SetInformation(HANDLE object, DWORD mask, DWORD flags);
  BOOL Peek(HANDLE pipe, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, LPDWORD available, LPDWORD left);
  BOOL Read(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
  int Decode(UINT codePage, DWORD flags, LPCCH multiByte, int multiByteCount, LPWSTR wide, int wideCount);
  BOOL ExitCode(HANDLE process, DWORD* exitCode);
  DWORD Resume(HANDLE thread);
  BOOL TerminateProcessOp(HANDLE process, UINT exitCode);
  DWORD TickCount();
  HANDLE CreateJob(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name);
  BOOL AssignToJob(HANDLE job, HANDLE process);
  BOOL TerminateJob(HANDLE job, UINT exitCode);
  BOOL InitializeList(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD count, DWORD flags, PSIZE_T size);
  BOOL UpdateList(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD flags, DWORD_PTR attribute, PVOID value, SIZE_T size,
                  PVOID previousValue, PSIZE_T returnSize);
  void DeleteList(LPPROC_THREAD_ATTRIBUTE_LIST list);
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
  // One step of the program; false when it could not get on.
  bool StepProgram();
  // Ends the program once its writes are done and it has run its time.
  void EndWhenDone();
  void EndProgram();
  // The program ends before its time (TerminateProcess, TerminateJobObject).
  void KillProgram(UINT exitCode, bool withChild);
  DWORD ProgramRan() const { return clock_ - programStarted_; }
  void ReleaseHeld(const std::vector<HANDLE>& held);

  // An end of a pipe: the pipe's number and which end; `inheritable` as the handle's flag says.
  struct PipeEnd {
    std::size_t pipe = 0;
    bool write = false;
    bool inheritable = false;
  };
  struct Pipe {
    std::string held;  // written and not yet read
    int readers = 0;   // open read ends, the program's and its child's copies included
    int writers = 0;
  };

  std::map<std::u16string, std::u16string, std::less<>> properties_;
  std::map<std::u16string, std::u16string, std::less<>> changeAfterSizeQuery_;
  std::map<std::pair<Op, int>, std::uint32_t> answers_;
  std::map<Op, int> calls_;
  std::vector<std::string> trace_;
  std::vector<Op> ops_;
  std::map<MSIHANDLE, std::u16string> records_;
  std::map<MSIHANDLE, std::map<UINT, int>> recordIntegers_;
  MSIHANDLE nextRecord_ = 0x100;
  std::vector<std::u16string> received_;
  std::vector<DWORD> receivedAt_;
  std::vector<ProgressMessage> progress_;
  std::optional<DWORD> cancelAfter_;
  bool rebootAtEnd_ = false;
  DWORD clock_ = kClockStart;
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
  std::map<HANDLE, PipeEnd> pipeEnds_;
  std::vector<Pipe> pipes_;
  std::size_t pipeCapacity_ = 4096;
  Program program_;
  HANDLE programProcess_ = nullptr;
  std::vector<HANDLE> programHeld_;  // the handles the program inherited (pipe ends only)
  HANDLE programInput_ = nullptr;
  HANDLE programOutput_ = nullptr;
  HANDLE programError_ = nullptr;
  // An attribute list's handle list: where the caller keeps it, and how many handles.
  struct AttributeList {
    const HANDLE* handles = nullptr;
    std::size_t count = 0;
  };
  std::map<const void*, AttributeList> lists_;
  std::set<HANDLE> jobs_;
  HANDLE programThread_ = nullptr;
  HANDLE programJob_ = nullptr;
  bool suspended_ = false;
  bool started_ = false;      // it has taken its first step
  bool childInJob_ = false;
  bool childEnded_ = false;
  bool writesDone_ = false;
  bool programTerminated_ = false;
  DWORD programStarted_ = 0;
  std::size_t nextWrite_ = 0;
  std::size_t writtenOfNext_ = 0;
  bool inputRead_ = false;
  bool programEnded_ = false;
  DWORD programEndedAt_ = 0;
  int waitsWithoutProgress_ = 0;
  std::size_t bytesLost_ = 0;
  StandInPlatform* previous_ = nullptr;
};

}  // namespace standin
