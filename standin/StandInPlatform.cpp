// SPDX-License-Identifier: MIT
#include "StandInPlatform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace standin {
namespace {

// Simulates, inside one test process, the installer and Win32 calls that the code under test
// makes. The global functions at the end forward to the StandInPlatform that is `current` on the
// calling thread, so one must be alive first. An operation typically words its call, takes a
// scripted answer if the test set one, else checks its arguments, acts on the simulated state and
// records the outcome. Properties, records, handles, pipes and heap blocks live in tables. The one
// simulated program gets on only while it is waited for, and waiting also moves the clock. Wrong
// use is noted in `misuse_` or `forbidden_` for the test to read.
thread_local StandInPlatform* current = nullptr;

// Only a token: HeapAlloc and HeapFree compare it and nothing reads through it, so any value other
// than null would serve.
const HANDLE kProcessHeap = reinterpret_cast<HANDLE>(std::uintptr_t{0x4EA9});
constexpr UINT kInvalidParameter = 87;
constexpr unsigned char kUnsetByte = 0xCD;

// A null pointer becomes an empty view, because the text of a call is built before its arguments
// are checked and a view made straight from null is undefined. The view borrows the caller's
// units.
std::u16string_view Terminated(const char16_t* units) {
  return units == nullptr ? std::u16string_view() : std::u16string_view(units);
}

// Takes unsigned values only. A signed value goes to std::to_string directly, since -1 would come
// out of here as 18446744073709551615.
std::string Number(std::uint64_t value) { return std::to_string(value); }

// Code page 437, the OEM code page of an English Windows: the units of bytes 0x80 to 0xFF (below
// them, ASCII).
constexpr char16_t kCodePage437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Code page 1252, the ANSI code page of an English Windows: the units of bytes 0x80 to 0x9F (the
// others are their own units). The five bytes it leaves undefined map to the same control units.
constexpr char16_t kCodePage1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// UTF-8 as Windows reads it since Vista (RFC 3629: no overlong forms, no surrogates, nothing past
// U+10FFFF). Each maximal invalid part of a sequence becomes one U+FFFD; `valid` tells whether
// there was none.
std::u16string DecodeUtf8(std::string_view bytes, bool& valid) {
  std::u16string units;
  valid = true;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      units += static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    // 0xC0 and 0xC1 could only begin overlong forms and 0xF5 upwards would pass U+10FFFF, so they
    // get length 0, as does a continuation byte with no lead before it.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    // Keeps the lead byte's payload bits: five, four or three for two, three or four bytes. With
    // length 0 the value is not used.
    std::uint32_t point = length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
    // k counts the bytes accepted so far, the lead included. It is therefore at least 1, and the
    // error path below always moves forward.
    std::size_t k = 1;
    for (; length != 0 && k < length && i + k < bytes.size(); ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      // Only the second byte has a narrower range. After 0xE0 or 0xF0 a lower one would be
      // overlong; after 0xED a higher one would be a surrogate, and after 0xF4 past U+10FFFF. ED
      // A0 80 stops at A0 with k at 1, and A0 and 80 then fail as leads: three U+FFFD.
      const unsigned low = k == 1 && lead == 0xE0 ? 0xA0 : k == 1 && lead == 0xF0 ? 0x90 : 0x80;
      const unsigned high = k == 1 && lead == 0xED ? 0x9F : k == 1 && lead == 0xF4 ? 0x8F : 0xBF;
      if (next < low || next > high) {
        break;
      }
      // Each continuation byte adds six bits. E2 82 AC goes 0x2, 0x82, 0x20AC, the euro sign.
      point = (point << 6) | (next & 0x3Fu);
    }
    // Covers a bad lead, a broken sequence and one cut off by the end of the input. Only the k
    // accepted bytes are skipped, so the byte that broke the sequence is read again as a lead: E2
    // 82 41 gives one U+FFFD and then "A".
    if (length == 0 || k != length) {
      valid = false;
      units += u'\xFFFD';
      i += k;
      continue;
    }
    if (point >= 0x10000) {
      // A point past U+FFFF needs a surrogate pair. U+1F600 leaves 0xF600 after the subtraction:
      // the upper ten bits are 0x3D, giving D83D, and the lower ten 0x200, giving DE00.
      units += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(point);
    }
    i += length;
  }
  return units;
}

// A program that has made no progress in this many waits in a row never will.
constexpr int kHopelessWaits = 10000;
// What InitializeProcThreadAttributeList asks for a list of one attribute.
constexpr SIZE_T kListBytes = 48;

}  // namespace

// The switch has no default, so a compiler can warn when an Op is added without a name. The line
// after it answers for a value outside the enumeration.
const char* OpName(Op op) {
  switch (op) {
    case Op::MsiGetProperty: return "MsiGetPropertyW";
    case Op::MsiSetProperty: return "MsiSetPropertyW";
    case Op::MsiCreateRecord: return "MsiCreateRecord";
    case Op::MsiRecordSetString: return "MsiRecordSetStringW";
    case Op::MsiProcessMessage: return "MsiProcessMessage";
    case Op::MsiCloseHandle: return "MsiCloseHandle";
    case Op::MsiGetMode: return "MsiGetMode";
    case Op::CreateProcess: return "CreateProcessW";
    case Op::WaitForSingleObject: return "WaitForSingleObject";
    case Op::GetExitCodeProcess: return "GetExitCodeProcess";
    case Op::CloseHandle: return "CloseHandle";
    case Op::GetLastError: return "GetLastError";
    case Op::SendMessageTimeout: return "SendMessageTimeoutW";
    case Op::CreatePipe: return "CreatePipe";
    case Op::SetHandleInformation: return "SetHandleInformation";
    case Op::PeekNamedPipe: return "PeekNamedPipe";
    case Op::ReadFile: return "ReadFile";
    case Op::MultiByteToWideChar: return "MultiByteToWideChar";
    case Op::MsiRecordSetInteger: return "MsiRecordSetInteger";
    case Op::MsiSetMode: return "MsiSetMode";
    case Op::ResumeThread: return "ResumeThread";
    case Op::TerminateProcess: return "TerminateProcess";
    case Op::GetTickCount: return "GetTickCount";
    case Op::CreateJobObject: return "CreateJobObjectW";
    case Op::AssignProcessToJobObject: return "AssignProcessToJobObject";
    case Op::TerminateJobObject: return "TerminateJobObject";
    case Op::InitializeProcThreadAttributeList: return "InitializeProcThreadAttributeList";
    case Op::UpdateProcThreadAttribute: return "UpdateProcThreadAttribute";
    case Op::DeleteProcThreadAttributeList: return "DeleteProcThreadAttributeList";
  }
  return "unknown operation";
}

std::string Narrow(std::u16string_view text) {
  std::string narrow;
  for (char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F && unit != u'\\') {
      narrow += static_cast<char>(unit);
    } else if (unit == u'\\') {
      narrow += "\\\\";
    } else {
      // A unit has at most four hexadecimal digits, so an escape takes eight characters and its
      // terminator, which fits.
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(unit));
      narrow += escape;
    }
  }
  return narrow;
}

// Platforms nest: the newest on a thread takes the calls, and the one before it is remembered.
// They must end in reverse order and on the thread that made them, or `current` would point at a
// dead object.
StandInPlatform::StandInPlatform() : previous_(current) { current = this; }

// Frees the blocks that the code under test did not release. A test that looks for leaks has to do
// so before this runs.
StandInPlatform::~StandInPlatform() {
  for (const auto& block : blocks_) {
    std::free(const_cast<void*>(block.first));
  }
  current = previous_;
}

// Aborts instead of answering null, because the global functions use the reference at once and not
// all of them could report such a failure to their caller.
StandInPlatform& StandInPlatform::Current() {
  if (current == nullptr) {
    std::fputs("stand-in platform: an operation was called with no StandInPlatform on this thread\n", stderr);
    std::abort();
  }
  return *current;
}

// Replaces an earlier value. An empty value still makes an entry, which Property tells apart from
// an unset name, although GetProperty answers both with success and length 0.
void StandInPlatform::SetProperty(std::u16string_view name, std::u16string_view value) {
  properties_[std::u16string(name)] = std::u16string(value);
}

std::optional<std::u16string> StandInPlatform::Property(std::u16string_view name) const {
  const auto found = properties_.find(name);
  if (found == properties_.end()) {
    return std::nullopt;
  }
  return found->second;
}

// Arms a change that GetProperty applies once, just after it has answered ERROR_MORE_DATA for this
// name. It lets a test give a caller a different value from the one it sized its buffer for. A
// query with a null buffer does not set it off.
void StandInPlatform::ChangeAfterSizeQuery(std::u16string_view name, std::u16string_view value) {
  changeAfterSizeQuery_[std::u16string(name)] = std::u16string(value);
}

// `nth` counts from 0 for each operation separately. What `result` means depends on the operation:
// for MsiSetPropertyW it is the value returned, while for CreateProcessW or ReadFile it is the
// last error that goes with a FALSE.
void StandInPlatform::Answer(Op op, int nth, std::uint32_t result) { answers_[{op, nth}] = result; }

std::vector<Op> StandInPlatform::Ops() const { return ops_; }

// Uses find, as operator[] would add an entry and is not allowed on a const object. Scripted calls
// and calls made while quiet are counted as well.
int StandInPlatform::Count(Op op) const {
  const auto found = calls_.find(op);
  return found == calls_.end() ? 0 : found->second;
}

// The lines are formatted when they are asked for, so a property reference in a message shows the
// value that the property has now, not the one it had when the message was sent.
std::vector<std::u16string> StandInPlatform::LogLines() const {
  std::vector<std::u16string> lines;
  for (const auto& message : received_) {
    lines.push_back(Format(message));
  }
  return lines;
}

// Resolves the two bracket forms of an installer record's text: "[Name]" becomes the property's
// value and "[\x]" the single unit x. A value put in is not formatted again, so brackets inside it
// stay as they are.
std::u16string StandInPlatform::Format(std::u16string_view field) const {
  std::u16string shown;
  std::size_t i = 0;
  while (i < field.size()) {
    if (field[i] != u'[') {
      shown += field[i++];
      continue;
    }
    // This must come before the search for a closing bracket: in "[\]]" that search would stop at
    // the escaped bracket. The bound keeps field[i + 3] inside the text.
    if (i + 3 < field.size() && field[i + 1] == u'\\' && field[i + 3] == u']') {
      shown += field[i + 2];
      i += 4;
      continue;
    }
    const std::size_t close = field.find(u']', i + 1);
    if (close == std::u16string_view::npos) {
      // A bracket that is never closed refers to nothing, so the rest of the text is taken
      // literally.
      shown += field.substr(i);
      break;
    }
    // An unset property leaves no trace in the text. For "[A]" at i = 0 the bracket closes at 2,
    // so the name is the one unit from index 1.
    shown += Property(field.substr(i + 1, close - i - 1)).value_or(u"");
    i = close + 1;
  }
  return shown;
}

// The common start of the simulated operations: counts the call, notes it and looks for a scripted
// answer. Counting and scripted answers work while quiet too; only the list of operations stops
// growing.
std::optional<std::uint32_t> StandInPlatform::Scripted(Op op) {
  // The count before the increment is this call's index, so the first call looks for the answer
  // set with nth 0.
  const int nth = calls_[op]++;
  if (!quiet_) {
    ops_.push_back(op);
  }
  // Each call overwrites the last error, so a caller that makes another call before reading it
  // gets noise and a test sees the mistake. GetLastError is left out, or it would destroy what it
  // reports. An operation that fails must therefore set lastError_ after calling this.
  if (op != Op::GetLastError) {
    lastError_ = kNoise;
  }
  const auto found = answers_.find({op, nth});
  if (found == answers_.end()) {
    return std::nullopt;
  }
  return found->second;
}

void StandInPlatform::Record(std::string text) {
  if (!quiet_) {
    trace_.push_back(std::move(text));
  }
}

// Only notes a call that a deferred custom action may not make; the call then goes on and is
// answered as usual. The test finds the offence in `forbidden_`.
void StandInPlatform::CheckAllowedInScript(bool allowed, const std::string& call) {
  if (runMode_ != RunMode::Immediate && !allowed) {
    forbidden_.push_back(call);
  }
}

// Names stay after a handle is closed, so a later misuse of it is reported under the name it had,
// such as "pipe 1 read end".
std::string StandInPlatform::HandleName(HANDLE handle) const {
  const auto found = handleNames_.find(handle);
  return found == handleNames_.end() ? "unknown handle " + Number(reinterpret_cast<std::uintptr_t>(handle))
                                     : found->second;
}

// `count` holds the buffer's room in units, terminator included, on the way in, and the value's
// length without terminator on the way out. The call's text is built first because it shows the
// count as it came in.
UINT StandInPlatform::GetProperty(MSIHANDLE install, LPCWSTR name, LPWSTR buffer, DWORD* count) {
  const std::string call = quiet_ ? std::string() : "MsiGetPropertyW(" + Narrow(Terminated(name)) + ", " +
                           (count == nullptr ? std::string("no count") : Number(*count)) +
                           (buffer == nullptr ? ", null buffer" : "") + ")";
  const std::u16string_view asked = Terminated(name);
  // CustomActionData and UserSID can be read in every script mode, ProductCode in all but Commit.
  // A read of any other property there is noted as forbidden.
  CheckAllowedInScript(asked == u"CustomActionData" || asked == u"UserSID" ||
                           (asked == u"ProductCode" && runMode_ != RunMode::Commit),
                       call);
  if (const auto scripted = Scripted(Op::MsiGetProperty)) {
    Record(call + " -> " + Number(*scripted));
    return *scripted;
  }
  if (install != kSession) {
    Record(call + " -> 6 (not the session)");
    return ERROR_INVALID_HANDLE;
  }
  if (name == nullptr || count == nullptr) {
    Record(call + " -> 87");
    return kInvalidParameter;
  }
  // A property that is not set reads as an empty value with success, so a caller cannot tell the
  // two apart.
  const auto stored = properties_.find(Terminated(name));
  const std::u16string_view value =
      stored == properties_.end() ? std::u16string_view() : std::u16string_view(stored->second);
  const auto length = static_cast<DWORD>(value.size());
  UINT result = ERROR_SUCCESS;
  if (buffer == nullptr) {
    // A null buffer is a size query that answers success, not ERROR_MORE_DATA.
    *count = length;
  } else if (*count <= length) {
    // Too little room: what fits is copied and terminated, and the full length is answered. For
    // "abcd" and a count of 3, the buffer gets "ab" and a terminator, and the count becomes 4. A
    // count of 4 is too small as well, for lack of the terminator. The test also keeps *count - 1
    // from wrapping at 0.
    if (*count > 1) {
      std::memcpy(buffer, value.data(), (*count - 1) * sizeof(char16_t));
    }
    // With a count of 0 not even the terminator has a place, so the buffer is left alone.
    if (*count > 0) {
      buffer[*count - 1] = u'\0';
    }
    *count = length;
    result = ERROR_MORE_DATA;
  } else {
    // An unset property gives a view whose data pointer is null, which memcpy must not be handed
    // even for zero bytes.
    if (!value.empty()) {
      std::memcpy(buffer, value.data(), value.size() * sizeof(char16_t));
    }
    buffer[length] = u'\0';
    *count = length;
  }
  Record(call + " -> " + Number(result) + ", " + Number(*count));
  // Comes last, because `value` views the stored string that this replaces. The armed entry is
  // erased, so the next too-small answer changes nothing.
  if (result == ERROR_MORE_DATA) {
    const auto change = changeAfterSizeQuery_.find(Terminated(name));
    if (change != changeAfterSizeQuery_.end()) {
      properties_[change->first] = change->second;
      changeAfterSizeQuery_.erase(change);
    }
  }
  return result;
}

UINT StandInPlatform::SetPropertyOp(MSIHANDLE install, LPCWSTR name, LPCWSTR value) {
  const std::string call =
      quiet_ ? std::string() : "MsiSetPropertyW(" + Narrow(Terminated(name)) + ", " + Narrow(Terminated(value)) + ")";
  // No property may be set in a script mode, so each such call is noted whatever the name. The
  // value is stored all the same.
  CheckAllowedInScript(false, call);
  if (const auto scripted = Scripted(Op::MsiSetProperty)) {
    Record(call + " -> " + Number(*scripted));
    return *scripted;
  }
  if (install != kSession) {
    Record(call + " -> 6 (not the session)");
    return ERROR_INVALID_HANDLE;
  }
  if (name == nullptr || value == nullptr) {
    Record(call + " -> 87");
    return kInvalidParameter;
  }
  SetProperty(Terminated(name), Terminated(value));
  Record(call + " -> 0");
  return ERROR_SUCCESS;
}

// A scripted answer goes back as it is and is not entered in `records_`. A caller that sets a
// field of it gets ERROR_INVALID_HANDLE, and closing it counts as misuse.
MSIHANDLE StandInPlatform::CreateRecord(UINT fields) {
  const std::string call = "MsiCreateRecord(" + Number(fields) + ")";
  if (const auto scripted = Scripted(Op::MsiCreateRecord)) {
    Record(call + " -> " + Number(*scripted));
    return *scripted;
  }
  const MSIHANDLE record = nextRecord_++;
  // The entry, even with empty text, is what makes the record open: the other record calls look
  // for it and CloseMsiHandle removes it.
  records_[record] = u"";
  Record(call + " -> record");
  return record;
}

UINT StandInPlatform::RecordSetString(MSIHANDLE record, UINT field, LPCWSTR value) {
  // An open record is traced as "record" instead of by its number, so a trace does not depend on
  // how many records were made before.
  const std::string name = records_.count(record) != 0 ? "record" : Number(record);
  const std::string call = quiet_ ? std::string()
                                  : "MsiRecordSetStringW(" + name + ", " + Number(field) + ", " +
                                        Narrow(Terminated(value)) + ")";
  if (const auto scripted = Scripted(Op::MsiRecordSetString)) {
    Record(call + " -> " + Number(*scripted));
    return *scripted;
  }
  const auto found = records_.find(record);
  if (found == records_.end()) {
    Record(call + " -> 6");
    return ERROR_INVALID_HANDLE;
  }
  // One text is kept per record, whatever the field number, so a second call replaces the first.
  // The number shows only in the trace.
  found->second = std::u16string(Terminated(value));
  Record(call + " -> 0");
  return ERROR_SUCCESS;
}

UINT StandInPlatform::RecordSetInteger(MSIHANDLE record, UINT field, int value) {
  const std::string call = "MsiRecordSetInteger(" + (records_.count(record) != 0 ? std::string("record") : Number(record)) +
                           ", " + Number(field) + ", " + std::to_string(value) + ")";
  if (const auto scripted = Scripted(Op::MsiRecordSetInteger)) {
    Record(call + " -> " + Number(*scripted));
    return *scripted;
  }
  if (records_.count(record) == 0) {
    Record(call + " -> 6");
    return ERROR_INVALID_HANDLE;
  }
  // Integers are kept per field, apart from the text, so that ProcessMessage can tell a field
  // never set from one set to 0.
  recordIntegers_[record][field] = value;
  Record(call + " -> 0");
  return ERROR_SUCCESS;
}

UINT StandInPlatform::SetMode(MSIHANDLE install, MSIRUNMODE mode, BOOL state) {
  const std::string call = "MsiSetMode(" + std::string(mode == MSIRUNMODE_REBOOTATEND ? "REBOOTATEND" : Number(mode)) +
                           ", " + std::to_string(state) + ")";
  CheckAllowedInScript(false, call);
  if (const auto scripted = Scripted(Op::MsiSetMode)) {
    Record(call + " -> " + Number(*scripted));
    return *scripted;
  }
  if (install != kSession) {
    Record(call + " -> 6 (not the session)");
    return ERROR_INVALID_HANDLE;
  }
  if (mode != MSIRUNMODE_REBOOTATEND) {
    misuse_.push_back(call + ": a mode that the module has no business setting");
  }
  // Any state other than 0 counts as set, as is usual for a BOOL.
  rebootAtEnd_ = state != FALSE;
  Record(call + " -> 0");
  return ERROR_SUCCESS;
}

// Takes two ways: a progress message is kept with its fields, the clock and the answer it got, any
// other message as its text for LogLines. A wrong session or a record that is not open answers -1
// and keeps nothing.
INT StandInPlatform::ProcessMessage(MSIHANDLE install, INSTALLMESSAGE kind, MSIHANDLE record) {
  const bool progress = kind == INSTALLMESSAGE_PROGRESS;
  const std::string call = std::string("MsiProcessMessage(") +
                           (kind == INSTALLMESSAGE_INFO ? "INFO" : progress ? "PROGRESS" : Number(kind)) + ", " +
                           (records_.count(record) != 0 ? "record" : Number(record)) + ")";
  if (const auto scripted = Scripted(Op::MsiProcessMessage)) {
    Record(call + " -> " + Number(*scripted));
    return static_cast<INT>(*scripted);
  }
  const auto found = records_.find(record);
  if (install != kSession || found == records_.end()) {
    Record(call + " -> -1");
    return -1;
  }
  if (progress) {
    // operator[] gives an empty map for a record that has had no integers, so the tests for
    // missing fields hold for it too.
    const std::map<UINT, int>& fields = recordIntegers_[record];
    if (fields.count(1) == 0 || fields.count(2) == 0) {
      misuse_.push_back("a progress message without its type and its ticks");
    }
    ProgressMessage message;
    message.at = clock_;
    // A missing field shows as -1 in the kept message, beside the misuse noted for it.
    message.kind = fields.count(1) != 0 ? fields.at(1) : -1;
    message.ticks = fields.count(2) != 0 ? fields.at(2) : -1;
    // Once the clock is at least *cancelAfter_ past its start, progress messages are answered with
    // IDCANCEL, as if the user had pressed Cancel. With 500, a message at 499 still gets the usual
    // answer and one at 500 is cancelled. Other messages are not affected.
    message.answer = cancelAfter_ && clock_ - kClockStart >= *cancelAfter_ ? IDCANCEL : messageAnswer_;
    if (!quiet_) {
      progress_.push_back(message);
    }
    Record(call + " -> " + std::to_string(message.answer));
    return message.answer;
  }
  // The text and its time go into two lists that share an index, so both must grow together.
  received_.push_back(found->second);
  receivedAt_.push_back(clock_);
  Record(call + " -> " + std::to_string(messageAnswer_));
  return messageAnswer_;
}

// Erasing tells whether the record was open, so a second close of the same one is noted as misuse.
// The call is counted, but a scripted answer for it has no effect: the result depends only on the
// record.
UINT StandInPlatform::CloseMsiHandle(MSIHANDLE handle) {
  const bool known = records_.erase(handle) != 0;
  recordIntegers_.erase(handle);
  Scripted(Op::MsiCloseHandle);
  if (!known) {
    misuse_.push_back("MsiCloseHandle of " + Number(handle) + ", which is no open record");
  }
  Record("MsiCloseHandle(" + (known ? std::string("record") : Number(handle)) + ") -> " +
                                 (known ? "0" : "6"));
  return known ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

BOOL StandInPlatform::GetMode(MSIHANDLE install, MSIRUNMODE mode) {
  const char* names[] = {"SCHEDULED", "ROLLBACK", "COMMIT"};
  // The names are indexed from MSIRUNMODE_SCHEDULED, which relies on the scheduled, rollback and
  // commit modes having consecutive values in that order. Any other mode is traced by number.
  const bool scriptMode = mode >= MSIRUNMODE_SCHEDULED && mode <= MSIRUNMODE_COMMIT;
  const std::string call = std::string("MsiGetMode(") +
                           (scriptMode ? std::string(names[mode - MSIRUNMODE_SCHEDULED]) : Number(mode)) + ")";
  // Asking for one of the three script modes is how a deferred action learns which it is, so that
  // is allowed in a script; asking for another mode there is noted.
  CheckAllowedInScript(scriptMode, call);
  if (const auto scripted = Scripted(Op::MsiGetMode)) {
    Record(call + " -> " + Number(*scripted));
    return static_cast<BOOL>(*scripted);
  }
  // Each script mode is true in its own rows only; anything the engine cannot answer is FALSE.
  const bool answer = install == kSession &&
                      ((mode == MSIRUNMODE_SCHEDULED && runMode_ == RunMode::Scheduled) ||
                       (mode == MSIRUNMODE_ROLLBACK && runMode_ == RunMode::Rollback) ||
                       (mode == MSIRUNMODE_COMMIT && runMode_ == RunMode::Commit));
  Record(call + " -> " + (answer ? "1" : "0") + (install != kSession ? " (not the session)" : ""));
  return answer ? TRUE : FALSE;
}

// Works in three stages: it notes all that the caller passed, then decides on failure, then
// replaces the state of the simulated program. Failed attempts are therefore among the noted
// creations too, except while quiet.
BOOL StandInPlatform::CreateProcessOp(LPCWSTR applicationName, LPWSTR commandLine,
                                      LPSECURITY_ATTRIBUTES processAttributes,
                                      LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                                      DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                                      LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation) {
  Creation creation;
  creation.applicationNameNull = applicationName == nullptr;
  creation.commandLine = std::u16string(Terminated(commandLine));
  // Finds a size only when the command line points at the start of a block from the simulated
  // heap. 0 means it lies elsewhere.
  const auto block = blocks_.find(commandLine);
  creation.bufferUnits = block == blocks_.end() ? 0 : block->second / sizeof(char16_t);
  creation.processAttributesNull = processAttributes == nullptr;
  creation.threadAttributesNull = threadAttributes == nullptr;
  creation.inheritHandles = inheritHandles;
  creation.creationFlags = creationFlags;
  creation.environmentNull = environment == nullptr;
  creation.currentDirectoryNull = currentDirectory == nullptr;
  creation.currentDirectory = std::u16string(Terminated(currentDirectory));
  const bool extended = (creationFlags & EXTENDED_STARTUPINFO_PRESENT) != 0;
  if (startupInfo != nullptr) {
    creation.startupSize = startupInfo->cb;
    // The flag promises the longer record, and `cb` has to say so. A wrong size is noted, but the
    // call goes on.
    if (extended && startupInfo->cb != sizeof(STARTUPINFOEXW)) {
      misuse_.push_back("EXTENDED_STARTUPINFO_PRESENT with a start-up record of " + Number(startupInfo->cb) + " bytes");
    }
    // A zeroed record with the same `cb` is compared byte for byte, so any flag, standard handle
    // or other field that was set makes this false. The attribute list of an extended record lies
    // behind the compared part.
    STARTUPINFOW zero{};
    zero.cb = startupInfo->cb;
    creation.startupRestZero = std::memcmp(&zero, startupInfo, sizeof zero) == 0;
  }
  if (processInformation != nullptr) {
    const PROCESS_INFORMATION zero{};
    creation.processRecordZero = std::memcmp(&zero, processInformation, sizeof zero) == 0;
  }
  const bool standardHandles = startupInfo != nullptr && (startupInfo->dwFlags & STARTF_USESTDHANDLES) != 0;
  // The three handle fields mean something only with STARTF_USESTDHANDLES, so without it their
  // names stay empty. With it, a null handle is shown as "none".
  auto standardName = [&](HANDLE handle) {
    return !standardHandles ? std::string() : handle == nullptr ? std::string("none") : HandleName(handle);
  };
  if (startupInfo != nullptr) {
    creation.startupFlags = startupInfo->dwFlags;
    creation.input = standardName(startupInfo->hStdInput);
    creation.output = standardName(startupInfo->hStdOutput);
    creation.error = standardName(startupInfo->hStdError);
  }
  // A handle list limits what is inherited to the handles it names, each of which must be an open
  // inheritable handle: CreateProcessW fails otherwise.
  const AttributeList* handleList = nullptr;
  if (extended && startupInfo != nullptr) {
    // The extended record begins with the plain one, so the cast holds when the flag is truthful.
    // A null list, or one that was given no handles, leaves `handleList` null and inheritance
    // unrestricted.
    const LPPROC_THREAD_ATTRIBUTE_LIST list = reinterpret_cast<STARTUPINFOEXW*>(startupInfo)->lpAttributeList;
    const auto found = lists_.find(list);
    if (list != nullptr && found == lists_.end()) {
      misuse_.push_back("CreateProcessW with an attribute list that is not initialized");
    } else if (list != nullptr && found->second.handles != nullptr) {
      handleList = &found->second;
    }
  }
  bool listValid = true;
  creation.handleList = handleList != nullptr;
  for (std::size_t i = 0; handleList != nullptr && i < handleList->count; ++i) {
    const HANDLE listed = handleList->handles[i];
    const auto end = pipeEnds_.find(listed);
    creation.listed.push_back(HandleName(listed));
    // Only pipe ends carry an inheritable mark here, so a process, thread or job handle in the
    // list is refused like a closed one. The loop goes on, so that every bad entry is noted.
    if (handles_.count(listed) == 0 || end == pipeEnds_.end() || !end->second.inheritable) {
      misuse_.push_back("a handle list that holds " + HandleName(listed) + ", which is no open inheritable handle");
      listValid = false;
    }
  }
  // The program inherits every open inheritable handle (or every listed one), and only when it is
  // told to.
  std::vector<HANDLE> inherited;
  for (HANDLE handle : handles_) {
    const auto end = pipeEnds_.find(handle);
    const bool listed = handleList == nullptr ||
                        std::find(handleList->handles, handleList->handles + handleList->count, handle) !=
                            handleList->handles + handleList->count;
    // All conditions must hold: with inheritHandles FALSE nothing is inherited, even with a list,
    // and a list does not make an end inheritable that is not.
    if (inheritHandles != FALSE && end != pipeEnds_.end() && end->second.inheritable && listed) {
      inherited.push_back(handle);
      creation.inherited.push_back(HandleName(handle));
    }
  }
  if (!quiet_) {
    creations_.push_back(creation);
  }
  const std::string call = quiet_ ? std::string() : "CreateProcessW(" + Narrow(creation.commandLine) + ")";
  // The platform may write into the command line, also when it fails; this one leaves it changed,
  // so that nobody relies on reading it back.
  for (LPWSTR unit = commandLine; unit != nullptr && *unit != u'\0'; ++unit) {
    *unit = u'X';
  }
  // The scripted failure comes after the noting and after the command line was overwritten, so a
  // caller that reuses its command line for a second try is caught.
  if (const auto scripted = Scripted(Op::CreateProcess)) {
    lastError_ = *scripted;
    Record(call + " -> 0");
    return FALSE;
  }
  if (processInformation == nullptr || commandLine == nullptr || !listValid) {
    lastError_ = kInvalidParameter;
    Record(call + " -> 0");
    return FALSE;
  }
  const auto process = reinterpret_cast<HANDLE>(nextHandle_++);
  const auto thread = reinterpret_cast<HANDLE>(nextHandle_++);
  handles_.insert(process);
  handles_.insert(thread);
  handleNames_[process] = "process";
  handleNames_[thread] = "thread";
  processInformation->hProcess = process;
  processInformation->hThread = thread;
  // One program is followed at a time: a second successful creation takes over all of this state,
  // and a wait on the first one's handle is no longer a wait for a program.
  programProcess_ = process;
  programThread_ = thread;
  programJob_ = nullptr;
  suspended_ = (creationFlags & CREATE_SUSPENDED) != 0;
  started_ = false;
  childInJob_ = false;
  childEnded_ = false;
  writesDone_ = false;
  programTerminated_ = false;
  programStarted_ = clock_;
  // These handles stay in the program's hands until it ends, or its child does, whatever the
  // caller closes meanwhile.
  programHeld_ = inherited;
  // Each inherited end counts as one more opening of its pipe. A write end goes from 1 writer to
  // 2; the caller's close brings it to 1 and the program's end to 0, and only then does the reader
  // see the pipe end.
  for (HANDLE handle : inherited) {
    Pipe& pipe = pipes_[pipeEnds_[handle].pipe];
    ++(pipeEnds_[handle].write ? pipe.writers : pipe.readers);
  }
  // These are only the values passed. StepProgram also asks whether the program inherited them, so
  // a standard handle that was not inherited leads nowhere.
  programInput_ = standardHandles ? startupInfo->hStdInput : nullptr;
  programOutput_ = standardHandles ? startupInfo->hStdOutput : nullptr;
  programError_ = standardHandles ? startupInfo->hStdError : nullptr;
  nextWrite_ = 0;
  writtenOfNext_ = 0;
  inputRead_ = false;
  programEnded_ = false;
  waitsWithoutProgress_ = 0;
  processInformation->dwProcessId = 4242;
  processInformation->dwThreadId = 4343;
  Record(call + " -> 1");
  return TRUE;
}

// The only place where the program runs by itself and the clock moves. For the program's process
// it drives StepProgram and ends the program when its time is up; any other open handle counts as
// signalled at once.
DWORD StandInPlatform::Wait(HANDLE handle, DWORD milliseconds) {
  const std::string call = "WaitForSingleObject(" + HandleName(handle) + ", " +
                           (milliseconds == INFINITE ? std::string("INFINITE") : Number(milliseconds)) + ")";
  if (const auto scripted = Scripted(Op::WaitForSingleObject)) {
    Record(call + " -> " + Number(*scripted));
    return *scripted;
  }
  if (handles_.count(handle) == 0) {
    misuse_.push_back("WaitForSingleObject on " + HandleName(handle));
    lastError_ = ERROR_INVALID_HANDLE;
    Record(call + " -> " + Number(WAIT_FAILED));
    return WAIT_FAILED;
  }
  if (handle == programProcess_) {
    // A suspended program takes no step, so a wait for it could not finish. The caller has to call
    // ResumeThread first.
    if (suspended_) {
      misuse_.push_back("WaitForSingleObject on a program that was never resumed");
      Record(call + " -> " + Number(WAIT_FAILED));
      return WAIT_FAILED;
    }
    // Without a time-out the program runs to its end, which it must be able to reach; with one it
    // takes one step, the clock moves on by the time-out unless the program ends within it, and one
    // that never gets on is stopped before the test waits for ever.
    while (milliseconds == INFINITE && !programEnded_) {
      // A step that returns false is blocked on a pipe. The caller is stuck in this wait and can
      // neither read nor close an end, so nothing could free the program, and the test below
      // reports that.
      if (!writesDone_ && StepProgram()) {
        continue;
      }
      if (!writesDone_ || program_.lasts == Program::kForever) {
        misuse_.push_back("WaitForSingleObject without a time-out on a program that can never end");
        Record(call + " -> " + Number(WAIT_FAILED));
        return WAIT_FAILED;
      }
      // The clock jumps to the moment the program ends: one that lasts 300 and has run 100 moves
      // it by 200. If its time is already over, the clock stands still.
      clock_ += ProgramRan() < program_.lasts ? program_.lasts - ProgramRan() : 0;
      EndProgram();
    }
    if (!programEnded_) {
      // One step for each wait, even with a time-out of 0, so a caller that polls sees the output
      // grow piece by piece. The step may end the program, hence the second test.
      bool progressed = !writesDone_ && StepProgram();
      if (!programEnded_) {
        // The program has written everything and only waits for its time to run out.
        const bool sleeps = writesDone_ && program_.lasts != Program::kForever;
        const DWORD left = !sleeps || ProgramRan() >= program_.lasts ? 0 : program_.lasts - ProgramRan();
        // An end within the time-out moves the clock by no more than was needed: with 30 left and
        // a time-out of 100 it moves by 30. With 100 left and a time-out of 30 it moves by 30 and
        // the wait times out.
        if (sleeps && left <= milliseconds) {
          clock_ += left;
          EndProgram();
        } else {
          clock_ += milliseconds;
          // Sleeping counts as getting on, since the clock brings the end nearer. Only a program
          // that is blocked, or that lasts for ever, collects waits without progress.
          progressed = progressed || sleeps;
        }
      }
      waitsWithoutProgress_ = progressed || programEnded_ ? 0 : waitsWithoutProgress_ + 1;
      // Equality, not "at least", so one stall is noted once and does not fill the list with the
      // same line.
      if (waitsWithoutProgress_ == kHopelessWaits) {
        misuse_.push_back("the program has waited " + Number(kHopelessWaits) + " waits in a row without getting on");
        Record(call + " -> " + Number(WAIT_FAILED));
        return WAIT_FAILED;
      }
    }
    if (!programEnded_) {
      Record(call + " -> " + Number(WAIT_TIMEOUT));
      return WAIT_TIMEOUT;
    }
  }
  Record(call + " -> 0");
  return WAIT_OBJECT_0;
}

// Takes the program one step further and answers whether it got on; false means that it is blocked
// on a pipe. It reads its input to the end first, if it reads any, and then makes its writes in
// their order. Wait stops calling it once `writesDone_` is set.
bool StandInPlatform::StepProgram() {
  if (!started_) {
    // What it starts now is in its job, if it is in one.
    started_ = true;
    childInJob_ = programJob_ != nullptr;
  }
  // Gives the pipe only for an end that the program inherited and that has the wanted direction. A
  // handle value that was passed but not inherited gives null, as it would mean nothing in another
  // process.
  auto heldEnd = [&](HANDLE handle, bool write) -> Pipe* {
    const auto end = pipeEnds_.find(handle);
    const bool held = std::find(programHeld_.begin(), programHeld_.end(), handle) != programHeld_.end();
    return held && end != pipeEnds_.end() && end->second.write == write ? &pipes_[end->second.pipe] : nullptr;
  };
  if (program_.readsInput && !inputRead_) {
    Pipe* input = heldEnd(programInput_, false);
    if (input == nullptr) {
      misuse_.push_back("the program reads an input that it was not given");
      inputRead_ = true;
      return true;
    }
    // Takes all that is in the pipe in one step. The end of the input can only show in a later
    // step, once the pipe is found empty.
    if (!input->held.empty()) {
      input->held.clear();
      return true;
    }
    // The writers include the program itself if it inherited the write end of its own input. The
    // count then stays above 0 although the caller closed its end, and the program waits without
    // end.
    if (input->writers != 0) {
      return false;  // a write end is open: more input may come, so the program waits for it
    }
    inputRead_ = true;
    return true;
  }
  // Reached by a program that writes nothing at all; otherwise the last write sets the flag below.
  if (nextWrite_ == program_.writes.size()) {
    writesDone_ = true;
    EndWhenDone();
    return true;
  }
  const ProgramWrite& write = program_.writes[nextWrite_];
  // A write larger than the room in the pipe is spread over several steps, and `writtenOfNext_`
  // says how much of it is done.
  const std::string_view rest = std::string_view(write.bytes).substr(writtenOfNext_);
  Pipe* pipe = heldEnd(write.stream == ProgramWrite::kOutput ? programOutput_ : programError_, true);
  std::size_t taken = rest.size();
  if (pipe != nullptr && pipe->readers != 0) {
    // The inner minimum keeps the subtraction from wrapping if more is held than the capacity.
    const std::size_t room = pipeCapacity_ - std::min(pipeCapacity_, pipe->held.size());
    // With a capacity of 4, a write of 6 bytes puts in 4, then blocks until someone reads, then
    // puts in 2. An empty write passes even when the pipe is full.
    if (room == 0 && !rest.empty()) {
      return false;  // the pipe is full: the program waits for a read
    }
    taken = std::min(room, rest.size());
    pipe->held.append(rest.substr(0, taken));
  } else {
    // With no pipe, or none that anyone can read, the bytes are gone, but the program goes on as
    // if they were written. The test sees the number in `bytesLost_`.
    bytesLost_ += taken;
  }
  writtenOfNext_ += taken;
  if (writtenOfNext_ == write.bytes.size()) {
    ++nextWrite_;
    writtenOfNext_ = 0;
    // A program ends as soon as its last write is done and its time has run, before anyone has
    // read it.
    if (nextWrite_ == program_.writes.size()) {
      writesDone_ = true;
      EndWhenDone();
    }
  }
  return true;
}

void StandInPlatform::EndWhenDone() {
  // Both must hold, whichever comes last: after the last write this ends a program whose time is
  // over, and Wait ends one that still has time to run.
  if (writesDone_ && program_.lasts != Program::kForever && ProgramRan() >= program_.lasts) {
    EndProgram();
  }
}

void StandInPlatform::EndProgram() {
  programEnded_ = true;
  programEndedAt_ = clock_;
  // A child that was left behind keeps the inherited handles, so the pipes do not end with the
  // program. A program killed before it ever ran has started no child, and its handles are
  // released.
  if (!program_.leavesChild || !started_) {
    ReleaseHeld(programHeld_);
    programHeld_.clear();
  }
}

// Serves TerminateProcess, which leaves the child alone, and TerminateJobObject, which takes it
// along. A program that has already ended keeps its own exit code and its end time.
void StandInPlatform::KillProgram(UINT exitCode, bool withChild) {
  if (!programEnded_) {
    exitCode_ = exitCode;
    programTerminated_ = true;
    suspended_ = false;
    EndProgram();
  }
  // The child holds the handles once the program has gone; it goes with the job it is in.
  if (withChild && childInJob_ && ChildRunning()) {
    childEnded_ = true;
    ReleaseHeld(programHeld_);
    programHeld_.clear();
  }
}

// Lowers the pipe counts without remembering that it did, so a list must be cleared after it is
// passed here, or the same ends would be counted off twice.
void StandInPlatform::ReleaseHeld(const std::vector<HANDLE>& held) {
  for (HANDLE handle : held) {
    const PipeEnd& end = pipeEnds_[handle];
    --(end.write ? pipes_[end.pipe].writers : pipes_[end.pipe].readers);
  }
}

BOOL StandInPlatform::CreatePipeOp(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES attributes,
                                   DWORD /*size*/) {
  const bool inheritable = attributes != nullptr && attributes->bInheritHandle != FALSE;
  const std::string call = std::string("CreatePipe(") + (inheritable ? "inheritable" : "not inheritable") + ")";
  if (const auto scripted = Scripted(Op::CreatePipe)) {
    lastError_ = *scripted;
    Record(call + " -> 0");
    return FALSE;
  }
  if (readPipe == nullptr || writePipe == nullptr) {
    lastError_ = ERROR_INVALID_PARAMETER;
    Record(call + " -> 0");
    return FALSE;
  }
  if (attributes != nullptr && attributes->nLength != sizeof(SECURITY_ATTRIBUTES)) {
    misuse_.push_back("CreatePipe with security attributes whose nLength is " + Number(attributes->nLength));
  }
  // Pipes are never removed, so this index stays valid for the ends after both are closed. The
  // names count from 1.
  const std::size_t pipe = pipes_.size();
  // The caller starts as the one reader and the one writer.
  pipes_.push_back(Pipe{{}, 1, 1});
  const std::string name = "pipe " + Number(pipe + 1);
  for (const bool write : {false, true}) {
    const auto handle = reinterpret_cast<HANDLE>(nextHandle_++);
    handles_.insert(handle);
    handleNames_[handle] = name + (write ? " write end" : " read end");
    // Both ends take the same inheritance from the attributes. A caller that made the pipe
    // inheritable must switch it off for its own end, or the program would hold that end too.
    pipeEnds_[handle] = PipeEnd{pipe, write, inheritable};
    *(write ? writePipe : readPipe) = handle;
  }
  Record(call + " -> 1, " + name);
  return TRUE;
}

BOOL StandInPlatform::SetInformation(HANDLE object, DWORD mask, DWORD flags) {
  const std::string call =
      "SetHandleInformation(" + HandleName(object) + ", " + Number(mask) + ", " + Number(flags) + ")";
  if (const auto scripted = Scripted(Op::SetHandleInformation)) {
    lastError_ = *scripted;
    Record(call + " -> 0");
    return FALSE;
  }
  const auto end = pipeEnds_.find(object);
  if (handles_.count(object) == 0 || end == pipeEnds_.end()) {
    misuse_.push_back("SetHandleInformation on " + HandleName(object));
    lastError_ = ERROR_INVALID_HANDLE;
    Record(call + " -> 0");
    return FALSE;
  }
  // Only bits named in the mask are changed: with the flag set but the mask 0 the call succeeds
  // and does nothing. The change counts for later creations; a program already running keeps what
  // it has.
  if ((mask & HANDLE_FLAG_INHERIT) != 0) {
    end->second.inheritable = (flags & HANDLE_FLAG_INHERIT) != 0;
  }
  Record(call + " -> 1");
  return TRUE;
}

// Tells how much a pipe holds without taking any of it, so a caller can find out whether ReadFile
// would have to wait.
BOOL StandInPlatform::Peek(HANDLE pipeHandle, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, LPDWORD available,
                           LPDWORD left) {
  const std::string call = quiet_ ? std::string() : "PeekNamedPipe(" + HandleName(pipeHandle) + ")";
  if (const auto scripted = Scripted(Op::PeekNamedPipe)) {
    lastError_ = *scripted;
    Record(call + " -> 0");
    return FALSE;
  }
  const auto end = pipeEnds_.find(pipeHandle);
  if (handles_.count(pipeHandle) == 0 || end == pipeEnds_.end() || end->second.write) {
    misuse_.push_back("PeekNamedPipe on " + HandleName(pipeHandle));
    lastError_ = ERROR_INVALID_HANDLE;
    Record(call + " -> 0");
    return FALSE;
  }
  const Pipe& pipe = pipes_[end->second.pipe];
  // The pipe has ended only when it is empty and has no writer left. Bytes written before the last
  // writer went can still be read, and an empty pipe with a writer answers success with 0.
  if (pipe.held.empty() && pipe.writers == 0) {
    lastError_ = ERROR_BROKEN_PIPE;
    Record(call + " -> 0, ended");
    return FALSE;
  }
  const auto copied = static_cast<DWORD>(std::min<std::size_t>(bufferSize, pipe.held.size()));
  if (buffer != nullptr && copied != 0) {
    std::memcpy(buffer, pipe.held.data(), copied);
  }
  // Without a buffer nothing was copied, so 0 is answered here even when bytes are available.
  if (bytesRead != nullptr) {
    *bytesRead = buffer != nullptr ? copied : 0;
  }
  if (available != nullptr) {
    *available = static_cast<DWORD>(pipe.held.size());
  }
  if (left != nullptr) {
    *left = 0;  // a byte pipe has no messages
  }
  Record(call + " -> 1, " + Number(pipe.held.size()));
  return TRUE;
}

BOOL StandInPlatform::Read(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
  const std::string call = quiet_ ? std::string() : "ReadFile(" + HandleName(file) + ", " + Number(bytesToRead) + ")";
  if (const auto scripted = Scripted(Op::ReadFile)) {
    lastError_ = *scripted;
    Record(call + " -> 0");
    return FALSE;
  }
  const auto end = pipeEnds_.find(file);
  // Overlapped reads are refused as well: a read here is done at once or not at all.
  if (handles_.count(file) == 0 || end == pipeEnds_.end() || end->second.write || overlapped != nullptr ||
      bytesRead == nullptr || buffer == nullptr) {
    misuse_.push_back("ReadFile on " + HandleName(file));
    lastError_ = ERROR_INVALID_PARAMETER;
    Record(call + " -> 0");
    return FALSE;
  }
  Pipe& pipe = pipes_[end->second.pipe];
  // A real read would wait here for a writer. That cannot be done in one thread, so the call fails
  // in both cases and the note tells the hopeless wait from the normal end of a pipe.
  if (pipe.held.empty()) {
    lastError_ = ERROR_BROKEN_PIPE;
    if (pipe.writers != 0) {
      misuse_.push_back("ReadFile on an empty pipe that a writer holds open: it would wait for ever");
    }
    Record(call + " -> 0, nothing to read");
    return FALSE;
  }
  const std::size_t count = std::min<std::size_t>(bytesToRead, pipe.held.size());
  std::memcpy(buffer, pipe.held.data(), count);
  // Removing the bytes makes the room that a blocked program needs for its next step.
  pipe.held.erase(0, count);
  *bytesRead = static_cast<DWORD>(count);
  Record(call + " -> 1, " + Number(count));
  // The child that outlived the program writes as fast as it is read.
  const auto output = pipeEnds_.find(programOutput_);
  // 6 is the length of "child\n". Since a read that leaves room brings more, a caller that reads
  // this pipe until it is empty does not finish while the child runs; it has to stop for another
  // reason or end the job.
  if (programEnded_ && ChildRunning() && output != pipeEnds_.end() && output->second.pipe == end->second.pipe &&
      pipe.held.size() + 6 <= pipeCapacity_) {
    pipe.held += "child\n";
  }
  return TRUE;
}

int StandInPlatform::Decode(UINT codePage, DWORD flags, LPCCH multiByte, int multiByteCount, LPWSTR wide,
                            int wideCount) {
  const std::string page = codePage == CP_OEMCP ? "OEM" : codePage == CP_ACP ? "ANSI" : codePage == CP_UTF8 ? "UTF-8"
                                                                                                          : Number(codePage);
  const std::string call = quiet_ ? std::string()
                                  : "MultiByteToWideChar(" + page + ", " + Number(flags) + ", " +
                                        std::to_string(multiByteCount) + ", " + std::to_string(wideCount) + ")";
  if (const auto scripted = Scripted(Op::MultiByteToWideChar)) {
    lastError_ = *scripted;
    Record(call + " -> 0");
    return 0;
  }
  if (codePage != CP_OEMCP && codePage != CP_ACP && codePage != CP_UTF8) {
    misuse_.push_back("MultiByteToWideChar with code page " + Number(codePage) + ", which the stand-in has not");
  }
  if ((flags & ~MB_ERR_INVALID_CHARS) != 0) {
    misuse_.push_back("MultiByteToWideChar with flags " + Number(flags));
  }
  // The length must be given: -1 for a terminated text is refused here, and so is 0. A null target
  // is accepted only together with a count of 0, the size query.
  if (multiByte == nullptr || multiByteCount <= 0 || wideCount < 0 || (wideCount != 0 && wide == nullptr)) {
    lastError_ = ERROR_INVALID_PARAMETER;
    Record(call + " -> 0");
    return 0;
  }
  const std::string_view bytes(multiByte, static_cast<std::size_t>(multiByteCount));
  std::u16string units;
  bool valid = true;
  if (codePage == CP_UTF8) {
    units = DecodeUtf8(bytes, valid);
  } else {
    // Code pages 437 and 1252 give one unit for every byte.
    for (const char byte : bytes) {
      const auto value = static_cast<unsigned char>(byte);
      // Byte 0x82 shows the difference: the OEM page gives é (0x00E9), the ANSI page a low
      // quotation mark (0x201A). From 0xA0 on, the ANSI page's units equal the byte values.
      units += value < 0x80 ? static_cast<char16_t>(value)
               : codePage == CP_OEMCP ? kCodePage437[value - 0x80]
               : value < 0xA0         ? kCodePage1252[value - 0x80]
                                      : static_cast<char16_t>(value);
    }
  }
  // Without MB_ERR_INVALID_CHARS the text is still converted, each bad part as U+FFFD, so a caller
  // that wants to try UTF-8 first and then a code page has to pass the flag.
  if (!valid && (flags & MB_ERR_INVALID_CHARS) != 0) {
    lastError_ = ERROR_NO_UNICODE_TRANSLATION;
    Record(call + " -> 0, not valid");
    return 0;
  }
  // A count of 0 passes this test and gets the number of units needed. No terminator is counted or
  // written, so a caller that wants one must make room for it.
  if (wideCount != 0 && static_cast<std::size_t>(wideCount) < units.size()) {
    lastError_ = ERROR_INSUFFICIENT_BUFFER;
    Record(call + " -> 0");
    return 0;
  }
  if (wideCount != 0 && !units.empty()) {
    std::memcpy(wide, units.data(), units.size() * sizeof(char16_t));
  }
  Record(call + " -> " + std::to_string(units.size()));
  return static_cast<int>(units.size());
}

// The answer is the same before and after the program's end, so only a wait tells the caller that
// the code is final.
BOOL StandInPlatform::ExitCode(HANDLE process, DWORD* exitCode) {
  const std::string call = "GetExitCodeProcess(" + HandleName(process) + ")";
  if (const auto scripted = Scripted(Op::GetExitCodeProcess)) {
    lastError_ = *scripted;
    Record(call + " -> 0");
    return FALSE;
  }
  if (handles_.count(process) == 0 || exitCode == nullptr) {
    misuse_.push_back("GetExitCodeProcess on " + HandleName(process));
    lastError_ = ERROR_INVALID_HANDLE;
    Record(call + " -> 0");
    return FALSE;
  }
  *exitCode = exitCode_;
  Record(call + " -> 1, " + Number(exitCode_));
  return TRUE;
}

BOOL StandInPlatform::Close(HANDLE handle) {
  const std::string call = "CloseHandle(" + HandleName(handle) + ")";
  const auto scripted = Scripted(Op::CloseHandle);
  // The erase doubles as the test for an open handle, so closing one twice is noted. The entry in
  // `pipeEnds_` stays, but `handles_` decides whether an end can still be used.
  if (handles_.erase(handle) == 0) {
    misuse_.push_back("CloseHandle of " + HandleName(handle) + ", which is not open");
    Record(call + " -> 0");
    return FALSE;
  }
  // Gives up the caller's own share of the pipe. If it was the last writer, the reader finds the
  // pipe ended once it is empty.
  if (pipeEnds_.count(handle) != 0) {
    ReleaseHeld({handle});
  }
  if (handle == programProcess_ && suspended_ && !programEnded_) {
    misuse_.push_back("the program's handle was closed while it was still suspended: it would stay so for ever");
  }
  // A scripted answer changes only what the caller is told: the handle is gone either way.
  const BOOL result = scripted ? static_cast<BOOL>(*scripted) : TRUE;
  Record(call + " -> " + std::to_string(result));
  return result;
}

DWORD StandInPlatform::Resume(HANDLE thread) {
  const std::string call = "ResumeThread(" + HandleName(thread) + ")";
  if (const auto scripted = Scripted(Op::ResumeThread)) {
    lastError_ = *scripted;
    Record(call + " -> " + Number(MAXDWORD));
    return MAXDWORD;
  }
  if (handles_.count(thread) == 0) {
    misuse_.push_back("ResumeThread on " + HandleName(thread));
    lastError_ = ERROR_INVALID_HANDLE;
    Record(call + " -> " + Number(MAXDWORD));
    return MAXDWORD;
  }
  // The previous suspend count.
  const DWORD previous = thread == programThread_ && suspended_ ? 1 : 0;
  if (previous != 0) {
    suspended_ = false;
    // The program's time is counted from here and not from its creation, so time spent suspended
    // does not shorten its run.
    programStarted_ = clock_;
    // It runs from here on: what it starts is in its job only if it is in one by now.
    started_ = true;
    childInJob_ = programJob_ != nullptr;
  }
  Record(call + " -> " + Number(previous));
  return previous;
}

BOOL StandInPlatform::TerminateProcessOp(HANDLE process, UINT exitCode) {
  const std::string call = "TerminateProcess(" + HandleName(process) + ", " + Number(exitCode) + ")";
  if (const auto scripted = Scripted(Op::TerminateProcess)) {
    lastError_ = *scripted;
    Record(call + " -> 0");
    return FALSE;
  }
  // Only the program now being followed can be ended. Any other handle, even an open one, is noted
  // as misuse.
  if (handles_.count(process) == 0 || process != programProcess_) {
    misuse_.push_back("TerminateProcess on " + HandleName(process));
    lastError_ = ERROR_INVALID_HANDLE;
    Record(call + " -> 0");
    return FALSE;
  }
  // As Windows documents: a process that has ended cannot be ended.
  if (programEnded_) {
    lastError_ = ERROR_ACCESS_DENIED;
    Record(call + " -> 0, ended");
    return FALSE;
  }
  // The child is left running and keeps its pipe ends, so the output may go on after this call.
  // Only ending the job stops both.
  KillProgram(exitCode, false);
  Record(call + " -> 1");
  return TRUE;
}

DWORD StandInPlatform::TickCount() {
  const auto scripted = Scripted(Op::GetTickCount);
  // A scripted value replaces this one reading; the clock itself stays as it was, so the next
  // reading is back on it.
  const DWORD now = scripted ? *scripted : clock_;
  if (!quiet_) {
    Record("GetTickCount() -> " + Number(now));
  }
  return now;
}

HANDLE StandInPlatform::CreateJob(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name) {
  const std::string call = "CreateJobObjectW()";
  if (const auto scripted = Scripted(Op::CreateJobObject)) {
    lastError_ = *scripted;
    Record(call + " -> 0");
    return nullptr;
  }
  if (attributes != nullptr || name != nullptr) {
    misuse_.push_back("a job with security attributes or a name: another process could reach it");
  }
  // The handle goes into two sets: `handles_` says that it is open, `jobs_` that it is a job. The
  // second is not cleared on closing, so the job calls ask both.
  const auto job = reinterpret_cast<HANDLE>(nextHandle_++);
  handles_.insert(job);
  jobs_.insert(job);
  handleNames_[job] = "job";
  Record(call + " -> job");
  return job;
}

BOOL StandInPlatform::AssignToJob(HANDLE job, HANDLE process) {
  const std::string call = "AssignProcessToJobObject(" + HandleName(job) + ", " + HandleName(process) + ")";
  if (const auto scripted = Scripted(Op::AssignProcessToJobObject)) {
    lastError_ = *scripted;
    Record(call + " -> 0");
    return FALSE;
  }
  if (handles_.count(job) == 0 || jobs_.count(job) == 0 || handles_.count(process) == 0) {
    misuse_.push_back(call);
    lastError_ = ERROR_INVALID_HANDLE;
    Record(call + " -> 0");
    return FALSE;
  }
  // Another open handle is accepted without effect.
  if (process == programProcess_) {
    if (started_) {
      misuse_.push_back("the program was put in its job after it began to run: what it started by then is not in it");
    }
    // Whether the child belongs to the job was settled when the program began to run, so an
    // assignment after that moves the program alone. The order is: create suspended, assign,
    // resume.
    programJob_ = job;
  }
  Record(call + " -> 1");
  return TRUE;
}

BOOL StandInPlatform::TerminateJob(HANDLE job, UINT exitCode) {
  const std::string call = "TerminateJobObject(" + HandleName(job) + ", " + Number(exitCode) + ")";
  if (const auto scripted = Scripted(Op::TerminateJobObject)) {
    lastError_ = *scripted;
    Record(call + " -> 0");
    return FALSE;
  }
  if (handles_.count(job) == 0 || jobs_.count(job) == 0) {
    misuse_.push_back(call);
    lastError_ = ERROR_INVALID_HANDLE;
    Record(call + " -> 0");
    return FALSE;
  }
  // If the program has already ended, this still ends a child that is in the job. A job that the
  // program is not in answers success and ends nothing.
  if (job == programJob_) {
    KillProgram(exitCode, true);
  }
  Record(call + " -> 1");
  return TRUE;
}

// Meant to be called twice: first with a null list, which fails with ERROR_INSUFFICIENT_BUFFER and
// gives the size, then with a heap block of that size. UpdateList, CreateProcessOp and DeleteList
// know only lists entered here.
BOOL StandInPlatform::InitializeList(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD count, DWORD flags, PSIZE_T size) {
  const std::string call = "InitializeProcThreadAttributeList(" + std::string(list == nullptr ? "null" : "list") +
                           ", " + Number(count) + ", " + (size == nullptr ? "no size" : Number(*size)) + ")";
  if (const auto scripted = Scripted(Op::InitializeProcThreadAttributeList)) {
    lastError_ = *scripted;
    Record(call + " -> 0");
    return FALSE;
  }
  if (size == nullptr || flags != 0 || count == 0) {
    lastError_ = ERROR_INVALID_PARAMETER;
    Record(call + " -> 0");
    return FALSE;
  }
  if (list == nullptr || *size < kListBytes) {
    *size = kListBytes;
    lastError_ = ERROR_INSUFFICIENT_BUFFER;
    Record(call + " -> 0, " + Number(kListBytes));
    return FALSE;
  }
  const auto block = blocks_.find(list);
  // The block must be at least as large as the caller says it is. Memory that did not come from
  // HeapAlloc is noted too, but the list is set up nevertheless.
  if (block == blocks_.end() || block->second < *size) {
    misuse_.push_back("an attribute list in memory that the heap did not give out for it");
  }
  if (lists_.count(list) != 0) {
    misuse_.push_back("an attribute list initialized twice");
  }
  // The new entry has no handles yet, which CreateProcessOp treats like no list.
  lists_[list] = AttributeList{};
  Record(call + " -> 1");
  return TRUE;
}

// `size` is in bytes and must be a whole number of handles; two handles make 2 * sizeof(HANDLE).
// The array behind `value` has to live until CreateProcessW has been called, and a second update
// replaces the first.
BOOL StandInPlatform::UpdateList(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD flags, DWORD_PTR attribute, PVOID value,
                                 SIZE_T size, PVOID previousValue, PSIZE_T returnSize) {
  const std::string call = "UpdateProcThreadAttribute(" + std::string(list == nullptr ? "null" : "list") + ", " +
                           (attribute == PROC_THREAD_ATTRIBUTE_HANDLE_LIST ? std::string("HANDLE_LIST") : Number(attribute)) +
                           ", " + Number(size / sizeof(HANDLE)) + " handles)";
  if (const auto scripted = Scripted(Op::UpdateProcThreadAttribute)) {
    lastError_ = *scripted;
    Record(call + " -> 0");
    return FALSE;
  }
  const auto found = lists_.find(list);
  if (found == lists_.end() || attribute != PROC_THREAD_ATTRIBUTE_HANDLE_LIST || flags != 0 || value == nullptr ||
      size == 0 || size % sizeof(HANDLE) != 0 || previousValue != nullptr || returnSize != nullptr) {
    misuse_.push_back(call);
    lastError_ = ERROR_INVALID_PARAMETER;
    Record(call + " -> 0");
    return FALSE;
  }
  // Only where the handles are is kept: they are read when the process is created.
  found->second = AttributeList{static_cast<const HANDLE*>(value), size / sizeof(HANDLE)};
  Record(call + " -> 1");
  return TRUE;
}

void StandInPlatform::DeleteList(LPPROC_THREAD_ATTRIBUTE_LIST list) {
  Scripted(Op::DeleteProcThreadAttributeList);
  // Forgets the list but leaves its memory to the caller, who frees it afterwards. Release notes
  // the opposite order.
  if (lists_.erase(list) == 0) {
    misuse_.push_back("DeleteProcThreadAttributeList of a list that is not initialized");
  }
  Record("DeleteProcThreadAttributeList(list)");
}

DWORD StandInPlatform::LastError() {
  // Called for the count and the list of operations only: a scripted answer is ignored, and as
  // this operation does not spoil the last error, reading it twice gives the same value.
  Scripted(Op::GetLastError);
  Record("GetLastError() -> " + Number(lastError_));
  return lastError_;
}

// Heap calls do not go through Scripted, so they leave the last error alone and do not appear
// among the operations. A failure is chosen by its index over all allocations, the first being 0.
LPVOID StandInPlatform::Allocate(SIZE_T bytes) {
  const int nth = allocations_++;
  if (nth == failAllocation_) {
    return nullptr;
  }
  // malloc may answer null for 0 bytes, which the caller would take for a lack of memory. The size
  // kept for the block is still 0.
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) {
    return nullptr;
  }
  // Contents are unset: a read before the first write shows as 0xCDCD units.
  if (!quiet_) {
    std::memset(block, kUnsetByte, bytes);
  }
  blocks_[block] = bytes;
  liveBytes_ += bytes;
  peakBytes_ = std::max(peakBytes_, liveBytes_);
  return block;
}

BOOL StandInPlatform::Release(LPVOID block) {
  // Null is never in the table, so freeing it is noted as well, as is freeing a block twice.
  const auto found = blocks_.find(block);
  if (found == blocks_.end()) {
    misuse_.push_back("HeapFree of a block that the heap did not give out");
    return FALSE;
  }
  if (lists_.count(block) != 0) {
    misuse_.push_back("HeapFree of an attribute list that was not deleted first");
  }
  liveBytes_ -= found->second;
  blocks_.erase(found);
  std::free(block);
  return TRUE;
}

// Reads `lParam` as a text, so the caller must pass null or a terminated one. A failed answer sets
// no particular last error: what remains is the noise from Scripted.
LRESULT StandInPlatform::SendBroadcast(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                       UINT timeout, PDWORD_PTR result) {
  Broadcast broadcast;
  broadcast.window = window;
  broadcast.message = message;
  broadcast.wParam = wParam;
  broadcast.area = std::u16string(Terminated(reinterpret_cast<const char16_t*>(lParam)));
  broadcast.flags = flags;
  broadcast.timeout = timeout;
  broadcast.resultLocationGiven = result != nullptr;
  if (!quiet_) {
    broadcasts_.push_back(broadcast);
  }
  const auto scripted = Scripted(Op::SendMessageTimeout);
  const LRESULT answer = scripted ? static_cast<LRESULT>(*scripted) : broadcastResult_;
  if (result != nullptr) {
    *result = 0x5A5A;  // whatever the windows answered; the caller has no use for it
  }
  Record("SendMessageTimeoutW(" + Narrow(broadcast.area) + ") -> " + std::to_string(answer));
  return answer;
}

}  // namespace standin

using standin::StandInPlatform;

// From here on the functions have the platform's own names and lie outside the namespace, so code
// that calls the API is linked with them unchanged. They hold no state themselves: what differs
// between tests is in the current StandInPlatform.
UINT MsiGetPropertyW(MSIHANDLE install, LPCWSTR name, LPWSTR buffer, DWORD* count) {
  return StandInPlatform::Current().GetProperty(install, name, buffer, count);
}
UINT MsiSetPropertyW(MSIHANDLE install, LPCWSTR name, LPCWSTR value) {
  return StandInPlatform::Current().SetPropertyOp(install, name, value);
}
MSIHANDLE MsiCreateRecord(UINT fields) { return StandInPlatform::Current().CreateRecord(fields); }
UINT MsiRecordSetStringW(MSIHANDLE record, UINT field, LPCWSTR value) {
  return StandInPlatform::Current().RecordSetString(record, field, value);
}
INT MsiProcessMessage(MSIHANDLE install, INSTALLMESSAGE kind, MSIHANDLE record) {
  return StandInPlatform::Current().ProcessMessage(install, kind, record);
}
UINT MsiCloseHandle(MSIHANDLE handle) { return StandInPlatform::Current().CloseMsiHandle(handle); }
BOOL MsiGetMode(MSIHANDLE install, MSIRUNMODE mode) { return StandInPlatform::Current().GetMode(install, mode); }
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation) {
  return StandInPlatform::Current().CreateProcessOp(applicationName, commandLine, processAttributes,
                                                    threadAttributes, inheritHandles, creationFlags,
                                                    environment, currentDirectory, startupInfo,
                                                    processInformation);
}
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return StandInPlatform::Current().Wait(handle, milliseconds);
}
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  return StandInPlatform::Current().ExitCode(process, exitCode);
}
// Looks in `handles_`, while MsiCloseHandle looks in `records_`, so each kind of handle has to go
// to its own close.
BOOL CloseHandle(HANDLE handle) { return StandInPlatform::Current().Close(handle); }
BOOL CreatePipe(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES attributes, DWORD size) {
  return StandInPlatform::Current().CreatePipeOp(readPipe, writePipe, attributes, size);
}
BOOL SetHandleInformation(HANDLE object, DWORD mask, DWORD flags) {
  return StandInPlatform::Current().SetInformation(object, mask, flags);
}
BOOL PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, LPDWORD totalBytesAvailable,
                   LPDWORD bytesLeftThisMessage) {
  return StandInPlatform::Current().Peek(pipe, buffer, bufferSize, bytesRead, totalBytesAvailable,
                                         bytesLeftThisMessage);
}
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
  return StandInPlatform::Current().Read(file, buffer, bytesToRead, bytesRead, overlapped);
}
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH multiByte, int multiByteCount, LPWSTR wide,
                        int wideCount) {
  return StandInPlatform::Current().Decode(codePage, flags, multiByte, multiByteCount, wide, wideCount);
}
DWORD GetLastError() { return StandInPlatform::Current().LastError(); }
UINT MsiRecordSetInteger(MSIHANDLE record, UINT field, int value) {
  return StandInPlatform::Current().RecordSetInteger(record, field, value);
}
UINT MsiSetMode(MSIHANDLE install, MSIRUNMODE mode, BOOL state) {
  return StandInPlatform::Current().SetMode(install, mode, state);
}
DWORD ResumeThread(HANDLE thread) { return StandInPlatform::Current().Resume(thread); }
BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  return StandInPlatform::Current().TerminateProcessOp(process, exitCode);
}
DWORD GetTickCount() { return StandInPlatform::Current().TickCount(); }
HANDLE CreateJobObjectW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name) {
  return StandInPlatform::Current().CreateJob(attributes, name);
}
BOOL AssignProcessToJobObject(HANDLE job, HANDLE process) { return StandInPlatform::Current().AssignToJob(job, process); }
BOOL TerminateJobObject(HANDLE job, UINT exitCode) { return StandInPlatform::Current().TerminateJob(job, exitCode); }
BOOL InitializeProcThreadAttributeList(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD count, DWORD flags, PSIZE_T size) {
  return StandInPlatform::Current().InitializeList(list, count, flags, size);
}
BOOL UpdateProcThreadAttribute(LPPROC_THREAD_ATTRIBUTE_LIST list, DWORD flags, DWORD_PTR attribute, PVOID value,
                               SIZE_T size, PVOID previousValue, PSIZE_T returnSize) {
  return StandInPlatform::Current().UpdateList(list, flags, attribute, value, size, previousValue, returnSize);
}
void DeleteProcThreadAttributeList(LPPROC_THREAD_ATTRIBUTE_LIST list) { StandInPlatform::Current().DeleteList(list); }
// Needs no StandInPlatform and is not counted as an operation.
HANDLE GetProcessHeap() { return standin::kProcessHeap; }
// The flags are not looked at, so a request for zeroed memory gets unset contents too. A wrong
// heap answers null without using up an allocation index.
LPVOID HeapAlloc(HANDLE heap, DWORD /*flags*/, SIZE_T bytes) {
  if (heap != standin::kProcessHeap) {
    return nullptr;
  }
  return StandInPlatform::Current().Allocate(bytes);
}
BOOL HeapFree(HANDLE heap, DWORD /*flags*/, LPVOID block) {
  if (heap != standin::kProcessHeap) {
    return FALSE;
  }
  return StandInPlatform::Current().Release(block);
}
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            PDWORD_PTR result) {
  return StandInPlatform::Current().SendBroadcast(window, message, wParam, lParam, flags, timeout, result);
}
