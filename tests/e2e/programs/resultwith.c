/* SPDX-License-Identifier: MIT */
/* resultwith /result FILE ... [RESULT=N] [PAUSE=MS] [EXIT=CODE]: stands in for msirun, as wine_msiexec
 * starts it: writes N to FILE as msirun writes the engine's result (none without RESULT=), then waits
 * MS, then ends with CODE (default N). The tests use it for the ends that Wine's own runs meet only
 * now and then: a process that goes on after its result, or ends without one. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* given(int argc, char** argv, const char* name) {
  size_t length = strlen(name);
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], name, length) == 0) {
      return argv[i] + length;
    }
  }
  return NULL;
}

int main(int argc, char** argv) {
  const char* file = NULL;
  for (int i = 1; i + 1 < argc; ++i) {
    if (strcmp(argv[i], "/result") == 0) {
      file = argv[i + 1];
    }
  }
  const char* result = given(argc, argv, "RESULT=");
  const char* pause = given(argc, argv, "PAUSE=");
  const char* code = given(argc, argv, "EXIT=");
  if (result != NULL && file != NULL) {
    FILE* out = fopen(file, "w");
    if (out == NULL) {
      return 100;
    }
    fputs(result, out);
    fputs("\n", out);
    fclose(out);
  }
  if (pause != NULL) {
    Sleep((DWORD)strtoul(pause, NULL, 10));
  }
  ExitProcess((UINT)strtoul(code != NULL ? code : result != NULL ? result : "0", NULL, 10));
}
