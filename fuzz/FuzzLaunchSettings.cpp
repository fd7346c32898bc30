// SPDX-License-Identifier: MIT
// The quiet launch's settings reader on arbitrary CustomActionData, against a plain statement of the
// rule: without a leading "|" all of it is the command line; else the settings run to the next "|"
// (none: a fault), the command line follows less its leading blanks (none: a fault). The settings
// are tokens parted by blanks, each NAME=VALUE, a VALUE in double quotes running to the next quote,
// which must end the token; the first token that names no setting, names one a second time or holds
// a value the setting does not take is the fault. What is read back must read the same when written
// out again.
#include "FuzzInput.h"
#include "LaunchSettings.h"

#include <string>
#include <vector>

namespace {

using Kind = SettingsFault::Kind;

const std::u16string kNames[] = {u"timeout", u"success", u"reboot", u"dir", u"output", u"log"};

bool Blank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

bool AllDigits(const std::u16string& text) {
  if (text.empty()) {
    return false;
  }
  for (char16_t unit : text) {
    if (unit < u'0' || unit > u'9') {
      return false;
    }
  }
  return true;
}

// The value of decimal digits, or a number past any limit when there are too many to matter.
unsigned long long Value(const std::u16string& digits) {
  unsigned long long value = 0;
  for (char16_t unit : digits) {
    value = value > 100000000000ull ? value : value * 10 + (unit - u'0');
  }
  return value;
}

bool IsCodeList(const std::u16string& list) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(u',', start);
    const std::u16string item = list.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start);
    if (!AllDigits(item) || Value(item) > 0xFFFFFFFFull) {
      return false;
    }
    if (comma == std::u16string::npos) {
      return true;
    }
    start = comma + 1;
  }
}

bool Takes(std::size_t setting, const std::u16string& value) {
  switch (setting) {
    case 0: return AllDigits(value) && Value(value) >= 1 && Value(value) <= 4294967;
    case 1:
    case 2: return IsCodeList(value);
    case 3: return !value.empty();
    case 4: return value == u"auto" || value == u"utf-8" || value == u"oem" || value == u"ansi";
    default: return value == u"yes" || value == u"no";
  }
}

struct Expected {
  Kind kind = Kind::kNone;
  std::u16string name;
  std::u16string values[6];
  bool given[6] = {};
  std::u16string commandLine;
};

Expected Rule(const std::u16string& data) {
  Expected expected;
  expected.commandLine = data;
  if (data.empty() || data[0] != u'|') {
    return expected;
  }
  const std::size_t close = data.find(u'|', 1);
  if (close == std::u16string::npos) {
    expected.kind = Kind::kNotClosed;
    return expected;
  }
  const std::u16string block = data.substr(1, close - 1);
  std::size_t from = close + 1;
  while (from < data.size() && Blank(data[from])) {
    ++from;
  }
  expected.commandLine = data.substr(from);
  std::size_t at = 0;
  while (true) {
    while (at < block.size() && Blank(block[at])) {
      ++at;
    }
    if (at == block.size()) {
      break;
    }
    // One token: its name, then what its "=" gives.
    std::size_t end = at;
    while (end < block.size() && !Blank(block[end]) && block[end] != u'=') {
      ++end;
    }
    const std::u16string name = block.substr(at, end - at);
    bool readable = end < block.size() && block[end] == u'=';
    std::u16string value;
    if (readable && end + 1 < block.size() && block[end + 1] == u'"') {
      const std::size_t quote = block.find(u'"', end + 2);
      readable = quote != std::u16string::npos && (quote + 1 == block.size() || Blank(block[quote + 1]));
      value = readable ? block.substr(end + 2, quote - end - 2) : std::u16string();
      at = readable ? quote + 1 : block.size();
    } else if (readable) {
      std::size_t stop = end + 1;
      while (stop < block.size() && !Blank(block[stop])) {
        ++stop;
      }
      value = block.substr(end + 1, stop - end - 1);
      readable = value.find(u'"') == std::u16string::npos;
      at = stop;
    } else {
      at = end;
    }
    std::size_t setting = 0;
    while (setting < 6 && kNames[setting] != name) {
      ++setting;
    }
    expected.name = name;
    if (setting == 6) {
      expected.kind = Kind::kUnknown;
      return expected;
    }
    if (expected.given[setting]) {
      expected.kind = Kind::kTwice;
      return expected;
    }
    expected.given[setting] = true;
    if (!readable || !Takes(setting, value)) {
      expected.kind = Kind::kValue;
      return expected;
    }
    expected.values[setting] = value;
  }
  if (expected.commandLine.empty()) {
    expected.kind = Kind::kNoCommandLine;
  }
  return expected;
}

std::u16string Quoted(WideView value) { return u"\"" + std::u16string(value) + u"\""; }

// The settings written out again, in an order of their own and with every value quoted.
std::u16string Written(const LaunchSettings& s, WideView commandLine) {
  const char16_t* decodings[] = {u"auto", u"utf-8", u"oem", u"ansi"};
  std::u16string written = u"| log=" + std::u16string(s.unlogged ? u"no" : u"yes");
  written += u"\toutput=" + Quoted(decodings[static_cast<int>(s.output)]);
  if (!s.folder.empty()) written += u" dir=" + Quoted(s.folder);
  if (!s.reboot.empty()) written += u" reboot=" + Quoted(s.reboot);
  if (!s.success.empty()) written += u" success=" + Quoted(s.success);
  if (s.timeoutSeconds != 0) {
    written += u" timeout=";
    for (char c : std::to_string(s.timeoutSeconds)) written += static_cast<char16_t>(c);
  }
  return written + u" |  " + std::u16string(commandLine);
}

bool Same(const LaunchSettings& a, const LaunchSettings& b) {
  return a.timeoutSeconds == b.timeoutSeconds && a.success == b.success && a.reboot == b.reboot &&
         a.folder == b.folder && a.output == b.output && a.unlogged == b.unlogged;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const bool narrow = (input.Byte() & 1) != 0;
  const std::u16string text = input.Rest(narrow);

  LaunchSettings settings;
  WideView commandLine;
  const SettingsFault fault = ReadLaunchSettings(text, settings, commandLine);
  const Expected expected = Rule(text);
  FUZZ_EXPECT(fault.kind == expected.kind);
  if (fault.kind == Kind::kUnknown || fault.kind == Kind::kTwice || fault.kind == Kind::kValue) {
    FUZZ_EXPECT(fault.name == expected.name);
  }
  if (fault.kind != Kind::kNone) {
    return 0;
  }
  FUZZ_EXPECT(commandLine == expected.commandLine);
  // Each view lies in the text it was read from.
  for (WideView view : {commandLine, settings.success, settings.reboot, settings.folder}) {
    FUZZ_EXPECT(view.empty() || (view.data() >= text.data() && view.data() + view.size() <= text.data() + text.size()));
  }
  FUZZ_EXPECT(settings.timeoutSeconds == (expected.given[0] ? Value(expected.values[0]) : 0));
  FUZZ_EXPECT(settings.success == expected.values[1] && settings.reboot == expected.values[2]);
  FUZZ_EXPECT(settings.folder == expected.values[3]);
  FUZZ_EXPECT(settings.unlogged == (expected.values[5] == u"no"));
  if (text.empty() || text[0] != u'|') {
    return 0;
  }
  const std::u16string again = Written(settings, commandLine);
  LaunchSettings reread;
  WideView rereadCommandLine;
  FUZZ_EXPECT(ReadLaunchSettings(again, reread, rereadCommandLine).kind == Kind::kNone);
  FUZZ_EXPECT(Same(settings, reread) && rereadCommandLine == commandLine);
  return 0;
}
