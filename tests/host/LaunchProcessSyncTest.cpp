// SPDX-License-Identifier: MIT
#include "CustomActions.h"
#include "TestSupport.h"

#include <algorithm>

namespace {

using Strings = std::vector<std::string>;

using LaunchProcessSyncTest = PlatformTest;

// This pins the whole call order, not just the result. The first read has size 0 and gets 234 with
// the length 45, so the second read passes 46 to leave room for the terminator. Both handles are
// closed before any mode is asked, and three answers of 0 mean an immediate run, the one kind that
// goes on to set LaunchProcessReturnValue.
TEST_F(LaunchProcessSyncTest, RunsTheCommandLineWaitsAndPublishesTheExitCode) {
  platform.SetProperty(u"CustomActionData", u"\"C:\\Program Files\\Tool\\tool.exe\" /quiet \"a b\"");
  EXPECT_EQ(LaunchProcessSync(kSession), ERROR_SUCCESS);
  EXPECT_EQ(platform.Trace(),
            (Strings{"MsiGetPropertyW(CustomActionData, 0) -> 234, 45",
                     "MsiGetPropertyW(CustomActionData, 46) -> 0, 45",
                     "CreateProcessW(\"C:\\\\Program Files\\\\Tool\\\\tool.exe\" /quiet \"a b\") -> 1",
                     "WaitForSingleObject(process, INFINITE) -> 0", "GetExitCodeProcess(process) -> 1, 0",
                     "CloseHandle(process) -> 1", "CloseHandle(thread) -> 1", "MsiGetMode(SCHEDULED) -> 0",
                     "MsiGetMode(ROLLBACK) -> 0", "MsiGetMode(COMMIT) -> 0",
                     "MsiSetPropertyW(LaunchProcessReturnValue, 0) -> 0"}));
  EXPECT_TRUE(platform.ReceivedMessages().empty());
}

// The mode is settled by up to three MsiGetMode calls that stop at the first 1: a scheduled run
// needs one call, a rollback run two, a commit run three. Only when all three answer 0 does the
// property write follow. A successful script run therefore ends on the mode query that matched.
TEST_F(LaunchProcessSyncTest, InTheInstallationScriptAsksTheModeAfterTheEndAndPublishesNothing) {
  const struct {
    RunMode mode;
    const char* label;
    Strings asked;  // the calls after the handles are closed
  } cases[] = {
      {RunMode::Immediate, "immediate",
       {"MsiGetMode(SCHEDULED) -> 0", "MsiGetMode(ROLLBACK) -> 0", "MsiGetMode(COMMIT) -> 0",
        "MsiSetPropertyW(LaunchProcessReturnValue, 3) -> 0"}},
      {RunMode::Scheduled, "deferred", {"MsiGetMode(SCHEDULED) -> 1"}},
      {RunMode::Rollback, "rollback", {"MsiGetMode(SCHEDULED) -> 0", "MsiGetMode(ROLLBACK) -> 1"}},
      {RunMode::Commit, "commit",
       {"MsiGetMode(SCHEDULED) -> 0", "MsiGetMode(ROLLBACK) -> 0", "MsiGetMode(COMMIT) -> 1"}},
  };
  for (const auto& c : cases) {
    // A new engine for each row starts with an empty trace, so the expected list can begin at the
    // first read of CustomActionData. The label says which row failed.
    RowEngine engine(c.label);
    engine.SetRunMode(c.mode);
    engine.SetProperty(u"CustomActionData", u"tool.exe /x");
    // Seeding a value makes two outcomes distinguishable later: "3" means the action wrote the
    // property, "previous" means it left it alone.
    engine.SetProperty(u"LaunchProcessReturnValue", u"previous");
    engine.SetExitCode(3);
    EXPECT_EQ(LaunchProcessSync(kSession), ERROR_SUCCESS) << c.label;
    // "tool.exe /x" has 11 characters, so the size query reports 11 and the value read asks for
    // 12. This prefix is the same in the four modes; what each row adds is the part after the
    // handles are closed.
    Strings expected{"MsiGetPropertyW(CustomActionData, 0) -> 234, 11", "MsiGetPropertyW(CustomActionData, 12) -> 0, 11",
                     "CreateProcessW(tool.exe /x) -> 1", "WaitForSingleObject(process, INFINITE) -> 0",
                     "GetExitCodeProcess(process) -> 1, 3", "CloseHandle(process) -> 1", "CloseHandle(thread) -> 1"};
    expected.insert(expected.end(), c.asked.begin(), c.asked.end());
    EXPECT_EQ(engine.Trace(), expected) << c.label;
    EXPECT_EQ(Narrow(engine.Property(u"LaunchProcessReturnValue").value_or(u"<unset>")), c.mode == RunMode::Immediate ? "3" : "previous")
        << c.label;
    EXPECT_TRUE(engine.ReceivedMessages().empty()) << c.label;
    EXPECT_TRUE(engine.ForbiddenInScript().empty()) << c.label << ": " << ::testing::PrintToString(engine.ForbiddenInScript());
  }
}

// Both failures come before there is an exit code to publish, so the action returns without
// needing to know the mode. A failed CreateProcess is not in this table because the text of its
// line depends on the mode.
TEST_F(LaunchProcessSyncTest, InTheInstallationScriptTheFailuresKeepTheirLinesAndAskNoMode) {
  const struct {
    Op op;
    // What the answer means depends on the call. For WaitForSingleObject it is the return value
    // itself; for GetExitCodeProcess it is the error code, with the call returning 0 and
    // GetLastError then giving 5.
    std::uint32_t answer;
    const char* line;
  } cases[] = {
      {Op::WaitForSingleObject, WAIT_FAILED, "ERROR: WaitForSingleObject() returned WAIT_FAILED"},
      {Op::GetExitCodeProcess, 5, "ERROR: GetExitCodeProcess() returned: 5"},
  };
  for (RunMode mode : {RunMode::Scheduled, RunMode::Rollback, RunMode::Commit}) {
    for (const auto& c : cases) {
      RowEngine engine;
      engine.SetRunMode(mode);
      engine.SetProperty(u"CustomActionData", u"tool.exe");
      // The middle argument is the zero-based number of the call to be answered, so 0 picks the
      // first call of that operation.
      engine.Answer(c.op, 0, c.answer);
      EXPECT_EQ(LaunchProcessSync(kSession), ERROR_INSTALL_FAILURE) << c.line;
      EXPECT_EQ(NarrowAll(engine.LogLines()), Strings{c.line});
      EXPECT_EQ(engine.Count(Op::MsiGetMode), 0) << c.line;
      EXPECT_TRUE(engine.ForbiddenInScript().empty()) << c.line;
    }
  }
}

// CreateProcessW may write into its command line argument, so the action must pass a writable
// buffer of its own. With a null application name the program is taken from the start of that
// line, which is why the text must arrive unchanged, quotes and the non-ASCII letter included.
TEST_F(LaunchProcessSyncTest, HandsCreateProcessItsOwnBufferAndNothingElse) {
  const std::u16string commandLine = u"cmd.exe /c \"exit 3\" \u00E9";
  platform.SetProperty(u"CustomActionData", commandLine);
  EXPECT_EQ(LaunchProcessSync(kSession), ERROR_SUCCESS);
  ASSERT_EQ(platform.Creations().size(), 1u);
  const standin::Creation& creation = platform.Creations()[0];
  EXPECT_TRUE(creation.commandLine == commandLine);
  // The line has 21 UTF-16 units, so the block must hold 22. A smaller one would have no room for
  // the terminator.
  EXPECT_EQ(creation.bufferUnits, commandLine.size() + 1) << "a heap block of exactly length + 1 units";
  EXPECT_TRUE(creation.applicationNameNull);
  EXPECT_TRUE(creation.processAttributesNull);
  EXPECT_TRUE(creation.threadAttributesNull);
  EXPECT_EQ(creation.inheritHandles, FALSE);
  EXPECT_EQ(creation.creationFlags, 0u);
  EXPECT_TRUE(creation.environmentNull);
  EXPECT_TRUE(creation.currentDirectoryNull);
  // CreateProcessW reads the structure size from its first member and acts on the flags and
  // handles in the rest, so the size must be set and the remainder zeroed. Leftover stack contents
  // there could change how the process starts.
  EXPECT_EQ(creation.startupSize, sizeof(STARTUPINFOW));
  EXPECT_TRUE(creation.startupRestZero);
  EXPECT_TRUE(creation.processRecordZero);
  EXPECT_TRUE(*platform.Property(u"CustomActionData") == commandLine) << "the property is never written";
}

// The exit code is data here, not a verdict: the unchecked action succeeds whatever the program
// returned. It must be formatted as an unsigned 32-bit number; 0xC0000005 gives 3221225477, where
// a signed conversion would publish -1073741819, and 0xFFFFFFFF would become -1.
TEST_F(LaunchProcessSyncTest, PublishesEveryExitCodeUnsignedAndNeverFailsOnIt) {
  const struct {
    DWORD code;
    const char* text;
  } cases[] = {{0, "0"}, {1, "1"}, {3010, "3010"}, {0xC0000005u, "3221225477"}, {0xFFFFFFFFu, "4294967295"}};
  for (const auto& c : cases) {
    RowEngine engine;
    engine.SetProperty(u"CustomActionData", u"tool.exe");
    engine.SetExitCode(c.code);
    EXPECT_EQ(LaunchProcessSync(kSession), ERROR_SUCCESS) << c.text;
    EXPECT_EQ(Narrow(*engine.Property(u"LaunchProcessReturnValue")), c.text);
    EXPECT_TRUE(engine.ReceivedMessages().empty());
  }
}

// Each row makes one call fail and checks the return value, the single log line and the calls that
// follow. Once CreateProcessW has succeeded, both the process and the thread handle must be closed
// on each way out. GetLastError has to come straight after the failing call, before CloseHandle,
// which could replace the error code.
TEST_F(LaunchProcessSyncTest, EachFailureHasItsOneLineLeavesTheResultAloneAndClosesWhatWasOpened) {
  const struct {
    const char* label;
    Op op;
    int nth;
    std::uint32_t answer;
    const char* line;  // nullptr: none
    // An empty tail means that nothing was launched and no property was written. The log calls do
    // not appear here because the loop below filters them out.
    Strings tail;      // the calls after reading the command line
  } cases[] = {
      {"command line unreadable", Op::MsiGetProperty, 0, 6,
       "ERROR: MsiGetProperty() with name: CustomActionData returned: 6 while making initial size call", {}},
      {"cannot create", Op::CreateProcess, 0, ERROR_FILE_NOT_FOUND,
       "ERROR: CreateProcess() with command line: \"C:\\\\No Such\\\\x.exe\" [a] {b} returned: 2",
       {"CreateProcessW(\"C:\\\\No Such\\\\x.exe\" [a] {b}) -> 0", "GetLastError() -> 2"}},
      {"wait failed", Op::WaitForSingleObject, 0, WAIT_FAILED, "ERROR: WaitForSingleObject() returned WAIT_FAILED",
       {"CreateProcessW(\"C:\\\\No Such\\\\x.exe\" [a] {b}) -> 1", "WaitForSingleObject(process, INFINITE) -> 4294967295",
        "CloseHandle(process) -> 1", "CloseHandle(thread) -> 1"}},
      {"exit code unreadable", Op::GetExitCodeProcess, 0, 5, "ERROR: GetExitCodeProcess() returned: 5",
       {"CreateProcessW(\"C:\\\\No Such\\\\x.exe\" [a] {b}) -> 1", "WaitForSingleObject(process, INFINITE) -> 0",
        "GetExitCodeProcess(process) -> 0", "GetLastError() -> 5", "CloseHandle(process) -> 1",
        "CloseHandle(thread) -> 1"}},
      {"result unwritable", Op::MsiSetProperty, 0, 1627,
       "ERROR: MsiSetProperty() with name: LaunchProcessReturnValue and value: 0 returned: 1627",
       {"CreateProcessW(\"C:\\\\No Such\\\\x.exe\" [a] {b}) -> 1", "WaitForSingleObject(process, INFINITE) -> 0",
        "GetExitCodeProcess(process) -> 1, 0", "CloseHandle(process) -> 1", "CloseHandle(thread) -> 1",
        "MsiSetPropertyW(LaunchProcessReturnValue, 0) -> 1627"}},
  };
  for (const auto& c : cases) {
    RowEngine engine(c.label);
    engine.SetProperty(u"CustomActionData", u"\"C:\\No Such\\x.exe\" [a] {b}");
    engine.SetProperty(u"LaunchProcessReturnValue", u"previous");
    engine.Answer(c.op, c.nth, c.answer);
    EXPECT_EQ(LaunchProcessSync(kSession), ERROR_INSTALL_FAILURE) << c.label;
    EXPECT_EQ(NarrowAll(engine.LogLines()), Strings{c.line}) << c.label;
    // The last row is left out because there the write of this property is itself the call that
    // fails.
    if (c.op != Op::MsiSetProperty) {
      EXPECT_EQ(Narrow(*engine.Property(u"LaunchProcessReturnValue")), "previous") << c.label;
    }
    Strings calls;  // the process calls and the property write, without the reads and the log records
    for (const std::string& call : engine.Trace()) {
      // Searching backwards from position 0 can match only at the start, so each rfind is a prefix
      // test. "CloseHandle(process) -> 1" stays because it does not begin with "Msi",
      // "MsiSetPropertyW(...)" stays by the second test, and MsiGetPropertyW and MsiGetMode calls
      // drop out.
      if (call.rfind("Msi", 0) != 0 || call.rfind("MsiSetPropertyW", 0) == 0) {
        calls.push_back(call);
      }
    }
    EXPECT_EQ(calls, c.tail) << c.label;
  }
}

// An immediate run consults MsiHiddenProperties and replaces the whole command line with ten
// asterisks if CustomActionData is listed. Names are separated by semicolons and compared with
// case, so CUSTOMACTIONDATA does not match. If the list cannot be read, the line is hidden as
// well: a failure must lean towards hiding, or a secret could reach the log.
TEST_F(LaunchProcessSyncTest, TheCommandLineIsHiddenWhenCustomActionDataIsAHiddenProperty) {
  const struct {
    const char* label;
    const char16_t* list;  // nullptr: MsiHiddenProperties unset
    int failingRead;       // -1: none; 0: the list's size query fails; 1: its value read fails
    RunMode mode;
    const char* shown;
  } cases[] = {
      {"no list", nullptr, -1, RunMode::Immediate, "tool.exe /password=hunter2"},
      {"listed with the secret", u"SECRETCMD;CustomActionData", -1, RunMode::Immediate, "**********"},
      {"only the secret listed", u"SECRETCMD", -1, RunMode::Immediate, "tool.exe /password=hunter2"},
      {"another letter case", u"CUSTOMACTIONDATA", -1, RunMode::Immediate, "tool.exe /password=hunter2"},
      {"list unreadable", u"SECRETCMD", 0, RunMode::Immediate, "**********"},
      {"list read fails", u"SECRETCMD", 1, RunMode::Immediate, "**********"},
      // The list is never read in the script: the arguments are hidden whether it names the line or not.
      {"deferred: arguments hidden unread", u"CustomActionData;LaunchDeferred", -1, RunMode::Scheduled,
       "tool.exe **********"},
      {"rollback: arguments hidden unread", nullptr, -1, RunMode::Rollback, "tool.exe **********"},
  };
  for (const auto& c : cases) {
    RowEngine engine(c.label);
    engine.SetRunMode(c.mode);
    engine.SetProperty(u"CustomActionData", u"tool.exe /password=hunter2");
    if (c.list != nullptr) {
      engine.SetProperty(u"MsiHiddenProperties", c.list);
    }
    engine.Answer(Op::CreateProcess, 0, ERROR_FILE_NOT_FOUND);
    if (c.failingRead >= 0) {
      // MsiGetProperty calls 0 and 1 fetch CustomActionData, so the list's size query is call 2
      // and its value read is call 3. A change in how often the command line is read would shift
      // these numbers.
      engine.Answer(Op::MsiGetProperty, 2 + c.failingRead, 1627);  // after the two reads of the command line
    }
    EXPECT_EQ(LaunchProcessSync(kSession), ERROR_INSTALL_FAILURE) << c.label;
    EXPECT_EQ(NarrowAll(engine.LogLines()),
              Strings{std::string("ERROR: CreateProcess() with command line: ") + c.shown + " returned: 2"})
        << c.label;
    // The rule is learnt after the error code was taken, and only in an immediate run.
    Strings afterCreation(engine.Trace().begin() + 3, engine.Trace().begin() + 4);
    // Trace entries 0 and 1 are the property reads and entry 2 is CreateProcessW, so entry 3 has
    // to be GetLastError. Reading the hidden list first could overwrite the error code, and the
    // line would no longer report 2.
    EXPECT_EQ(afterCreation, Strings{"GetLastError() -> 2"}) << c.label;
    EXPECT_TRUE(engine.ForbiddenInScript().empty()) << c.label << ": " << ::testing::PrintToString(engine.ForbiddenInScript());
  }
}

// The list matters only for the wording of a failure, so a launch that works must not pay for
// reading it, even when it names CustomActionData.
TEST_F(LaunchProcessSyncTest, ASuccessfulRunNeverReadsTheHiddenList) {
  platform.SetProperty(u"CustomActionData", u"tool.exe /password=hunter2");
  platform.SetProperty(u"MsiHiddenProperties", u"CustomActionData");
  EXPECT_EQ(LaunchProcessSync(kSession), ERROR_SUCCESS);
  EXPECT_EQ(platform.Count(Op::MsiGetProperty), 2) << "the two reads of CustomActionData alone";
}

// This failure is silent: the action returns ERROR_INSTALL_FAILURE but writes no line and leaves
// the earlier result in place.
TEST_F(LaunchProcessSyncTest, AnEmptyCommandLineStartsNothingAndLogsNothing) {
  platform.SetProperty(u"LaunchProcessReturnValue", u"previous");
  // The explicit length 5 keeps the leading NUL and the four letters after it; without it the
  // constructor would stop at the NUL and repeat the first case. Read as a terminated string, this
  // value is empty too.
  for (const std::u16string& value : {std::u16string(), std::u16string(u"\0tail", 5)}) {
    platform.SetProperty(u"CustomActionData", value);
    EXPECT_EQ(LaunchProcessSync(kSession), ERROR_INSTALL_FAILURE);
  }
  EXPECT_EQ(platform.Count(Op::CreateProcess), 0);
  EXPECT_TRUE(platform.ReceivedMessages().empty());
  EXPECT_EQ(PropertyOr(u"LaunchProcessReturnValue"), "previous");
}

// Only a line of length zero counts as empty. Three blanks are neither trimmed nor rejected, so
// CreateProcessW gets to refuse them. The log line shows five blanks in a row: the three from the
// value and one on each side from the message text.
TEST_F(LaunchProcessSyncTest, BlanksAreACommandLineAndAreHandedOnUnchanged) {
  platform.SetProperty(u"CustomActionData", u"   ");
  platform.Answer(Op::CreateProcess, 0, 2);
  EXPECT_EQ(LaunchProcessSync(kSession), ERROR_INSTALL_FAILURE);
  ASSERT_EQ(platform.Creations().size(), 1u);
  EXPECT_TRUE(platform.Creations()[0].commandLine == u"   ");
  EXPECT_EQ(Log(), Strings{"ERROR: CreateProcess() with command line:     returned: 2"});
}

// The value has 14 units with the NUL at index 11. The launch sees the 11 units before it,
// "tool.exe /a", and the buffer is sized from that shortened text, 11 + 1 = 12, not from the
// stored length.
TEST_F(LaunchProcessSyncTest, AValueWithANulInsideRunsOnlyWhatComesBeforeIt) {
  platform.SetProperty(u"CustomActionData", std::u16string(u"tool.exe /a\0/b", 14));
  EXPECT_EQ(LaunchProcessSync(kSession), ERROR_SUCCESS);
  ASSERT_EQ(platform.Creations().size(), 1u);
  EXPECT_TRUE(platform.Creations()[0].commandLine == u"tool.exe /a");
  EXPECT_EQ(platform.Creations()[0].bufferUnits, 12u);
}

// The two entry points share the launch; only the checked one judges the exit code, after the
// immediate run has published it and wherever it runs.
TEST(LaunchProcessSyncCheckedTest, OnlyTheCheckedLaunchFailsOnANonZeroExitCodeInEveryMode) {
  const struct {
    DWORD code;
    const char* text;
  } codes[] = {{0, "0"}, {1, "1"}, {5, "5"}, {3010, "3010"}, {0xC0000005u, "3221225477"}, {0xFFFFFFFFu, "4294967295"}};
  const struct {
    RunMode mode;
    const char* label;
  } modes[] = {{RunMode::Immediate, "immediate"},
               {RunMode::Scheduled, "deferred"},
               {RunMode::Rollback, "rollback"},
               {RunMode::Commit, "commit"}};
  // Both entry points have the same signature, so a function pointer lets one loop body run the
  // two through identical conditions: 2 entries, 4 modes and 6 codes make 48 launches.
  const struct {
    UINT (*action)(MSIHANDLE);
    const char* label;
    bool checked;
  } entries[] = {{LaunchProcessSync, "LaunchProcessSync", false},
                 {LaunchProcessSyncChecked, "LaunchProcessSyncChecked", true}};
  for (const auto& entry : entries) {
    for (const auto& m : modes) {
      for (const auto& c : codes) {
        const std::string label = std::string(entry.label) + ", " + m.label + ", exit code " + c.text;
        RowEngine engine(label);
        engine.SetRunMode(m.mode);
        engine.SetProperty(u"CustomActionData", u"tool.exe /x");
        engine.SetProperty(u"LaunchProcessReturnValue", u"previous");
        engine.SetExitCode(c.code);
        // Zero is the only code the checked launch accepts. 3010, for example, fails there while
        // the unchecked launch returns ERROR_SUCCESS for it.
        const bool fails = entry.checked && c.code != 0;
        EXPECT_EQ(entry.action(StandInPlatform::kSession), fails ? ERROR_INSTALL_FAILURE : ERROR_SUCCESS) << label;
        const bool immediate = m.mode == RunMode::Immediate;
        // Publishing depends on the mode alone. An immediate checked run that fails on code 5
        // still leaves "5" in the property, so the caller can find out why.
        EXPECT_EQ(Narrow(*engine.Property(u"LaunchProcessReturnValue")), immediate ? c.text : "previous") << label;
        const Strings judged{std::string("ERROR: the launched program ended with exit code: ") + c.text};
        EXPECT_EQ(NarrowAll(engine.LogLines()), fails ? judged : Strings{}) << label;
        // Only a failing immediate run has both a property write and a log line to put in order.
        // Had the write not happened, find would return the end, whose index cannot be below that
        // of the message, so the comparison would fail as it should.
        if (fails && immediate) {
          const std::vector<Op> ops = engine.Ops();
          const auto written = std::find(ops.begin(), ops.end(), Op::MsiSetProperty);
          EXPECT_LT(written - ops.begin(), std::find(ops.begin(), ops.end(), Op::MsiProcessMessage) - ops.begin())
              << label << ": published before judged";
        }
        EXPECT_EQ(engine.Count(Op::CreateProcess), 1) << label;
        EXPECT_TRUE(engine.ForbiddenInScript().empty())
            << label << ": " << ::testing::PrintToString(engine.ForbiddenInScript());
      }
    }
  }
}

// Logging is best effort and must not influence the verdict. Whichever of the three logging calls
// fails, the line is lost but exit code 5 still makes the action return ERROR_INSTALL_FAILURE.
TEST(LaunchProcessSyncCheckedTest, AnExitCodeLineLostOnTheWayStillFailsAndAFailedPublishIsTheOnlyLine) {
  const std::pair<Op, std::uint32_t> lost[] = {{Op::MsiCreateRecord, 0}, {Op::MsiRecordSetString, 1627},
                                               {Op::MsiProcessMessage, 0}};
  for (const auto& [logging, answer] : lost) {
    RowEngine engine(standin::OpName(logging));
    engine.SetRunMode(RunMode::Scheduled);
    engine.SetProperty(u"CustomActionData", u"tool.exe");
    engine.SetExitCode(5);
    engine.Answer(logging, 0, answer);
    EXPECT_EQ(LaunchProcessSyncChecked(StandInPlatform::kSession), ERROR_INSTALL_FAILURE) << standin::OpName(logging);
    EXPECT_TRUE(engine.LogLines().empty()) << standin::OpName(logging);
  }
  // Where the exit code cannot be published, that failure is the action's one line.
  RowEngine engine;
  // This engine keeps its default immediate mode, so the write is attempted. When it fails the
  // action returns at once, without adding the line about the exit code, although 5 would have
  // failed the check too.
  engine.SetProperty(u"CustomActionData", u"tool.exe");
  engine.SetExitCode(5);
  engine.Answer(Op::MsiSetProperty, 0, 1627);
  EXPECT_EQ(LaunchProcessSyncChecked(StandInPlatform::kSession), ERROR_INSTALL_FAILURE);
  EXPECT_EQ(NarrowAll(engine.LogLines()),
            Strings{"ERROR: MsiSetProperty() with name: LaunchProcessReturnValue and value: 5 returned: 1627"});
}

// In the script the list of hidden properties cannot be read, so the failure line never shows the
// arguments, where a secret goes: the program as CreateProcessW takes it from the line, then ten
// asterisks. An immediate run without a list shows the line as held.
TEST(LaunchProcessSyncScriptLineTest, ShowsTheProgramAsThePlatformTakesItAndHidesTheArguments) {
  // A line that opens with a quote has its program end at the closing quote, even with no blank
  // after it, as in "C:\x.exe"/s. Otherwise it ends at the first blank or tab, and later quotes do
  // not count: a"b c"d /x yields a"b. Asterisks are added only if something other than blanks
  // follows. Expected texts double each backslash, as the narrowed log lines do.
  const struct {
    const char16_t* commandLine;
    const char* inScript;
    const char* immediate;  // nullptr: the same as the command line
  } cases[] = {
      {u"tool.exe /password=hunter2", "tool.exe **********", nullptr},
      {u"\"C:\\Program Files\\Tool\\tool.exe\" /token=abc \"a b\"",
       "\"C:\\\\Program Files\\\\Tool\\\\tool.exe\" **********", nullptr},
      // Unquoted, the program ends at the first blank, however the platform searches on from there.
      {u"C:\\Program Files\\Tool\\tool.exe /s", "C:\\\\Program **********", nullptr},
      {u"tool.exe\t/x", "tool.exe **********", nullptr},
      {u"\"C:\\x.exe\"/s", "\"C:\\\\x.exe\" **********", nullptr},
      {u"a\"b c\"d /x", "a\"b **********", nullptr},
      // No arguments: the program alone, with nothing hidden; blanks at the end are no arguments.
      {u"tool.exe", "tool.exe", nullptr},
      {u"\"C:\\No Such\\x.exe\"", "\"C:\\\\No Such\\\\x.exe\"", nullptr},
      {u"tool.exe  \t ", "tool.exe", "tool.exe  \\u{0009} "},
      {u"\"\"", "\"\"", nullptr},
      // An unclosed quote makes the whole line the name, a leading blank an empty one: all hidden.
      {u"\"C:\\tool.exe /password=hunter2", "**********", nullptr},
      {u" tool.exe /password=hunter2", "**********", nullptr},
      {u"   ", "", nullptr},
      // Brackets in the program still reach the log as they stand.
      {u"[a]{b}.exe [c]", "[a]{b}.exe **********", nullptr},
  };
  for (const auto& c : cases) {
    for (RunMode mode : {RunMode::Immediate, RunMode::Scheduled, RunMode::Rollback, RunMode::Commit}) {
      RowEngine engine;
      engine.SetRunMode(mode);
      engine.SetProperty(u"CustomActionData", c.commandLine);
      engine.Answer(Op::CreateProcess, 0, ERROR_FILE_NOT_FOUND);
      EXPECT_EQ(LaunchProcessSync(StandInPlatform::kSession), ERROR_INSTALL_FAILURE);
      // The three script modes share one expectation. An immediate run has no hidden list here, so
      // it shows the full line, taken from the table where a row spells it out and otherwise
      // narrowed from the command line itself.
      const std::string shown = mode != RunMode::Immediate ? c.inScript
                                : c.immediate != nullptr   ? c.immediate
                                                           : Narrow(c.commandLine);
      EXPECT_EQ(NarrowAll(engine.LogLines()),
                Strings{"ERROR: CreateProcess() with command line: " + shown + " returned: 2"})
          << Narrow(c.commandLine) << " in mode " << static_cast<int>(mode);
      EXPECT_TRUE(engine.ForbiddenInScript().empty()) << ::testing::PrintToString(engine.ForbiddenInScript());
    }
  }
}

}  // namespace
