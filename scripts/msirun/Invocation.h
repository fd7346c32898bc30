#pragma once
// SPDX-License-Identifier: MIT
// msirun's command line: msiexec's forms of one installer run, read into what the engine's API
// takes. Nothing here calls the engine, so the host build tests it.
#include "WideText.h"

#include <cstddef>
#include <cstdint>

enum class RunKind { Install, Administrative, Uninstall, Repair };

// The engine's values as Microsoft documents them; msirun.cpp checks them against msi.h.
namespace engine {
constexpr std::uint32_t kUiNone = 2;
constexpr std::uint32_t kUiBasic = 3;
constexpr std::uint32_t kUiReduced = 4;
constexpr std::uint32_t kUiFull = 5;
constexpr std::uint32_t kUiHideCancel = 0x20;
constexpr std::uint32_t kUiProgressOnly = 0x40;
constexpr std::uint32_t kUiEndDialog = 0x80;
// A log mode bit is 1 << (the message type's top byte).
constexpr std::uint32_t LogBit(std::uint32_t messageType) { return 1u << messageType; }
constexpr std::uint32_t kLogAppend = 1;
constexpr std::uint32_t kLogFlushEachLine = 2;
constexpr std::uint32_t kRepairDefault = 0x4 | 0x100 | 0x80 | 0x200;  // "omus"
}  // namespace engine

struct Invocation {
  RunKind kind = RunKind::Install;
  // The package's path or a product code ({...}), as given.
  WideView target;
  bool targetIsProductCode = false;
  std::uint32_t uiLevel = engine::kUiFull;
  WideView logFile;  // empty: no log
  std::uint32_t logMode = 0;
  std::uint32_t logAttributes = 0;
  std::uint32_t repairMode = 0;
  // The properties for the engine, NAME="VALUE" each, blank-separated. A value holds no quote, so
  // it cannot end its own and add a property of its own.
  WideText properties;
  WideView resultFile;  // empty: none asked for
};

// Reads the arguments that follow the program's name. False, with one line in `refusal`, for a
// command line that is not one run; `run.resultFile` is set then too, when one was given. The
// views in `run` point into `arguments`.
[[nodiscard]] bool ReadInvocation(const char16_t* const* arguments, std::size_t count, Invocation& run,
                                  WideText& refusal);

// The command line's forms, for a refusal.
inline constexpr WideView kUsage =
    u"usage: msirun [/result FILE] /i|/a|/x|/f[pecdaumsvo] PACKAGE.msi|{PRODUCT-CODE} [/q[n|b|r|f][+|-|!]] "
    u"[/l[iwearucmopvx+!*] LOG | /log LOG] [/norestart] [PROPERTY=VALUE ...]";
