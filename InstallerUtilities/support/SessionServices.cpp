// SPDX-License-Identifier: MIT
#include "SessionServices.h"

#include "UnsignedDecimal.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Owns one record for the length of a call; 0 means the engine gave none.
class ScopedRecord {
 public:
  explicit ScopedRecord(MSIHANDLE record) : record_(record) {}
  ScopedRecord(const ScopedRecord&) = delete;
  ScopedRecord& operator=(const ScopedRecord&) = delete;
  ~ScopedRecord() {
    if (record_ != 0) {
      MsiCloseHandle(record_);
    }
  }
  MSIHANDLE Get() const { return record_; }

 private:
  MSIHANDLE record_;
};

// Units before the first U+0000 among `units` [0, count], where units[count] is U+0000. Values run
// to many megabytes, so blocks of 32 units are tested without a branch per unit: a 16-bit lane of a
// word is zero exactly when the lane test below is non-zero for that word.
std::size_t LengthToFirstNul(const char16_t* units, std::size_t count) {
  constexpr std::uint64_t kLow = 0x0001000100010001u;
  constexpr std::uint64_t kHigh = 0x8000800080008000u;
  constexpr std::size_t kBlock = 32;
  std::size_t length = 0;
  for (; length + kBlock <= count; length += kBlock) {
    std::uint64_t zeroLanes = 0;
    for (std::size_t i = 0; i < kBlock; i += 4) {
      std::uint64_t word;
      std::memcpy(&word, units + length + i, sizeof word);
      zeroLanes |= (word - kLow) & ~word & kHigh;
    }
    if (zeroLanes != 0) {
      break;
    }
  }
  while (units[length] != u'\0') {
    ++length;
  }
  return length;
}

bool IsFormattingBracket(char16_t unit) {
  return unit == u'[' || unit == u']' || unit == u'{' || unit == u'}';
}

// The engine reads field 0 of an information record as formatted text, so "[ProductName]" in a
// logged value would be replaced by the property. Each bracket is written as its escape "[\x]", so
// the log shows the text as it was held. The module's own prefix, free of brackets, goes first as
// it stands.
bool EscapeFormatting(WideView prefix, WideView text, WideText& escaped) {
  std::size_t brackets = 0;
  for (char16_t unit : text) {
    brackets += IsFormattingBracket(unit) ? 1 : 0;
  }
  if (brackets > (SIZE_MAX - prefix.size() - text.size()) / 3) {
    return false;
  }
  WideText fresh;
  if (!fresh.Resize(prefix.size() + text.size() + 3 * brackets)) {
    return false;
  }
  char16_t* next = fresh.Units();
  for (char16_t unit : prefix) {
    *next++ = unit;
  }
  for (char16_t unit : text) {
    if (IsFormattingBracket(unit)) {
      *next++ = u'[';
      *next++ = u'\\';
      *next++ = unit;
      *next++ = u']';
    } else {
      *next++ = unit;
    }
  }
  escaped = std::move(fresh);
  return true;
}

}  // namespace

bool LogSessionMessage(MSIHANDLE session, WideView text, WideView prefix, bool* noMemory) {
  WideText escaped;
  if (!EscapeFormatting(prefix, text, escaped)) {
    if (noMemory != nullptr) {
      *noMemory = true;
    }
    return false;
  }
  const ScopedRecord record(MsiCreateRecord(1));
  // Handle 0 goes to the engine too: it refuses it, and nothing is sent.
  if (MsiRecordSetStringW(record.Get(), 0, PlatformText(escaped.Terminated())) != ERROR_SUCCESS) {
    return false;
  }
  return MsiProcessMessage(session, INSTALLMESSAGE_INFO, record.Get()) == IDOK;
}

namespace {

// Reads one property; with `logsFailure`, a failure sends its line first. Memory running out sets
// `noMemory`, when given.
bool ReadSessionProperty(MSIHANDLE session, TerminatedText name, WideText& value, bool logsFailure,
                         bool* noMemory = nullptr) {
  // The size query gets a valid empty buffer, never a null pointer, with room for nothing.
  char16_t empty[1] = {u'\0'};
  DWORD count = 0;
  UINT result = MsiGetPropertyW(session, PlatformText(name.Terminated()), PlatformBuffer(empty), &count);
  if (result != ERROR_MORE_DATA) {
    if (logsFailure) {
      SendFailureLine(session, {u"MsiGetProperty() with name: ", name.View(), u" returned: ",
                                RenderUnsignedDecimal(result).View(), u" while making initial size call"});
    }
    return false;
  }
  // The engine counts without the terminator; the read needs room for it.
  if (count == MAXDWORD) {
    return false;
  }
  WideText read;
  if (!read.Resize(count)) {
    if (noMemory != nullptr) {
      *noMemory = true;
    }
    return false;
  }
  DWORD capacity = count + 1;
  result = MsiGetPropertyW(session, PlatformText(name.Terminated()), PlatformBuffer(read.Units()), &capacity);
  if (result != ERROR_SUCCESS) {
    // 234 here means the value grew after the size query; it is reported, not chased.
    if (logsFailure) {
      SendFailureLine(session, {u"MsiGetProperty() with name: ", name.View(), u" returned: ",
                                RenderUnsignedDecimal(result).View()});
    }
    return false;
  }
  // The value ends at its first U+0000; the terminator written by Resize bounds the search.
  read.Truncate(LengthToFirstNul(read.Units(), count));
  value = std::move(read);
  return true;
}

// Whether one of the ;-separated items of `list` is `name`, exactly and with its letter case, as
// property names are. No item names the empty name. One pass: `matched` counts the units of the
// item so far that agree with the name, and becomes kNoMatch at the first that does not.
bool ListsName(WideView list, WideView name) {
  constexpr std::size_t kNoMatch = SIZE_MAX;
  std::size_t matched = 0;
  for (char16_t unit : list) {
    if (unit == u';') {
      if (matched == name.size() && matched != 0) {
        return true;
      }
      matched = 0;
    } else if (matched < name.size() && unit == name[matched]) {
      ++matched;
    } else {
      matched = kNoMatch;
    }
  }
  return matched == name.size() && matched != 0;
}

// Ten asterisks, as the engine shows a hidden value, after the blank that parts them from a program.
constexpr char16_t kMask[] = u" **********";
constexpr std::size_t kMaskLength = sizeof(kMask) / sizeof(kMask[0]) - 1;

bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

// Whether MsiHiddenProperties lists `name`. A failure to learn the rule is not logged: it only hides.
bool IsHiddenProperty(MSIHANDLE session, WideView name, bool* noMemory = nullptr) {
  WideText hidden;
  return !ReadSessionProperty(session, u"MsiHiddenProperties", hidden, false, noMemory) ||
         ListsName(hidden.View(), name);
}

// The length of the program at the front of a command line, as CreateProcessW takes it when it is
// given no application name; 0 for a quote never closed, whose whole line is then the name.
std::size_t ProgramLength(WideView commandLine) {
  const bool quoted = !commandLine.empty() && commandLine[0] == u'"';
  for (std::size_t i = quoted ? 1 : 0; i < commandLine.size(); ++i) {
    if (quoted ? commandLine[i] == u'"' : IsBlank(commandLine[i])) {
      return quoted ? i + 1 : i;
    }
  }
  return quoted ? 0 : commandLine.size();
}

}  // namespace

namespace {

// False when memory ran out for the line.
bool SendLine(MSIHANDLE session, WideView prefix, std::initializer_list<WideView> pieces) {
  WideText line;
  bool noMemory = !JoinText(pieces, line);
  if (!noMemory) {
    LogSessionMessage(session, line.View(), prefix, &noMemory);
  }
  return !noMemory;
}

}  // namespace

void SendFailureLine(MSIHANDLE session, std::initializer_list<WideView> pieces) {
  SendLine(session, u"ERROR: ", pieces);
}

bool SendNoteLine(MSIHANDLE session, std::initializer_list<WideView> pieces) { return SendLine(session, u"NOTE: ", pieces); }

void SendCallFailure(MSIHANDLE session, WideView call, DWORD code, WideView shown, WideView mask) {
  SendFailureLine(session, {call, shown, mask, u" returned: ", RenderUnsignedDecimal(code).View()});
}

bool RunsInScript(MSIHANDLE session) {
  // SCHEDULED, ROLLBACK and COMMIT are three consecutive modes.
  static_assert(MSIRUNMODE_ROLLBACK == MSIRUNMODE_SCHEDULED + 1 && MSIRUNMODE_COMMIT == MSIRUNMODE_SCHEDULED + 2,
                "the three modes of the installation script");
  for (int mode = MSIRUNMODE_SCHEDULED; mode <= MSIRUNMODE_COMMIT; ++mode) {
    if (MsiGetMode(session, static_cast<MSIRUNMODE>(mode)) != FALSE) {
      return true;
    }
  }
  return false;
}

bool ListsHiddenProperty(MSIHANDLE session, WideView name, bool& noMemory) {
  return IsHiddenProperty(session, name, &noMemory);
}

bool SessionCancelled(MSIHANDLE session) {
  // Type 2 moves the bar by field 2's ticks: none, since the module cannot know how far it is.
  const ScopedRecord record(MsiCreateRecord(2));
  return MsiRecordSetInteger(record.Get(), 1, 2) == ERROR_SUCCESS &&
         MsiRecordSetInteger(record.Get(), 2, 0) == ERROR_SUCCESS &&
         MsiProcessMessage(session, INSTALLMESSAGE_PROGRESS, record.Get()) == IDCANCEL;
}

bool AskRestartAtEnd(MSIHANDLE session) {
  const UINT result = MsiSetMode(session, MSIRUNMODE_REBOOTATEND, TRUE);
  if (result != ERROR_SUCCESS) {
    SendFailureLine(session, {u"MsiSetMode() returned: ", RenderUnsignedDecimal(result).View()});
    return false;
  }
  return true;
}

bool GetSessionProperty(MSIHANDLE session, TerminatedText name, WideText& value) {
  return ReadSessionProperty(session, name, value, true);
}

// One return of computed views: a constant pair of views would need a relocated copy in the module.
ShownText ShowValue(MSIHANDLE session, WideView name, WideView value, ShownAs kind) {
  std::size_t shown = value.size();
  bool hidden = false;
  if (RunsInScript(session)) {
    // Windows lets the action read no MsiHiddenProperties here, and nothing tells it that its row
    // hides its target: a plain value is shown as held, a command line without its arguments.
    if (kind == ShownAs::CommandLine) {
      // Blanks at the end are no arguments: a program alone is shown without asterisks.
      while (!value.empty() && IsBlank(value.back())) {
        value.remove_suffix(1);
      }
      shown = ProgramLength(value);
    }
  } else if (IsHiddenProperty(session, name)) {
    shown = 0;
    hidden = true;
  }
  const std::size_t blank = shown == 0 ? 1 : 0;
  const std::size_t masked = hidden || shown != value.size() ? kMaskLength - blank : 0;
  return {WideView(value.data(), shown), WideView(kMask + blank, masked)};
}

bool SetSessionProperty(MSIHANDLE session, TerminatedText name, TerminatedText value) {
  const UINT result = MsiSetPropertyW(session, PlatformText(name.Terminated()), PlatformText(value.Terminated()));
  if (result != ERROR_SUCCESS) {
    const ShownText shown = ShowValue(session, name.View(), value.View(), ShownAs::Value);
    SendFailureLine(session, {u"MsiSetProperty() with name: ", name.View(), u" and value: ", shown.text, shown.mask,
                              u" returned: ", RenderUnsignedDecimal(result).View()});
    return false;
  }
  return true;
}
