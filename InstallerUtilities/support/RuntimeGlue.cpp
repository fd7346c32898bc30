// SPDX-License-Identifier: MIT
// The module links no C runtime: the compiler still emits calls to these for copies and zeroing.
// Byte loops, kept as loops by -fno-tree-loop-distribute-patterns.
using Size = decltype(sizeof(0));

extern "C" {

void* memcpy(void* target, const void* source, Size count) {
  auto* to = static_cast<unsigned char*>(target);
  const auto* from = static_cast<const unsigned char*>(source);
  while (count-- != 0) {
    *to++ = *from++;
  }
  return target;
}

void* memmove(void* target, const void* source, Size count) {
  auto* to = static_cast<unsigned char*>(target);
  const auto* from = static_cast<const unsigned char*>(source);
  if (to < from) {
    while (count-- != 0) {
      *to++ = *from++;
    }
  } else {
    while (count-- != 0) {
      to[count] = from[count];
    }
  }
  return target;
}

void* memset(void* target, int value, Size count) {
  auto* to = static_cast<unsigned char*>(target);
  while (count-- != 0) {
    *to++ = static_cast<unsigned char>(value);
  }
  return target;
}

}
