#pragma once
// SPDX-License-Identifier: MIT
// Codes and exit codes are shown as the unsigned decimal digits of their 32 bits: no sign, no
// leading zeros, no separators, no locale.
#include "WideText.h"

#include <cstddef>
#include <cstdint>

class DecimalText {
 public:
  explicit DecimalText(std::uint32_t value);

  WideView View() const { return {units_ + first_, kCapacity - first_}; }
  operator TerminatedText() const { return {units_ + first_, kCapacity - first_}; }

 private:
  static constexpr std::size_t kCapacity = 10;  // digits of 4294967295
  char16_t units_[kCapacity + 1];
  std::size_t first_;
};

inline DecimalText RenderUnsignedDecimal(std::uint32_t value) { return DecimalText(value); }
