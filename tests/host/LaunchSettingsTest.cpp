// SPDX-License-Identifier: MIT
// The quiet launch's settings reader on its own: what it takes from "|name=value ...|" at the start
// of CustomActionData, the command line it leaves, and the first fault it stops at.
#include "LaunchSettings.h"
#include "TestSupport.h"

namespace {

using Kind = SettingsFault::Kind;

// The enumerator's value is the index, so the names have to stand in the order of Decoding's
// values. A fifth decoding needs a fifth name here, or the lookup reads past the array.
std::string Decodings(Decoding decoding) {
  const char* names[] = {"auto", "utf-8", "oem", "ansi"};
  return names[static_cast<int>(decoding)];
}

// The settings as one readable line, defaults left out.
std::string Shown(const LaunchSettings& s) {
  // Items are added in a fixed order, whatever their order in the data: "log=no output=oem" is
  // expected back as "output=oem log=no". A new setting needs its line here, or the tables cannot
  // see it.
  std::string shown;
  auto add = [&shown](const std::string& item) { shown += (shown.empty() ? "" : " ") + item; };
  // Zero stands for no timeout given. It cannot hide a value that was read, since the reader is
  // expected to refuse timeout=0 with kValue.
  if (s.timeoutSeconds != 0) add("timeout=" + std::to_string(s.timeoutSeconds));
  if (!s.success.empty()) add("success=" + Narrow(s.success));
  if (!s.reboot.empty()) add("reboot=" + Narrow(s.reboot));
  // The table expects two backslashes here for each one in the data, so dir=C:\Tools is shown with
  // a doubled backslash.
  if (!s.folder.empty()) add("dir=" + Narrow(s.folder));
  if (s.output != Decoding::Auto) add("output=" + Decodings(s.output));
  // log=yes and output=auto name the defaults and so add nothing: the row that gives both expects
  // an empty text.
  if (s.unlogged) add("log=no");
  return shown;
}

// The rows hold both ways in: data whose very first character is a bar has settings, and other
// data is a command line as a whole. One blank before the bar is enough for the second, as the row
// " |timeout=5| tool.exe" shows.
TEST(LaunchSettingsTest, ReadsTheSettingsAndLeavesTheCommandLine) {
  const struct {
    const char16_t* data;
    const char* settings;  // as Shown gives them
    const char16_t* commandLine;
  } cases[] = {
      // No settings: all of it is the command line, as in 1.2.0, whatever it holds.
      {u"tool.exe /x", "", u"tool.exe /x"},
      {u" |timeout=5| tool.exe", "", u" |timeout=5| tool.exe"},
      {u"\"C:\\a b\\tool.exe\" |x|", "", u"\"C:\\a b\\tool.exe\" |x|"},
      // Blanks after the closing bar are not the program's; a bar in the command line is its own.
      {u"||tool.exe", "", u"tool.exe"},
      {u"| \t |  \ttool.exe /a |b| c ", "", u"tool.exe /a |b| c "},
      {u"|timeout=5| tool.exe", "timeout=5", u"tool.exe"},
      {u"|timeout=0005 success=0,3010,1641 reboot=3010|x", "timeout=5 success=0,3010,1641 reboot=3010", u"x"},
      {u"|timeout=4294967|x", "timeout=4294967", u"x"},
      {u"|success=4294967295,0|x", "success=4294967295,0", u"x"},
      {u"|\tlog=no\toutput=oem |x", "output=oem log=no", u"x"},
      {u"|log=yes output=auto|x", "", u"x"},
      {u"|output=utf-8|x", "output=utf-8", u"x"},
      {u"|output=ansi|x", "output=ansi", u"x"},
      {u"|dir=C:\\Tools|x", "dir=C:\\\\Tools", u"x"},
      {u"|dir=\"C:\\Program Files\\Tool\" timeout=\"7\"|x", "timeout=7 dir=C:\\\\Program Files\\\\Tool", u"x"},
      {u"|dir=C:\\a=b|x", "dir=C:\\\\a=b", u"x"},
  };
  for (const auto& c : cases) {
    const std::string label = Narrow(c.data);
    // New for each row, so that a setting taken from one row cannot show up in the next.
    LaunchSettings settings;
    WideView commandLine;
    const SettingsFault fault = ReadLaunchSettings(c.data, settings, commandLine);
    // EXPECT lets the remaining rows run after a mismatch, and the label tells which data failed.
    EXPECT_EQ(fault.kind, SettingsFault::kNone) << label;
    EXPECT_EQ(Shown(settings), c.settings) << label;
    EXPECT_EQ(Narrow(commandLine), Narrow(c.commandLine)) << label;
  }
}

// Settings are judged from left to right, and the first fault wins: "timout=5 timeout=abc" is
// reported as the unknown timout, not as the bad value after it. The timeout rows also fix the
// upper end: 4294967 is taken by the test above and 4294968 is refused here. Times 1000, the first
// still fits in 32 bits and the second does not.
TEST(LaunchSettingsTest, StopsAtTheFirstFaultAndNamesTheSetting) {
  const struct {
    const char16_t* data;
    Kind kind;
    // In the row with "timeout=5" in quotes, the name is what stands before the equals sign,
    // opening quote included.
    const char* name;  // the setting named: as written for an unknown one
  } cases[] = {
      {u"|timeout=5 tool.exe", Kind::kNotClosed, ""},
      {u"|", Kind::kNotClosed, ""},
      {u"|timeout=5|", Kind::kNoCommandLine, "timeout"},
      {u"|| \t", Kind::kNoCommandLine, ""},
      {u"|timout=5|x", Kind::kUnknown, "timout"},
      {u"|Timeout=5|x", Kind::kUnknown, "Timeout"},
      {u"|=5|x", Kind::kUnknown, ""},
      {u"|\"timeout=5\"|x", Kind::kUnknown, "\"timeout"},
      {u"|timout=5 timeout=abc|x", Kind::kUnknown, "timout"},
      {u"|timeout=5\ttimeout=6|x", Kind::kTwice, "timeout"},
      {u"|log=no log=no|x", Kind::kTwice, "log"},
      {u"|timeout|x", Kind::kValue, "timeout"},
      {u"|timeout=|x", Kind::kValue, "timeout"},
      {u"|timeout= 5|x", Kind::kValue, "timeout"},
      {u"|timeout=abc|x", Kind::kValue, "timeout"},
      {u"|timeout=0|x", Kind::kValue, "timeout"},
      {u"|timeout=-1|x", Kind::kValue, "timeout"},
      {u"|timeout=+5|x", Kind::kValue, "timeout"},
      {u"|timeout=4294968|x", Kind::kValue, "timeout"},
      {u"|timeout=99999999999|x", Kind::kValue, "timeout"},
      {u"|timeout=\uFF15|x", Kind::kValue, "timeout"},  // a fullwidth 5
      {u"|success=|x", Kind::kValue, "success"},
      {u"|success=0,,1|x", Kind::kValue, "success"},
      {u"|success=0,|x", Kind::kValue, "success"},
      {u"|success=,0|x", Kind::kValue, "success"},
      {u"|success=4294967296|x", Kind::kValue, "success"},
      {u"|success=0x10|x", Kind::kValue, "success"},
      {u"|success=-1|x", Kind::kValue, "success"},
      {u"|success=\"0, 1\"|x", Kind::kValue, "success"},
      {u"|reboot=3010;1641|x", Kind::kValue, "reboot"},
      {u"|dir=|x", Kind::kValue, "dir"},
      {u"|dir=\"\"|x", Kind::kValue, "dir"},
      {u"|dir=\"C:\\a b|x", Kind::kValue, "dir"},
      {u"|dir=C:\\a\"b|x", Kind::kValue, "dir"},
      {u"|dir=\"C:\\a\"b|x", Kind::kValue, "dir"},
      {u"|output=UTF-8|x", Kind::kValue, "output"},
      {u"|output=utf8|x", Kind::kValue, "output"},
      {u"|output=|x", Kind::kValue, "output"},
      {u"|log=No|x", Kind::kValue, "log"},
      {u"|log=off|x", Kind::kValue, "log"},
      {u"|log|x", Kind::kValue, "log"},
  };
  for (const auto& c : cases) {
    const std::string label = Narrow(c.data);
    LaunchSettings settings;
    WideView commandLine;
    const SettingsFault fault = ReadLaunchSettings(c.data, settings, commandLine);
    EXPECT_EQ(fault.kind, c.kind) << label;
    // Only these three kinds have their name compared. For kNotClosed and kNoCommandLine the kind
    // alone is checked.
    if (c.kind == Kind::kUnknown || c.kind == Kind::kTwice || c.kind == Kind::kValue) {
      EXPECT_EQ(Narrow(fault.name), c.name) << label;
    }
  }
}

// Codes are compared as whole numbers, not as text: "0,3010" lists neither 301 nor 30100, while
// "007" lists 7.
TEST(LaunchSettingsTest, AListNamesEachOfItsCodesAndNoOther) {
  const struct {
    const char16_t* list;
    DWORD code;
    bool listed;
  } cases[] = {
      {u"0", 0, true},           {u"0", 1, false},          {u"", 0, false},
      {u"0,3010", 3010, true},   {u"0,3010", 301, false},   {u"0,3010", 30100, false},
      {u"007", 7, true},         {u"5,6,7", 6, true},       {u"4294967295", 0xFFFFFFFFu, true},
      {u"4294967295", 0, false}, {u"1641,3010", 1641, true},
  };
  for (const auto& c : cases) {
    // The list goes straight to the function without passing the reader, which is how an empty
    // list can be tried: it names no code, not even 0.
    EXPECT_EQ(ListsExitCode(c.list, c.code), c.listed) << Narrow(c.list) << " " << c.code;
  }
}

}  // namespace
