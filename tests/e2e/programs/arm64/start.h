/* SPDX-License-Identifier: MIT */
/* Start of the test programs on ARM64, where Debian has no C runtime start files: msvcrt.dll reads
 * the arguments, as mingw's start files do elsewhere. */
#include <windows.h>
#include <stdlib.h>

void __getmainargs(int* argc, char*** argv, char*** environment, int expandWildcards, int* newMode);

/* clang calls this from main on mingw targets to run constructors: there are none. */
void __main(void) {}
