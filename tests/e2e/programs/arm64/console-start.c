/* SPDX-License-Identifier: MIT */
#include "start.h"

int main(int argc, char** argv);

void mainCRTStartup(void) {
  int argc = 0, newMode = 0;
  char** argv = NULL;
  char** environment = NULL;
  __getmainargs(&argc, &argv, &environment, 0, &newMode);
  /* Ending through exit makes main's result the exit code and flushes open C streams first. */
  exit(main(argc, argv));
}
