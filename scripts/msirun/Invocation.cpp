// SPDX-License-Identifier: MIT
#include "Invocation.h"

#include <utility>

namespace {

using namespace std::string_view_literals;

// The units of `text` from `from` on (no more than its length): string_view's substr would throw,
// and the program has no exceptions.
WideView From(WideView text, std::size_t from) { return {text.data() + from, text.size() - from}; }

char16_t Lower(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit; }

bool SameLetters(WideView text, WideView lowered) {
  if (text.size() != lowered.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Lower(text[i]) != lowered[i]) {
      return false;
    }
  }
  return true;
}

bool IsLetter(char16_t unit) { return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z'); }
bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// A property name is an identifier: a letter or underscore, then letters, digits, underscores and
// periods. Anything else would change how the engine reads the command line around it.
bool IsPropertyName(WideView name) {
  if (name.empty() || !(IsLetter(name[0]) || name[0] == u'_')) {
    return false;
  }
  for (char16_t unit : name) {
    if (!(IsLetter(unit) || IsDigit(unit) || unit == u'_' || unit == u'.')) {
      return false;
    }
  }
  return true;
}

bool IsProductCode(WideView target) { return target.size() >= 2 && target.front() == u'{' && target.back() == u'}'; }

// One bit for each of msiexec's log letters; '*' is all but v and x.
std::uint32_t LogLetter(char16_t letter) {
  using engine::LogBit;
  switch (Lower(letter)) {
    case u'm': return LogBit(0x00);  // fatal exit, out of memory
    case u'e': return LogBit(0x01);
    case u'w': return LogBit(0x02);
    case u'u': return LogBit(0x03);
    case u'i': return LogBit(0x04);
    case u'o': return LogBit(0x07);  // out of disk space
    case u'a': return LogBit(0x08);  // action start
    case u'r': return LogBit(0x09);  // action data
    case u'p': return LogBit(0x0A);  // the property dump
    case u'c': return LogBit(0x0B);  // common data
    case u'v': return LogBit(0x0C);  // verbose
    case u'x': return LogBit(0x0D);  // extra debugging
    case u'*': {
      std::uint32_t all = 0;
      for (char16_t each : u"mewuioarpc"sv) {
        all |= LogLetter(each);
      }
      return all;
    }
    default: return 0;
  }
}

std::uint32_t RepairLetter(char16_t letter) {
  switch (Lower(letter)) {
    case u'p': return 0x2;    // a missing file
    case u'o': return 0x4;    // an older or missing file
    case u'e': return 0x8;    // an equal or older one
    case u'd': return 0x10;   // one of another version
    case u'c': return 0x20;   // one whose checksum differs
    case u'a': return 0x40;   // every file
    case u'm': return 0x80;   // machine registry
    case u'u': return 0x100;  // user registry
    case u's': return 0x200;  // shortcuts
    case u'v': return 0x400;  // from the source, the cached package replaced
    default: return 0;
  }
}

// The /q forms: a level letter (none: n), then +, - or ! as modifiers.
bool ReadUiLevel(WideView letters, std::uint32_t& level) {
  std::size_t next = 0;
  level = engine::kUiNone;
  if (!letters.empty()) {
    switch (Lower(letters[0])) {
      case u'n': level = engine::kUiNone, next = 1; break;
      case u'b': level = engine::kUiBasic, next = 1; break;
      case u'r': level = engine::kUiReduced, next = 1; break;
      case u'f': level = engine::kUiFull, next = 1; break;
      default: break;
    }
  }
  for (; next < letters.size(); ++next) {
    switch (letters[next]) {
      case u'+': level |= engine::kUiEndDialog; break;
      case u'-': level |= engine::kUiProgressOnly; break;
      case u'!': level |= engine::kUiHideCancel; break;
      default: return false;
    }
  }
  return true;
}

// Refusals name the argument: a fresh line each, or none when even that cannot be stored.
bool Refuse(WideText& refusal, std::initializer_list<WideView> pieces) {
  if (!JoinText(pieces, refusal)) {
    refusal = WideText();
  }
  return false;
}

// NAME="VALUE" for each property argument, blank-separated.
bool QuoteProperties(const char16_t* const* arguments, std::size_t count, const bool* isProperty, WideText& quoted) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < count; ++i) {
    length += isProperty[i] ? WideView(arguments[i]).size() + 3 : 0;  // a blank before it, two quotes
  }
  if (!quoted.Resize(length)) {
    return false;
  }
  char16_t* next = quoted.Units();
  for (std::size_t i = 0; i < count; ++i) {
    if (!isProperty[i]) {
      continue;
    }
    WideView argument = arguments[i];
    std::size_t equals = argument.find(u'=');
    if (next != quoted.Units()) {
      *next++ = u' ';
    }
    for (std::size_t at = 0; at < argument.size(); ++at) {
      *next++ = argument[at];
      if (at == equals) {
        *next++ = u'"';
      }
    }
    *next++ = u'"';
  }
  quoted.Truncate(static_cast<std::size_t>(next - quoted.Units()));
  return true;
}

// The properties' flags live on the heap: an argument list has no bound.
class Flags {
 public:
  explicit Flags(std::size_t count)
      : flags_(static_cast<bool*>(HeapAlloc(GetProcessHeap(), 0, count == 0 ? 1 : count * sizeof(bool)))) {
    for (std::size_t i = 0; flags_ != nullptr && i < count; ++i) {
      flags_[i] = false;
    }
  }
  Flags(const Flags&) = delete;
  Flags& operator=(const Flags&) = delete;
  ~Flags() {
    if (flags_ != nullptr) {
      HeapFree(GetProcessHeap(), 0, flags_);
    }
  }
  bool* Get() { return flags_; }

 private:
  bool* flags_;
};

}  // namespace

bool ReadInvocation(const char16_t* const* arguments, std::size_t count, Invocation& run, WideText& refusal) {
  Flags properties(count);
  if (properties.Get() == nullptr) {
    return Refuse(refusal, {});
  }
  Invocation read;
  // The result file first: a refusal is a result too.
  for (std::size_t i = 0; i + 1 < count; ++i) {
    WideView argument = arguments[i];
    if (argument.size() > 1 && (argument[0] == u'/' || argument[0] == u'-') &&
        SameLetters(From(argument, 1), u"result")) {
      run.resultFile = read.resultFile = arguments[i + 1];
    }
  }
  bool kindGiven = false;
  bool anyProperty = false;
  for (std::size_t i = 0; i < count; ++i) {
    WideView argument = arguments[i];
    // Options that take the next argument check that there is one.
    auto value = [&](WideView& into) {
      if (i + 1 >= count || arguments[i + 1][0] == u'\0') {
        return false;
      }
      into = arguments[++i];
      return true;
    };
    if (!argument.empty() && (argument[0] == u'/' || argument[0] == u'-')) {
      WideView option = From(argument, 1);
      RunKind kind = RunKind::Install;
      std::uint32_t repair = 0;
      bool isRun = true;
      if (SameLetters(option, u"i") || SameLetters(option, u"package")) {
        kind = RunKind::Install;
      } else if (SameLetters(option, u"a")) {
        kind = RunKind::Administrative;
      } else if (SameLetters(option, u"x") || SameLetters(option, u"uninstall")) {
        kind = RunKind::Uninstall;
      } else if (!option.empty() && Lower(option[0]) == u'f') {
        kind = RunKind::Repair;
        for (char16_t letter : From(option, 1)) {
          std::uint32_t bit = RepairLetter(letter);
          if (bit == 0) {
            return Refuse(refusal, {u"msirun: "sv, argument, u": a repair mode is made of the letters pecdaumsv"sv});
          }
          repair |= bit;
        }
        if (repair == 0) {
          repair = engine::kRepairDefault;
        }
      } else {
        isRun = false;
      }
      if (isRun) {
        if (kindGiven) {
          return Refuse(refusal, {u"msirun: "sv, argument, u": one run at a time (/i, /a, /x or /f)"sv});
        }
        if (!value(read.target)) {
          return Refuse(refusal, {u"msirun: "sv, argument, u" needs a package or a product code"sv});
        }
        kindGiven = true;
        read.kind = kind;
        read.repairMode = repair;
        read.targetIsProductCode = IsProductCode(read.target);
        continue;
      }
      if (SameLetters(option, u"log")) {
        read.logMode = LogLetter(u'*');
        read.logAttributes = 0;
        if (!value(read.logFile)) {
          return Refuse(refusal, {u"msirun: "sv, argument, u" needs a log file"sv});
        }
      } else if (!option.empty() && Lower(option[0]) == u'l') {
        read.logMode = 0;
        read.logAttributes = 0;
        for (char16_t letter : From(option, 1)) {
          if (letter == u'+') {
            read.logAttributes |= engine::kLogAppend;
          } else if (letter == u'!') {
            read.logAttributes |= engine::kLogFlushEachLine;
          } else if (std::uint32_t bit = LogLetter(letter); bit != 0) {
            read.logMode |= bit;
          } else {
            return Refuse(refusal, {u"msirun: "sv, argument, u": a log mode is made of the letters iwearucmopvx+!*"sv});
          }
        }
        // A log with no letters gets what /log gets.
        if (read.logMode == 0) {
          read.logMode = LogLetter(u'*');
        }
        if (!value(read.logFile)) {
          return Refuse(refusal, {u"msirun: "sv, argument, u" needs a log file"sv});
        }
      } else if (SameLetters(option, u"quiet")) {
        read.uiLevel = engine::kUiNone;
      } else if (!option.empty() && Lower(option[0]) == u'q') {
        if (!ReadUiLevel(From(option, 1), read.uiLevel)) {
          return Refuse(refusal, {u"msirun: "sv, argument, u": a UI level is /q, /qn, /qb, /qr or /qf, then +, - or !"sv});
        }
      } else if (SameLetters(option, u"norestart")) {
        // As msiexec: the property that keeps the engine from restarting the machine.
        static constexpr char16_t kNoRestart[] = u"REBOOT=ReallySuppress";
        if (!JoinText({kNoRestart}, read.properties)) {
          return Refuse(refusal, {});
        }
        anyProperty = true;
      } else if (SameLetters(option, u"result")) {
        WideView file;
        if (!value(file)) {
          return Refuse(refusal, {u"msirun: "sv, argument, u" needs a file"sv});
        }
      } else {
        return Refuse(refusal, {u"msirun: unknown option "sv, argument});
      }
      continue;
    }
    std::size_t equals = argument.find(u'=');
    if (equals == WideView::npos || !IsPropertyName(WideView(argument.data(), equals))) {
      return Refuse(refusal, {u"msirun: '"sv, argument, u"' is neither an option nor PROPERTY=VALUE"sv});
    }
    // Windows doubles a quote inside a quoted value; Wine 8.0's engine reads no form of it back as
    // one quote, and ends the value, or the next, elsewhere.
    if (argument.find(u'"') != WideView::npos) {
      return Refuse(refusal, {u"msirun: the value in '"sv, argument, u"' holds a quote, which the engine would not "
                              u"read back as one: leave quotes out"sv});
    }
    properties.Get()[i] = true;
    anyProperty = true;
  }
  if (!kindGiven) {
    return Refuse(refusal, {u"msirun: no run given (/i, /a, /x or /f)"sv});
  }
  if (read.kind == RunKind::Administrative && read.targetIsProductCode) {
    return Refuse(refusal, {u"msirun: /a takes a package, not a product code"sv});
  }
  // The engine's repair call takes no command line: a property there would be dropped unseen.
  if (read.kind == RunKind::Repair && anyProperty) {
    return Refuse(refusal, {u"msirun: /f takes no properties: repair with /i PACKAGE REINSTALL=ALL "
                            u"REINSTALLMODE=... to give some"sv});
  }
  WideText quoted;
  if (!QuoteProperties(arguments, count, properties.Get(), quoted)) {
    return Refuse(refusal, {});
  }
  // /norestart's property first, then the caller's.
  if (read.properties.Length() != 0 && quoted.Length() != 0) {
    WideText both;
    if (!JoinText({read.properties.View(), u" "sv, quoted.View()}, both)) {
      return Refuse(refusal, {});
    }
    quoted = std::move(both);
  } else if (read.properties.Length() != 0) {
    quoted = std::move(read.properties);
  }
  read.properties = std::move(quoted);
  run = std::move(read);
  return true;
}
