/* SPDX-License-Identifier: MIT */
/* listener OUT READY STOP: a top-level window that appends one line to OUT for every
 * WM_SETTINGCHANGE it receives ("wParam=N lParam=TEXT"), writes READY once it listens, and ends when
 * the file STOP appears or after a minute. */
#include <windows.h>
#include <stdio.h>

static const char* outPath;
static const char* stopPath;
static UINT ticks;

static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTINGCHANGE) {
    FILE* out = fopen(outPath, "a");
    if (out != NULL) {
      fprintf(out, "wParam=%lu lParam=%ls\n", (unsigned long)wParam,
              lParam != 0 ? (const wchar_t*)lParam : L"(null)");
      fclose(out);
    }
    return 0;
  }
  if (message == WM_TIMER) {
    if (GetFileAttributesA(stopPath) != INVALID_FILE_ATTRIBUTES || ++ticks > 600) {
      PostQuitMessage(0);
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)previous;
  (void)commandLine;
  (void)show;
  if (__argc < 4) {
    return 2;
  }
  outPath = __argv[1];
  stopPath = __argv[3];
  WNDCLASSW windowClass = {0};
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"CustomActionsTestListener";
  if (RegisterClassW(&windowClass) == 0) {
    return 3;
  }
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"listener", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                NULL, NULL, instance, NULL);
  if (window == NULL) {
    return 4;
  }
  SetTimer(window, 1, 100, NULL);
  FILE* ready = fopen(__argv[2], "w");
  if (ready != NULL) {
    fclose(ready);
  }
  MSG message;
  while (GetMessageW(&message, NULL, 0, 0) > 0) {
    DispatchMessageW(&message);
  }
  return 0;
}
