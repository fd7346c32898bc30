# SPDX-License-Identifier: MIT
# Sourced by the end-to-end tests and the demo: Wine prefixes of the project's own, as a 32-bit or a
# 64-bit Windows system, and reading Wine's verbose installer log.

# use_wine_prefix DIR [win32|win64]: the Wine settings for the prefix in DIR, a 32-bit system
# (the default) or a 64-bit one with its 32-bit subsystem (WoW64).
use_wine_prefix() {
  export WINEPREFIX="$1"
  export WINEARCH="${2:-win32}"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export HOME="${HOME:-/root}"
}

# Makes the prefix once; a crash dialog would hang a run, so it is switched off.
ensure_prefix() {
  if [ ! -f "$WINEPREFIX/.ready" ]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.ready"
  fi
}

# wine_msiexec ARGUMENTS: the system's own installer. On a 64-bit system that is the 64-bit
# msiexec, as on Windows; plain `wine` would start the 32-bit one from syswow64.
wine_msiexec() {
  if [ "$WINEARCH" = win64 ]; then
    /usr/lib/wine/wine64 msiexec "$@"
  else
    wine msiexec "$@"
  fi
}

# log_property LOG NAME: the value of NAME in the property dump at the end of LOG. The log is in the
# prefix's code page, with Windows line ends. Nothing for a property that is not set.
log_property() { { grep -a "^Property(S): $2 = " "$1" || true; } | tail -n 1 | sed "s/^Property(S): $2 = //" | tr -d '\r'; }
