// SPDX-License-Identifier: MIT
// The session services on arbitrary values and engine answers: a failed read leaves the value as
// it was and logs one line; a successful one delivers the value up to its first U+0000; every line
// that reaches the log shows its text exactly as held; nothing is left open.
#include "FuzzInput.h"
#include "SessionServices.h"
#include "StandInPlatform.h"

#include <string>

namespace {

using standin::Op;
using standin::StandInPlatform;

std::u16string UpToNul(const std::u16string& text) { return text.substr(0, text.find(u'\0')); }

std::u16string Decimal(std::uint32_t value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// An engine answer, failures mostly, sometimes the documented ones.
std::uint32_t Answer(std::uint8_t choice, FuzzInput& input) {
  switch (choice % 4) {
    case 0: return 0;
    case 1: return 234;
    case 2: return input.Word();
    default: return 1627;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::uint8_t script = input.Byte();
  const std::uint8_t logging = input.Byte();
  const std::uint8_t allocation = input.Byte();
  StandInPlatform platform;
  std::uint32_t sizeAnswer = 0;
  std::uint32_t readAnswer = 0;
  std::uint32_t setAnswer = 0;
  if (script & 0x01) platform.Answer(Op::MsiGetProperty, 0, sizeAnswer = Answer(script >> 1, input));
  // A read that answers success has filled the buffer; only failures are scripted for it.
  if (script & 0x08) platform.Answer(Op::MsiGetProperty, 1, readAnswer = Answer(script >> 4, input) | 1);
  if (script & 0x40) platform.Answer(Op::MsiSetProperty, 0, setAnswer = Answer(script >> 5, input) | 1);
  if (logging & 0x01) platform.Answer(Op::MsiCreateRecord, logging >> 4, 0);
  if (logging & 0x02) platform.Answer(Op::MsiRecordSetString, logging >> 4, 1627);
  if (logging & 0x04) platform.Answer(Op::MsiProcessMessage, logging >> 4, 0);
  const bool grows = (allocation & 0x40) != 0;
  const bool hidden = (allocation & 0x20) != 0;
  if (hidden) platform.SetProperty(u"MsiHiddenProperties", u"Q;Q{x};Q{x}y");
  const std::u16string value = input.Rest((script & 0x80) != 0);
  platform.SetProperty(u"P[1]", value);
  if (grows) platform.ChangeAfterSizeQuery(u"P[1]", value + u"{grown}");

  {
    WideText read;
    FUZZ_EXPECT(read.Assign(u"before"));
    // Counted from here, so that only the services' own allocations fail.
    if (allocation & 0x80) platform.FailAllocation(platform.Allocations() + (allocation & 0x0F));
    const std::size_t linesBefore = platform.LogLines().size();
    if (GetSessionProperty(StandInPlatform::kSession, u"P[1]", read)) {
      FUZZ_EXPECT(!(script & 0x01) || sizeAnswer == 234);
      FUZZ_EXPECT(read.View() == UpToNul(value));
      FUZZ_EXPECT(platform.LogLines().size() == linesBefore);
    } else {
      FUZZ_EXPECT(read.View() == u"before");
      FUZZ_EXPECT(platform.LogLines().size() <= linesBefore + 1);
      if (platform.LogLines().size() == linesBefore + 1) {
        const std::u16string line = platform.LogLines().back();
        const std::u16string opening = u"ERROR: MsiGetProperty() with name: P[1] returned: ";
        FUZZ_EXPECT(line.compare(0, opening.size(), opening) == 0);
      }
    }
  }

  {
    const std::size_t linesBefore = platform.LogLines().size();
    const bool written =
        SetSessionProperty(StandInPlatform::kSession, u"Q{x}", TerminatedText(value.c_str(), value.size()));
    FUZZ_EXPECT(written == !(script & 0x40));
    if (written) {
      FUZZ_EXPECT(*platform.Property(u"Q{x}") == UpToNul(value));
    } else if (platform.LogLines().size() == linesBefore + 1) {
      auto line = [&](const std::u16string& shown) {
        return UpToNul(u"ERROR: MsiSetProperty() with name: Q{x} and value: " + shown + u" returned: " +
                       Decimal(setAnswer));
      };
      // A hidden value never shows. A list that cannot be read hides too: for want of memory, or
      // when a scripted answer meant for the reads above falls on the list's read.
      const std::u16string masked = line(u"**********");
      const bool listMayFail = (allocation & 0x80) != 0 || (script & 0x09) != 0;
      FUZZ_EXPECT(platform.LogLines().back() == (hidden ? masked : line(value)) ||
                  (listMayFail && platform.LogLines().back() == masked));
    }
  }

  {
    const std::size_t linesBefore = platform.LogLines().size();
    if (LogSessionMessage(StandInPlatform::kSession, value)) {
      FUZZ_EXPECT(platform.LogLines().size() == linesBefore + 1);
      FUZZ_EXPECT(platform.LogLines().back() == UpToNul(value));
    }
  }
  (void)readAnswer;
  FUZZ_EXPECT(platform.OpenAllocations() == 0);
  FUZZ_EXPECT(platform.OpenRecords() == 0);
  FUZZ_EXPECT(platform.Misuse().empty());
  return 0;
}
