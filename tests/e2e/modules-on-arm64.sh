#!/usr/bin/env bash
# A control for the ARM64 runs: one ARM64 package, given the ARM64 and then the x64 module. ARM64
# Wine runs only ARM64 code; for the x64 module, which it cannot load, it logs the action as
# succeeded ("Return value 1") and the installation ends with 0, so only the effects tell whether
# the module ran. (The x86 module is left out: with it the installation never ends, as Wine waits
# for a 32-bit custom action server that ARM64 Wine does not have.)
source "$(dirname "$0")/lib.sh"
: "${MODULE_X64:?}" "${MODULE_ARM64:?}"

while IFS='|' read -r arch verdict kept; do
  name="MODULE_${arch^^}"
  MODULE="${!name}"
  port_package "port-$arch" ModulesOnArm64
  install_package "port-$arch" LICENSE_SERVER_PORT=080
  expect_exit 0
  grep -aq '^Action ended [0-9:]*: ValidatePortNumber\. Return value 1\.' "$LOG" ||
    fail "$arch module: the engine did not log ValidatePortNumber as succeeded (log: $LOG)"
  if [ "$verdict" = - ]; then
    expect_no_property PortNumberValid
  else
    expect_property PortNumberValid "$verdict"
  fi
  expect_property LICENSE_SERVER_PORT "$kept"
  expect_module_lines
done <<'CASES'
arm64|TRUE|80
x64|-|080
CASES
finish
