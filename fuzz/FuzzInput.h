#pragma once
// SPDX-License-Identifier: MIT
// Splits a fuzzer's bytes into choices and UTF-16 text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }

  std::uint32_t Word() {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
      word = (word << 8) | Byte();
    }
    return word;
  }

  // The rest as text: one unit per byte when `narrow` (digits and ASCII come up often), else pairs
  // of bytes as units.
  std::u16string Rest(bool narrow) {
    std::u16string text;
    while (position_ < size_) {
      if (narrow || position_ + 1 == size_) {
        text += static_cast<char16_t>(Byte());
      } else {
        const auto low = Byte();
        text += static_cast<char16_t>(low | (Byte() << 8));
      }
    }
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

#define FUZZ_EXPECT(condition)                                                                   \
  do {                                                                                           \
    if (!(condition)) {                                                                          \
      std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
      __builtin_trap();                                                                          \
    }                                                                                            \
  } while (false)
