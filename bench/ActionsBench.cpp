// SPDX-License-Identifier: MIT
// Cost of each action per call against the stand-in engine, beside the least that the engine and
// platform calls it must make cost when made directly; and property reads of growing size with the
// extra memory they hold at their peak.
#include "CustomActions.h"
#include "SessionServices.h"
#include "StandInPlatform.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using standin::StandInPlatform;
// Passed to each action, service and direct engine call here, so the benchmarks and their floors
// work on one session's properties.
constexpr MSIHANDLE kSession = StandInPlatform::kSession;

// Hands the pointer on unchanged, so a UTF-16 literal can stand where the API takes an LPCWSTR.
// This compiles only while the platform's wide character is char16_t.
LPCWSTR W(const char16_t* text) { return text; }

// Two property calls of a read: the size query, then the read into a block of the right size.
void ReadDirectly(const char16_t* name) {
  char16_t empty[1] = {u'\0'};
  // A count of 0 leaves no room even for the terminator, so the first call stores no text and only
  // reports the length.
  DWORD count = 0;
  MsiGetPropertyW(kSession, name, empty, &count);
  // The reported length leaves out the terminator, which the second call counts as part of the
  // room: for "080" the count is 3 and the capacity 4.
  DWORD capacity = count + 1;
  auto* buffer = static_cast<char16_t*>(HeapAlloc(GetProcessHeap(), 0, capacity * sizeof(char16_t)));
  MsiGetPropertyW(kSession, name, buffer, &capacity);
  benchmark::DoNotOptimize(buffer[0]);
  HeapFree(GetProcessHeap(), 0, buffer);
}

StandInPlatform& QuietPlatform() {
  // One platform for each thread, made on first use and never deleted. Properties therefore
  // outlive the benchmark that set them, and each benchmark sets those it reads.
  static thread_local StandInPlatform* platform = nullptr;
  if (platform == nullptr) {
    platform = new StandInPlatform;
    platform->SetQuiet(true);
  }
  return *platform;
}

void BM_ValidatePortNumber(benchmark::State& state) {
  StandInPlatform& platform = QuietPlatform();
  for (auto _ : state) {
    // Set again in each iteration because the action rewrites "080" as "80"; later rounds would
    // otherwise measure a port already in its short form. The floor does the same, so this cost
    // falls on both sides.
    platform.SetProperty(u"LICENSE_SERVER_PORT", u"080");
    benchmark::DoNotOptimize(ValidatePortNumber(kSession));
  }
}
void BM_ValidatePortNumber_EngineFloor(benchmark::State& state) {
  StandInPlatform& platform = QuietPlatform();
  for (auto _ : state) {
    platform.SetProperty(u"LICENSE_SERVER_PORT", u"080");
    MsiSetPropertyW(kSession, W(u"PortNumberValid"), W(u"FALSE"));
    ReadDirectly(u"LICENSE_SERVER_PORT");
    MsiSetPropertyW(kSession, W(u"LICENSE_SERVER_PORT"), W(u"80"));
    MsiSetPropertyW(kSession, W(u"PortNumberValid"), W(u"TRUE"));
  }
}

void BM_RemoveAppdirTrailingBackslash(benchmark::State& state) {
  StandInPlatform& platform = QuietPlatform();
  platform.SetProperty(u"APPDIR", u"C:\\Program Files\\Vendor\\Product\\");
  for (auto _ : state) {
    benchmark::DoNotOptimize(RemoveAppdirTrailingBackslash(kSession));
  }
}
void BM_RemoveAppdirTrailingBackslash_EngineFloor(benchmark::State& state) {
  StandInPlatform& platform = QuietPlatform();
  // Once is enough: the trimmed path goes to another property, so APPDIR keeps its backslash for
  // the next iteration.
  platform.SetProperty(u"APPDIR", u"C:\\Program Files\\Vendor\\Product\\");
  for (auto _ : state) {
    ReadDirectly(u"APPDIR");
    // The result is a literal, so the floor holds the engine's work but not that of finding and
    // trimming the backslash.
    MsiSetPropertyW(kSession, W(u"AppdirNoTrailingBackslash"), W(u"C:\\Program Files\\Vendor\\Product"));
  }
}

void BM_LaunchProcessSync(benchmark::State& state) {
  StandInPlatform& platform = QuietPlatform();
  platform.SetProperty(u"CustomActionData", u"\"C:\\Program Files\\Vendor\\tool.exe\" /quiet /log x.txt");
  for (auto _ : state) {
    benchmark::DoNotOptimize(LaunchProcessSync(kSession));
  }
}
void BM_LaunchProcessSync_EngineFloor(benchmark::State& state) {
  StandInPlatform& platform = QuietPlatform();
  const std::u16string commandLine = u"\"C:\\Program Files\\Vendor\\tool.exe\" /quiet /log x.txt";
  platform.SetProperty(u"CustomActionData", commandLine);
  for (auto _ : state) {
    ReadDirectly(u"CustomActionData");
    // CreateProcessW may write to its command line, so it gets a writable copy, with one unit more
    // for the terminator that copy() does not add.
    auto* buffer =
        static_cast<char16_t*>(HeapAlloc(GetProcessHeap(), 0, (commandLine.size() + 1) * sizeof(char16_t)));
    commandLine.copy(buffer, commandLine.size());
    buffer[commandLine.size()] = u'\0';
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION created{};
    CreateProcessW(nullptr, buffer, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &created);
    // The exit code is final only once the process has ended; asked for earlier, it would read
    // STILL_ACTIVE.
    WaitForSingleObject(created.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(created.hProcess, &code);
    // The caller owns both handles, and leaving either open would leak one per iteration.
    CloseHandle(created.hProcess);
    CloseHandle(created.hThread);
    // The answers are dropped: only the cost of asking counts here.
    MsiGetMode(kSession, MSIRUNMODE_SCHEDULED);
    MsiGetMode(kSession, MSIRUNMODE_ROLLBACK);
    MsiGetMode(kSession, MSIRUNMODE_COMMIT);
    MsiSetPropertyW(kSession, W(u"LaunchProcessReturnValue"), W(u"0"));
    HeapFree(GetProcessHeap(), 0, buffer);
  }
}

// The quiet launch of a program that prints state.range(0) bytes in lines of 64: the pipes, the
// reads through a pipe of 4096 bytes, and the lines of the first 65536 bytes decoded and logged.
// With state.range(1), each line holds an OEM byte: not UTF-8, so each is decoded twice.
void BM_LaunchProcessSyncQuiet(benchmark::State& state) {
  StandInPlatform& platform = QuietPlatform();
  platform.SetProperty(u"CustomActionData", u"\"C:\\Program Files\\Vendor\\tool.exe\" /quiet");
  const auto bytes = static_cast<std::size_t>(state.range(0));
  std::string output;
  while (output.size() < bytes) {
    // Both lines are 64 bytes long, so the two cases differ only in decoding. The byte 0x82 is a
    // UTF-8 continuation byte with no lead byte before it, which makes its line invalid as UTF-8.
    output += state.range(1) != 0 ? "a line of the program's output in OEM, caf\x82, with its CR LF...\r\n"
                                  : "a line of the program's output, 64 bytes with its CR LF ......\r\n";
  }
  output.resize(bytes);
  const standin::Program program{{{standin::ProgramWrite::kOutput, output}}};
  for (auto _ : state) {
    platform.SetProgram(program);
    benchmark::DoNotOptimize(LaunchProcessSyncQuiet(kSession));
  }
  // Counts all the program prints, including what lies past the 65536 bytes that are logged.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_RefreshEnvironmentVariables(benchmark::State& state) {
  // Called only so that this thread has its platform before the action runs.
  QuietPlatform();
  for (auto _ : state) {
    benchmark::DoNotOptimize(RefreshEnvironmentVariables(kSession));
  }
}
void BM_RefreshEnvironmentVariables_EngineFloor(benchmark::State& state) {
  QuietPlatform();
  for (auto _ : state) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(u"Environment"),
                        SMTO_ABORTIFHUNG, 5000, &ignored);
  }
}

// A read of state.range(0) code units; the counter gives the module's heap at its peak per unit of
// the value's size (1.0: one copy, the value itself).
void BM_GetSessionProperty(benchmark::State& state) {
  StandInPlatform& platform = QuietPlatform();
  const auto units = static_cast<std::size_t>(state.range(0));
  platform.SetProperty(u"BIG", std::u16string(units, u'x'));
  double peakCopies = 0;
  for (auto _ : state) {
    platform.ResetPeak();
    // The baseline, read straight after the reset, so that what was held before this read is not
    // charged to it.
    const std::size_t before = platform.PeakBytes();
    {
      // The inner block frees the value within the iteration, so it is not part of the next
      // baseline.
      WideText value;
      benchmark::DoNotOptimize(GetSessionProperty(kSession, u"BIG", value));
    }
    // For 1024 units the value takes 2048 bytes: a rise of 2048 gives 1.0, and a second copy held
    // at the same time gives 2.0. Each iteration overwrites the last, so the counter shows the
    // final one.
    peakCopies = static_cast<double>(platform.PeakBytes() - before) / static_cast<double>(units * sizeof(char16_t));
  }
  state.counters["peak_copies"] = peakCopies;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * units * sizeof(char16_t)));
  // Lets go of a value of up to 32 MiB, which the thread's platform would otherwise hold through
  // later benchmarks.
  platform.SetProperty(u"BIG", u"");
}
void BM_GetSessionProperty_EngineFloor(benchmark::State& state) {
  StandInPlatform& platform = QuietPlatform();
  const auto units = static_cast<std::size_t>(state.range(0));
  platform.SetProperty(u"BIG", std::u16string(units, u'x'));
  for (auto _ : state) {
    ReadDirectly(u"BIG");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * units * sizeof(char16_t)));
  platform.SetProperty(u"BIG", u"");
}

BENCHMARK(BM_ValidatePortNumber);
BENCHMARK(BM_ValidatePortNumber_EngineFloor);
BENCHMARK(BM_RemoveAppdirTrailingBackslash);
BENCHMARK(BM_RemoveAppdirTrailingBackslash_EngineFloor);
BENCHMARK(BM_LaunchProcessSync);
BENCHMARK(BM_LaunchProcessSync_EngineFloor);
// 65536 bytes are 1024 lines, just what the log takes; 1048576 bytes are 16 times that, so most of
// the output is read but not logged. The third case repeats the first with OEM lines.
BENCHMARK(BM_LaunchProcessSyncQuiet)
    ->Args({1 << 16, 0})
    ->Args({1 << 20, 0})
    ->Args({1 << 16, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshEnvironmentVariables);
BENCHMARK(BM_RefreshEnvironmentVariables_EngineFloor);
// Lengths in code units: 2 KiB, 2 MiB and 32 MiB of text. The floor below takes the same lengths
// so that the rows can be compared.
BENCHMARK(BM_GetSessionProperty)->Arg(1 << 10)->Arg(1 << 20)->Arg(1 << 24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetSessionProperty_EngineFloor)->Arg(1 << 10)->Arg(1 << 20)->Arg(1 << 24)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
