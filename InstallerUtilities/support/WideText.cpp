// SPDX-License-Identifier: MIT
#include "WideText.h"

#include <cstdint>
#include <utility>

namespace {

// The bound keeps the byte count from wrapping; the units come back uninitialised.
char16_t* AllocateUnits(std::size_t count) {
  if (count > PTRDIFF_MAX / sizeof(char16_t)) {
    return nullptr;
  }
  return static_cast<char16_t*>(HeapAlloc(GetProcessHeap(), 0, count * sizeof(char16_t)));
}

void ReleaseUnits(char16_t* units) {
  if (units != nullptr) {
    HeapFree(GetProcessHeap(), 0, units);
  }
}

void CopyUnits(char16_t* target, WideView source) {
  for (std::size_t i = 0; i < source.size(); ++i) {
    target[i] = source[i];
  }
}

}  // namespace

// The source is left null with length 0, so its destructor frees nothing.
WideText::WideText(WideText&& other) noexcept
    : units_(std::exchange(other.units_, nullptr)), length_(std::exchange(other.length_, 0)) {}

WideText& WideText::operator=(WideText&& other) noexcept {
  // Without this test, a self-move would leave units_ pointing at freed storage.
  if (this != &other) {
    ReleaseUnits(units_);
    units_ = std::exchange(other.units_, nullptr);
    length_ = std::exchange(other.length_, 0);
  }
  return *this;
}

WideText::~WideText() { ReleaseUnits(units_); }

bool WideText::Resize(std::size_t length) {
  // Here length + 1 would wrap to 0 and the terminator would land outside the block.
  if (length == SIZE_MAX) {
    return false;
  }
  char16_t* fresh = AllocateUnits(length + 1);
  if (fresh == nullptr) {
    return false;
  }
  fresh[length] = u'\0';
  // The old units go only once the new block exists, so a failed allocation changes nothing.
  ReleaseUnits(units_);
  units_ = fresh;
  length_ = length;
  return true;
}

bool WideText::Assign(WideView text) { return JoinText({text}, *this); }

void WideText::Truncate(std::size_t length) {
  // An empty text without storage never passes this test, so the null units_ is not written
  // through.
  if (length < length_) {
    length_ = length;
    units_[length] = u'\0';
  }
}

bool JoinText(std::initializer_list<WideView> pieces, WideText& joined) {
  std::size_t total = 0;
  for (WideView piece : pieces) {
    if (piece.size() > SIZE_MAX - total) {
      return false;
    }
    total += piece.size();
  }
  // Joining into a separate text lets a piece view `joined` itself: its old units are released
  // only by the move, after copying.
  WideText fresh;
  if (!fresh.Resize(total)) {
    return false;
  }
  char16_t* next = fresh.Units();
  for (WideView piece : pieces) {
    CopyUnits(next, piece);
    next += piece.size();
  }
  joined = std::move(fresh);
  return true;
}
