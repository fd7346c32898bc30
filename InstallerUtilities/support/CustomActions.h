#pragma once
// SPDX-License-Identifier: MIT
// The module's exported custom actions: each takes the running session and returns ERROR_SUCCESS
// or ERROR_INSTALL_FAILURE.
#include <PlatformApi.h>

extern "C" {
UINT WINAPI LaunchProcessSync(MSIHANDLE session);
UINT WINAPI LaunchProcessSyncChecked(MSIHANDLE session);
UINT WINAPI LaunchProcessSyncQuiet(MSIHANDLE session);
UINT WINAPI RefreshEnvironmentVariables(MSIHANDLE session);
UINT WINAPI RemoveAppdirTrailingBackslash(MSIHANDLE session);
UINT WINAPI ValidatePortNumber(MSIHANDLE session);
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
}
