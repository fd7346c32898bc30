#include "SessionServices.h"

#include "UnsignedDecimal.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

// Owns one record for the length of a log call; 0 means the engine gave none.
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

bool IsFormattingBracket(char16_t unit) {
  return unit == u'[' || unit == u']' || unit == u'{' || unit == u'}';
}

// The engine reads field 0 of an information record as formatted text, so "[ProductName]" in a
// logged value would be replaced by the property. Each bracket is written as its escape "[\x]", so
// the log shows the text as it was held.
bool EscapeFormatting(WideView text, WideText& escaped) {
  std::size_t brackets = 0;
  for (char16_t unit : text) {
    brackets += IsFormattingBracket(unit) ? 1 : 0;
  }
  if (brackets > (SIZE_MAX - text.size()) / 3) {
    return false;
  }
  WideText fresh;
  if (!fresh.Resize(text.size() + 3 * brackets)) {
    return false;
  }
  char16_t* next = fresh.Units();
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

bool LogSessionMessage(MSIHANDLE session, WideView text) {
  WideText escaped;
  if (!EscapeFormatting(text, escaped)) {
    return false;
  }
  const ScopedRecord record(MsiCreateRecord(1));
  // Handle 0 goes to the engine too: it refuses it, and nothing is sent.
  if (MsiRecordSetStringW(record.Get(), 0, PlatformText(escaped.Terminated())) != ERROR_SUCCESS) {
    return false;
  }
  return MsiProcessMessage(session, INSTALLMESSAGE_INFO, record.Get()) == IDOK;
}

void SendFailureLine(MSIHANDLE session, std::initializer_list<WideView> pieces) {
  WideText line;
  if (JoinText(pieces, line)) {
    LogSessionMessage(session, line.View());
  }
}

bool GetSessionProperty(MSIHANDLE session, TerminatedText name, WideText& value) {
  // The size query gets a valid empty buffer, never a null pointer, with room for nothing.
  char16_t empty[1] = {u'\0'};
  DWORD count = 0;
  UINT result = MsiGetPropertyW(session, PlatformText(name.Terminated()), PlatformBuffer(empty), &count);
  if (result != ERROR_MORE_DATA) {
    SendFailureLine(session, {u"ERROR: MsiGetProperty() with name: ", name.View(), u" returned: ",
                              RenderUnsignedDecimal(result).View(), u" while making initial size call"});
    return false;
  }
  // The engine counts without the terminator; the read needs room for it.
  if (count == MAXDWORD) {
    return false;
  }
  WideText read;
  if (!read.Resize(count)) {
    return false;
  }
  DWORD capacity = count + 1;
  result = MsiGetPropertyW(session, PlatformText(name.Terminated()), PlatformBuffer(read.Units()), &capacity);
  if (result != ERROR_SUCCESS) {
    // 234 here means the value grew after the size query; it is reported, not chased.
    SendFailureLine(session, {u"ERROR: MsiGetProperty() with name: ", name.View(), u" returned: ",
                              RenderUnsignedDecimal(result).View()});
    return false;
  }
  // The value ends at its first U+0000; the terminator written by Resize bounds the search.
  std::size_t length = 0;
  while (read.Units()[length] != u'\0') {
    ++length;
  }
  read.Truncate(length);
  value = std::move(read);
  return true;
}

bool SetSessionProperty(MSIHANDLE session, TerminatedText name, TerminatedText value) {
  const UINT result = MsiSetPropertyW(session, PlatformText(name.Terminated()), PlatformText(value.Terminated()));
  if (result != ERROR_SUCCESS) {
    SendFailureLine(session, {u"ERROR: MsiSetProperty() with name: ", name.View(), u" and value: ",
                              value.View(), u" returned: ", RenderUnsignedDecimal(result).View()});
    return false;
  }
  return true;
}
