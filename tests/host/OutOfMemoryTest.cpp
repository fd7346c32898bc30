// SPDX-License-Identifier: MIT
// Every allocation of a call fails in turn: the action ends with ERROR_INSTALL_FAILURE, sends no line
// for the failure itself and leaves nothing allocated or open.
#include "CustomActions.h"
#include "TestSupport.h"

#include <functional>

namespace {

// One call to sweep. The preparation runs again on a new platform for each allocation that is made
// to fail, so it has to set up the same state each time and keep nothing between runs.
struct Scenario {
  const char* name;
  std::function<void(StandInPlatform&)> prepare;
  UINT (*action)(MSIHANDLE);
  UINT result;  // with every allocation granted
};

// Paths of each action that allocate, the failure paths among them because they build a line.
std::vector<Scenario> Scenarios() {
  return {
      {"RemoveAppdirTrailingBackslash", [](StandInPlatform& p) { p.SetProperty(u"APPDIR", u"C:\\App\\"); },
       RemoveAppdirTrailingBackslash, ERROR_SUCCESS},
      {"RemoveAppdirTrailingBackslash write fails",
       [](StandInPlatform& p) {
         // The brackets matter for the failure line: Windows Installer reads [App] in formatted
         // text as a reference to a property.
         p.SetProperty(u"APPDIR", u"C:\\[App]\\");
         p.Answer(Op::MsiSetProperty, 0, 1627);
       },
       RemoveAppdirTrailingBackslash, ERROR_INSTALL_FAILURE},
      {"ValidatePortNumber", [](StandInPlatform& p) { p.SetProperty(u"LICENSE_SERVER_PORT", u"080"); },
       ValidatePortNumber, ERROR_SUCCESS},
      {"ValidatePortNumber read fails",
       [](StandInPlatform& p) { p.Answer(Op::MsiGetProperty, 1, 1627); }, ValidatePortNumber,
       ERROR_INSTALL_FAILURE},
      {"LaunchProcessSync", [](StandInPlatform& p) { p.SetProperty(u"CustomActionData", u"tool.exe /x"); },
       LaunchProcessSync, ERROR_SUCCESS},
      {"LaunchProcessSync cannot create",
       [](StandInPlatform& p) {
         p.SetProperty(u"CustomActionData", u"missing.exe [x]");
         p.Answer(Op::CreateProcess, 0, 2);
       },
       LaunchProcessSync, ERROR_INSTALL_FAILURE},
      {"LaunchProcessSync cannot create, command line hidden",
       [](StandInPlatform& p) {
         p.SetProperty(u"CustomActionData", u"missing.exe /password=x");
         // Naming CustomActionData among the hidden properties takes the failure through the path
         // that must not show the command line.
         p.SetProperty(u"MsiHiddenProperties", u"CustomActionData");
         p.Answer(Op::CreateProcess, 0, 2);
       },
       LaunchProcessSync, ERROR_INSTALL_FAILURE},
      {"LaunchProcessSyncChecked, the program fails",
       [](StandInPlatform& p) {
         p.SetProperty(u"CustomActionData", u"tool.exe /x");
         p.SetExitCode(5);
       },
       LaunchProcessSyncChecked, ERROR_INSTALL_FAILURE},
      {"LaunchProcessSyncChecked in the script, cannot create",
       [](StandInPlatform& p) {
         p.SetRunMode(RunMode::Scheduled);
         p.SetProperty(u"CustomActionData", u"missing.exe /password=x");
         p.Answer(Op::CreateProcess, 0, 2);
       },
       LaunchProcessSyncChecked, ERROR_INSTALL_FAILURE},
      // Running out while the output is relayed ends the call once the program has ended.
      {"LaunchProcessSyncQuiet",
       [](StandInPlatform& p) {
         p.SetProperty(u"CustomActionData", u"tool.exe /x");
         // Two streams, and a last line without a line end, so that the unfinished rest has to be
         // relayed too.
         p.SetProgram({{{standin::ProgramWrite::kOutput, "one [1]\r\n"}, {standin::ProgramWrite::kError, "two"}}});
       },
       LaunchProcessSyncQuiet, ERROR_SUCCESS},
      {"LaunchProcessSyncQuiet past the limit, the program fails",
       [](StandInPlatform& p) {
         p.SetProperty(u"CustomActionData", u"tool.exe /x");
         // A single line of 70000 characters, to get past the limit on what is relayed.
         p.SetProgram({{{standin::ProgramWrite::kOutput, std::string(70000, 'x') + "\n"}}});
         p.SetExitCode(7);
       },
       LaunchProcessSyncQuiet, ERROR_INSTALL_FAILURE},
      {"LaunchProcessSyncQuiet withheld",
       [](StandInPlatform& p) {
         p.SetProperty(u"CustomActionData", u"tool.exe /password=x");
         p.SetProperty(u"MsiHiddenProperties", u"CustomActionData");
         p.SetProgram({{{standin::ProgramWrite::kOutput, "x\n"}}});
       },
       LaunchProcessSyncQuiet, ERROR_SUCCESS},
      {"LaunchProcessSyncQuiet with its settings",
       [](StandInPlatform& p) {
         // Exit code 7 counts as success here because the list names it; in the scenario past the
         // limit, without a list, the same code is a failure.
         p.SetProperty(u"CustomActionData", u"|timeout=60 dir=\"C:\\Work dir\" success=0,7 output=ansi| tool.exe /x");
         p.SetProgram({{{standin::ProgramWrite::kOutput, "caf\xE9\r\n"}}});
         p.SetExitCode(7);
       },
       LaunchProcessSyncQuiet, ERROR_SUCCESS},
      {"LaunchProcessSyncQuiet with a setting it cannot keep",
       [](StandInPlatform& p) { p.SetProperty(u"CustomActionData", u"|timeout=5 timeout=6| tool.exe /x"); },
       LaunchProcessSyncQuiet, ERROR_INSTALL_FAILURE},
      {"LaunchProcessSyncQuiet past its time limit",
       [](StandInPlatform& p) {
         p.SetProperty(u"CustomActionData", u"|timeout=1| tool.exe /x");
         // The program never ends by itself, so the one second from timeout=1 has to end the wait.
         p.SetProgram({{{standin::ProgramWrite::kOutput, "working\n"}}, false, true, standin::Program::kForever});
       },
       LaunchProcessSyncQuiet, ERROR_INSTALL_FAILURE},
      {"LaunchProcessSyncQuiet cancelled, with no job",
       [](StandInPlatform& p) {
         p.SetProperty(u"CustomActionData", u"tool.exe /x");
         p.SetProgram({{{standin::ProgramWrite::kOutput, "working\n"}}, false, false, standin::Program::kForever});
         // Without a job object the action has to end the program by another way, and that path is
         // swept too.
         p.Answer(Op::CreateJobObject, 0, 5);
         // With memory enough the cancel gives ERROR_INSTALL_USEREXIT, yet a failed allocation in
         // the same call is still expected to give ERROR_INSTALL_FAILURE.
         p.SetCancelAfter(600);
       },
       LaunchProcessSyncQuiet, ERROR_INSTALL_USEREXIT},
      {"LaunchProcessSyncQuiet asking for a restart, log=no",
       [](StandInPlatform& p) {
         p.SetProperty(u"CustomActionData", u"|reboot=3010 log=no| setup.exe");
         p.SetProgram({{{standin::ProgramWrite::kOutput, "secret\n"}}});
         // The code that asks for a restart. With it the sweep can show that a launch which failed
         // leaves no restart behind.
         p.SetExitCode(3010);
       },
       LaunchProcessSyncQuiet, ERROR_SUCCESS},
      {"LaunchProcessSync exit code unreadable",
       [](StandInPlatform& p) {
         p.SetProperty(u"CustomActionData", u"tool.exe");
         p.Answer(Op::GetExitCodeProcess, 0, 5);
       },
       LaunchProcessSync, ERROR_INSTALL_FAILURE},
  };
}

// Each scenario first runs undisturbed to count its allocations and messages. It then runs once
// for each of those allocations with that one failing: a count of 12 means 12 more runs, for 0 to
// 11.
TEST(OutOfMemoryTest, EveryFailedAllocationEndsTheCallCleanlyWith1603) {
  int swept = 0;
  for (const Scenario& scenario : Scenarios()) {
    int allocations = 0;
    std::size_t lines = 0;
    {
      // The block ends this platform before the sweep sets up its own.
      StandInPlatform platform;
      scenario.prepare(platform);
      ASSERT_EQ(scenario.action(StandInPlatform::kSession), scenario.result) << scenario.name;
      allocations = platform.Allocations();
      lines = platform.ReceivedMessages().size();
    }
    // With a count of zero the loop below would check nothing and still pass.
    ASSERT_GT(allocations, 0) << scenario.name;
    for (int nth = 0; nth < allocations; ++nth) {
      StandInPlatform platform;
      scenario.prepare(platform);
      // Set after the preparation, right before the action is called.
      platform.FailAllocation(nth);
      EXPECT_EQ(scenario.action(StandInPlatform::kSession), ERROR_INSTALL_FAILURE)
          << scenario.name << ", allocation " << nth;
      // Lines from before the failure may have been sent, and later ones may be missing, but there
      // must be no more than in the undisturbed run: an extra one would be a line about the
      // failure itself.
      EXPECT_LE(platform.ReceivedMessages().size(), lines) << scenario.name << ", allocation " << nth;
      ExpectNothingLeftOpen(platform, std::string(scenario.name) + ", allocation " + std::to_string(nth));
      // A program that was started is waited for to its end (or ended), and never left blocked on
      // its pipe; no restart is asked for a launch that failed.
      EXPECT_TRUE(platform.Count(Op::WaitForSingleObject) == 0 || platform.ProgramEnded())
          << scenario.name << ", allocation " << nth;
      EXPECT_FALSE(platform.RebootAtEnd()) << scenario.name << ", allocation " << nth;
      ++swept;
    }
  }
  // Guards against a sweep that has shrunk to almost nothing. The number also goes into the test
  // report, where a change can be noticed.
  EXPECT_GT(swept, 10);
  RecordProperty("allocations_swept", swept);
}

}  // namespace
