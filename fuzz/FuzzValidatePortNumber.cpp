// SPDX-License-Identifier: MIT
// ValidatePortNumber on arbitrary texts, against a plain statement of the rule: one to five ASCII
// digits with a value of at most 65535, rewritten as that value in decimal; anything else FALSE
// with the text left as it was.
#include "CustomActions.h"
#include "FuzzInput.h"
#include "StandInPlatform.h"

#include <algorithm>
#include <string>

namespace {

struct Verdict {
  bool valid;
  std::u16string port;
};

Verdict Rule(const std::u16string& stored) {
  const std::u16string text = stored.substr(0, stored.find(u'\0'));
  const bool digits = std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
  if (text.empty() || text.size() > 5 || !digits) {
    return {false, stored};
  }
  const unsigned long value = std::stoul(std::string(text.begin(), text.end()));
  if (value > 65535) {
    return {false, stored};
  }
  const std::string decimal = std::to_string(value);
  return {true, std::u16string(decimal.begin(), decimal.end())};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const bool narrow = (input.Byte() & 1) == 0;
  const std::u16string text = input.Rest(narrow);
  standin::StandInPlatform platform;
  platform.SetProperty(u"LICENSE_SERVER_PORT", text);
  FUZZ_EXPECT(ValidatePortNumber(standin::StandInPlatform::kSession) == ERROR_SUCCESS);
  const Verdict expected = Rule(text);
  FUZZ_EXPECT(*platform.Property(u"PortNumberValid") == (expected.valid ? u"TRUE" : u"FALSE"));
  FUZZ_EXPECT(*platform.Property(u"LICENSE_SERVER_PORT") == expected.port);
  FUZZ_EXPECT(platform.ReceivedMessages().empty());
  FUZZ_EXPECT(platform.OpenAllocations() == 0 && platform.OpenRecords() == 0);
  return 0;
}
