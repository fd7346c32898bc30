# Sourced by the end-to-end tests and the demo: a 32-bit Wine prefix of the project's own, and
# reading Wine's verbose installer log.

# use_wine_prefix DIR: the Wine settings for the prefix in DIR.
use_wine_prefix() {
  export WINEPREFIX="$1"
  export WINEARCH=win32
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

# log_property LOG NAME: the value of NAME in the property dump at the end of LOG. The log is in the
# prefix's code page, with Windows line ends.
log_property() { grep -a "^Property(S): $2 = " "$1" | tail -n 1 | sed "s/^Property(S): $2 = //" | tr -d '\r'; }
