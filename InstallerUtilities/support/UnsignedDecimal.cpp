// SPDX-License-Identifier: MIT
#include "UnsignedDecimal.h"

// Digits are written backwards from the buffer's end: 405 leaves first_ at 7, and 0 still gets one
// digit.
DecimalText::DecimalText(std::uint32_t value) : units_(), first_(kCapacity) {
  units_[kCapacity] = u'\0';
  do {
    units_[--first_] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
}
