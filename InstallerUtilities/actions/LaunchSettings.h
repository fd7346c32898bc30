#pragma once
// SPDX-License-Identifier: MIT
// The settings that the quiet launch takes in front of its command line: "|name=value ...|" at the
// start of CustomActionData. A Windows file name cannot hold "|", so no command line begins with
// one, and a value without settings is all command line, as before.
#include "WideText.h"

#include <cstdint>

enum class Decoding : std::uint8_t { Auto, Utf8, Oem, Ansi };

// The known settings, in the order of their bits in a set of them.
enum class Setting : std::uint8_t { Timeout, Success, Reboot, Dir, Output, Log };

// All zero when no setting is given, so that nothing needs a copy of defaults in the module.
struct LaunchSettings {
  DWORD timeoutSeconds = 0;  // 0: no time limit
  WideView success;          // exit codes that succeed, a list that ListsExitCode reads; empty: 0
  WideView reboot;           // exit codes that succeed and ask for a restart at the end; empty: none
  WideView folder;           // the program's working folder; empty: the one of the process it runs in
  Decoding output = Decoding::Auto;
  bool unlogged = false;     // log=no
};

// What stopped the reading, and the setting it names: `known` for a known one, else `name` as it
// was written. Values are never named, so that a line about them shows no secret.
struct SettingsFault {
  enum Kind : std::uint8_t { kNone, kNotClosed, kNoCommandLine, kUnknown, kTwice, kValue } kind = kNone;
  Setting known = Setting::Timeout;
  WideView name;
};

// The longest time limit: its milliseconds still fit in 32 bits.
constexpr DWORD kLongestTimeoutSeconds = 4294967;

// Reads the settings at the start of `data`, if it starts with "|", into `settings`, and the command
// line after them (blanks after the closing "|" left out) into `commandLine`; without settings the
// command line is `data` itself. The views point into `data`. Stops at the first fault, with
// `settings` and `commandLine` then of no use.
SettingsFault ReadLaunchSettings(WideView data, LaunchSettings& settings, WideView& commandLine);

// Whether `list`, as read by ReadLaunchSettings, names `code`.
bool ListsExitCode(WideView list, DWORD code);
