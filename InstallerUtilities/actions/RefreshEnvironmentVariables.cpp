// SPDX-License-Identifier: MIT
#include "CustomActions.h"

// Best effort: programs that listen reload their environment; one that is hung, or a broadcast
// that fails, is no reason to stop an installation.
extern "C" UINT WINAPI RefreshEnvironmentVariables(MSIHANDLE /*session*/) {
  constexpr UINT kTimeoutMilliseconds = 5000;
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(u"Environment"),
                      SMTO_ABORTIFHUNG, kTimeoutMilliseconds, &ignored);
  return ERROR_SUCCESS;
}
