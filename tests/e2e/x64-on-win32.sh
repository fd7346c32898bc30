#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The x64 module on a 32-bit system, as the engine decides: an x64 package is refused before it
# starts, and in an x86 package the module is never run.
source "$(dirname "$0")/lib.sh"

# 1633, "this installation package is not supported by this processor type": nothing is logged.
port_package x64package X64OnWin32
install_package x64package LICENSE_SERVER_PORT=080
expect_exit $((1633 % 256))
[ ! -s "$LOG" ] || fail "the refused x64 package wrote a log"

# 1627, "function failed": the action's row fails without the module being run, so the property
# that the action writes first is never written.
PACKAGE_ARCH=x86
port_package x86package X64OnWin32
install_package x86package LICENSE_SERVER_PORT=080
expect_exit $((1627 % 256))
grep -aq '^Action ended [0-9:]*: ValidatePortNumber\. Return value 0\.' "$LOG" ||
  fail "ValidatePortNumber did not end as failed (log: $LOG)"
expect_no_property PortNumberValid
expect_property LICENSE_SERVER_PORT 080
expect_module_lines
finish
