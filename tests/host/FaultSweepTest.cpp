// SPDX-License-Identifier: MIT
// Each action's successful run is recorded, then every engine and platform call in it fails in
// turn; the outcome must be the one the action promises for that failure. A run that logs lines is
// swept once more with each logging call failing as well: that changes nothing but the one line.
#include "CustomActions.h"
#include "TestSupport.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

using Strings = std::vector<std::string>;

struct Outcome {
  Outcome(UINT code = ERROR_SUCCESS, Strings logged = {}, std::map<std::string, std::string> left = {},
          Strings notAllowed = {})
      : result(code), lines(std::move(logged)), properties(std::move(left)), forbidden(std::move(notAllowed)) {}

  UINT result = ERROR_SUCCESS;
  Strings lines;
  std::map<std::string, std::string> properties;  // watched property -> value, "<unset>" when absent
  Strings forbidden;  // calls made in the installation script that Windows does not allow there

  bool operator==(const Outcome& other) const {
    return result == other.result && lines == other.lines && properties == other.properties &&
           forbidden == other.forbidden;
  }
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  out << "result " << outcome.result << ", lines " << ::testing::PrintToString(outcome.lines) << ", properties "
      << ::testing::PrintToString(outcome.properties) << ", forbidden " << ::testing::PrintToString(outcome.forbidden);
  return out;
}

using Position = std::pair<Op, int>;  // an operation, and how many calls of it came before

struct SweptAction {
  const char* name;
  UINT (*action)(MSIHANDLE);
  RunMode mode;
  std::vector<std::pair<std::u16string, std::u16string>> given;
  std::vector<std::u16string> watched;
  // The promised outcome for each call of the successful run when that call fails.
  std::map<Position, Outcome> promised;
  DWORD exitCode = 3;  // of a launched program
  standin::Program program = {};
  Strings logged = {};  // by the successful run
};

// How each operation is made to fail.
std::uint32_t FailureAnswer(Op op) {
  switch (op) {
    case Op::MsiGetProperty:
    case Op::MsiSetProperty:
    case Op::MsiRecordSetString:
      return 1627;  // ERROR_FUNCTION_FAILED
    case Op::CreateProcess:
      return ERROR_FILE_NOT_FOUND;
    case Op::WaitForSingleObject:
      return WAIT_FAILED;
    case Op::GetExitCodeProcess:
      return 5;  // ERROR_ACCESS_DENIED
    case Op::CreatePipe:
      return ERROR_NOT_ENOUGH_MEMORY;
    case Op::SetHandleInformation:
      return ERROR_INVALID_HANDLE;
    case Op::PeekNamedPipe:
    case Op::ReadFile:
      return ERROR_BROKEN_PIPE;
    case Op::MultiByteToWideChar:
      return ERROR_INSUFFICIENT_BUFFER;
    case Op::MsiRecordSetInteger:
    case Op::MsiSetMode:
      return ERROR_INVALID_HANDLE;
    case Op::ResumeThread:
    case Op::TerminateProcess:
    case Op::CreateJobObject:
    case Op::AssignProcessToJobObject:
    case Op::TerminateJobObject:
      return 5;  // ERROR_ACCESS_DENIED
    case Op::InitializeProcThreadAttributeList:
    case Op::UpdateProcThreadAttribute:
      return ERROR_INVALID_PARAMETER;
    case Op::GetTickCount:  // cannot fail: the sweep leaves them out
    case Op::DeleteProcThreadAttributeList:
      return 0;
    case Op::MsiGetMode:  // FALSE is all that the engine answers when it cannot answer
    case Op::MsiCreateRecord:
    case Op::MsiProcessMessage:
    case Op::CloseHandle:
    case Op::SendMessageTimeout:
    case Op::MsiCloseHandle:
    case Op::GetLastError:
      return 0;
  }
  return 0;
}

std::vector<Position> Positions(const std::vector<Op>& ops) {
  std::map<Op, int> seen;
  std::vector<Position> positions;
  for (Op op : ops) {
    positions.emplace_back(op, seen[op]++);
  }
  return positions;
}

std::string Label(const SweptAction& swept, const std::vector<Position>& failing) {
  std::string label = swept.name;
  for (const auto& [op, nth] : failing) {
    label += std::string(", ") + standin::OpName(op) + " #" + std::to_string(nth) + " fails";
  }
  return label;
}

// Runs the action on a fresh platform with the calls at `failing` failing; checks that nothing is
// left open, and gives what the action left behind and the calls it made.
Outcome RunFailing(const SweptAction& swept, const std::vector<Position>& failing, std::vector<Op>* ops = nullptr) {
  StandInPlatform platform;
  platform.SetRunMode(swept.mode);
  for (const auto& [name, value] : swept.given) {
    platform.SetProperty(name, value);
  }
  platform.SetExitCode(swept.exitCode);
  platform.SetProgram(swept.program);
  for (const auto& [op, nth] : failing) {
    platform.Answer(op, nth, FailureAnswer(op));
  }
  Outcome outcome;
  outcome.result = swept.action(StandInPlatform::kSession);
  outcome.lines = NarrowAll(platform.LogLines());
  for (const auto& name : swept.watched) {
    const auto value = platform.Property(name);
    outcome.properties[Narrow(name)] = value ? Narrow(*value) : "<unset>";
  }
  outcome.forbidden = platform.ForbiddenInScript();
  const std::string label = Label(swept, failing);
  EXPECT_EQ(platform.OpenRecords(), 0u) << label;
  EXPECT_EQ(platform.OpenHandles(), 0u) << label;
  EXPECT_EQ(platform.OpenAllocations(), 0u) << label;
  EXPECT_TRUE(platform.Misuse().empty()) << label << ": " << ::testing::PrintToString(platform.Misuse());
  if (ops != nullptr) {
    *ops = platform.Ops();
  }
  return outcome;
}

std::vector<SweptAction> SweptActions() {
  auto sizeLine = [](const char* name) {
    return std::string("ERROR: MsiGetProperty() with name: ") + name + " returned: 1627 while making initial size call";
  };
  auto readLine = [](const char* name) {
    return std::string("ERROR: MsiGetProperty() with name: ") + name + " returned: 1627";
  };
  auto setLine = [](const char* name, const char* value) {
    return std::string("ERROR: MsiSetProperty() with name: ") + name + " and value: " + value + " returned: 1627";
  };
  using Props = std::map<std::string, std::string>;
  const Props portUntouched{{"LICENSE_SERVER_PORT", "080"}, {"PortNumberValid", "FALSE"}};
  const Props appdirUntouched{{"APPDIR", "C:\\\\App\\\\"}, {"AppdirNoTrailingBackslash", "old"}};
  // The launch's sweep, the same for both entry points in every mode; a successful run of the
  // checked one is one whose program ends with 0.
  auto launch = [&](const char* name, UINT (*action)(MSIHANDLE), RunMode mode, DWORD exitCode) {
    const Props untouched{{"CustomActionData", "tool.exe /x"}, {"LaunchProcessReturnValue", "old"}};
    const std::string published = std::to_string(exitCode);
    const Props launched{{"CustomActionData", "tool.exe /x"}, {"LaunchProcessReturnValue", published}};
    const bool immediate = mode == RunMode::Immediate;
    // In the script the program alone is shown, its arguments hidden.
    const std::string commandLine = immediate ? "tool.exe /x" : "tool.exe **********";
    std::map<Position, Outcome> promised{
        {{Op::MsiGetProperty, 0}, {1603, {sizeLine("CustomActionData")}, untouched}},
        {{Op::MsiGetProperty, 1}, {1603, {readLine("CustomActionData")}, untouched}},
        {{Op::CreateProcess, 0},
         {1603, {"ERROR: CreateProcess() with command line: " + commandLine + " returned: 2"}, untouched}},
        {{Op::WaitForSingleObject, 0}, {1603, {"ERROR: WaitForSingleObject() returned WAIT_FAILED"}, untouched}},
        {{Op::GetExitCodeProcess, 0}, {1603, {"ERROR: GetExitCodeProcess() returned: 5"}, untouched}},
        // The result of closing a handle is not examined.
        {{Op::CloseHandle, 0}, {0, {}, immediate ? launched : untouched}},
        {{Op::CloseHandle, 1}, {0, {}, immediate ? launched : untouched}},
    };
    if (immediate) {
      // An immediate run: FALSE is what the engine answers anyway.
      for (int nth = 0; nth < 3; ++nth) {
        promised[{Op::MsiGetMode, nth}] = {0, {}, launched};
      }
      promised[{Op::MsiSetProperty, 0}] = {1603, {setLine("LaunchProcessReturnValue", published.c_str())}, untouched};
    } else {
      // The modes asked before the run's own answer FALSE anyway. An engine that cannot answer
      // says FALSE to all three: the module takes it for an immediate run and writes.
      const int own = static_cast<int>(mode) - static_cast<int>(RunMode::Scheduled);
      for (int nth = 0; nth < own; ++nth) {
        promised[{Op::MsiGetMode, nth}] = {0, {}, untouched};
      }
      promised[{Op::MsiGetMode, own}] = {
          0, {}, launched, {"MsiSetPropertyW(LaunchProcessReturnValue, " + published + ")"}};
    }
    return SweptAction{name, action, mode,
                       {{u"CustomActionData", u"tool.exe /x"}, {u"LaunchProcessReturnValue", u"old"}},
                       {u"CustomActionData", u"LaunchProcessReturnValue"}, promised, exitCode};
  };
  // The quiet launch of a program that prints a line and an error without its newline and ends
  // with 0: its pipes, reads and lines come on top of the launch's own calls. A failed pipe or read
  // only ends the output there; a line that cannot be decoded or logged is only that line lost.
  auto quiet = [&](const char* name, RunMode mode) {
    const Props untouched{{"CustomActionData", "tool.exe /x"}, {"LaunchProcessReturnValue", "old"}};
    const Props launched{{"CustomActionData", "tool.exe /x"}, {"LaunchProcessReturnValue", "0"}};
    const bool immediate = mode == RunMode::Immediate;
    const Props ran = immediate ? launched : untouched;
    const Strings both{"one", "two"};
    const Outcome success{0, both, ran};
    const std::string commandLine = immediate ? "tool.exe /x" : "tool.exe **********";
    const std::string waitFailed = "ERROR: WaitForSingleObject() returned WAIT_FAILED";
    std::map<Position, Outcome> promised{
        {{Op::MsiGetProperty, 0}, {1603, {sizeLine("CustomActionData")}, untouched}},
        {{Op::MsiGetProperty, 1}, {1603, {readLine("CustomActionData")}, untouched}},
        {{Op::CreatePipe, 0}, {1603, {"ERROR: CreatePipe() returned: 8"}, untouched}},
        {{Op::CreatePipe, 1}, {1603, {"ERROR: CreatePipe() returned: 8"}, untouched}},
        {{Op::SetHandleInformation, 0}, {1603, {"ERROR: SetHandleInformation() returned: 6"}, untouched}},
        {{Op::CreateProcess, 0},
         {1603, {"ERROR: CreateProcess() with command line: " + commandLine + " returned: 2"}, untouched}},
        {{Op::PeekNamedPipe, 0}, {0, {}, ran}},
        {{Op::WaitForSingleObject, 0}, {1603, {waitFailed}, untouched}},
        {{Op::PeekNamedPipe, 1}, {0, {}, ran}},
        {{Op::ReadFile, 0}, {0, {}, ran}},
        {{Op::MultiByteToWideChar, 0}, {0, {"two"}, ran}},
        {{Op::WaitForSingleObject, 1}, {1603, {"one", waitFailed}, untouched}},
        {{Op::PeekNamedPipe, 2}, {0, {"one"}, ran}},
        {{Op::ReadFile, 1}, {0, {"one"}, ran}},
        {{Op::MultiByteToWideChar, 1}, {0, {"one"}, ran}},
        {{Op::GetExitCodeProcess, 0}, {1603, {"one", "two", "ERROR: GetExitCodeProcess() returned: 5"}, untouched}},
    };
    // The result of closing a handle is not examined: the input's write end, the program's ends,
    // the read end, the process and the thread.
    for (int nth = 0; nth < 6; ++nth) {
      promised[{Op::CloseHandle, nth}] = success;
    }
    for (int line = 0; line < 2; ++line) {
      for (Op logging : {Op::MsiCreateRecord, Op::MsiRecordSetString, Op::MsiProcessMessage}) {
        promised[{logging, line}] = {0, {both[1 - line]}, ran};
      }
      promised[{Op::MsiCloseHandle, line}] = success;
    }
    if (immediate) {
      // Before the launch the modes tell whether the output may be logged, after it whether the
      // exit code can be published; FALSE is what the engine answers anyway. A list of hidden
      // properties that cannot be read hides the output.
      for (int nth = 0; nth < 6; ++nth) {
        promised[{Op::MsiGetMode, nth}] = success;
      }
      promised[{Op::MsiGetProperty, 2}] = {0, {"NOTE: output not logged: CustomActionData is hidden"}, launched};
      promised[{Op::MsiGetProperty, 3}] = {0, {"NOTE: output not logged: CustomActionData is hidden"}, launched};
      promised[{Op::MsiSetProperty, 0}] = {1603, {"one", "two", setLine("LaunchProcessReturnValue", "0")}, untouched};
    } else {
      // Each question comes twice. An engine that cannot answer the first time makes the module
      // read the list of hidden properties; the second time, write the exit code.
      const int own = static_cast<int>(mode) - static_cast<int>(RunMode::Scheduled);
      for (int nth = 0; nth < own; ++nth) {
        promised[{Op::MsiGetMode, nth}] = success;
        promised[{Op::MsiGetMode, own + 1 + nth}] = success;
      }
      promised[{Op::MsiGetMode, own}] = {
          0, both, untouched, {"MsiGetPropertyW(MsiHiddenProperties, 0)", "MsiGetPropertyW(MsiHiddenProperties, 1)"}};
      promised[{Op::MsiGetMode, 2 * own + 1}] = {0, both, launched, {"MsiSetPropertyW(LaunchProcessReturnValue, 0)"}};
    }
    SweptAction swept{name, LaunchProcessSyncQuiet, mode,
                      {{u"CustomActionData", u"tool.exe /x"}, {u"LaunchProcessReturnValue", u"old"}},
                      {u"CustomActionData", u"LaunchProcessReturnValue"}, promised, 0};
    swept.program = {{{standin::ProgramWrite::kOutput, "one\r\n"}, {standin::ProgramWrite::kError, "two"}}};
    swept.logged = both;
    return swept;
  };
  return {
      {"ValidatePortNumber",
       ValidatePortNumber,
       RunMode::Immediate,
       {{u"LICENSE_SERVER_PORT", u"080"}, {u"PortNumberValid", u"TRUE"}},
       {u"LICENSE_SERVER_PORT", u"PortNumberValid"},
       {
           {{Op::MsiSetProperty, 0},
            {1603, {setLine("PortNumberValid", "FALSE")}, {{"LICENSE_SERVER_PORT", "080"}, {"PortNumberValid", "TRUE"}}}},
           {{Op::MsiGetProperty, 0}, {1603, {sizeLine("LICENSE_SERVER_PORT")}, portUntouched}},
           {{Op::MsiGetProperty, 1}, {1603, {readLine("LICENSE_SERVER_PORT")}, portUntouched}},
           {{Op::MsiSetProperty, 1}, {1603, {setLine("LICENSE_SERVER_PORT", "80")}, portUntouched}},
           {{Op::MsiSetProperty, 2},
            {1603, {setLine("PortNumberValid", "TRUE")}, {{"LICENSE_SERVER_PORT", "80"}, {"PortNumberValid", "FALSE"}}}},
       }},
      {"RemoveAppdirTrailingBackslash",
       RemoveAppdirTrailingBackslash,
       RunMode::Immediate,
       {{u"APPDIR", u"C:\\App\\"}, {u"AppdirNoTrailingBackslash", u"old"}},
       {u"APPDIR", u"AppdirNoTrailingBackslash"},
       {
           {{Op::MsiGetProperty, 0}, {1603, {sizeLine("APPDIR")}, appdirUntouched}},
           {{Op::MsiGetProperty, 1}, {1603, {readLine("APPDIR")}, appdirUntouched}},
           {{Op::MsiSetProperty, 0}, {1603, {setLine("AppdirNoTrailingBackslash", "C:\\\\App")}, appdirUntouched}},
       }},
      launch("LaunchProcessSync", LaunchProcessSync, RunMode::Immediate, 3),
      launch("LaunchProcessSync deferred", LaunchProcessSync, RunMode::Scheduled, 3),
      launch("LaunchProcessSyncChecked", LaunchProcessSyncChecked, RunMode::Immediate, 0),
      launch("LaunchProcessSyncChecked rollback", LaunchProcessSyncChecked, RunMode::Rollback, 0),
      quiet("LaunchProcessSyncQuiet", RunMode::Immediate),
      quiet("LaunchProcessSyncQuiet deferred", RunMode::Scheduled),
      quiet("LaunchProcessSyncQuiet commit", RunMode::Commit),
      {"RefreshEnvironmentVariables",
       RefreshEnvironmentVariables,
       RunMode::Immediate,
       {},
       {},
       {
           {{Op::SendMessageTimeout, 0}, {0, {}, {}}},  // best effort
       }},
  };
}

bool IsLoggingCall(Op op) {
  return op == Op::MsiCreateRecord || op == Op::MsiRecordSetString || op == Op::MsiProcessMessage;
}

TEST(FaultSweepTest, EveryCallOfASuccessfulRunFailsInTurnWithThePromisedOutcome) {
  int swept = 0;
  int sweptLogging = 0;
  for (const SweptAction& action : SweptActions()) {
    // The fault points are the calls that a clean run reaches: a new call is swept as soon as it
    // is made, and needs a promise.
    std::vector<Op> ops;
    const Outcome success = RunFailing(action, {}, &ops);
    ASSERT_EQ(success.result, ERROR_SUCCESS) << action.name;
    EXPECT_EQ(success.lines, action.logged) << action.name;
    const std::vector<Position> reached = Positions(ops);
    for (const auto& [position, outcome] : action.promised) {
      EXPECT_TRUE(std::find(reached.begin(), reached.end(), position) != reached.end())
          << Label(action, {position}) << ": promised, but a clean run makes no such call";
    }
    for (const Position& position : reached) {
      const auto promised = action.promised.find(position);
      if (promised == action.promised.end()) {
        ADD_FAILURE() << Label(action, {position}) << ": a call that the sweep has no promised outcome for";
        continue;
      }
      std::vector<Op> failingOps;
      EXPECT_EQ(RunFailing(action, {position}, &failingOps), promised->second) << Label(action, {position});
      ++swept;
      // A logging call that fails has already lost its own line.
      if (promised->second.lines.empty() || IsLoggingCall(position.first)) {
        continue;
      }
      // The same failure with one of its lines lost on the way: each logging call fails in turn,
      // the nth of each kind carrying the nth line.
      const int before = sweptLogging;
      for (const Position& logging : Positions(failingOps)) {
        if (IsLoggingCall(logging.first)) {
          Outcome lost = promised->second;
          lost.lines.erase(lost.lines.begin() + logging.second);
          EXPECT_EQ(RunFailing(action, {position, logging}), lost) << Label(action, {position, logging});
          ++sweptLogging;
        }
      }
      EXPECT_GT(sweptLogging, before) << Label(action, {position}) << ": a logged failure that made no logging call";
    }
  }
  RecordProperty("calls_swept", swept);
  RecordProperty("logging_calls_swept", sweptLogging);
}

}  // namespace
