#include "CustomActions.h"
#include "TestSupport.h"

namespace {

using Strings = std::vector<std::string>;

using LaunchProcessSyncTest = PlatformTest;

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
    StandInPlatform engine;
    engine.SetRunMode(c.mode);
    engine.SetProperty(u"CustomActionData", u"tool.exe /x");
    engine.SetProperty(u"LaunchProcessReturnValue", u"previous");
    engine.SetExitCode(3);
    EXPECT_EQ(LaunchProcessSync(kSession), ERROR_SUCCESS) << c.label;
    Strings expected{"MsiGetPropertyW(CustomActionData, 0) -> 234, 11", "MsiGetPropertyW(CustomActionData, 12) -> 0, 11",
                     "CreateProcessW(tool.exe /x) -> 1", "WaitForSingleObject(process, INFINITE) -> 0",
                     "GetExitCodeProcess(process) -> 1, 3", "CloseHandle(process) -> 1", "CloseHandle(thread) -> 1"};
    expected.insert(expected.end(), c.asked.begin(), c.asked.end());
    EXPECT_EQ(engine.Trace(), expected) << c.label;
    EXPECT_EQ(Narrow(engine.Property(u"LaunchProcessReturnValue").value_or(u"<unset>")), c.mode == RunMode::Immediate ? "3" : "previous")
        << c.label;
    EXPECT_TRUE(engine.ReceivedMessages().empty()) << c.label;
    EXPECT_TRUE(engine.ForbiddenInScript().empty()) << c.label << ": " << ::testing::PrintToString(engine.ForbiddenInScript());
    EXPECT_EQ(engine.OpenHandles(), 0u) << c.label;
    EXPECT_EQ(engine.OpenAllocations(), 0u) << c.label;
  }
}

TEST_F(LaunchProcessSyncTest, InTheInstallationScriptTheFailuresKeepTheirLinesAndAskNoMode) {
  const struct {
    Op op;
    std::uint32_t answer;
    const char* line;
  } cases[] = {
      {Op::WaitForSingleObject, WAIT_FAILED, "ERROR: WaitForSingleObject() returned WAIT_FAILED"},
      {Op::GetExitCodeProcess, 5, "ERROR: GetExitCodeProcess() returned: 5"},
  };
  for (RunMode mode : {RunMode::Scheduled, RunMode::Rollback, RunMode::Commit}) {
    for (const auto& c : cases) {
      StandInPlatform engine;
      engine.SetRunMode(mode);
      engine.SetProperty(u"CustomActionData", u"tool.exe");
      engine.Answer(c.op, 0, c.answer);
      EXPECT_EQ(LaunchProcessSync(kSession), ERROR_INSTALL_FAILURE) << c.line;
      EXPECT_EQ(NarrowAll(engine.LogLines()), Strings{c.line});
      EXPECT_EQ(engine.Count(Op::MsiGetMode), 0) << c.line;
      EXPECT_TRUE(engine.ForbiddenInScript().empty()) << c.line;
    }
  }
}

TEST_F(LaunchProcessSyncTest, HandsCreateProcessItsOwnBufferAndNothingElse) {
  const std::u16string commandLine = u"cmd.exe /c \"exit 3\" \u00E9";
  platform.SetProperty(u"CustomActionData", commandLine);
  EXPECT_EQ(LaunchProcessSync(kSession), ERROR_SUCCESS);
  ASSERT_EQ(platform.Creations().size(), 1u);
  const standin::Creation& creation = platform.Creations()[0];
  EXPECT_TRUE(creation.commandLine == commandLine);
  EXPECT_EQ(creation.bufferUnits, commandLine.size() + 1) << "a heap block of exactly length + 1 units";
  EXPECT_TRUE(creation.applicationNameNull);
  EXPECT_TRUE(creation.processAttributesNull);
  EXPECT_TRUE(creation.threadAttributesNull);
  EXPECT_EQ(creation.inheritHandles, FALSE);
  EXPECT_EQ(creation.creationFlags, 0u);
  EXPECT_TRUE(creation.environmentNull);
  EXPECT_TRUE(creation.currentDirectoryNull);
  EXPECT_EQ(creation.startupSize, sizeof(STARTUPINFOW));
  EXPECT_TRUE(creation.startupRestZero);
  EXPECT_TRUE(creation.processRecordZero);
  EXPECT_TRUE(*platform.Property(u"CustomActionData") == commandLine) << "the property is never written";
}

TEST_F(LaunchProcessSyncTest, PublishesEveryExitCodeUnsignedAndNeverFailsOnIt) {
  const struct {
    DWORD code;
    const char* text;
  } cases[] = {{0, "0"}, {1, "1"}, {3010, "3010"}, {0xC0000005u, "3221225477"}, {0xFFFFFFFFu, "4294967295"}};
  for (const auto& c : cases) {
    StandInPlatform engine;
    engine.SetProperty(u"CustomActionData", u"tool.exe");
    engine.SetExitCode(c.code);
    EXPECT_EQ(LaunchProcessSync(kSession), ERROR_SUCCESS) << c.text;
    EXPECT_EQ(Narrow(*engine.Property(u"LaunchProcessReturnValue")), c.text);
    EXPECT_TRUE(engine.ReceivedMessages().empty());
    EXPECT_EQ(engine.OpenHandles(), 0u);
  }
}

TEST_F(LaunchProcessSyncTest, EachFailureHasItsOneLineLeavesTheResultAloneAndClosesWhatWasOpened) {
  const struct {
    const char* label;
    Op op;
    int nth;
    std::uint32_t answer;
    const char* line;  // nullptr: none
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
    StandInPlatform engine;
    engine.SetProperty(u"CustomActionData", u"\"C:\\No Such\\x.exe\" [a] {b}");
    engine.SetProperty(u"LaunchProcessReturnValue", u"previous");
    engine.Answer(c.op, c.nth, c.answer);
    EXPECT_EQ(LaunchProcessSync(kSession), ERROR_INSTALL_FAILURE) << c.label;
    EXPECT_EQ(NarrowAll(engine.LogLines()), Strings{c.line}) << c.label;
    if (c.op != Op::MsiSetProperty) {
      EXPECT_EQ(Narrow(*engine.Property(u"LaunchProcessReturnValue")), "previous") << c.label;
    }
    Strings calls;  // the process calls and the property write, without the reads and the log records
    for (const std::string& call : engine.Trace()) {
      if (call.rfind("Msi", 0) != 0 || call.rfind("MsiSetPropertyW", 0) == 0) {
        calls.push_back(call);
      }
    }
    EXPECT_EQ(calls, c.tail) << c.label;
    EXPECT_EQ(engine.OpenHandles(), 0u) << c.label;
    EXPECT_EQ(engine.OpenRecords(), 0u) << c.label;
    EXPECT_EQ(engine.OpenAllocations(), 0u) << c.label;
    EXPECT_TRUE(engine.Misuse().empty()) << c.label;
  }
}

TEST_F(LaunchProcessSyncTest, TheCommandLineIsHiddenWhenCustomActionDataIsAHiddenProperty) {
  const struct {
    const char* label;
    const char16_t* list;  // nullptr: MsiHiddenProperties unset
    int failingRead;       // -1: none; 0: the list's size query fails; 1: its value read fails
    RunMode mode;
    bool masked;
  } cases[] = {
      {"no list", nullptr, -1, RunMode::Immediate, false},
      {"listed with the secret", u"SECRETCMD;CustomActionData", -1, RunMode::Immediate, true},
      {"only the secret listed", u"SECRETCMD", -1, RunMode::Immediate, false},
      {"another letter case", u"CUSTOMACTIONDATA", -1, RunMode::Immediate, false},
      {"list unreadable", u"SECRETCMD", 0, RunMode::Immediate, true},
      {"list read fails", u"SECRETCMD", 1, RunMode::Immediate, true},
      {"deferred: kept as held", u"CustomActionData;LaunchDeferred", -1, RunMode::Scheduled, false},
      {"rollback: kept as held", u"CustomActionData", -1, RunMode::Rollback, false},
  };
  for (const auto& c : cases) {
    StandInPlatform engine;
    engine.SetRunMode(c.mode);
    engine.SetProperty(u"CustomActionData", u"tool.exe /password=hunter2");
    if (c.list != nullptr) {
      engine.SetProperty(u"MsiHiddenProperties", c.list);
    }
    engine.Answer(Op::CreateProcess, 0, ERROR_FILE_NOT_FOUND);
    if (c.failingRead >= 0) {
      engine.Answer(Op::MsiGetProperty, 2 + c.failingRead, 1627);  // after the two reads of the command line
    }
    EXPECT_EQ(LaunchProcessSync(kSession), ERROR_INSTALL_FAILURE) << c.label;
    EXPECT_EQ(NarrowAll(engine.LogLines()),
              Strings{std::string("ERROR: CreateProcess() with command line: ") +
                      (c.masked ? "**********" : "tool.exe /password=hunter2") + " returned: 2"})
        << c.label;
    // The rule is learnt after the error code was taken, and only in an immediate run.
    Strings afterCreation(engine.Trace().begin() + 3, engine.Trace().begin() + 4);
    EXPECT_EQ(afterCreation, Strings{"GetLastError() -> 2"}) << c.label;
    EXPECT_TRUE(engine.ForbiddenInScript().empty()) << c.label << ": " << ::testing::PrintToString(engine.ForbiddenInScript());
    EXPECT_EQ(engine.OpenAllocations(), 0u) << c.label;
  }
}

TEST_F(LaunchProcessSyncTest, ASuccessfulRunNeverReadsTheHiddenList) {
  platform.SetProperty(u"CustomActionData", u"tool.exe /password=hunter2");
  platform.SetProperty(u"MsiHiddenProperties", u"CustomActionData");
  EXPECT_EQ(LaunchProcessSync(kSession), ERROR_SUCCESS);
  EXPECT_EQ(platform.Count(Op::MsiGetProperty), 2) << "the two reads of CustomActionData alone";
}

TEST_F(LaunchProcessSyncTest, AnEmptyCommandLineStartsNothingAndLogsNothing) {
  platform.SetProperty(u"LaunchProcessReturnValue", u"previous");
  for (const std::u16string& value : {std::u16string(), std::u16string(u"\0tail", 5)}) {
    platform.SetProperty(u"CustomActionData", value);
    EXPECT_EQ(LaunchProcessSync(kSession), ERROR_INSTALL_FAILURE);
  }
  EXPECT_EQ(platform.Count(Op::CreateProcess), 0);
  EXPECT_TRUE(platform.ReceivedMessages().empty());
  EXPECT_EQ(PropertyOr(u"LaunchProcessReturnValue"), "previous");
}

TEST_F(LaunchProcessSyncTest, BlanksAreACommandLineAndAreHandedOnUnchanged) {
  platform.SetProperty(u"CustomActionData", u"   ");
  platform.Answer(Op::CreateProcess, 0, 2);
  EXPECT_EQ(LaunchProcessSync(kSession), ERROR_INSTALL_FAILURE);
  ASSERT_EQ(platform.Creations().size(), 1u);
  EXPECT_TRUE(platform.Creations()[0].commandLine == u"   ");
  EXPECT_EQ(Log(), Strings{"ERROR: CreateProcess() with command line:     returned: 2"});
}

TEST_F(LaunchProcessSyncTest, AValueWithANulInsideRunsOnlyWhatComesBeforeIt) {
  platform.SetProperty(u"CustomActionData", std::u16string(u"tool.exe /a\0/b", 14));
  EXPECT_EQ(LaunchProcessSync(kSession), ERROR_SUCCESS);
  ASSERT_EQ(platform.Creations().size(), 1u);
  EXPECT_TRUE(platform.Creations()[0].commandLine == u"tool.exe /a");
  EXPECT_EQ(platform.Creations()[0].bufferUnits, 12u);
}

}  // namespace
