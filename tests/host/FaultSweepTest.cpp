// SPDX-License-Identifier: MIT
// Each action's clean run is recorded, then every engine and platform call in it fails in turn; the
// outcome must be the one the action promises for that failure. A run that logs lines is swept once
// more with each logging call failing as well: that changes nothing but the one line. A clean run
// is a successful one, or one that ends as it is meant to (the quiet launch's time limit and
// cancel).
#include "CustomActions.h"
#include "TestSupport.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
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
  Strings logged = {};  // by the clean run
  UINT result = ERROR_SUCCESS;  // of the clean run
  std::function<void(StandInPlatform&)> prepare = {};  // what else the engine does in every run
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
    case Op::GetTickCount:
    case Op::DeleteProcThreadAttributeList:
      return 0;  // it cannot fail: left out (CannotFail)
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

// The clock, the last error and the deletion of an attribute list have no failure.
bool CannotFail(Op op) {
  return op == Op::GetTickCount || op == Op::GetLastError || op == Op::DeleteProcThreadAttributeList;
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
  if (swept.prepare) {
    swept.prepare(platform);
  }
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
  ExpectNothingLeftOpen(platform, label);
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
  // The quiet launch. Its pipes, list, job, reads, lines and signs of life come on top of the
  // launch's own calls. A failed pipe or read only ends the output there; a line that cannot be
  // decoded in UTF-8 is read in the OEM code page, one that cannot be logged is only that line lost;
  // a sign of life lost is a chance to cancel missed; a job that cannot be had leaves the program
  // outside one, unless a time limit needs it.
  struct Quiet {
    const char* name;
    RunMode mode;
    std::u16string settings;
    standin::Program program;
    DWORD exitCode;
    UINT result;
    Strings output;  // the program's lines as the clean run logs them
    Strings after;   // the lines that follow them there
    bool limited;    // the settings give a time limit
    std::function<void(StandInPlatform&)> prepare;
    bool job = true;  // the program can be had in a job
    Strings before = {};  // the lines logged before the program starts
  };
  auto quiet = [&](const Quiet& q, std::map<Position, Outcome> loop) {
    const std::u16string data = q.settings + u"tool.exe /x";
    const std::string given = Narrow(data);
    const Props untouched{{"CustomActionData", given}, {"LaunchProcessReturnValue", "old"}};
    const bool immediate = q.mode == RunMode::Immediate;
    const bool ownEnd = q.result != ERROR_INSTALL_USEREXIT && q.after.size() <= 1 &&
                        (q.after.empty() || q.after[0].find("time limit") == std::string::npos);
    const Props launched{{"CustomActionData", given}, {"LaunchProcessReturnValue", std::to_string(q.exitCode)}};
    const Props ran = immediate && ownEnd ? launched : untouched;
    auto with = [](Strings first, const Strings& then) {
      first.insert(first.end(), then.begin(), then.end());
      return first;
    };
    const Strings all = with(with(q.before, q.output), q.after);
    const Outcome clean{q.result, all, ran};
    const std::string commandLine = immediate ? "tool.exe /x" : "tool.exe **********";
    auto noJob = [&](const char* call) -> Outcome {
      if (q.limited) {
        return {1603, {std::string("ERROR: no job for the launched program, its time limit cannot be kept: ") + call + " returned: 5"},
                untouched};
      }
      return {q.result, with({std::string("NOTE: no job for the launched program, a cancel ends it alone: ") + call + " returned: 5"}, all),
              ran};
    };
    std::map<Position, Outcome> promised{
        {{Op::MsiGetProperty, 0}, {1603, {sizeLine("CustomActionData")}, untouched}},
        {{Op::MsiGetProperty, 1}, {1603, {readLine("CustomActionData")}, untouched}},
        {{Op::CreatePipe, 0}, {1603, {"ERROR: CreatePipe() returned: 8"}, untouched}},
        {{Op::CreatePipe, 1}, {1603, {"ERROR: CreatePipe() returned: 8"}, untouched}},
        {{Op::SetHandleInformation, 0}, {1603, {"ERROR: SetHandleInformation() returned: 6"}, untouched}},
        // Without the size, the list's block has none, and the platform says it is too small.
        {{Op::InitializeProcThreadAttributeList, 0}, {1603, {"ERROR: InitializeProcThreadAttributeList() returned: 122"}, untouched}},
        {{Op::InitializeProcThreadAttributeList, 1}, {1603, {"ERROR: InitializeProcThreadAttributeList() returned: 87"}, untouched}},
        {{Op::UpdateProcThreadAttribute, 0}, {1603, {"ERROR: UpdateProcThreadAttribute() returned: 87"}, untouched}},
        {{Op::CreateProcess, 0},
         {1603, with(q.before, {"ERROR: CreateProcess() with command line: " + commandLine + " returned: 2"}), untouched}},
        {{Op::ResumeThread, 0}, {1603, with(q.before, {"ERROR: ResumeThread() returned: 5"}), untouched}},
    };
    const bool jobs = q.job;
    if (jobs) {
      promised[{Op::CreateJobObject, 0}] = noJob("CreateJobObject()");
      promised[{Op::AssignProcessToJobObject, 0}] = noJob("AssignProcessToJobObject()");
    }
    // The result of closing a handle is not examined: the input's write end, the program's ends,
    // the read end, the process, the thread and the job.
    for (int nth = 0; nth < (jobs ? 7 : 6); ++nth) {
      promised[{Op::CloseHandle, nth}] = clean;
    }
    if (ownEnd) {
      promised[{Op::GetExitCodeProcess, 0}] =
          {1603, with(with(q.before, q.output), {"ERROR: GetExitCodeProcess() returned: 5"}), untouched};
    }
    const std::string code = std::to_string(q.exitCode);
    if (immediate) {
      // The modes tell, once, whether the output may be logged and the exit code published: FALSE
      // is what the engine answers anyway. A list of hidden properties that cannot be read hides
      // the output.
      for (int nth = 0; nth < 3; ++nth) {
        promised[{Op::MsiGetMode, nth}] = clean;
      }
      const Outcome hidden{
          q.result,
          with(with(q.before, q.output.empty() ? Strings{} : Strings{"NOTE: output not logged: CustomActionData is hidden"}), q.after),
          ran};
      promised[{Op::MsiGetProperty, 2}] = hidden;
      promised[{Op::MsiGetProperty, 3}] = hidden;
      if (ownEnd) {
        promised[{Op::MsiSetProperty, 0}] =
            {1603, with(with(q.before, q.output), {setLine("LaunchProcessReturnValue", code.c_str())}), untouched};
      }
    } else {
      // The modes asked before the run's own answer FALSE anyway. An engine that cannot answer the
      // run's own says FALSE to all three: the module takes the run for an immediate one, reads the
      // list of hidden properties and, at its own end, writes the exit code.
      const int own = static_cast<int>(q.mode) - static_cast<int>(RunMode::Scheduled);
      for (int nth = 0; nth < own; ++nth) {
        promised[{Op::MsiGetMode, nth}] = clean;
      }
      Strings forbidden{"MsiGetPropertyW(MsiHiddenProperties, 0)", "MsiGetPropertyW(MsiHiddenProperties, 1)"};
      if (ownEnd) {
        forbidden.push_back("MsiSetPropertyW(LaunchProcessReturnValue, " + code + ")");
      }
      promised[{Op::MsiGetMode, own}] = {q.result, all, ownEnd ? launched : untouched, forbidden};
    }
    for (auto& [position, outcome] : loop) {
      promised[position] = outcome;
    }
    SweptAction swept{q.name, LaunchProcessSyncQuiet, q.mode, {{u"CustomActionData", data}, {u"LaunchProcessReturnValue", u"old"}},
                      {u"CustomActionData", u"LaunchProcessReturnValue"}, promised, q.exitCode};
    swept.program = q.program;
    swept.logged = all;
    swept.result = q.result;
    swept.prepare = q.prepare;
    return swept;
  };
  // The relay of a program that prints a line and an error without its newline and ends at once:
  // two looks at the pipe before it ends, one after; its two lines, each decoded and logged.
  auto relayed = [&](const Strings& output, const Strings& after, UINT result, const Props& ran,
                     const Props& untouched) {
    const std::string waitFailed = "ERROR: WaitForSingleObject() returned WAIT_FAILED";
    const Outcome clean{result, [&] { Strings all = output; all.insert(all.end(), after.begin(), after.end()); return all; }(), ran};
    std::map<Position, Outcome> loop{
        {{Op::PeekNamedPipe, 0}, {result, after, ran}},
        {{Op::WaitForSingleObject, 0}, {1603, {waitFailed}, untouched}},
        {{Op::PeekNamedPipe, 1}, {result, after, ran}},
        {{Op::ReadFile, 0}, {result, after, ran}},
        {{Op::WaitForSingleObject, 1}, {1603, {output[0], waitFailed}, untouched}},
        {{Op::PeekNamedPipe, 2}, {result, [&] { Strings l{output[0]}; l.insert(l.end(), after.begin(), after.end()); return l; }(), ran}},
        {{Op::ReadFile, 1}, {result, [&] { Strings l{output[0]}; l.insert(l.end(), after.begin(), after.end()); return l; }(), ran}},
        // A line that is not UTF-8 to the platform is read in the OEM code page.
        {{Op::MultiByteToWideChar, 0}, clean},
        {{Op::MultiByteToWideChar, 1}, clean},
    };
    for (int line = 0; line < 2; ++line) {
      Strings lost = clean.lines;
      lost.erase(lost.begin() + line);
      for (Op logging : {Op::MsiCreateRecord, Op::MsiRecordSetString, Op::MsiProcessMessage}) {
        loop[{logging, line}] = {result, lost, ran};
      }
      loop[{Op::MsiCloseHandle, line}] = clean;
    }
    return loop;
  };
  const standin::Program printsTwo{{{standin::ProgramWrite::kOutput, "one\r\n"}, {standin::ProgramWrite::kError, "two"}}};
  const Strings both{"> one", "> two"};
  auto props = [](const std::u16string& data, const std::string& value) {
    return Props{{"CustomActionData", Narrow(data)}, {"LaunchProcessReturnValue", value}};
  };
  // A program that prints one line and then runs on until the module ends it, at `endsAt` ms: a
  // look at the pipe each turn, a wait of 50 ms (none right after the line was read), a sign of
  // life every 500 ms (a record of two numbers), the end by the job (or the program alone without
  // one), a wait for that end and a last look. `before` lines come before the program's.
  auto lasting = [&](const std::u16string& data, DWORD endsAt, const Strings& before, const Strings& after, UINT result,
                     bool job) {
    const std::string waitFailed = "ERROR: WaitForSingleObject() returned WAIT_FAILED";
    const Props untouched = props(data, "old");
    const Strings line{"> working"};
    auto join = [](std::initializer_list<const Strings*> parts) {
      Strings joined;
      for (const Strings* part : parts) {
        joined.insert(joined.end(), part->begin(), part->end());
      }
      return joined;
    };
    const Outcome clean{result, join({&before, &line, &after}), untouched};
    const Outcome lineLost{result, join({&before, &after}), untouched};
    const int turns = static_cast<int>(endsAt / 50) + 1;  // waits before the end
    const int signs = static_cast<int>(endsAt / 500);
    std::map<Position, Outcome> loop;
    // The first look finds nothing, the second the line; a pipe lost after that loses nothing.
    for (int nth = 0; nth <= turns + 1; ++nth) {
      loop[{Op::PeekNamedPipe, nth}] = nth < 2 ? lineLost : clean;
    }
    loop[{Op::ReadFile, 0}] = lineLost;
    loop[{Op::MultiByteToWideChar, 0}] = clean;
    for (int nth = 0; nth <= turns; ++nth) {
      const Strings shown = nth == 0 ? Strings{waitFailed} : Strings{line[0], waitFailed};
      loop[{Op::WaitForSingleObject, nth}] = {1603, join({&before, &shown}), untouched};
    }
    const Strings stopped{line[0], job ? "ERROR: TerminateJobObject() returned: 5" : "ERROR: TerminateProcess() returned: 5"};
    loop[{job ? Op::TerminateJobObject : Op::TerminateProcess, 0}] = {1603, join({&before, &stopped}), untouched};
    // The records: the lines before, the program's, the signs', the end's.
    const int first = static_cast<int>(before.size());
    for (int nth = 0; nth < first; ++nth) {
      Strings rest = before;
      rest.erase(rest.begin() + nth);
      loop[{Op::MsiCreateRecord, nth}] = loop[{Op::MsiRecordSetString, nth}] = loop[{Op::MsiProcessMessage, nth}] =
          {result, join({&rest, &line, &after}), untouched};
      loop[{Op::MsiCloseHandle, nth}] = clean;
    }
    loop[{Op::MsiCreateRecord, first}] = loop[{Op::MsiRecordSetString, first}] = loop[{Op::MsiProcessMessage, first}] =
        lineLost;
    loop[{Op::MsiCloseHandle, first}] = clean;
    // A sign lost is a chance missed: a cancel comes with the next one, half a second later, to
    // the same end.
    for (int sign = 0; sign < signs; ++sign) {
      loop[{Op::MsiCreateRecord, first + 1 + sign}] = clean;
      loop[{Op::MsiRecordSetInteger, 2 * sign}] = clean;
      loop[{Op::MsiRecordSetInteger, 2 * sign + 1}] = clean;
      loop[{Op::MsiProcessMessage, first + 1 + sign}] = clean;
      loop[{Op::MsiCloseHandle, first + 1 + sign}] = clean;
    }
    const int last = first + 1 + signs;
    loop[{Op::MsiCreateRecord, last}] = loop[{Op::MsiRecordSetString, first + 1}] = loop[{Op::MsiProcessMessage, last}] =
        {result, join({&before, &line}), untouched};
    loop[{Op::MsiCloseHandle, last}] = clean;
    return loop;
  };
  const standin::Program runsOn{{{standin::ProgramWrite::kOutput, "working\n"}}, false, false, standin::Program::kForever};
  const Strings limitLine{"ERROR: the launched program ran past its time limit of 1 s"};
  const Strings cancelLine{"NOTE: the installation was cancelled: the launched program was ended"};
  const Strings noJobLine{"NOTE: no job for the launched program, a cancel ends it alone: CreateJobObject() returned: 5"};
  const std::u16string settled = u"|timeout=60 success=0,3 dir=C:\\Work| tool.exe /x";
  const std::u16string limited = u"|timeout=1| tool.exe /x";
  const std::u16string rebooting = u"|reboot=3010| tool.exe /x";
  auto cancelAt = [](DWORD milliseconds) { return [milliseconds](StandInPlatform& p) { p.SetCancelAfter(milliseconds); }; };
  std::vector<SweptAction> quiets{
      quiet({"LaunchProcessSyncQuiet", RunMode::Immediate, u"", printsTwo, 0, ERROR_SUCCESS, both, {}, false, {}},
            relayed(both, {}, ERROR_SUCCESS, props(u"tool.exe /x", "0"), props(u"tool.exe /x", "old"))),
      quiet({"LaunchProcessSyncQuiet deferred, with settings", RunMode::Scheduled, u"|timeout=60 success=0,3 dir=C:\\Work| ",
             printsTwo, 3, ERROR_SUCCESS, both, {}, true, {}},
            relayed(both, {}, ERROR_SUCCESS, props(settled, "old"), props(settled, "old"))),
      quiet({"LaunchProcessSyncQuiet commit", RunMode::Commit, u"", printsTwo, 0, ERROR_SUCCESS, both, {}, false, {}},
            relayed(both, {}, ERROR_SUCCESS, props(u"tool.exe /x", "old"), props(u"tool.exe /x", "old"))),
      quiet({"LaunchProcessSyncQuiet past its time limit", RunMode::Immediate, u"|timeout=1| ", runsOn, 0,
             ERROR_INSTALL_FAILURE, {"> working"}, limitLine, true, {}},
            lasting(limited, 1000, {}, limitLine, ERROR_INSTALL_FAILURE, true)),
      quiet({"LaunchProcessSyncQuiet deferred, cancelled", RunMode::Scheduled, u"", runsOn, 0, ERROR_INSTALL_USEREXIT,
             {"> working"}, cancelLine, false, cancelAt(600)},
            lasting(u"tool.exe /x", 1000, {}, cancelLine, ERROR_INSTALL_USEREXIT, true)),
  };
  {
    // Without a job, and cancelled: the program alone is ended.
    Quiet q{"LaunchProcessSyncQuiet cancelled, with no job", RunMode::Immediate, u"", runsOn, 0, ERROR_INSTALL_USEREXIT,
            {"> working"}, cancelLine, false, [](StandInPlatform& p) {
              p.Answer(Op::CreateJobObject, 0, 5);
              p.SetCancelAfter(600);
            }, false, noJobLine};
    std::map<Position, Outcome> loop = lasting(u"tool.exe /x", 1000, noJobLine, cancelLine, ERROR_INSTALL_USEREXIT, false);
    const Props untouched = props(u"tool.exe /x", "old");
    // It fails in every run.
    loop[{Op::CreateJobObject, 0}] = {ERROR_INSTALL_USEREXIT, {noJobLine[0], "> working", cancelLine[0]}, untouched};
    quiets.push_back(quiet(q, loop));
  }
  {
    // A prerequisite whose 3010 asks for a restart.
    std::map<Position, Outcome> loop =
        relayed(both, {}, ERROR_SUCCESS, props(rebooting, "3010"), props(rebooting, "old"));
    loop[{Op::MsiSetMode, 0}] = {1603, {"> one", "> two", "ERROR: MsiSetMode() returned: 6"}, props(rebooting, "3010")};
    quiets.push_back(quiet({"LaunchProcessSyncQuiet asking for a restart", RunMode::Immediate, u"|reboot=3010| ", printsTwo,
                            3010, ERROR_SUCCESS, both, {}, false, {}},
                           loop));
  }
  std::vector<SweptAction> all{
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
      {"RefreshEnvironmentVariables",
       RefreshEnvironmentVariables,
       RunMode::Immediate,
       {},
       {},
       {
           {{Op::SendMessageTimeout, 0}, {0, {}, {}}},  // best effort
       }},
  };
  all.insert(all.end(), quiets.begin(), quiets.end());
  return all;
}

bool IsLoggingCall(Op op) {
  return op == Op::MsiCreateRecord || op == Op::MsiRecordSetString || op == Op::MsiProcessMessage;
}

TEST(FaultSweepTest, EveryCallOfASuccessfulRunFailsInTurnWithThePromisedOutcome) {
  int swept = 0;
  int sweptLogging = 0;
  std::set<Op> failed;
  for (const SweptAction& action : SweptActions()) {
    // The fault points are the calls that a clean run reaches: a new call is swept as soon as it
    // is made, and needs a promise.
    std::vector<Op> ops;
    const Outcome success = RunFailing(action, {}, &ops);
    ASSERT_EQ(success.result, action.result) << action.name;
    EXPECT_EQ(success.lines, action.logged) << action.name;
    const std::vector<Position> reached = Positions(ops);
    for (const auto& [position, outcome] : action.promised) {
      EXPECT_TRUE(std::find(reached.begin(), reached.end(), position) != reached.end())
          << Label(action, {position}) << ": promised, but a clean run makes no such call";
    }
    for (const Position& position : reached) {
      if (CannotFail(position.first)) {
        continue;
      }
      const auto promised = action.promised.find(position);
      if (promised == action.promised.end()) {
        ADD_FAILURE() << Label(action, {position}) << ": a call that the sweep has no promised outcome for";
        continue;
      }
      std::vector<Op> failingOps;
      EXPECT_EQ(RunFailing(action, {position}, &failingOps), promised->second) << Label(action, {position});
      ++swept;
      failed.insert(position.first);
      // A logging call that fails has already lost its own line.
      if (promised->second.lines.empty() || IsLoggingCall(position.first)) {
        continue;
      }
      // The same failure with one of its lines lost on the way: each logging call fails in turn,
      // the nth of each kind carrying the nth line. Where progress messages share the record calls,
      // the call that puts the text in alone says which line it is.
      const bool signs = std::count(failingOps.begin(), failingOps.end(), Op::MsiRecordSetInteger) != 0;
      const int before = sweptLogging;
      for (const Position& logging : Positions(failingOps)) {
        if (IsLoggingCall(logging.first) && (!signs || logging.first == Op::MsiRecordSetString)) {
          Outcome lost = promised->second;
          lost.lines.erase(lost.lines.begin() + logging.second);
          EXPECT_EQ(RunFailing(action, {position, logging}), lost) << Label(action, {position, logging});
          ++sweptLogging;
        }
      }
      EXPECT_GT(sweptLogging, before) << Label(action, {position}) << ": a logged failure that made no logging call";
    }
  }
  // Every operation that can fail fails in some action's run.
  for (int op = 0; op <= static_cast<int>(Op::DeleteProcThreadAttributeList); ++op) {
    EXPECT_TRUE(CannotFail(static_cast<Op>(op)) || failed.count(static_cast<Op>(op)) != 0)
        << standin::OpName(static_cast<Op>(op)) << ": no clean run makes this call, so no fault sweep reaches it";
  }
  RecordProperty("calls_swept", swept);
  RecordProperty("logging_calls_swept", sweptLogging);
}

}  // namespace
