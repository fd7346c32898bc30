// SPDX-License-Identifier: MIT
#include "CustomActions.h"
#include "SessionServices.h"
#include "UnsignedDecimal.h"
#include "WideText.h"

#include <cstdint>

namespace {

constexpr std::size_t kMaximumPortDigits = 5;
constexpr std::uint32_t kHighestPort = 65535;

// One to five ASCII digits with a value up to 65535. Nothing else is read as a number: no blanks,
// signs, other scripts' digits or a leading part of the text.
bool ParsePortNumber(WideView text, std::uint32_t& port) {
  if (text.size() > kMaximumPortDigits || text.empty()) {
    return false;
  }
  std::uint32_t value = 0;
  for (char16_t unit : text) {
    if (unit < u'0' || unit > u'9') {
      return false;
    }
    value = value * 10 + static_cast<std::uint32_t>(unit - u'0');
  }
  if (value > kHighestPort) {
    return false;
  }
  port = value;
  return true;
}

}  // namespace

extern "C" UINT WINAPI ValidatePortNumber(MSIHANDLE session) {
  // "FALSE" first, so that a "TRUE" from an earlier call never outlives a rejection or a failure.
  if (!SetSessionProperty(session, u"PortNumberValid", u"FALSE")) {
    return ERROR_INSTALL_FAILURE;
  }
  WideText text;
  if (!GetSessionProperty(session, u"LICENSE_SERVER_PORT", text)) {
    return ERROR_INSTALL_FAILURE;
  }
  std::uint32_t port = 0;
  if (!ParsePortNumber(text.View(), port)) {
    return ERROR_SUCCESS;  // a rejected port is a verdict, not a failure
  }
  if (!SetSessionProperty(session, u"LICENSE_SERVER_PORT", RenderUnsignedDecimal(port))) {
    return ERROR_INSTALL_FAILURE;
  }
  return ActionResult(SetSessionProperty(session, u"PortNumberValid", u"TRUE"));
}
