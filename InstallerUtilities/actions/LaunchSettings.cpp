// SPDX-License-Identifier: MIT
#include "LaunchSettings.h"

namespace {

using namespace std::string_view_literals;

// The words that the settings are spelt with, exactly and in lower case, as the module's other
// names: the settings in the order of Setting, the decodings in the order of Decoding, then "no"
// and "yes" for log=.
constexpr WideView kSettingNames[] = {u"timeout"sv, u"success"sv, u"reboot"sv, u"dir"sv, u"output"sv, u"log"sv};
constexpr WideView kDecodingNames[] = {u"auto"sv, u"utf-8"sv, u"oem"sv, u"ansi"sv};
constexpr WideView kLogNames[] = {u"no"sv, u"yes"sv};

// Where `word` stands among the `count` words at `words`, or `count` when it is none of them.
[[gnu::noinline]] std::size_t FindWord(WideView word, const WideView* words, std::size_t count) {
  std::size_t i = 0;
  while (i < count && word != words[i]) {
    ++i;
  }
  return i;
}
template <std::size_t N>
std::size_t FindWord(WideView word, const WideView (&words)[N]) {
  return FindWord(word, words, N);
}

// The units of `text` from `from` up to `to` (or its end); substr would need the C++ runtime's
// exceptions for a position past the end, which never comes here.
WideView Part(WideView text, std::size_t from, std::size_t to = WideView::npos) {
  return {text.data() + from, (to < text.size() ? to : text.size()) - from};
}

bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

// Decimal digits only, at least one, with a value up to `highest`: no sign, no blanks, nothing
// after them.
bool ReadDecimal(WideView text, DWORD highest, DWORD& value) {
  DWORD read = 0;
  for (char16_t unit : text) {
    const auto digit = static_cast<DWORD>(unit - u'0');
    if (digit > 9 || read > (highest - digit) / 10) {
      return false;
    }
    read = read * 10 + digit;
  }
  value = read;
  return !text.empty();
}

// Calls `item` with each comma-separated part of `list`; false at the first for which it is false.
template <typename Item>
bool EachItem(WideView list, Item item) {
  for (;;) {
    const std::size_t comma = list.find(u',');
    if (!item(Part(list, 0, comma))) {
      return false;
    }
    if (comma == WideView::npos) {
      return true;
    }
    list.remove_prefix(comma + 1);
  }
}

bool IsExitCodeList(WideView list) {
  return EachItem(list, [](WideView item) {
    DWORD code = 0;
    return ReadDecimal(item, MAXDWORD, code);
  });
}

// Whether `value` is one the setting takes; stores it.
bool TakeValue(Setting setting, WideView value, LaunchSettings& settings) {
  switch (setting) {
    case Setting::Timeout:
      return ReadDecimal(value, kLongestTimeoutSeconds, settings.timeoutSeconds) && settings.timeoutSeconds != 0;
    case Setting::Success:
      settings.success = value;
      return IsExitCodeList(value);
    case Setting::Reboot:
      settings.reboot = value;
      return IsExitCodeList(value);
    case Setting::Dir:
      settings.folder = value;
      return !value.empty();
    case Setting::Output: {
      const std::size_t decoding = FindWord(value, kDecodingNames);
      settings.output = static_cast<Decoding>(decoding);
      return decoding < sizeof(kDecodingNames) / sizeof(kDecodingNames[0]);
    }
    case Setting::Log: {
      const std::size_t answer = FindWord(value, kLogNames);
      settings.unlogged = answer == 0;
      return answer < 2;
    }
  }
  return false;
}

}  // namespace

SettingsFault ReadLaunchSettings(WideView data, LaunchSettings& settings, WideView& commandLine) {
  SettingsFault fault;
  commandLine = data;
  if (data.empty() || data[0] != u'|') {
    return fault;
  }
  // No value can hold "|": a folder cannot, and the others are numbers and words.
  const std::size_t close = data.find(u'|', 1);
  if (close == WideView::npos) {
    fault.kind = SettingsFault::kNotClosed;
    return fault;
  }
  WideView block = Part(data, 1, close);
  commandLine = Part(data, close + 1);
  while (!commandLine.empty() && IsBlank(commandLine.front())) {
    commandLine.remove_prefix(1);
  }
  unsigned seen = 0;
  for (;;) {
    while (!block.empty() && IsBlank(block.front())) {
      block.remove_prefix(1);
    }
    if (block.empty()) {
      break;
    }
    std::size_t end = 0;
    while (end < block.size() && block[end] != u'=' && !IsBlank(block[end])) {
      ++end;
    }
    fault.name = Part(block, 0, end);
    const bool given = end < block.size() && block[end] == u'=';
    block.remove_prefix(given ? end + 1 : end);
    // A value in double quotes may hold blanks; one without them holds no quote.
    WideView value;
    bool readable = given;
    if (given && !block.empty() && block.front() == u'"') {
      const std::size_t quote = block.find(u'"', 1);
      readable = quote != WideView::npos && (quote + 1 == block.size() || IsBlank(block[quote + 1]));
      value = Part(block, 1, quote);
      block.remove_prefix(readable ? quote + 1 : block.size());
    } else if (given) {
      end = 0;
      while (end < block.size() && !IsBlank(block[end])) {
        readable = readable && block[end] != u'"';
        ++end;
      }
      value = Part(block, 0, end);
      block.remove_prefix(end);
    }
    const std::size_t known = FindWord(fault.name, kSettingNames);
    if (known == sizeof(kSettingNames) / sizeof(kSettingNames[0])) {
      fault.kind = SettingsFault::kUnknown;
      return fault;
    }
    fault.known = static_cast<Setting>(known);
    const unsigned bit = 1u << static_cast<unsigned>(fault.known);
    if ((seen & bit) != 0) {
      fault.kind = SettingsFault::kTwice;
      return fault;
    }
    seen |= bit;
    if (!readable || !TakeValue(fault.known, value, settings)) {
      fault.kind = SettingsFault::kValue;
      return fault;
    }
  }
  if (commandLine.empty()) {
    fault.kind = SettingsFault::kNoCommandLine;
  }
  return fault;
}

bool ListsExitCode(WideView list, DWORD code) {
  // The list was read whole before: every item is a number, and a match ends the walk.
  return !EachItem(list, [code](WideView item) {
    DWORD listed = 0;
    return !ReadDecimal(item, MAXDWORD, listed) || listed != code;
  });
}
