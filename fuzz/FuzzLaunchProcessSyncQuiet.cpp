// SPDX-License-Identifier: MIT
// The quiet launch's relay on arbitrary output, cut into arbitrary writes through a pipe of
// arbitrary room, against a plain statement of the rule: the first 65536 bytes split at each
// newline, one carriage return before it dropped, the rest after the last newline (or the cut) a
// line of its own, each line decoded with the OEM code page and shown up to its first U+0000, then
// how many bytes were left out; withheld whole where the command line is hidden, with one line that
// says so if there was any; the exit-code line last when the program failed.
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

// The platform's own decoding of one line, as the log shows it: up to its first U+0000.
std::u16string Decoded(const std::string& line) {
  if (line.empty()) {
    return u"";
  }
  std::u16string wide(line.size(), u'\0');
  const int units = MultiByteToWideChar(CP_OEMCP, 0, line.data(), static_cast<int>(line.size()), wide.data(),
                                        static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(units));
  return wide.substr(0, wide.find(u'\0'));
}

std::vector<std::u16string> Rule(const std::string& output) {
  const std::string kept = output.substr(0, kLogged);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = kept.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(kept.substr(start, end - start));
  }
  if (start < kept.size()) {
    lines.push_back(kept.substr(start));
  }
  std::vector<std::u16string> shown;
  StandInPlatform decoder;
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    shown.push_back(Decoded(line));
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

  std::vector<std::u16string> expected = Rule(output);
  if (withheld) {
    expected.clear();
    if (!output.empty()) {
      expected.push_back(u"NOTE: output not logged: CustomActionData is hidden");
    }
  }
  StandInPlatform platform;
  platform.SetQuiet(true);  // no trace: a run makes up to a few hundred thousand calls
  platform.SetProperty(u"CustomActionData", u"tool.exe");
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
