# SPDX-License-Identifier: MIT
# Sourced by the tests that launch printwith: its processes in the test's prefix, one pid a line, by
# their whole command line (under the ARM64 emulator the program's name stands past the first 160
# characters that prefix_processes shows).
running_printwith() {
  local environ pid command
  for environ in $(grep -lzx "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null || true); do
    pid="${environ#/proc/}"
    pid="${pid%/environ}"
    # Read whole, then matched: grep -q at the end of a pipe may leave its writer to SIGPIPE.
    command="$({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null || true)"
    if [[ "${command,,}" == *printwith.exe* ]]; then
      echo "$pid"
    fi
  done
}
