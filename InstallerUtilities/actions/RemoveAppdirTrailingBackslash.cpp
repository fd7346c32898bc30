// SPDX-License-Identifier: MIT
#include "CustomActions.h"
#include "SessionServices.h"
#include "WideText.h"

extern "C" UINT WINAPI RemoveAppdirTrailingBackslash(MSIHANDLE session) {
  WideText appdir;
  if (!GetSessionProperty(session, u"APPDIR", appdir) || appdir.Length() == 0) {
    return ERROR_INSTALL_FAILURE;
  }
  // One backslash only: "C:\\" keeps the one before it.
  if (appdir.View().back() == u'\\') {
    appdir.Truncate(appdir.Length() - 1);
  }
  return ActionResult(SetSessionProperty(session, u"AppdirNoTrailingBackslash", appdir));
}
