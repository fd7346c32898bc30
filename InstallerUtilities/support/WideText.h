#pragma once
// SPDX-License-Identifier: MIT
// UTF-16 texts of the module. Storage comes from the process heap and may run out; the module has no
// exceptions, so every operation that allocates says whether it succeeded and leaves the text as it
// was when it did not.
#include <PlatformApi.h>

#include <cstddef>
#include <initializer_list>
#include <string_view>

using WideView = std::u16string_view;

static_assert(sizeof(WCHAR) == sizeof(char16_t), "the platform's wide character is one UTF-16 unit");

// On Windows the platform spells a UTF-16 unit as wchar_t; the bits are the same.
inline LPCWSTR PlatformText(const char16_t* units) { return reinterpret_cast<LPCWSTR>(units); }
inline LPWSTR PlatformBuffer(char16_t* units) { return reinterpret_cast<LPWSTR>(units); }

class WideText {
 public:
  WideText() noexcept = default;
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;
  WideText(WideText&& other) noexcept;
  WideText& operator=(WideText&& other) noexcept;
  ~WideText();

  // Fresh storage of `length` units plus a terminator, replacing the content. The units are left
  // for the caller to fill; the terminator is written.
  [[nodiscard]] bool Resize(std::size_t length);
  [[nodiscard]] bool Assign(WideView text);
  // Shortens the text to `length` units, which must not exceed its length.
  void Truncate(std::size_t length);

  char16_t* Units() { return units_; }
  std::size_t Length() const { return length_; }
  WideView View() const { return {Terminated(), length_}; }
  // Always ended by U+0000, also when nothing was ever stored.
  const char16_t* Terminated() const { return units_ != nullptr ? units_ : u""; }

 private:
  char16_t* units_ = nullptr;
  std::size_t length_ = 0;
};

// The pieces one after another, in one allocation.
[[nodiscard]] bool JoinText(std::initializer_list<WideView> pieces, WideText& joined);

// A text that the platform can take as it is: its last unit is followed by U+0000.
class TerminatedText {
 public:
  template <std::size_t N>
  constexpr TerminatedText(const char16_t (&literal)[N]) : units_(literal), length_(N - 1) {}
  TerminatedText(const WideText& text) : units_(text.Terminated()), length_(text.Length()) {}
  TerminatedText(const char16_t* units, std::size_t length) : units_(units), length_(length) {}

  const char16_t* Terminated() const { return units_; }
  WideView View() const { return {units_, length_}; }

 private:
  const char16_t* units_;
  std::size_t length_;
};
