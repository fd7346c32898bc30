// SPDX-License-Identifier: MIT
// msirun's command line, as msiexec's forms of one run: what reaches the engine, and what is refused.
#include "Invocation.h"
#include "TestSupport.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// Ten letters, ten bits: 0 to 4 and 7 to 11. Bits 5 and 6 stay clear, and v and x lie above, so
// '*' alone turns on neither of them.
constexpr std::uint32_t kAll = 0xF9F;  // '*': m e w u i o a r p c
constexpr std::uint32_t kVerbose = 0x1000;
constexpr std::uint32_t kExtra = 0x2000;
// The sum of the bits for o (0x4), m (0x80), u (0x100) and s (0x200).
constexpr std::uint32_t kOmus = 0x384;
// The braced form is what makes a target a product code. /i, /x and /f take one, and /a refuses
// it.
const std::u16string kCode = u"{11111111-2222-3333-4444-555555555555}";

// What one call of ReadInvocation gave: its answer, the run it filled in and the refusal as narrow
// text. The run is kept after a refusal too, because its result file has to be known even then.
struct Read {
  bool ok = false;
  Invocation run;
  std::string refusal;
};

// Hands the arguments over as an array of pointers with a count, the way a program receives them.
// The pointers lead into the caller's strings, which therefore have to outlive the call; the tests
// keep theirs for as long as they use the result.
Read ReadOf(const std::vector<std::u16string>& arguments) {
  std::vector<const char16_t*> pointers;
  for (const auto& argument : arguments) {
    pointers.push_back(argument.c_str());
  }
  Read read;
  WideText refusal;
  read.ok = ReadInvocation(pointers.data(), pointers.size(), read.run, refusal);
  // Copied into a std::string because the WideText ends with this function. It stays empty when no
  // line could be built, which the test on running out of memory relies on.
  read.refusal = Narrow(refusal.View());
  return read;
}

// Brackets keep blanks and empty arguments visible: "/x" followed by an empty argument reads
// "[/x][]".
std::string Label(const std::vector<std::u16string>& arguments) {
  std::string label;
  for (const auto& argument : arguments) {
    label += "[" + Narrow(argument) + "]";
  }
  return label;
}

// Each row gives the arguments and then the complete run expected from them, so a field that an
// option should leave alone is checked as well.
TEST(MsirunInvocationTest, ReadsEachFormOfARunAsTheEngineTakesIt) {
  const struct {
    std::vector<std::u16string> arguments;
    RunKind kind;
    const char* target;
    bool productCode;
    // A base level with a modifier bit added: /qn+ is 2 with 0x80, /qb- is 3 with 0x40 and /qb! is
    // 3 with 0x20. Without a /q option the level is 5, and a later one replaces an earlier one, so
    // /qr /qn ends at 2.
    std::uint32_t ui;
    const char* log;  // nullptr: none
    // The bits of the letters joined: /lie gives 0x10 for i and 0x2 for e, together 0x12.
    std::uint32_t logMode;
    // '+' and '!' give one bit each and add nothing to the mode, so /lv+! has attributes 3 and
    // just the verbose bit as its mode.
    std::uint32_t logAttributes;
    // Zero unless the run is a repair. /FPECDAUMSV gives 0x7FA, nine letters and nine bits; the
    // 0x4 of o is clear because o is not among them.
    std::uint32_t repair;
    // The text for the engine: each value in quotes, the pairs joined by one blank. The name ends
    // at the first equals sign, so A=b=c becomes A="b=c", and an empty value stays as a pair of
    // quotes. /norestart contributes REBOOT=ReallySuppress like any other property.
    const char16_t* properties;
  } cases[] = {
      {{u"/i", u"Port.msi", u"/qn", u"/l*v", u"run.log", u"LICENSE_SERVER_PORT=080"},
       RunKind::Install, "Port.msi", false, 2, "run.log", kAll | kVerbose, 0, 0, u"LICENSE_SERVER_PORT=\"080\""},
      {{u"/x", u"Port.msi", u"/qn", u"DEMO_FAIL=1", u"REINSTALL=ALL"},
       RunKind::Uninstall, "Port.msi", false, 2, nullptr, 0, 0, 0, u"DEMO_FAIL=\"1\" REINSTALL=\"ALL\""},
      {{u"-X", kCode}, RunKind::Uninstall, "{11111111-2222-3333-4444-555555555555}", true, 5, nullptr, 0, 0, 0, u""},
      {{u"/uninstall", u"Port.msi"}, RunKind::Uninstall, "Port.msi", false, 5, nullptr, 0, 0, 0, u""},
      {{u"/package", u"Port.msi"}, RunKind::Install, "Port.msi", false, 5, nullptr, 0, 0, 0, u""},
      {{u"/i", kCode, u"A=1"}, RunKind::Install, "{11111111-2222-3333-4444-555555555555}", true, 5, nullptr, 0, 0, 0,
       u"A=\"1\""},
      {{u"/a", u"Port.msi", u"TARGETDIR=C:\\admin"}, RunKind::Administrative, "Port.msi", false, 5, nullptr, 0, 0, 0,
       u"TARGETDIR=\"C:\\admin\""},
      // Repairs: the default letters are omus; each letter one mode bit.
      {{u"/f", u"Port.msi"}, RunKind::Repair, "Port.msi", false, 5, nullptr, 0, 0, kOmus, u""},
      {{u"/fa", kCode}, RunKind::Repair, "{11111111-2222-3333-4444-555555555555}", true, 5, nullptr, 0, 0, 0x40, u""},
      {{u"/FPECDAUMSV", u"Port.msi"}, RunKind::Repair, "Port.msi", false, 5, nullptr, 0, 0, 0x7FA, u""},
      // UI levels and their modifiers.
      {{u"/i", u"P.msi", u"/q"}, RunKind::Install, "P.msi", false, 2, nullptr, 0, 0, 0, u""},
      {{u"/i", u"P.msi", u"/quiet"}, RunKind::Install, "P.msi", false, 2, nullptr, 0, 0, 0, u""},
      {{u"/i", u"P.msi", u"/qb"}, RunKind::Install, "P.msi", false, 3, nullptr, 0, 0, 0, u""},
      {{u"/i", u"P.msi", u"/qr"}, RunKind::Install, "P.msi", false, 4, nullptr, 0, 0, 0, u""},
      {{u"/i", u"P.msi", u"/QF"}, RunKind::Install, "P.msi", false, 5, nullptr, 0, 0, 0, u""},
      {{u"/i", u"P.msi", u"/qn+"}, RunKind::Install, "P.msi", false, 0x82, nullptr, 0, 0, 0, u""},
      {{u"/i", u"P.msi", u"/qb-"}, RunKind::Install, "P.msi", false, 0x43, nullptr, 0, 0, 0, u""},
      {{u"/i", u"P.msi", u"/qb!"}, RunKind::Install, "P.msi", false, 0x23, nullptr, 0, 0, 0, u""},
      {{u"/i", u"P.msi", u"/qr", u"/qn"}, RunKind::Install, "P.msi", false, 2, nullptr, 0, 0, 0, u""},
      // Logs: letters, '*', the append and flush marks; /log and a bare /l are /l*.
      {{u"/i", u"P.msi", u"/log", u"a.log"}, RunKind::Install, "P.msi", false, 5, "a.log", kAll, 0, 0, u""},
      {{u"/i", u"P.msi", u"/l", u"a.log"}, RunKind::Install, "P.msi", false, 5, "a.log", kAll, 0, 0, u""},
      {{u"/i", u"P.msi", u"/L*VX", u"a.log"}, RunKind::Install, "P.msi", false, 5, "a.log", kAll | kVerbose | kExtra, 0, 0,
       u""},
      {{u"/i", u"P.msi", u"/lv+!", u"a.log"}, RunKind::Install, "P.msi", false, 5, "a.log", kVerbose, 3, 0, u""},
      {{u"/i", u"P.msi", u"/lie", u"a.log"}, RunKind::Install, "P.msi", false, 5, "a.log", 0x12, 0, 0, u""},
      // Values: each quoted whole, blanks, backslashes and all.
      {{u"/i", u"P.msi", u"SETUP_COMMAND=Z:\\t\\exitwith.exe 0"}, RunKind::Install, "P.msi", false, 5, nullptr, 0, 0, 0,
       u"SETUP_COMMAND=\"Z:\\t\\exitwith.exe 0\""},
      {{u"/i", u"P.msi", u"D=C:\\Program Files\\X\\", u"E= "}, RunKind::Install, "P.msi", false, 5, nullptr, 0, 0, 0,
       u"D=\"C:\\Program Files\\X\\\" E=\" \""},
      {{u"/i", u"P.msi", u"APPDIR="}, RunKind::Install, "P.msi", false, 5, nullptr, 0, 0, 0, u"APPDIR=\"\""},
      {{u"/i", u"P.msi", u"APPDIR=C:\\Two\\\\"}, RunKind::Install, "P.msi", false, 5, nullptr, 0, 0, 0,
       u"APPDIR=\"C:\\Two\\\\\""},
      {{u"/i", u"P.msi", u"A=b=c", u"_x.y=\u00e9"}, RunKind::Install, "P.msi", false, 5, nullptr, 0, 0, 0,
       u"A=\"b=c\" _x.y=\"\u00e9\""},
      {{u"/norestart", u"/i", u"P.msi", u"A=1"}, RunKind::Install, "P.msi", false, 5, nullptr, 0, 0, 0,
       u"REBOOT=ReallySuppress A=\"1\""},
      // Options in any order, the package as the option's own argument even when it looks like one.
      {{u"/qn", u"/l*v", u"x.log", u"/i", u"/tmp/P.msi"}, RunKind::Install, "/tmp/P.msi", false, 2, "x.log",
       kAll | kVerbose, 0, 0, u""},
  };
  for (const auto& c : cases) {
    // Declared before the result so that it is destroyed after it, and the run's memory is given
    // back while the engine still stands.
    RowEngine engine;
    const std::string label = Label(c.arguments);
    Read read = ReadOf(c.arguments);
    // The checks below mean nothing for a refused run, so this one ends the test and shows the
    // refusal.
    ASSERT_TRUE(read.ok) << label << ": " << read.refusal;
    EXPECT_EQ(read.run.kind, c.kind) << label;
    EXPECT_EQ(Narrow(read.run.target), c.target) << label;
    EXPECT_EQ(read.run.targetIsProductCode, c.productCode) << label;
    EXPECT_EQ(read.run.uiLevel, c.ui) << label;
    EXPECT_EQ(Narrow(read.run.logFile), c.log ? c.log : "") << label;
    EXPECT_EQ(read.run.logMode, c.logMode) << label;
    EXPECT_EQ(read.run.logAttributes, c.logAttributes) << label;
    EXPECT_EQ(read.run.repairMode, c.repair) << label;
    // Compared in UTF-16, not through Narrow, so that the characters themselves have to match, the
    // accented one and the backslashes included.
    EXPECT_TRUE(read.run.properties.View() == WideView(c.properties)) << label << ": "
                                                                     << Narrow(read.run.properties.View());
    // The terminator has to come right after the last character, with no null inside the text.
    // This holds for a run without properties too, so Terminated() has to give a readable empty
    // string there.
    EXPECT_EQ(read.run.properties.View().size(), std::char_traits<char16_t>::length(read.run.properties.Terminated()))
        << label;
    EXPECT_TRUE(read.run.resultFile.empty()) << label;
  }
}

// A refusal is one line that repeats the option or argument as it was written, so the caller can
// find it. Some faults show only once the arguments have been read to the end: "/qn A=1" holds
// nothing wrong in itself and is refused because no run was named.
TEST(MsirunInvocationTest, RefusesWhatIsNotOneRunInOneLine) {
  const struct {
    std::vector<std::u16string> arguments;
    // The quote rows show why quotes are refused: put between quotes as it stands, the value in
    // A=x" REMOVE="ALL would become A="x" REMOVE="ALL", two properties where one was given. /f
    // refuses /norestart for the reason it refuses A=1, since that option is a property as well.
    const char* refusal;
  } cases[] = {
      {{}, "msirun: no run given (/i, /a, /x or /f)"},
      {{u"/qn", u"A=1"}, "msirun: no run given (/i, /a, /x or /f)"},
      {{u"/i"}, "msirun: /i needs a package or a product code"},
      {{u"/x", u""}, "msirun: /x needs a package or a product code"},
      {{u"/i", u"a.msi", u"/x", u"a.msi"}, "msirun: /x: one run at a time (/i, /a, /x or /f)"},
      {{u"/i", u"a.msi", u"/passive"}, "msirun: unknown option /passive"},
      {{u"/i", u"a.msi", u"/qz"}, "msirun: /qz: a UI level is /q, /qn, /qb, /qr or /qf, then +, - or !"},
      {{u"/i", u"a.msi", u"/qnb"}, "msirun: /qnb: a UI level is /q, /qn, /qb, /qr or /qf, then +, - or !"},
      {{u"/i", u"a.msi", u"/l*z", u"x.log"}, "msirun: /l*z: a log mode is made of the letters iwearucmopvx+!*"},
      {{u"/i", u"a.msi", u"/l*v"}, "msirun: /l*v needs a log file"},
      {{u"/i", u"a.msi", u"/log", u""}, "msirun: /log needs a log file"},
      {{u"/fz", u"a.msi"}, "msirun: /fz: a repair mode is made of the letters pecdaumsv"},
      {{u"/fa", u"a.msi", u"A=1"},
       "msirun: /f takes no properties: repair with /i PACKAGE REINSTALL=ALL REINSTALLMODE=... to give some"},
      {{u"/f", u"a.msi", u"/norestart"},
       "msirun: /f takes no properties: repair with /i PACKAGE REINSTALL=ALL REINSTALLMODE=... to give some"},
      {{u"/a", kCode}, "msirun: /a takes a package, not a product code"},
      {{u"/i", u"a.msi", u"/j"}, "msirun: unknown option /j"},
      {{u"/i", u"a.msi", u"/"}, "msirun: unknown option /"},
      {{u"a.msi"}, "msirun: 'a.msi' is neither an option nor PROPERTY=VALUE"},
      {{u"/i", u"a.msi", u""}, "msirun: '' is neither an option nor PROPERTY=VALUE"},
      {{u"/i", u"a.msi", u"=1"}, "msirun: '=1' is neither an option nor PROPERTY=VALUE"},
      {{u"/i", u"a.msi", u"1A=1"}, "msirun: '1A=1' is neither an option nor PROPERTY=VALUE"},
      {{u"/i", u"a.msi", u"A B=1"}, "msirun: 'A B=1' is neither an option nor PROPERTY=VALUE"},
      {{u"/i", u"a.msi", u"\"A\"=1"}, "msirun: '\"A\"=1' is neither an option nor PROPERTY=VALUE"},
      {{u"/i", u"a.msi", u"A-B=1"}, "msirun: 'A-B=1' is neither an option nor PROPERTY=VALUE"},
      {{u"/i", u"a.msi", u"/result"}, "msirun: /result needs a file"},
      // A quote in a value, however given, would end it or the next one where the engine chose.
      {{u"/i", u"a.msi", u"QUIET=cmd.exe /c \"echo x\""},
       "msirun: the value in 'QUIET=cmd.exe /c \"echo x\"' holds a quote, which the engine would not read back as "
       "one: leave quotes out"},
      {{u"/i", u"a.msi", u"A=x\" REMOVE=\"ALL"},
       "msirun: the value in 'A=x\" REMOVE=\"ALL' holds a quote, which the engine would not read back as one: leave "
       "quotes out"},
  };
  for (const auto& c : cases) {
    RowEngine engine;
    const std::string label = Label(c.arguments);
    Read read = ReadOf(c.arguments);
    EXPECT_FALSE(read.ok) << label;
    EXPECT_EQ(read.refusal, c.refusal) << label;
  }
}

// The result file is known before anything else is read: a refusal is a result the caller waits for.
TEST(MsirunInvocationTest, NamesTheResultFileWhereverItStands) {
  // In one row the unknown option stands before /result, so reading cannot simply stop at the
  // first fault: the file has to be found all the same.
  const struct {
    std::vector<std::u16string> arguments;
    // The last row is refused although nothing in it is wrong, because a result file alone names
    // no run.
    bool ok;
  } cases[] = {
      {{u"/result", u"r.txt", u"/i", u"a.msi", u"/qn"}, true},
      {{u"/i", u"a.msi", u"-RESULT", u"r.txt"}, true},
      {{u"/result", u"r.txt", u"/bogus"}, false},
      {{u"/bogus", u"/result", u"r.txt"}, false},
      {{u"/result", u"r.txt"}, false},
  };
  for (const auto& c : cases) {
    RowEngine engine;
    const std::string label = Label(c.arguments);
    Read read = ReadOf(c.arguments);
    EXPECT_EQ(read.ok, c.ok) << label << ": " << read.refusal;
    // Checked for refused rows too: resultFile has to be filled in even when ReadInvocation
    // returns false.
    EXPECT_EQ(Narrow(read.run.resultFile), "r.txt") << label;
  }
}

// Out of memory at any allocation: a refusal without a line or the full answer, and nothing left.
TEST(MsirunInvocationTest, RunningOutOfMemoryRefusesWithoutALineAndLeavesNothing) {
  // Holds options that add to the property text as well as a log and a package, and ends with an
  // unknown option that calls for a refusal line.
  const std::vector<std::u16string> arguments = {u"/norestart", u"/i", u"P.msi", u"/l*v", u"x.log", u"A=1 2",
                                                 u"B=2", u"/bogus"};
  // The same arguments without the final /bogus, which makes them a run that can succeed.
  const std::vector<std::u16string> good(arguments.begin(), arguments.end() - 1);
  bool succeeded = false;
  // Each pass lets a later allocation fail, until one pass succeeds because the failure is no
  // longer reached. The bound of 40 keeps the loop finite; a reader that never succeeded within it
  // would fail the check after the loop.
  for (int nth = 0; nth < 40 && !succeeded; ++nth) {
    RowEngine engine;
    engine.FailAllocation(nth);
    Read read = ReadOf(good);
    if (read.ok) {
      succeeded = true;
      // Success has to mean the full text: a property lost to a failed allocation must not pass as
      // a shorter answer.
      EXPECT_TRUE(read.run.properties.View() == WideView(u"REBOOT=ReallySuppress A=\"1 2\" B=\"2\""))
          << Narrow(read.run.properties.View());
    } else {
      // An empty refusal is how the caller tells running out of memory from a fault in the
      // arguments.
      EXPECT_EQ(read.refusal, "") << "allocation " << nth;
    }
  }
  EXPECT_TRUE(succeeded);
  RowEngine engine;
  engine.FailAllocation(1);
  // Here the arguments are faulty and an allocation fails as well. Only the refusal is checked,
  // since whether its line could still be built depends on which allocation was hit.
  Read refused = ReadOf(arguments);
  EXPECT_FALSE(refused.ok);
}

}  // namespace
