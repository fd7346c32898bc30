/* SPDX-License-Identifier: MIT */
/* exitwith CODE [PAUSE_MS [MARKER]]: waits PAUSE_MS, writes MARKER, then ends with CODE (decimal,
 * 0x-hexadecimal, or negative). The tests use it as the child of LaunchProcessSync. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    return 100;
  }
  const char* text = argv[1];
  unsigned long code = text[0] == '-' ? (unsigned long)strtol(text, NULL, 0) : strtoul(text, NULL, 0);
  if (argc > 2) {
    Sleep((DWORD)strtoul(argv[2], NULL, 10));
  }
  if (argc > 3) {
    FILE* marker = fopen(argv[3], "w");
    if (marker != NULL) {
      fputs("ended\n", marker);
      fclose(marker);
    }
  }
  ExitProcess((UINT)code);
}
