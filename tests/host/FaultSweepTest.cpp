// Each action's successful run is recorded, then every engine and platform call in it fails in
// turn; the outcome must be the one the action promises for that failure. A failure that logs a
// line is swept once more with each logging call failing as well: that changes nothing but the line.
#include "CustomActions.h"
#include "TestSupport.h"

#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace {

using Strings = std::vector<std::string>;

struct Outcome {
  UINT result = ERROR_SUCCESS;
  Strings lines;
  std::map<std::string, std::string> properties;  // watched property -> value, "<unset>" when absent

  bool operator==(const Outcome& other) const {
    return result == other.result && lines == other.lines && properties == other.properties;
  }
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  out << "result " << outcome.result << ", lines " << ::testing::PrintToString(outcome.lines) << ", properties "
      << ::testing::PrintToString(outcome.properties);
  return out;
}

struct SweptAction {
  const char* name;
  UINT (*action)(MSIHANDLE);
  std::vector<std::pair<std::u16string, std::u16string>> given;
  std::vector<std::u16string> watched;
  // The promised outcome when call `nth` of `op` fails.
  std::function<std::optional<Outcome>(Op op, int nth)> expected;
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

const char* OpName(Op op) {
  static const std::map<Op, const char*> names = {
      {Op::MsiGetProperty, "MsiGetPropertyW"},     {Op::MsiSetProperty, "MsiSetPropertyW"},
      {Op::MsiCreateRecord, "MsiCreateRecord"},    {Op::MsiRecordSetString, "MsiRecordSetStringW"},
      {Op::MsiProcessMessage, "MsiProcessMessage"}, {Op::MsiCloseHandle, "MsiCloseHandle"},
      {Op::CreateProcess, "CreateProcessW"},       {Op::WaitForSingleObject, "WaitForSingleObject"},
      {Op::GetExitCodeProcess, "GetExitCodeProcess"}, {Op::CloseHandle, "CloseHandle"},
      {Op::GetLastError, "GetLastError"},          {Op::SendMessageTimeout, "SendMessageTimeoutW"}};
  return names.at(op);
}

Outcome Observe(const SweptAction& swept, StandInPlatform& platform, UINT result) {
  Outcome outcome;
  outcome.result = result;
  outcome.lines = NarrowAll(platform.LogLines());
  for (const auto& name : swept.watched) {
    const auto value = platform.Property(name);
    outcome.properties[Narrow(name)] = value ? Narrow(*value) : "<unset>";
  }
  return outcome;
}

void Prepare(const SweptAction& swept, StandInPlatform& platform) {
  for (const auto& [name, value] : swept.given) {
    platform.SetProperty(name, value);
  }
  platform.SetExitCode(3);
}

void ExpectClean(const StandInPlatform& platform, const std::string& label) {
  EXPECT_EQ(platform.OpenRecords(), 0u) << label;
  EXPECT_EQ(platform.OpenHandles(), 0u) << label;
  EXPECT_EQ(platform.OpenAllocations(), 0u) << label;
  EXPECT_TRUE(platform.Misuse().empty()) << label << ": " << ::testing::PrintToString(platform.Misuse());
}

// Positions of a run as (operation, how many of it came before).
std::vector<std::pair<Op, int>> Positions(const std::vector<Op>& ops) {
  std::map<Op, int> seen;
  std::vector<std::pair<Op, int>> positions;
  for (Op op : ops) {
    positions.emplace_back(op, seen[op]++);
  }
  return positions;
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
  return {
      {"ValidatePortNumber",
       ValidatePortNumber,
       {{u"LICENSE_SERVER_PORT", u"080"}, {u"PortNumberValid", u"TRUE"}},
       {u"LICENSE_SERVER_PORT", u"PortNumberValid"},
       [=](Op op, int nth) -> std::optional<Outcome> {
         const Props untouched{{"LICENSE_SERVER_PORT", "080"}, {"PortNumberValid", "FALSE"}};
         if (op == Op::MsiSetProperty && nth == 0) {
           return Outcome{1603, {setLine("PortNumberValid", "FALSE")}, {{"LICENSE_SERVER_PORT", "080"}, {"PortNumberValid", "TRUE"}}};
         }
         if (op == Op::MsiGetProperty && nth == 0) return Outcome{1603, {sizeLine("LICENSE_SERVER_PORT")}, untouched};
         if (op == Op::MsiGetProperty && nth == 1) return Outcome{1603, {readLine("LICENSE_SERVER_PORT")}, untouched};
         if (op == Op::MsiSetProperty && nth == 1) {
           return Outcome{1603, {setLine("LICENSE_SERVER_PORT", "80")}, untouched};
         }
         if (op == Op::MsiSetProperty && nth == 2) {
           return Outcome{1603, {setLine("PortNumberValid", "TRUE")}, {{"LICENSE_SERVER_PORT", "80"}, {"PortNumberValid", "FALSE"}}};
         }
         return std::nullopt;
       }},
      {"RemoveAppdirTrailingBackslash",
       RemoveAppdirTrailingBackslash,
       {{u"APPDIR", u"C:\\App\\"}, {u"AppdirNoTrailingBackslash", u"old"}},
       {u"APPDIR", u"AppdirNoTrailingBackslash"},
       [=](Op op, int nth) -> std::optional<Outcome> {
         const Props untouched{{"APPDIR", "C:\\\\App\\\\"}, {"AppdirNoTrailingBackslash", "old"}};
         if (op == Op::MsiGetProperty && nth == 0) return Outcome{1603, {sizeLine("APPDIR")}, untouched};
         if (op == Op::MsiGetProperty && nth == 1) return Outcome{1603, {readLine("APPDIR")}, untouched};
         if (op == Op::MsiSetProperty && nth == 0) {
           return Outcome{1603, {setLine("AppdirNoTrailingBackslash", "C:\\\\App")}, untouched};
         }
         return std::nullopt;
       }},
      {"LaunchProcessSync",
       LaunchProcessSync,
       {{u"CustomActionData", u"tool.exe /x"}, {u"LaunchProcessReturnValue", u"old"}},
       {u"CustomActionData", u"LaunchProcessReturnValue"},
       [=](Op op, int nth) -> std::optional<Outcome> {
         const Props untouched{{"CustomActionData", "tool.exe /x"}, {"LaunchProcessReturnValue", "old"}};
         if (op == Op::MsiGetProperty && nth == 0) return Outcome{1603, {sizeLine("CustomActionData")}, untouched};
         if (op == Op::MsiGetProperty && nth == 1) return Outcome{1603, {readLine("CustomActionData")}, untouched};
         if (op == Op::CreateProcess) {
           return Outcome{1603, {"ERROR: CreateProcess() with command line: tool.exe /x returned: 2"}, untouched};
         }
         if (op == Op::WaitForSingleObject) {
           return Outcome{1603, {"ERROR: WaitForSingleObject() returned WAIT_FAILED"}, untouched};
         }
         if (op == Op::GetExitCodeProcess) {
           return Outcome{1603, {"ERROR: GetExitCodeProcess() returned: 5"}, untouched};
         }
         if (op == Op::CloseHandle) {  // its result is not examined
           return Outcome{0, {}, {{"CustomActionData", "tool.exe /x"}, {"LaunchProcessReturnValue", "3"}}};
         }
         if (op == Op::MsiSetProperty && nth == 0) {
           return Outcome{1603, {setLine("LaunchProcessReturnValue", "3")}, untouched};
         }
         return std::nullopt;
       }},
      {"RefreshEnvironmentVariables",
       RefreshEnvironmentVariables,
       {},
       {},
       [](Op op, int) -> std::optional<Outcome> {
         if (op == Op::SendMessageTimeout) return Outcome{0, {}, {}};  // best effort
         return std::nullopt;
       }},
  };
}

TEST(FaultSweepTest, EveryCallOfASuccessfulRunFailsInTurnWithThePromisedOutcome) {
  int swept = 0;
  int sweptLogging = 0;
  for (const SweptAction& action : SweptActions()) {
    std::vector<Op> ops;
    {
      StandInPlatform platform;
      Prepare(action, platform);
      ASSERT_EQ(action.action(StandInPlatform::kSession), ERROR_SUCCESS) << action.name;
      EXPECT_TRUE(platform.ReceivedMessages().empty()) << action.name;
      ops = platform.Ops();
    }
    for (const auto& [op, nth] : Positions(ops)) {
      const std::string label = std::string(action.name) + ", " + OpName(op) + " #" + std::to_string(nth);
      const std::optional<Outcome> expected = action.expected(op, nth);
      if (!expected) {
        ADD_FAILURE() << label << ": a call that the sweep has no promised outcome for";
        continue;
      }
      std::vector<Op> failingOps;
      {
        StandInPlatform platform;
        Prepare(action, platform);
        platform.Answer(op, nth, FailureAnswer(op));
        const UINT result = action.action(StandInPlatform::kSession);
        EXPECT_EQ(Observe(action, platform, result), *expected) << label;
        ExpectClean(platform, label);
        failingOps = platform.Ops();
        ++swept;
      }
      if (expected->lines.empty()) {
        continue;
      }
      // The same failure with its line lost on the way: each logging call fails in turn.
      for (const auto& [logOp, logNth] : Positions(failingOps)) {
        if (logOp != Op::MsiCreateRecord && logOp != Op::MsiRecordSetString && logOp != Op::MsiProcessMessage) {
          continue;
        }
        const std::string logLabel = label + ", then " + OpName(logOp);
        StandInPlatform platform;
        Prepare(action, platform);
        platform.Answer(op, nth, FailureAnswer(op));
        platform.Answer(logOp, logNth, FailureAnswer(logOp));
        Outcome lost = *expected;
        lost.lines.clear();
        const UINT result = action.action(StandInPlatform::kSession);
        EXPECT_EQ(Observe(action, platform, result), lost) << logLabel;
        ExpectClean(platform, logLabel);
        ++sweptLogging;
      }
    }
  }
  // Every call of the four successful runs, and three logging calls behind each logged failure.
  EXPECT_EQ(swept, 5 + 3 + 8 + 1);
  EXPECT_EQ(sweptLogging, 3 * (5 + 3 + 6));
  RecordProperty("calls_swept", swept);
  RecordProperty("logging_calls_swept", sweptLogging);
}

}  // namespace
