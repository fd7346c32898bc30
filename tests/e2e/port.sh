#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# ValidatePortNumber under Wine's installer engine.
# Through Wine's own msiexec.exe, the road a user takes: each run here ends its log with "Return
# value 1", so a crash at msiexec's end after it still leaves the exit code known.
E2E_MSIEXEC=wine_msiexec_exe
source "$(dirname "$0")/lib.sh"

port_package port Port
while IFS='|' read -r given verdict kept; do
  install_package port "LICENSE_SERVER_PORT=$given"
  expect_exit 0
  expect_action_ran ValidatePortNumber
  expect_property PortNumberValid "$verdict"
  expect_property LICENSE_SERVER_PORT "$kept"
  expect_module_lines
done <<'CASES'
80|TRUE|80
080|TRUE|80
00080|TRUE|80
0|TRUE|0
65535|TRUE|65535
65536|FALSE|65536
000080|FALSE|000080
8o|FALSE|8o
-1|FALSE|-1
CASES

# Unset: rejected, and nothing is written to the port.
install_package port
expect_exit 0
expect_property PortNumberValid FALSE
expect_no_property LICENSE_SERVER_PORT
expect_module_lines
finish
