// SPDX-License-Identifier: MIT
// The quiet launch: the program gets no window and no input, its output and errors reach the log
// line by line while it runs, at most 65536 bytes of them, and it is judged as the checked launch
// judges it. The stand-in's program writes step by step, each time the action waits for it.
#include "CustomActions.h"
#include "TestSupport.h"

#include <algorithm>

namespace {

using Strings = std::vector<std::string>;
using standin::Program;
using standin::ProgramWrite;

constexpr std::size_t kLogged = 65536;

ProgramWrite Out(std::string bytes) { return {ProgramWrite::kOutput, std::move(bytes)}; }
ProgramWrite Err(std::string bytes) { return {ProgramWrite::kError, std::move(bytes)}; }

// `count` lines of `width` bytes each, newline included, numbered so that no two are alike.
std::string NumberedLines(std::size_t count, std::size_t width) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    line.resize(width - 1, '.');
    text += line + "\n";
  }
  return text;
}

// What the log shows of `output` under the rule stated plainly: its first 65536 bytes split at each
// newline, one carriage return before it dropped, what follows the last newline (or the cut) a line
// of its own, then how many bytes were left out.
Strings ExpectedLines(const std::string& output) {
  const std::string kept = output.substr(0, kLogged);
  Strings lines;
  std::size_t start = 0;
  for (std::size_t end; (end = kept.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(kept.substr(start, end - start));
  }
  if (start < kept.size()) {
    lines.push_back(kept.substr(start));
  }
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
  }
  if (output.size() > kLogged) {
    lines.push_back("NOTE: output cut at 65536 bytes, left out: " + std::to_string(output.size() - kLogged));
  }
  return lines;
}

// Long logs differ in one line among thousands: the report names the first.
void ExpectLines(const Strings& actual, const Strings& expected, const std::string& label) {
  const auto differ = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (differ.first == actual.end() && differ.second == expected.end()) {
    return;
  }
  ADD_FAILURE() << label << ": " << actual.size() << " lines, expected " << expected.size() << "; first difference at "
                << (differ.first - actual.begin()) << ": '"
                << (differ.first != actual.end() ? differ.first->substr(0, 200) : "<none>") << "', expected '"
                << (differ.second != expected.end() ? differ.second->substr(0, 200) : "<none>") << "'";
}

void ExpectNothingOpen(const StandInPlatform& engine, const std::string& label) {
  EXPECT_EQ(engine.OpenHandles(), 0u) << label;
  EXPECT_EQ(engine.OpenRecords(), 0u) << label;
  EXPECT_EQ(engine.OpenAllocations(), 0u) << label;
  EXPECT_TRUE(engine.Misuse().empty()) << label << ": " << ::testing::PrintToString(engine.Misuse());
}

using LaunchProcessSyncQuietTest = PlatformTest;

TEST_F(LaunchProcessSyncQuietTest, TheProgramGetsNoWindowNoInputAndOnePipeForItsOutputAndErrors) {
  platform.SetProperty(u"CustomActionData", u"\"C:\\Tools\\tool.exe\" /x");
  EXPECT_EQ(LaunchProcessSyncQuiet(kSession), ERROR_SUCCESS);
  ASSERT_EQ(platform.Creations().size(), 1u);
  const standin::Creation& creation = platform.Creations()[0];
  EXPECT_TRUE(creation.commandLine == u"\"C:\\Tools\\tool.exe\" /x");
  EXPECT_EQ(creation.bufferUnits, creation.commandLine.size() + 1);
  EXPECT_TRUE(creation.applicationNameNull);
  EXPECT_EQ(creation.creationFlags, CREATE_NO_WINDOW);
  EXPECT_EQ(creation.inheritHandles, TRUE);
  EXPECT_EQ(creation.startupFlags, STARTF_USESTDHANDLES);
  // The input's write end is closed before the program starts; the output's read end stays ours.
  EXPECT_EQ(creation.input, "pipe 1 read end");
  EXPECT_EQ(creation.output, "pipe 2 write end");
  EXPECT_EQ(creation.error, "pipe 2 write end");
  EXPECT_EQ(creation.inherited, (Strings{"pipe 1 read end", "pipe 2 write end"}));
  EXPECT_TRUE(creation.environmentNull);
  EXPECT_TRUE(creation.currentDirectoryNull);
  EXPECT_EQ(creation.startupSize, sizeof(STARTUPINFOW));
  // The module lets go of the program's ends at once, so that the program alone holds them.
  const Strings& trace = platform.Trace();
  const auto created = std::find(trace.begin(), trace.end(), "CreateProcessW(\"C:\\\\Tools\\\\tool.exe\" /x) -> 1");
  ASSERT_NE(created, trace.end());
  EXPECT_EQ(Strings(created + 1, created + 3),
            (Strings{"CloseHandle(pipe 1 read end) -> 1", "CloseHandle(pipe 2 write end) -> 1"}));
}

TEST_F(LaunchProcessSyncQuietTest, ReadsWhileTheProgramRunsAndEndsWhenItEnds) {
  platform.SetProperty(u"CustomActionData", u"tool.exe");
  platform.SetProgram({{Out("one\r\n"), Err("two")}});
  EXPECT_EQ(LaunchProcessSyncQuiet(kSession), ERROR_SUCCESS);
  Strings relay;  // the pipe and the waits, from the creation to the exit code
  bool inside = false;
  for (const std::string& call : platform.Trace()) {
    inside = inside || call.rfind("CreateProcessW", 0) == 0;
    if (call.rfind("GetExitCodeProcess", 0) == 0) {
      break;
    }
    if (inside && call.rfind("Msi", 0) != 0) {
      relay.push_back(call);
    }
  }
  EXPECT_EQ(relay, (Strings{"CreateProcessW(tool.exe) -> 1", "CloseHandle(pipe 1 read end) -> 1",
                            "CloseHandle(pipe 2 write end) -> 1",
                            // Nothing to read yet: a short wait.
                            "PeekNamedPipe(pipe 2 read end) -> 1, 0", "WaitForSingleObject(process, 50) -> 258",
                            // Something read: no wait, only a look whether the program has ended.
                            "PeekNamedPipe(pipe 2 read end) -> 1, 5", "ReadFile(pipe 2 read end, 5) -> 1, 5",
                            "MultiByteToWideChar(OEM, 0, 3, 3) -> 3", "WaitForSingleObject(process, 0) -> 0",
                            // Ended: what it wrote before its end, then the pipe goes.
                            "PeekNamedPipe(pipe 2 read end) -> 1, 3", "ReadFile(pipe 2 read end, 3) -> 1, 3",
                            "CloseHandle(pipe 2 read end) -> 1", "MultiByteToWideChar(OEM, 0, 3, 3) -> 3"}));
  EXPECT_EQ(Log(), (Strings{"one", "two"}));
  EXPECT_EQ(PropertyOr(u"LaunchProcessReturnValue"), "0");
}

TEST_F(LaunchProcessSyncQuietTest, LogsTheOutputLineByLineAsPrintedUpToTheLimit) {
  const std::string megabyte = NumberedLines(1024 * 1024 / 64, 64);
  const struct {
    const char* label;
    std::vector<ProgramWrite> writes;
    Strings lines;  // empty: as ExpectedLines gives for the writes joined
  } cases[] = {
      {"nothing printed", {}, {}},
      {"one line", {Out("hello\r\n")}, {}},
      {"no final newline", {Out("first\nlast")}, {}},
      {"a last line ending in a carriage return", {Out("first\r\nlast\r")}, {}},
      {"lines split across writes", {Out("par"), Out("tial\r"), Out("\nnext\n")}, {"partial", "next"}},
      {"empty lines", {Out("\r\n\n\nx\n")}, {"", "", "", "x"}},
      {"a carriage return inside a line", {Out("a\rb\n")}, {"a\\u{000D}b"}},
      {"errors only", {Err("oops: no such file\r\n")}, {}},
      {"output and errors as printed", {Out("1\n"), Err("2\n"), Out("3")}, {"1", "2", "3"}},
      // The OEM code page: cmd's echo writes é as 0x82 and £ as 0x9C in code page 437.
      {"OEM code page", {Out("caf\x82 \x9c" "5\n")}, {"caf\\u{00E9} \\u{00A3}5"}},
      {"brackets as they stand", {Out("[ProductName] {x}\n")}, {}},
      // The engine takes a text up to its first U+0000.
      {"a NUL byte", {Out(std::string("a\0b\nc\n", 6))}, {"a", "c"}},
      {"1 MiB", {Out(megabyte)}, {}},
      {"1 MiB in one write without a newline", {Out(std::string(1024 * 1024, 'x'))}, {}},
      {"exactly the limit", {Out(NumberedLines(kLogged / 64, 64))}, {}},
      {"one byte past the limit", {Out(NumberedLines(kLogged / 64, 64) + "!")}, {}},
      {"the limit inside a line", {Out(NumberedLines(kLogged / 64 - 1, 64) + std::string(100, 'y') + "\n")}, {}},
      {"the limit between a carriage return and its newline",
       {Out(NumberedLines(kLogged / 64 - 1, 64) + std::string(63, 'z') + "\r\nmore\n")}, {}},
      {"an error line past the limit", {Out(megabyte), Err("failed\n")}, {}},
  };
  for (const auto& c : cases) {
    StandInPlatform engine;
    engine.SetProperty(u"CustomActionData", u"tool.exe");
    engine.SetProgram({c.writes});
    EXPECT_EQ(LaunchProcessSyncQuiet(kSession), ERROR_SUCCESS) << c.label;
    std::string output;
    for (const ProgramWrite& write : c.writes) {
      output += write.bytes;
    }
    Strings expected = c.lines;
    if (expected.empty()) {
      for (const std::string& line : ExpectedLines(output)) {
        expected.push_back(Narrow(std::u16string(line.begin(), line.end())));
      }
    }
    ExpectLines(NarrowAll(engine.LogLines()), expected, c.label);
    EXPECT_TRUE(engine.ProgramEnded()) << c.label;
    EXPECT_EQ(engine.ProgramBytesLost(), 0u) << c.label << ": all of it was read";
    EXPECT_EQ(Narrow(engine.Property(u"LaunchProcessReturnValue").value_or(u"<unset>")), "0") << c.label;
    ExpectNothingOpen(engine, c.label);
  }
}

TEST_F(LaunchProcessSyncQuietTest, APipeThatFailsIsClosedSoThatTheProgramNeverWaitsOnIt) {
  const struct {
    Op op;
    int nth;
    Strings lines;
  } cases[] = {
      {Op::PeekNamedPipe, 0, {}},
      {Op::PeekNamedPipe, 2, {"first"}},
      {Op::ReadFile, 0, {}},
      {Op::ReadFile, 1, {"first"}},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(standin::OpName(c.op)) + " #" + std::to_string(c.nth);
    StandInPlatform engine;
    engine.SetProperty(u"CustomActionData", u"tool.exe");
    engine.SetPipeCapacity(64);
    engine.SetProgram({{Out("first\n"), Out(std::string(1000, 'x'))}});
    engine.Answer(c.op, c.nth, ERROR_BROKEN_PIPE);
    EXPECT_EQ(LaunchProcessSyncQuiet(kSession), ERROR_SUCCESS) << label;
    EXPECT_EQ(NarrowAll(engine.LogLines()), c.lines) << label;
    EXPECT_TRUE(engine.ProgramEnded()) << label;
    EXPECT_GT(engine.ProgramBytesLost(), 0u) << label << ": written to a closed pipe, not waited on";
    // With the pipe gone there is nothing to poll: the last wait has no time-out.
    const Strings& trace = engine.Trace();
    const auto last = std::find_if(trace.rbegin(), trace.rend(),
                                   [](const std::string& call) { return call.rfind("WaitForSingleObject", 0) == 0; });
    ASSERT_NE(last, trace.rend()) << label;
    EXPECT_EQ(*last, "WaitForSingleObject(process, INFINITE) -> 0") << label;
    ExpectNothingOpen(engine, label);
  }
}

TEST_F(LaunchProcessSyncQuietTest, EndsWhenTheProgramEndsThoughAChildItLeftRunningHoldsThePipe) {
  // The child writes again after every read once the program has ended: reading until the pipe is
  // empty would never end.
  platform.SetProperty(u"CustomActionData", u"tool.exe");
  platform.SetProgram({{Out("starting the service\n"), Out("started")}, false, true});
  EXPECT_EQ(LaunchProcessSyncQuiet(kSession), ERROR_SUCCESS);
  EXPECT_EQ(Log(), (Strings{"starting the service", "started"}));
  const Strings& trace = platform.Trace();
  const auto ended = std::find(trace.begin(), trace.end(), "WaitForSingleObject(process, 0) -> 0");
  ASSERT_NE(ended, trace.end());
  EXPECT_EQ(Strings(ended + 1, ended + 4),
            (Strings{"PeekNamedPipe(pipe 2 read end) -> 1, 7", "ReadFile(pipe 2 read end, 7) -> 1, 7",
                     "CloseHandle(pipe 2 read end) -> 1"}));
}

TEST_F(LaunchProcessSyncQuietTest, TheProgramReadsTheEndOfItsInputAtOnce) {
  platform.SetProperty(u"CustomActionData", u"tool.exe");
  platform.SetProgram({{Out("no input\n")}, true});
  EXPECT_EQ(LaunchProcessSyncQuiet(kSession), ERROR_SUCCESS);
  EXPECT_TRUE(platform.ProgramReadInput());
  EXPECT_EQ(Log(), Strings{"no input"});
}

TEST(LaunchProcessSyncQuietJudgementTest, FailsOnAnyExitCodeButZeroAfterTheOutputInEveryMode) {
  const struct {
    DWORD code;
    const char* text;
  } codes[] = {{0, "0"}, {1, "1"}, {7, "7"}, {3010, "3010"}, {0xC0000005u, "3221225477"}, {0xFFFFFFFFu, "4294967295"}};
  for (RunMode mode : {RunMode::Immediate, RunMode::Scheduled, RunMode::Rollback, RunMode::Commit}) {
    for (const auto& c : codes) {
      const std::string label = "mode " + std::to_string(static_cast<int>(mode)) + ", exit code " + c.text;
      StandInPlatform engine;
      engine.SetRunMode(mode);
      engine.SetProperty(u"CustomActionData", u"cmd.exe /c echo out& echo err 1>&2& exit 7");
      engine.SetProperty(u"LaunchProcessReturnValue", u"previous");
      engine.SetProgram({{Out("out\r\n"), Err("err \r\n")}});
      engine.SetExitCode(c.code);
      EXPECT_EQ(LaunchProcessSyncQuiet(StandInPlatform::kSession), c.code == 0 ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE)
          << label;
      Strings expected{"out", "err "};
      if (c.code != 0) {
        expected.push_back(std::string("ERROR: the launched program ended with exit code: ") + c.text);
      }
      EXPECT_EQ(NarrowAll(engine.LogLines()), expected) << label;
      const bool immediate = mode == RunMode::Immediate;
      EXPECT_EQ(Narrow(*engine.Property(u"LaunchProcessReturnValue")), immediate ? c.text : "previous") << label;
      if (immediate && c.code != 0) {
        const std::vector<Op> ops = engine.Ops();
        const auto published = std::find(ops.begin(), ops.end(), Op::MsiSetProperty);
        const auto judged = std::find(ops.rbegin(), ops.rend(), Op::MsiProcessMessage).base();
        EXPECT_LT(published, judged) << label << ": published before the exit code's line";
      }
      EXPECT_TRUE(engine.ForbiddenInScript().empty()) << label << ": " << ::testing::PrintToString(engine.ForbiddenInScript());
      ExpectNothingOpen(engine, label);
    }
  }
}

// The output may carry what the command line carries: where MsiHiddenProperties lists
// CustomActionData, none of it is logged, and one line says so if there was any. In the script
// the list cannot be read, so it is logged.
TEST(LaunchProcessSyncQuietSecretTest, TheOutputIsWithheldWhereTheCommandLineIsHidden) {
  const Strings withheld{"NOTE: output not logged: CustomActionData is hidden"};
  const Strings shown{"user=admin password=hunter2"};
  const struct {
    const char* label;
    const char16_t* list;  // nullptr: MsiHiddenProperties unset
    int failingRead;       // -1: none; 0: the list's size query fails; 1: its value read fails
    RunMode mode;
    const Strings& lines;
  } cases[] = {
      {"no list", nullptr, -1, RunMode::Immediate, shown},
      {"listed", u"SECRET;CustomActionData", -1, RunMode::Immediate, withheld},
      {"only the secret listed", u"SECRET", -1, RunMode::Immediate, shown},
      {"another letter case", u"customactiondata", -1, RunMode::Immediate, shown},
      {"list unreadable", u"SECRET", 0, RunMode::Immediate, withheld},
      {"list read fails", u"SECRET", 1, RunMode::Immediate, withheld},
      {"deferred: the list is not read", u"CustomActionData", -1, RunMode::Scheduled, shown},
      {"commit: the list is not read", u"CustomActionData", -1, RunMode::Commit, shown},
  };
  for (const auto& c : cases) {
    for (const int printed : {0, 1, 2}) {  // nothing, a line, a line and more than the limit
      const bool large = printed == 2;
      const std::string label = std::string(c.label) + (printed == 0 ? ", nothing printed" : large ? ", past the limit" : "");
      StandInPlatform engine;
      engine.SetRunMode(c.mode);
      engine.SetProperty(u"CustomActionData", u"tool.exe /password=hunter2");
      if (c.list != nullptr) {
        engine.SetProperty(u"MsiHiddenProperties", c.list);
      }
      if (c.failingRead >= 0) {
        engine.Answer(Op::MsiGetProperty, 2 + c.failingRead, 1627);  // after the two reads of the command line
      }
      std::vector<ProgramWrite> writes;
      if (printed != 0) {
        writes.push_back(Out("user=admin password=hunter2\n"));
      }
      if (large) {
        writes.push_back(Out(std::string(kLogged, 's')));
      }
      engine.SetProgram({writes});
      EXPECT_EQ(LaunchProcessSyncQuiet(StandInPlatform::kSession), ERROR_SUCCESS) << label;
      Strings lines = NarrowAll(engine.LogLines());
      if (large && &c.lines == &shown) {
        // The long line's first part, then the note of what was left out.
        ASSERT_EQ(lines.size(), 3u) << label;
        EXPECT_EQ(lines[2], "NOTE: output cut at 65536 bytes, left out: 28") << label;
        lines.resize(1);
      }
      EXPECT_EQ(lines, printed == 0 ? Strings{} : c.lines) << label;
      EXPECT_TRUE(engine.ProgramEnded()) << label << ": withheld output is still read";
      EXPECT_TRUE(engine.ForbiddenInScript().empty()) << label << ": " << ::testing::PrintToString(engine.ForbiddenInScript());
      ExpectNothingOpen(engine, label);
    }
  }
}

}  // namespace
