// SPDX-License-Identifier: MIT
#include "CustomActions.h"

// The module keeps no state, so loading, unloading and threads need nothing from it.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD /*reason*/, LPVOID /*reserved*/) {
  return TRUE;
}
