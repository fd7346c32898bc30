#include "start.h"

void WinMainCRTStartup(void) {
  int argc = 0, newMode = 0;
  char** argv = NULL;
  char** environment = NULL;
  __getmainargs(&argc, &argv, &environment, 0, &newMode);
  exit(WinMain(GetModuleHandleW(NULL), NULL, GetCommandLineA(), SW_SHOWDEFAULT));
}
