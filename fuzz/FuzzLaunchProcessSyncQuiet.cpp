// SPDX-License-Identifier: MIT
// The quiet launch's relay on arbitrary output, cut into arbitrary writes through a pipe of
// arbitrary room, against a plain statement of the rule: the first 65536 bytes split at each
// newline (the rest after the last newline, or the cut, a line of its own), each part less the
// carriage returns that end it split again at each run of them; each line decoded as output= says
// (by default a line that is valid UTF-8 as UTF-8, any other with the OEM code page), after the
// mark "> ", and shown up to its first U+0000; then how many bytes were left out. Withheld whole
// where the command line is hidden or log=no says so, with one line that says so if there was any;
// the exit-code line last when the program failed.
#include "CustomActions.h"
#include "FuzzInput.h"
#include "StandInPlatform.h"

#include <string>
#include <vector>

namespace {

using standin::Op;
using standin::ProgramWrite;
using standin::StandInPlatform;

constexpr std::size_t kLogged = 65536;

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// RFC 3629: each sequence as long as its lead byte says, of continuation bytes, for a code point
// that needs that length, is no surrogate and is at most U+10FFFF.
bool IsUtf8(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > bytes.size()) {
      return false;
    }
    std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next >> 6) != 0x2) {
        return false;
      }
      point = (point << 6) | (next & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < least[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) {
      return false;
    }
    i += length;
  }
  return true;
}

// The platform's own decoding of one line in `codePage`, as the log shows it: up to its first U+0000.
std::u16string Decoded(const std::string& line, UINT codePage) {
  if (line.empty()) {
    return u"";
  }
  std::u16string wide(line.size(), u'\0');
  const int units = MultiByteToWideChar(codePage, 0, line.data(), static_cast<int>(line.size()), wide.data(),
                                        static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(units));
  return wide.substr(0, wide.find(u'\0'));
}

// The settings that choose the decoding: none, auto, utf-8, oem, ansi.
const char16_t* const kOutputSettings[] = {u"", u"output=auto ", u"output=utf-8 ", u"output=oem ", u"output=ansi "};

std::vector<std::u16string> Rule(const std::string& output, int decoding) {
  const std::string kept = output.substr(0, kLogged);
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = kept.find('\n', start)) != std::string::npos; start = end + 1) {
    parts.push_back(kept.substr(start, end - start));
  }
  if (start < kept.size()) {
    parts.push_back(kept.substr(start));
  }
  std::vector<std::string> lines;
  for (std::string& part : parts) {
    part.erase(part.find_last_not_of('\r') + 1);
    std::size_t from = 0;
    for (std::size_t run; (run = part.find('\r', from)) != std::string::npos; from = part.find_first_not_of('\r', run)) {
      lines.push_back(part.substr(from, run - from));
    }
    lines.push_back(part.substr(from));
  }
  std::vector<std::u16string> shown;
  StandInPlatform decoder;
  for (const std::string& line : lines) {
    const UINT codePage = decoding == 2 ? CP_UTF8 : decoding == 3 ? CP_OEMCP : decoding == 4 ? CP_ACP
                          : IsUtf8(line) ? CP_UTF8 : CP_OEMCP;
    shown.push_back(u"> " + Decoded(line, codePage));
  }
  if (output.size() > kLogged) {
    shown.push_back(Ascii("NOTE: output cut at 65536 bytes, left out: " + std::to_string(output.size() - kLogged)));
  }
  return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::uint8_t choices = input.Byte();
  const bool withheld = (choices & 0x01) != 0;
  const bool fails = (choices & 0x02) != 0;
  const std::size_t room = choices >> 2;
  const std::size_t capacity = 1 + 4 * room * room;  // 1 to 15877 bytes of room in the pipe
  const std::size_t repeats = 1 + input.Byte() % 48;  // past the limit from 1366 bytes of input
  const std::uint8_t cutting = input.Byte();
  const std::uint8_t setting = input.Byte();
  const int decoding = setting % 5;
  const bool unlogged = (setting & 0x80) != 0;
  std::string unit;
  for (const char16_t byte : input.Rest(true)) {
    unit += static_cast<char>(byte);
  }
  std::string output;
  for (std::size_t i = 0; i < repeats; ++i) {
    output += unit;
  }
  // Writes of sizes cycling from 1 to 1 + (cutting & 0x3F), to the output or to the errors.
  std::vector<ProgramWrite> writes;
  for (std::size_t at = 0, n = 0; at < output.size(); ++n) {
    const std::size_t length = 1 + (n * 7 + cutting) % (1 + (cutting & 0x3F));
    const auto stream = ((cutting >> 6) & (n & 1)) != 0 ? ProgramWrite::kError : ProgramWrite::kOutput;
    writes.push_back({stream, output.substr(at, length)});
    at += length;
  }

  std::vector<std::u16string> expected = Rule(output, decoding);
  if (withheld || unlogged) {
    expected.clear();
    if (!output.empty()) {
      expected.push_back(unlogged ? u"NOTE: output not logged: log=no" : u"NOTE: output not logged: CustomActionData is hidden");
    }
  }
  StandInPlatform platform;
  platform.SetQuiet(true);  // no trace: a run makes up to a few hundred thousand calls
  const std::u16string settings = std::u16string(kOutputSettings[decoding]) + (unlogged ? u"log=no" : u"");
  platform.SetProperty(u"CustomActionData", settings.empty() ? u"tool.exe" : u"|" + settings + u"| tool.exe");
  if (withheld) {
    platform.SetProperty(u"MsiHiddenProperties", u"CustomActionData");
  }
  platform.SetPipeCapacity(capacity);
  platform.SetProgram({writes});
  platform.SetExitCode(fails ? 1 : 0);
  if (fails) {
    expected.push_back(u"ERROR: the launched program ended with exit code: 1");
  }
  FUZZ_EXPECT(LaunchProcessSyncQuiet(StandInPlatform::kSession) == (fails ? ERROR_INSTALL_FAILURE : ERROR_SUCCESS));
  FUZZ_EXPECT(platform.LogLines() == expected);
  FUZZ_EXPECT(platform.ProgramEnded());
  FUZZ_EXPECT(platform.ProgramBytesLost() == 0);
  FUZZ_EXPECT(platform.OpenAllocations() == 0 && platform.OpenRecords() == 0 && platform.OpenHandles() == 0);
  FUZZ_EXPECT(platform.Misuse().empty());
  return 0;
}
