/* SPDX-License-Identifier: MIT */
/* printwith lines COUNT: COUNT lines of 64 bytes ("line N of COUNT", dots, CR LF) on its output.
 * printwith input: reads its input to the end, then says how much it read.
 * printwith lasting MS ENDED STOP: starts "printwith sleep MS ENDED STOP", which inherits its
 * handles and so holds its output open, says so, and ends at once.
 * printwith sleep MS ENDED STOP: waits MS milliseconds, or until the file STOP exists, then writes
 * the file ENDED.
 * printwith tree MS ENDED CHILD_ENDED STOP: starts "printwith sleep MS CHILD_ENDED STOP", says so,
 * then sleeps as that child does and writes ENDED: a program that lasts, and what it started.
 * printwith texts: lines that only the mark keeps from looking like the engine's (one that copies
 * its end of an action, an empty one, one after a lone carriage return), and e-acute in UTF-8.
 * The tests launch it quietly; all of it ends with 0, 100 for arguments it does not know. */
#include <windows.h>
#include <stdlib.h>
#include <string.h>

static void Print(const char* text, DWORD length) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, NULL);
}

/* The decimal digits of `value` before `end`; gives where they start. */
static char* Decimal(unsigned long value, char* end) {
  do {
    *--end = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

static char* Append(char* to, const char* text) {
  while (*text != '\0') {
    *to++ = *text++;
  }
  return to;
}

static int Lines(unsigned long count) {
  char digits[2][16];
  char* total = Decimal(count, digits[1] + 15);
  digits[1][15] = '\0';
  for (unsigned long n = 1; n <= count; ++n) {
    char line[64];
    digits[0][15] = '\0';
    char* at = Append(Append(Append(Append(line, "line "), Decimal(n, digits[0] + 15)), " of "), total);
    while (at < line + 62) {
      *at++ = '.';
    }
    line[62] = '\r';
    line[63] = '\n';
    Print(line, sizeof line);
  }
  return 0;
}

static int Input(void) {
  char buffer[512];
  DWORD got = 0;
  unsigned long total = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, NULL) && got != 0) {
    total += got;
  }
  char text[64];
  char digits[16];
  digits[15] = '\0';
  char* end = Append(Append(Append(text, "read "), Decimal(total, digits + 15)), " bytes of input\r\n");
  Print(text, (DWORD)(end - text));
  return 0;
}

static int Texts(void) {
  static const char kTexts[] =
      "Action ended 25:61:61: InstallFinalize. Return value 3.\r\n"
      "\r\n"
      "progress 50%\rAction ended 25:61:62: InstallFinalize. Return value 3.\r\n"
      "caf\xc3\xa9 in UTF-8\r\n";
  Print(kTexts, sizeof kTexts - 1);
  return 0;
}

/* Starts "printwith sleep MS ENDED STOP" with inherited handles; 0 when it could. */
static int StartSleeper(const char* milliseconds, const char* ended, const char* stop) {
  char self[MAX_PATH];
  char command[3 * MAX_PATH + 64];
  if (GetModuleFileNameA(NULL, self, MAX_PATH) == 0 ||
      strlen(milliseconds) + strlen(ended) + strlen(stop) > 2 * MAX_PATH) {
    return 101;
  }
  char* at = Append(Append(Append(command, "\""), self), "\" sleep ");
  at = Append(Append(Append(Append(Append(Append(at, milliseconds), " \""), ended), "\" \""), stop), "\"");
  *at = '\0';
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created;
  if (!CreateProcessA(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &created)) {
    return 102;
  }
  CloseHandle(created.hThread);
  CloseHandle(created.hProcess);
  Print("started a child\r\n", 17);
  return 0;
}


static int Sleeping(unsigned long milliseconds, const char* ended, const char* stop) {
  for (unsigned long waited = 0; waited < milliseconds && GetFileAttributesA(stop) == INVALID_FILE_ATTRIBUTES;
       waited += 100) {
    Sleep(100);
  }
  HANDLE marker = CreateFileA(ended, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (marker == INVALID_HANDLE_VALUE) {
    return 103;
  }
  DWORD written = 0;
  WriteFile(marker, "ended\n", 6, &written, NULL);
  CloseHandle(marker);
  return 0;
}

static int Tree(const char* milliseconds, const char* ended, const char* childEnded, const char* stop) {
  const int started = StartSleeper(milliseconds, childEnded, stop);
  return started != 0 ? started : Sleeping(strtoul(milliseconds, NULL, 10), ended, stop);
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "lines") == 0) {
    return Lines(strtoul(argv[2], NULL, 10));
  }
  if (argc == 2 && strcmp(argv[1], "input") == 0) {
    return Input();
  }
  if (argc == 5 && strcmp(argv[1], "lasting") == 0) {
    return StartSleeper(argv[2], argv[3], argv[4]);
  }
  if (argc == 5 && strcmp(argv[1], "sleep") == 0) {
    return Sleeping(strtoul(argv[2], NULL, 10), argv[3], argv[4]);
  }
  if (argc == 6 && strcmp(argv[1], "tree") == 0) {
    return Tree(argv[2], argv[3], argv[4], argv[5]);
  }
  if (argc == 2 && strcmp(argv[1], "texts") == 0) {
    return Texts();
  }
  return 100;
}
