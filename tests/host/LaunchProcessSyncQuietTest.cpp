// SPDX-License-Identifier: MIT
// The quiet launch: the program gets no window and no input and inherits only its pipe ends, runs
// in a job, its output and errors reach the log line by line while it runs, each line after the
// mark "> ", at most 65536 bytes of them, and it is judged by the exit codes that count as success.
// Settings before the command line give it a time limit, the codes, a folder, a decoding, and no
// log. The stand-in's program writes step by step each time the action waits for it, on a clock
// that moves with the waits.
#include "CustomActions.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstring>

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

Strings Marked(const Strings& lines) {
  Strings marked;
  for (const std::string& line : lines) {
    marked.push_back("> " + line);
  }
  return marked;
}

// What the log shows of ASCII `output` under the rule stated plainly: its first 65536 bytes split
// at each newline (what follows the last, or the cut, a line of its own when there is any); each
// part, less the carriage returns that end it, split again at each run of carriage returns; every
// line after the mark; then how many bytes were left out.
Strings ExpectedLines(const std::string& output) {
  const std::string kept = output.substr(0, kLogged);
  Strings parts;
  std::size_t start = 0;
  for (std::size_t end; (end = kept.find('\n', start)) != std::string::npos; start = end + 1) {
    parts.push_back(kept.substr(start, end - start));
  }
  if (start < kept.size()) {
    parts.push_back(kept.substr(start));
  }
  Strings lines;
  for (std::string part : parts) {
    part.erase(part.find_last_not_of('\r') + 1);
    std::size_t from = 0;
    for (std::size_t run; (run = part.find('\r', from)) != std::string::npos; from = part.find_first_not_of('\r', run)) {
      lines.push_back(part.substr(from, run - from));
    }
    lines.push_back(part.substr(from));
  }
  lines = Marked(lines);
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

// The gaps between the engine's progress messages and from the program's start to the first, and
// the last to `end`: the engine must hear from the launch at least once a second all along.
DWORD LongestSilence(const StandInPlatform& engine, DWORD started, DWORD end) {
  DWORD longest = 0;
  DWORD previous = started;
  for (const standin::ProgressMessage& message : engine.Progress()) {
    longest = std::max<DWORD>(longest, message.at - previous);
    previous = message.at;
  }
  return std::max<DWORD>(longest, end - previous);
}

using LaunchProcessSyncQuietTest = PlatformTest;

TEST_F(LaunchProcessSyncQuietTest, TheProgramStartsSuspendedInItsJobWithNoWindowAndInheritsItsPipeEndsAlone) {
  // An inheritable handle of the process that the engine runs the action in.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE serverRead = nullptr;
  HANDLE serverWrite = nullptr;
  ASSERT_EQ(CreatePipe(&serverRead, &serverWrite, &inheritable, 0), TRUE);
  platform.SetProperty(u"CustomActionData", u"\"C:\\Tools\\tool.exe\" /x");
  EXPECT_EQ(LaunchProcessSyncQuiet(kSession), ERROR_SUCCESS);
  CloseHandle(serverRead);
  CloseHandle(serverWrite);
  ASSERT_EQ(platform.Creations().size(), 1u);
  const standin::Creation& creation = platform.Creations()[0];
  EXPECT_TRUE(creation.commandLine == u"\"C:\\Tools\\tool.exe\" /x");
  EXPECT_EQ(creation.bufferUnits, creation.commandLine.size() + 1);
  EXPECT_TRUE(creation.applicationNameNull);
  EXPECT_EQ(creation.creationFlags, CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT);
  EXPECT_EQ(creation.inheritHandles, TRUE);
  EXPECT_EQ(creation.startupFlags, STARTF_USESTDHANDLES);
  EXPECT_EQ(creation.startupSize, sizeof(STARTUPINFOEXW));
  // The input's write end is closed before the program starts; the output's read end stays ours.
  EXPECT_EQ(creation.input, "pipe 2 read end");
  EXPECT_EQ(creation.output, "pipe 3 write end");
  EXPECT_EQ(creation.error, "pipe 3 write end");
  EXPECT_TRUE(creation.handleList);
  EXPECT_EQ(creation.listed, (Strings{"pipe 2 read end", "pipe 3 write end"}));
  EXPECT_EQ(creation.inherited, (Strings{"pipe 2 read end", "pipe 3 write end"}));
  EXPECT_TRUE(creation.environmentNull);
  // Without dir= the program starts in the folder of the process that the engine runs it in.
  EXPECT_TRUE(creation.currentDirectoryNull);
  // It is in its job before it runs, so that what it starts is in the job as well.
  EXPECT_TRUE(platform.ProgramStartedInJob());
}

// The stand-in's program prints as soon as it runs: each line must reach the log within the 50 ms
// in which the module looks again, while the program still runs, and the action must return as the
// program ends, with no wait of its own after that.
TEST(LaunchProcessSyncQuietRelayTest, LogsEachLineWhileTheProgramRunsAndReturnsAsItEnds) {
  const struct {
    const char* label;
    DWORD lasts;  // how long the program runs, its lines printed at its start
    std::vector<ProgramWrite> writes;
    Strings lines;
  } cases[] = {
      {"ends as it has printed", 0, {Out("one\r\n"), Err("two")}, {"> one", "> two"}},
      {"runs on after its lines", 1200, {Out("one\r\n"), Err("two\n")}, {"> one", "> two"}},
      {"a minute after its lines", 60000, {Out("one\n"), Out("two\n"), Err("three\n")}, {"> one", "> two", "> three"}},
      {"prints nothing", 700, {}, {}},
  };
  for (const auto& c : cases) {
    RowEngine engine(c.label);
    engine.SetProperty(u"CustomActionData", u"tool.exe");
    engine.SetProgram({c.writes, false, false, c.lasts});
    EXPECT_EQ(LaunchProcessSyncQuiet(StandInPlatform::kSession), ERROR_SUCCESS) << c.label;
    EXPECT_EQ(NarrowAll(engine.LogLines()), c.lines) << c.label;
    ASSERT_TRUE(engine.ProgramEnded()) << c.label;
    const DWORD ended = engine.ProgramEndedAt() - StandInPlatform::kClockStart;
    for (std::size_t i = 0; i < engine.ReceivedAt().size(); ++i) {
      const DWORD logged = engine.ReceivedAt()[i] - StandInPlatform::kClockStart;
      EXPECT_LE(logged, 50u) << c.label << ", line " << i;
      if (c.lasts > 50) {
        EXPECT_LT(logged, ended) << c.label << ", line " << i << ": logged while the program ran";
      }
    }
    EXPECT_EQ(engine.Clock(), engine.ProgramEndedAt()) << c.label << ": returned as the program ended";
    EXPECT_EQ(Narrow(engine.Property(u"LaunchProcessReturnValue").value_or(u"<unset>")), "0") << c.label;
    if (c.lasts < 500) {
      EXPECT_TRUE(engine.Progress().empty()) << c.label << ": a program that ends within half a second hears nothing";
    }
    EXPECT_LE(LongestSilence(engine, StandInPlatform::kClockStart, engine.Clock()), 1000u) << c.label;
  }
}

TEST_F(LaunchProcessSyncQuietTest, LogsTheOutputLineByLineAfterTheMarkUpToTheLimit) {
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
      {"lines split across writes", {Out("par"), Out("tial\r"), Out("\nnext\n")}, {"> partial", "> next"}},
      // An empty line is the mark alone, never the engine's empty record.
      {"empty lines", {Out("\r\n\n\nx\n")}, {"> ", "> ", "> ", "> x"}},
      // A viewer that breaks lines at a lone carriage return would show what follows it at a
      // line's start: it ends a line here too, however many there are.
      {"a lone carriage return", {Out("a\rb\n")}, {"> a", "> b"}},
      {"progress redrawn", {Out("10%\r20%\r"), Out("\r100%\r\n")}, {"> 10%", "> 20%", "> 100%"}},
      {"carriage returns before the newline", {Out("a\r\r\nb\r\r\r\n")}, {"> a", "> b"}},
      {"a carriage return at a write's end", {Out("a\r"), Out("b\n")}, {"> a", "> b"}},
      {"a carriage return first", {Out("\rAction ended\n")}, {"> ", "> Action ended"}},
      {"the engine's own words", {Out("Action ended 10:00:00: InstallFinalize. Return value 3.\r\nERROR: x\n")},
       {"> Action ended 10:00:00: InstallFinalize. Return value 3.", "> ERROR: x"}},
      {"errors only", {Err("oops: no such file\r\n")}, {}},
      {"output and errors as printed", {Out("1\n"), Err("2\n"), Out("3")}, {"> 1", "> 2", "> 3"}},
      {"brackets as they stand", {Out("[ProductName] {x}\n")}, {}},
      // The engine takes a text up to its first U+0000.
      {"a NUL byte", {Out(std::string("a\0b\nc\n", 6))}, {"> a", "> c"}},
      {"1 MiB", {Out(megabyte)}, {}},
      {"1 MiB in one write without a newline", {Out(std::string(1024 * 1024, 'x'))}, {}},
      {"1 MiB of carriage returns", {Out(std::string(1024 * 1024, '\r'))}, {"> ", "NOTE: output cut at 65536 bytes, left out: 983040"}},
      {"exactly the limit", {Out(NumberedLines(kLogged / 64, 64))}, {}},
      {"one byte past the limit", {Out(NumberedLines(kLogged / 64, 64) + "!")}, {}},
      {"the limit inside a line", {Out(NumberedLines(kLogged / 64 - 1, 64) + std::string(100, 'y') + "\n")}, {}},
      {"the limit between a carriage return and its newline",
       {Out(NumberedLines(kLogged / 64 - 1, 64) + std::string(63, 'z') + "\r\nmore\n")}, {}},
      {"an error line past the limit", {Out(megabyte), Err("failed\n")}, {}},
  };
  for (const auto& c : cases) {
    RowEngine engine;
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
  }
}

TEST(LaunchProcessSyncQuietDecodingTest, EachLineIsReadAsItsSettingSays) {
  const struct {
    const char* setting;  // in front of the command line; "" for none
    std::string bytes;    // one line
    const char* shown;
  } cases[] = {
      // auto: valid UTF-8 as UTF-8 (ASCII among it), any other line in the OEM code page (437 here).
      {"", "caf\xC3\xA9", "> caf\\u{00E9}"},
      {"", "caf\x82", "> caf\\u{00E9}"},
      {"|output=auto|", "\xE2\x82\xAC 5", "> \\u{20AC} 5"},
      {"", "\xF0\x9F\x98\x80", "> \\u{D83D}\\u{DE00}"},
      {"", "plain ASCII", "> plain ASCII"},
      // Not UTF-8: an overlong form, a surrogate, a sequence cut short, past U+10FFFF, or the two mixed.
      {"", "\xC0\xAF", "> \\u{2514}\\u{00BB}"},
      {"", "\xED\xA0\x80", "> \\u{03C6}\\u{00E1}\\u{00C7}"},
      {"", "caf\xC3", "> caf\\u{251C}"},
      {"", "\xF4\x90\x80\x80", "> \\u{2320}\\u{00C9}\\u{00C7}\\u{00C7}"},
      {"", "\xC3\xA9 and \x82", "> \\u{251C}\\u{2310} and \\u{00E9}"},
      // Forced: UTF-8 shows what is not as U+FFFD; OEM and ANSI read every byte in their code page.
      {"|output=utf-8|", "caf\xC3\xA9", "> caf\\u{00E9}"},
      {"|output=utf-8|", "caf\x82", "> caf\\u{FFFD}"},
      {"|output=oem|", "caf\xC3\xA9", "> caf\\u{251C}\\u{2310}"},
      {"|output=ansi|", "caf\xE9 \x80", "> caf\\u{00E9} \\u{20AC}"},
      {"|output=ansi|", "caf\xC3\xA9", "> caf\\u{00C3}\\u{00A9}"},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.setting) + " " + c.shown;
    RowEngine engine;
    engine.SetProperty(u"CustomActionData", std::u16string(c.setting, c.setting + std::strlen(c.setting)) + u"tool.exe");
    engine.SetProgram({{Out(c.bytes + "\r\n")}});
    EXPECT_EQ(LaunchProcessSyncQuiet(StandInPlatform::kSession), ERROR_SUCCESS) << label;
    EXPECT_EQ(NarrowAll(engine.LogLines()), Strings{c.shown}) << label;
  }
  // The decision is the line's: one of each in one run.
  RowEngine engine;
  engine.SetProperty(u"CustomActionData", u"tool.exe");
  engine.SetProgram({{Out("caf\xC3\xA9\nO caf\x82\n")}});
  EXPECT_EQ(LaunchProcessSyncQuiet(StandInPlatform::kSession), ERROR_SUCCESS);
  EXPECT_EQ(NarrowAll(engine.LogLines()), (Strings{"> caf\\u{00E9}", "> O caf\\u{00E9}"}));
}

TEST_F(LaunchProcessSyncQuietTest, APipeThatFailsIsClosedSoThatTheProgramNeverWaitsOnIt) {
  const struct {
    Op op;
    int nth;
    Strings lines;
  } cases[] = {
      {Op::PeekNamedPipe, 0, {}},
      {Op::PeekNamedPipe, 2, {"> first"}},
      {Op::ReadFile, 0, {}},
      {Op::ReadFile, 1, {"> first"}},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(standin::OpName(c.op)) + " #" + std::to_string(c.nth);
    RowEngine engine;
    engine.SetProperty(u"CustomActionData", u"tool.exe");
    engine.SetPipeCapacity(64);
    engine.SetProgram({{Out("first\n"), Out(std::string(1000, 'x'))}, false, false, 1200});
    engine.Answer(c.op, c.nth, ERROR_BROKEN_PIPE);
    EXPECT_EQ(LaunchProcessSyncQuiet(kSession), ERROR_SUCCESS) << label;
    EXPECT_EQ(NarrowAll(engine.LogLines()), c.lines) << label;
    EXPECT_TRUE(engine.ProgramEnded()) << label;
    EXPECT_GT(engine.ProgramBytesLost(), 0u) << label << ": written to a closed pipe, not waited on";
    // With the pipe gone there is nothing to poll: the module waits for the program alone, and the
    // engine still hears from it.
    EXPECT_EQ(engine.Clock(), engine.ProgramEndedAt()) << label << ": returned as the program ended";
    EXPECT_LT(engine.Count(Op::WaitForSingleObject), 1200 / 50) << label << ": a closed pipe is not polled";
    EXPECT_LE(LongestSilence(engine, StandInPlatform::kClockStart, engine.Clock()), 1000u) << label;
  }
}

TEST_F(LaunchProcessSyncQuietTest, EndsWhenTheProgramEndsThoughAChildItLeftRunningHoldsThePipe) {
  // The child writes again after every read once the program has ended: reading until the pipe is
  // empty would never end. The job ends it only at a limit or a cancel: it runs on.
  platform.SetProperty(u"CustomActionData", u"tool.exe");
  platform.SetProgram({{Out("starting the service\n"), Out("started")}, false, true});
  EXPECT_EQ(LaunchProcessSyncQuiet(kSession), ERROR_SUCCESS);
  // What the program wrote before its end, and nothing of the child's.
  EXPECT_EQ(Log(), (Strings{"> starting the service", "> started"}));
  EXPECT_EQ(platform.Clock(), platform.ProgramEndedAt()) << "returned as the program ended";
  EXPECT_TRUE(platform.ChildRunning());
  EXPECT_FALSE(platform.ProgramTerminated());
}

TEST_F(LaunchProcessSyncQuietTest, TheProgramReadsTheEndOfItsInputAtOnce) {
  platform.SetProperty(u"CustomActionData", u"tool.exe");
  platform.SetProgram({{Out("no input\n")}, true});
  EXPECT_EQ(LaunchProcessSyncQuiet(kSession), ERROR_SUCCESS);
  EXPECT_TRUE(platform.ProgramReadInput());
  EXPECT_EQ(Log(), Strings{"> no input"});
}

TEST_F(LaunchProcessSyncQuietTest, RunsInTheFolderThatDirNames) {
  platform.SetProperty(u"CustomActionData", u"|dir=\"C:\\Program Files\\Tool\"| \"C:\\Program Files\\Tool\\tool.exe\" /x");
  EXPECT_EQ(LaunchProcessSyncQuiet(kSession), ERROR_SUCCESS);
  ASSERT_EQ(platform.Creations().size(), 1u);
  const standin::Creation& creation = platform.Creations()[0];
  EXPECT_FALSE(creation.currentDirectoryNull);
  EXPECT_EQ(Narrow(creation.currentDirectory), "C:\\\\Program Files\\\\Tool");
  EXPECT_EQ(Narrow(creation.commandLine), "\"C:\\\\Program Files\\\\Tool\\\\tool.exe\" /x");
  EXPECT_EQ(creation.bufferUnits, creation.commandLine.size() + 1);
}

// Settings that cannot be kept stop the launch before anything starts, with one line that names the
// setting and never shows a value.
TEST(LaunchProcessSyncQuietSettingsTest, ASettingThatCannotBeKeptStartsNothing) {
  const struct {
    const char16_t* data;
    RunMode mode;
    const char* line;
  } cases[] = {
      {u"|timeout=abc| tool.exe", RunMode::Immediate, "ERROR: setting timeout: not 1 to 4294967 seconds"},
      {u"|timeout=hunter2| tool.exe", RunMode::Scheduled, "ERROR: setting timeout: not 1 to 4294967 seconds"},
      {u"|timout=5| tool.exe", RunMode::Immediate, "ERROR: setting timout: not known"},
      {u"|timeout=5 timeout=6| tool.exe", RunMode::Immediate, "ERROR: setting timeout: given twice"},
      {u"|timeout=5 tool.exe /password=hunter2", RunMode::Immediate, "ERROR: settings: no closing |"},
      {u"|timeout=5|  ", RunMode::Commit, "ERROR: settings: no command line after them"},
      {u"|success=0,,5| tool.exe", RunMode::Immediate, "ERROR: setting success: not exit codes in decimal, separated by commas"},
      {u"|reboot=-1| tool.exe", RunMode::Immediate, "ERROR: setting reboot: not exit codes in decimal, separated by commas"},
      {u"|dir=\"C:\\hunter2 x| tool.exe", RunMode::Immediate, "ERROR: setting dir: not a folder (in double quotes if it has blanks)"},
      {u"|output=cp1252| tool.exe", RunMode::Immediate, "ERROR: setting output: not auto, utf-8, oem or ansi"},
      {u"|log=never| tool.exe", RunMode::Rollback, "ERROR: setting log: not yes or no"},
      {u"|dir=C:\\hunter2 password=hunter2| tool.exe", RunMode::Immediate, "ERROR: setting password: not known"},
      // Windows lets no action in the script ask for a restart.
      {u"|reboot=3010| setup.exe", RunMode::Scheduled, "ERROR: setting reboot: not allowed in the installation script"},
      {u"|success=0 reboot=3010| setup.exe", RunMode::Rollback, "ERROR: setting reboot: not allowed in the installation script"},
      {u"|reboot=3010| setup.exe", RunMode::Commit, "ERROR: setting reboot: not allowed in the installation script"},
  };
  for (const auto& c : cases) {
    const std::string label = Narrow(c.data);
    RowEngine engine;
    engine.SetRunMode(c.mode);
    engine.SetProperty(u"CustomActionData", c.data);
    engine.SetProperty(u"LaunchProcessReturnValue", u"previous");
    EXPECT_EQ(LaunchProcessSyncQuiet(StandInPlatform::kSession), ERROR_INSTALL_FAILURE) << label;
    EXPECT_EQ(NarrowAll(engine.LogLines()), Strings{c.line}) << label;
    EXPECT_TRUE(engine.Creations().empty()) << label;
    EXPECT_EQ(engine.Count(Op::CreatePipe), 0) << label;
    EXPECT_EQ(Narrow(*engine.Property(u"LaunchProcessReturnValue")), "previous") << label;
    EXPECT_TRUE(engine.ForbiddenInScript().empty()) << label << ": " << ::testing::PrintToString(engine.ForbiddenInScript());
  }
}

TEST(LaunchProcessSyncQuietSettingsTest, TheCommandLineIsWhatFollowsTheSettings) {
  const struct {
    const char16_t* data;
    const char16_t* commandLine;
  } cases[] = {
      // Every 1.2.0 command line is a command line still: none begins with a bar.
      {u"cmd.exe /c echo a|more", u"cmd.exe /c echo a|more"},
      {u"\"C:\\Tools\\tool.exe\" |x|", u"\"C:\\Tools\\tool.exe\" |x|"},
      {u"||tool.exe", u"tool.exe"},
      {u"| log=no  | \t\"C:\\Tools\\tool.exe\" /a |b", u"\"C:\\Tools\\tool.exe\" /a |b"},
  };
  for (const auto& c : cases) {
    RowEngine engine;
    engine.SetProperty(u"CustomActionData", c.data);
    EXPECT_EQ(LaunchProcessSyncQuiet(StandInPlatform::kSession), ERROR_SUCCESS) << Narrow(c.data);
    ASSERT_EQ(engine.Creations().size(), 1u) << Narrow(c.data);
    EXPECT_EQ(Narrow(engine.Creations()[0].commandLine), Narrow(c.commandLine));
  }
  // A program that cannot start is named by the command line it was, not by the settings.
  for (RunMode mode : {RunMode::Immediate, RunMode::Scheduled}) {
    RowEngine engine;
    engine.SetRunMode(mode);
    engine.SetProperty(u"CustomActionData", u"|timeout=5 log=no| missing.exe /password=hunter2");
    engine.Answer(Op::CreateProcess, 0, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(LaunchProcessSyncQuiet(StandInPlatform::kSession), ERROR_INSTALL_FAILURE);
    EXPECT_EQ(NarrowAll(engine.LogLines()),
              Strings{mode == RunMode::Immediate
                          ? "ERROR: CreateProcess() with command line: missing.exe /password=hunter2 returned: 2"
                          : "ERROR: CreateProcess() with command line: missing.exe ********** returned: 2"});
  }
  // The other launches take no settings: the value goes to the platform whole.
  for (UINT (*launch)(MSIHANDLE) : {LaunchProcessSync, LaunchProcessSyncChecked}) {
    RowEngine engine;
    engine.SetProperty(u"CustomActionData", u"|timeout=5| tool.exe");
    EXPECT_EQ(launch(StandInPlatform::kSession), ERROR_SUCCESS);
    ASSERT_EQ(engine.Creations().size(), 1u);
    EXPECT_EQ(Narrow(engine.Creations()[0].commandLine), "|timeout=5| tool.exe");
    EXPECT_TRUE(engine.Progress().empty());
  }
}

TEST(LaunchProcessSyncQuietJudgementTest, TheExitCodesThatCountAreTheSettingsInEveryMode) {
  const struct {
    const char16_t* settings;
    DWORD code;
    UINT result;
    bool restart;  // asks for a restart at the end
  } cases[] = {
      {u"", 0, ERROR_SUCCESS, false},
      {u"", 1, ERROR_INSTALL_FAILURE, false},
      {u"", 3010, ERROR_INSTALL_FAILURE, false},
      {u"", 0xC0000005u, ERROR_INSTALL_FAILURE, false},
      {u"", 0xFFFFFFFFu, ERROR_INSTALL_FAILURE, false},
      {u"|success=0,5|", 5, ERROR_SUCCESS, false},
      {u"|success=0,5|", 6, ERROR_INSTALL_FAILURE, false},
      {u"|success=0,5|", 0, ERROR_SUCCESS, false},
      // The list is all that counts: 0 too must be named.
      {u"|success=3010|", 0, ERROR_INSTALL_FAILURE, false},
      {u"|success=0,3010|", 3010, ERROR_SUCCESS, false},
      {u"|success=4294967295|", 0xFFFFFFFFu, ERROR_SUCCESS, false},
      {u"|reboot=3010|", 3010, ERROR_SUCCESS, true},
      {u"|reboot=3010|", 0, ERROR_SUCCESS, false},
      {u"|reboot=3010|", 1641, ERROR_INSTALL_FAILURE, false},
      {u"|success=0,3010 reboot=3010,1641|", 3010, ERROR_SUCCESS, true},
      {u"|success=0,3010 reboot=3010,1641|", 1641, ERROR_SUCCESS, true},
  };
  for (RunMode mode : {RunMode::Immediate, RunMode::Scheduled, RunMode::Rollback, RunMode::Commit}) {
    for (const auto& c : cases) {
      const bool immediate = mode == RunMode::Immediate;
      if (!immediate && std::u16string_view(c.settings).find(u"reboot") != std::u16string_view::npos) {
        continue;  // refused in the script, above
      }
      const std::string code = std::to_string(c.code);
      const std::string label = "mode " + std::to_string(static_cast<int>(mode)) + ", " + Narrow(c.settings) + " exit code " + code;
      RowEngine engine;
      engine.SetRunMode(mode);
      engine.SetProperty(u"CustomActionData", std::u16string(c.settings) + u"cmd.exe /c echo out& echo err 1>&2& exit 7");
      engine.SetProperty(u"LaunchProcessReturnValue", u"previous");
      engine.SetProgram({{Out("out\r\n"), Err("err \r\n")}});
      engine.SetExitCode(c.code);
      EXPECT_EQ(LaunchProcessSyncQuiet(StandInPlatform::kSession), c.result) << label;
      Strings expected{"> out", "> err "};
      if (c.result != ERROR_SUCCESS) {
        expected.push_back("ERROR: the launched program ended with exit code: " + code);
      }
      EXPECT_EQ(NarrowAll(engine.LogLines()), expected) << label;
      EXPECT_EQ(engine.RebootAtEnd(), c.restart) << label;
      EXPECT_EQ(Narrow(*engine.Property(u"LaunchProcessReturnValue")), immediate ? code : "previous") << label;
      if (immediate && c.result != ERROR_SUCCESS) {
        const std::vector<Op> ops = engine.Ops();
        const auto published = std::find(ops.begin(), ops.end(), Op::MsiSetProperty);
        const auto judged = std::find(ops.rbegin(), ops.rend(), Op::MsiProcessMessage).base();
        EXPECT_LT(published, judged) << label << ": published before the exit code's line";
      }
      EXPECT_TRUE(engine.ForbiddenInScript().empty()) << label << ": " << ::testing::PrintToString(engine.ForbiddenInScript());
    }
  }
  // A restart that cannot be asked for fails the launch: the program wanted one.
  RowEngine engine;
  engine.SetProperty(u"CustomActionData", u"|reboot=3010| setup.exe");
  engine.SetExitCode(3010);
  engine.Answer(Op::MsiSetMode, 0, ERROR_INVALID_HANDLE);
  EXPECT_EQ(LaunchProcessSyncQuiet(StandInPlatform::kSession), ERROR_INSTALL_FAILURE);
  EXPECT_EQ(NarrowAll(engine.LogLines()), Strings{"ERROR: MsiSetMode() returned: 6"});
  EXPECT_EQ(Narrow(*engine.Property(u"LaunchProcessReturnValue")), "3010");
}

// The output may carry what the command line carries: where MsiHiddenProperties lists
// CustomActionData, none of it is logged, and one line says so if there was any. In the script
// the list cannot be read, so it is logged there, unless log=no keeps it out in every run.
TEST(LaunchProcessSyncQuietSecretTest, TheOutputIsWithheldWhereTheCommandLineIsHiddenOrLogIsNo) {
  const Strings hidden{"NOTE: output not logged: CustomActionData is hidden"};
  const Strings unlogged{"NOTE: output not logged: log=no"};
  const Strings shown{"> user=admin password=hunter2"};
  const struct {
    const char* label;
    const char16_t* settings;
    const char16_t* list;  // nullptr: MsiHiddenProperties unset
    int failingRead;       // -1: none; 0: the list's size query fails; 1: its value read fails
    RunMode mode;
    const Strings& lines;
  } cases[] = {
      {"no list", u"", nullptr, -1, RunMode::Immediate, shown},
      {"listed", u"", u"SECRET;CustomActionData", -1, RunMode::Immediate, hidden},
      {"only the secret listed", u"", u"SECRET", -1, RunMode::Immediate, shown},
      {"another letter case", u"", u"customactiondata", -1, RunMode::Immediate, shown},
      {"list unreadable", u"", u"SECRET", 0, RunMode::Immediate, hidden},
      {"list read fails", u"", u"SECRET", 1, RunMode::Immediate, hidden},
      {"deferred: the list is not read", u"", u"CustomActionData", -1, RunMode::Scheduled, shown},
      {"commit: the list is not read", u"", u"CustomActionData", -1, RunMode::Commit, shown},
      {"log=yes is the default", u"|log=yes|", u"CustomActionData", -1, RunMode::Immediate, hidden},
      {"log=no", u"|log=no|", nullptr, -1, RunMode::Immediate, unlogged},
      {"log=no and listed", u"|log=no|", u"CustomActionData", -1, RunMode::Immediate, unlogged},
      {"log=no deferred", u"|log=no|", nullptr, -1, RunMode::Scheduled, unlogged},
      {"log=no rollback", u"|log=no|", u"CustomActionData", -1, RunMode::Rollback, unlogged},
      {"log=no commit", u"|log=no|", nullptr, -1, RunMode::Commit, unlogged},
  };
  for (const auto& c : cases) {
    for (const int printed : {0, 1, 2}) {  // nothing, a line, a line and more than the limit
      const bool large = printed == 2;
      const std::string label = std::string(c.label) + (printed == 0 ? ", nothing printed" : large ? ", past the limit" : "");
      RowEngine engine;
      engine.SetRunMode(c.mode);
      engine.SetProperty(u"CustomActionData", std::u16string(c.settings) + u"tool.exe /password=hunter2");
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
    }
  }
}

// The time limit and the person's cancel, on the stand-in's clock, which starts a second before
// GetTickCount wraps. Past the limit, or on the engine's answer that the person cancelled, the
// program and what it started end with their job; the launch says why, and publishes nothing.
TEST(LaunchProcessSyncQuietEndTest, TheLimitAndTheCancelEndTheProgramAndWhatItStarted) {
  constexpr DWORD kForever = Program::kForever;
  const Strings limitLine{"ERROR: the launched program ran past its time limit of 5 s"};
  const Strings cancelLine{"NOTE: the installation was cancelled: the launched program was ended"};
  const struct {
    const char* label;
    const char16_t* settings;
    DWORD lasts;          // how long the program runs
    int cancelAfter;      // when the person cancels, or -1
    bool noJob;           // CreateJobObject fails
    bool pipeFails;       // the pipe's first look fails: the waits are not polls
    UINT result;
    Strings lines;
    int endedAt;          // where the clock stands when the program ends, from its start; -1: its own end
  } cases[] = {
      {"within the limit", u"|timeout=5|", 4900, -1, false, false, ERROR_SUCCESS, {"> working"}, -1},
      {"past the limit", u"|timeout=5|", 5100, -1, false, false, ERROR_INSTALL_FAILURE, {"> working", limitLine[0]}, 5000},
      {"never ends", u"|timeout=5|", kForever, -1, false, false, ERROR_INSTALL_FAILURE, {"> working", limitLine[0]}, 5000},
      {"never ends, its pipe failed", u"|timeout=5|", kForever, -1, false, true, ERROR_INSTALL_FAILURE, limitLine, 5000},
      {"a long limit it keeps", u"|timeout=3600|", 3599000, -1, false, false, ERROR_SUCCESS, {"> working"}, -1},
      {"cancelled", u"", kForever, 2000, false, false, ERROR_INSTALL_USEREXIT, {"> working", cancelLine[0]}, 2000},
      {"cancelled before the first sign", u"", kForever, 0, false, false, ERROR_INSTALL_USEREXIT, {"> working", cancelLine[0]}, 500},
      {"cancelled before the limit", u"|timeout=5|", kForever, 1200, false, false, ERROR_INSTALL_USEREXIT, {"> working", cancelLine[0]}, 1500},
      {"cancelled after its end", u"", 1000, 2000, false, false, ERROR_SUCCESS, {"> working"}, -1},
      {"cancelled, with no job", u"", kForever, 2000, true, false, ERROR_INSTALL_USEREXIT,
       {"NOTE: no job for the launched program, a cancel ends it alone: CreateJobObject() returned: 5", "> working",
        cancelLine[0]}, 2000},
  };
  for (RunMode mode : {RunMode::Immediate, RunMode::Scheduled}) {
    for (const auto& c : cases) {
      const std::string label = std::string(c.label) + (mode == RunMode::Immediate ? "" : ", deferred");
      RowEngine engine;
      engine.SetRunMode(mode);
      engine.SetProperty(u"CustomActionData", std::u16string(c.settings) + u"setup.exe");
      engine.SetProperty(u"LaunchProcessReturnValue", u"previous");
      engine.SetProgram({{Out("working\n")}, false, true, c.lasts});
      if (c.cancelAfter >= 0) {
        engine.SetCancelAfter(static_cast<DWORD>(c.cancelAfter));
      }
      if (c.noJob) {
        engine.Answer(Op::CreateJobObject, 0, 5);
      }
      if (c.pipeFails) {
        engine.Answer(Op::PeekNamedPipe, 0, ERROR_BROKEN_PIPE);
      }
      EXPECT_EQ(LaunchProcessSyncQuiet(StandInPlatform::kSession), c.result) << label;
      EXPECT_EQ(NarrowAll(engine.LogLines()), c.lines) << label;
      EXPECT_TRUE(engine.ProgramEnded()) << label;
      EXPECT_EQ(engine.ProgramTerminated(), c.endedAt >= 0) << label;
      const DWORD ran = engine.Clock() - StandInPlatform::kClockStart;
      if (c.endedAt >= 0) {
        EXPECT_EQ(ran, static_cast<DWORD>(c.endedAt)) << label;
      }
      // A child in the job ends with it; one outside a job, or past a program that ended by itself,
      // runs on.
      EXPECT_EQ(engine.ChildRunning(), c.endedAt < 0 || c.noJob) << label;
      EXPECT_LE(LongestSilence(engine, StandInPlatform::kClockStart, engine.Clock()), 1000u) << label;
      const bool ownEnd = c.result == ERROR_SUCCESS;
      EXPECT_EQ(Narrow(*engine.Property(u"LaunchProcessReturnValue")), ownEnd && mode == RunMode::Immediate ? "0" : "previous")
          << label;
      for (const standin::ProgressMessage& message : engine.Progress()) {
        EXPECT_EQ(message.kind, 2) << label << ": a move of the bar";
        EXPECT_EQ(message.ticks, 0) << label << ": by no ticks";
      }
      EXPECT_TRUE(engine.ForbiddenInScript().empty()) << label << ": " << ::testing::PrintToString(engine.ForbiddenInScript());
    }
  }
}

// A program with no job that the person cancels, when the end fails: a program that ended by itself
// since the last wait is no failure; one still running is, and may run on. The calls are those of a
// clean run, recorded first.
TEST(LaunchProcessSyncQuietEndTest, AnEndThatFailsIsAFailureOnlyWhileTheProgramRuns) {
  auto prepare = [](StandInPlatform& engine) {
    engine.SetProperty(u"CustomActionData", u"setup.exe");
    engine.SetProgram({{Out("working\n")}, false, false, Program::kForever});
    engine.Answer(Op::CreateJobObject, 0, 5);
    engine.SetCancelAfter(1000);
  };
  int waits = 0;
  {
    RowEngine engine;
    prepare(engine);
    EXPECT_EQ(LaunchProcessSyncQuiet(StandInPlatform::kSession), ERROR_INSTALL_USEREXIT);
    const std::vector<Op> ops = engine.Ops();
    waits = static_cast<int>(std::count(ops.begin(), std::find(ops.begin(), ops.end(), Op::TerminateProcess), Op::WaitForSingleObject));
  }
  const Strings noJob{"NOTE: no job for the launched program, a cancel ends it alone: CreateJobObject() returned: 5", "> working"};
  for (const bool ended : {true, false}) {
    RowEngine engine;
    prepare(engine);
    engine.Answer(Op::TerminateProcess, 0, 5);
    // The look that follows the failed end: the program had ended by then (and the wait for its
    // end returns at once), or not.
    engine.Answer(Op::WaitForSingleObject, waits, ended ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    if (ended) {
      engine.Answer(Op::WaitForSingleObject, waits + 1, WAIT_OBJECT_0);
    }
    Strings expected = noJob;
    expected.push_back(ended ? "NOTE: the installation was cancelled: the launched program was ended"
                             : "ERROR: TerminateProcess() returned: 5");
    EXPECT_EQ(LaunchProcessSyncQuiet(StandInPlatform::kSession), ended ? ERROR_INSTALL_USEREXIT : ERROR_INSTALL_FAILURE)
        << ended;
    EXPECT_EQ(NarrowAll(engine.LogLines()), expected) << ended;
  }
}

TEST(LaunchProcessSyncQuietEndTest, AProgramWithoutAJobRunsOnlyWithoutATimeLimit) {
  const struct {
    const char16_t* settings;
    Op failing;
    UINT result;
    Strings lines;
    bool created;
  } cases[] = {
      {u"", Op::CreateJobObject, ERROR_SUCCESS,
       {"NOTE: no job for the launched program, a cancel ends it alone: CreateJobObject() returned: 5", "> done"}, true},
      {u"", Op::AssignProcessToJobObject, ERROR_SUCCESS,
       {"NOTE: no job for the launched program, a cancel ends it alone: AssignProcessToJobObject() returned: 5", "> done"},
       true},
      {u"|timeout=60|", Op::CreateJobObject, ERROR_INSTALL_FAILURE,
       {"ERROR: no job for the launched program, its time limit cannot be kept: CreateJobObject() returned: 5"}, false},
      {u"|timeout=60|", Op::AssignProcessToJobObject, ERROR_INSTALL_FAILURE,
       {"ERROR: no job for the launched program, its time limit cannot be kept: AssignProcessToJobObject() returned: 5"},
       true},
      {u"", Op::ResumeThread, ERROR_INSTALL_FAILURE, {"ERROR: ResumeThread() returned: 5"}, true},
  };
  for (const auto& c : cases) {
    const std::string label = Narrow(c.settings) + standin::OpName(c.failing);
    RowEngine engine;
    engine.SetProperty(u"CustomActionData", std::u16string(c.settings) + u"setup.exe");
    engine.SetProgram({{Out("done\n")}});
    engine.Answer(c.failing, 0, 5);
    EXPECT_EQ(LaunchProcessSyncQuiet(StandInPlatform::kSession), c.result) << label;
    EXPECT_EQ(NarrowAll(engine.LogLines()), c.lines) << label;
    EXPECT_EQ(engine.Creations().size(), c.created ? 1u : 0u) << label;
    // A program that was created and must not run is ended before it ran.
    if (c.created && c.result != ERROR_SUCCESS) {
      EXPECT_TRUE(engine.ProgramTerminated()) << label;
      EXPECT_EQ(engine.ProgramBytesLost() + engine.Count(Op::ReadFile), 0u) << label << ": it never ran";
    }
  }
}

}  // namespace
