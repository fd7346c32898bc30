/* SPDX-License-Identifier: MIT */
#include "start.h"

static char** arguments;

/* The headers read __argv through the imported __p___argv, which Wine's ARM64 msvcrt.dll does not
 * have: the import's pointer is given here instead. */
static char*** ProgramArguments(void) { return &arguments; }
char*** (*__imp___p___argv)(void) = ProgramArguments;

void WinMainCRTStartup(void) {
  int argc = 0, newMode = 0;
  char** environment = NULL;
  __getmainargs(&argc, &arguments, &environment, 0, &newMode);
  exit(WinMain(GetModuleHandleW(NULL), NULL, GetCommandLineA(), SW_SHOWDEFAULT));
}
