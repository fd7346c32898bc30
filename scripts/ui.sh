# SPDX-License-Identifier: MIT
# Sourced with wine.sh by the dialog tests, make demo-ui and make screenshots: a full-UI installation
# under Wine, driven with the keyboard as a person would, and read back through window titles.
# Dialog controls are not X windows, so xdotool sees a dialog by its (formatted) title only.

UI_TIMEOUT="${UI_TIMEOUT:-30}"

# Without a window manager Wine waits about two seconds at each dialog change; unmanaged windows,
# whose frames Wine draws itself, change at once. The dialogs are the windows of msirun, which runs
# the engine in its own process (of msiexec.exe, for a person who runs Wine's own by hand).
UI_PROGRAMS=(msirun.exe msiexec.exe)
ui_fast_dialogs() {
  local program
  for program in "${UI_PROGRAMS[@]}"; do
    wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$program\\X11 Driver" /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  done
}

ui_managed_dialogs() {
  local program
  for program in "${UI_PROGRAMS[@]}"; do
    wine reg delete "HKCU\\Software\\Wine\\AppDefaults\\$program\\X11 Driver" /v Managed /f >/dev/null 2>&1 || true
  done
}

# ui_start PACKAGE LOG [PROPERTY=VALUE ...]: starts the installation with its full UI in the
# background, through msirun (wine_msiexec); UI_PID is its shell, UI_EXIT_FILE receives the
# engine's result as the shell sees it (8 bits).
ui_start() {
  local package="$1" log="$2"
  shift 2
  UI_EXIT_FILE="$log.exit"
  rm -f "$log" "$UI_EXIT_FILE"
  (
    set +e
    cd "$(dirname "$package")" && wine_msiexec /i "$(basename "$package")" /l*v "$log" "$@" >"$log.out" 2>&1
    echo $? >"$UI_EXIT_FILE"
  ) &
  UI_PID=$!
}

# The titles of the visible windows, one a line.
ui_titles() {
  local window
  for window in $(xdotool search --onlyvisible --name . 2>/dev/null || true); do
    xdotool getwindowname "$window" 2>/dev/null || true
  done
}

# ui_topmost: the visible window on top of the others (xdotool lists them bottom to top).
ui_topmost() { { xdotool search --onlyvisible --name . 2>/dev/null || true; } | tail -n 1; }

# ui_picture WINDOW: a digest of what WINDOW shows, empty while it shows one colour only (mapped,
# not drawn yet). The picture is kept beside the installation's log while ui_wait looks.
ui_picture() {
  local file="$UI_EXIT_FILE.ppm"
  xwd -id "$1" -silent 2>/dev/null | xwdtopnm >"$file" 2>/dev/null || return 0
  [ "$(ppmhist -noheader "$file" 2>/dev/null | wc -l)" -gt 1 ] || return 0
  md5sum <"$file" | cut -d' ' -f1
}

# ui_wait TITLE_REGEX: waits until a visible window whose title matches is the topmost one and
# shows the same drawn picture twice in a row (the engine draws the dialog's controls once it is
# shown; controls are not X windows, so the picture is what tells), within UI_TIMEOUT in all;
# UI_WINDOW is its id. A window still open over it, such as a closing message, is waited out.
ui_wait() {
  local deadline=$((SECONDS + UI_TIMEOUT)) found picture previous=""
  while [ $SECONDS -lt $deadline ]; do
    found="$({ xdotool search --onlyvisible --name "$1" 2>/dev/null || true; } | tail -n 1)"
    if [ -n "$found" ] && [ "$(ui_topmost)" = "$found" ]; then
      picture="$(ui_picture "$found")"
      if [ -n "$picture" ] && [ "$picture" = "$previous" ]; then
        rm -f "$UI_EXIT_FILE.ppm"
        UI_WINDOW="$found"
        UI_TITLE="$(xdotool getwindowname "$found")"
        return 0
      fi
      previous="$picture"
    else
      previous=""
    fi
    if [ -f "$UI_EXIT_FILE" ]; then
      break
    fi
    sleep 0.05
  done
  echo "no window titled /$1/ on top with its controls drawn; visible: $(ui_titles | tr '\n' '|')" >&2
  return 1
}

# ui_keys KEY ...: focuses UI_WINDOW and presses each key (xdotool names: Return, Escape, ctrl+a).
ui_keys() {
  xdotool windowfocus --sync "$UI_WINDOW"
  xdotool key --delay 40 "$@"
}

# ui_click X Y: clicks UI_WINDOW at X, Y pixels from its corner (frame included). A modeless dialog,
# such as the progress dialog, takes no keys under Wine, only the mouse.
ui_click() {
  xdotool mousemove --window "$UI_WINDOW" "$1" "$2" click 1
}

# ui_type TEXT: replaces the text of the focused edit field with TEXT (empty: clears it).
ui_type() {
  ui_keys ctrl+a BackSpace
  [ -z "$1" ] || xdotool type --delay 40 -- "$1"
}

# ui_wait_end: waits for the installation to end; UI_EXIT is its result as the shell sees it (8 bits).
ui_wait_end() {
  local deadline=$((SECONDS + UI_TIMEOUT))
  while [ ! -f "$UI_EXIT_FILE" ] && [ $SECONDS -lt $deadline ]; do
    sleep 0.1
  done
  if [ ! -f "$UI_EXIT_FILE" ]; then
    echo "the installation did not end; visible: $(ui_titles | tr '\n' '|')" >&2
    ui_stop
    return 1
  fi
  wait "$UI_PID" 2>/dev/null || true
  UI_EXIT="$(cat "$UI_EXIT_FILE")"
  # The tests keep their prefix's server running and wait for its programs alone (settle).
  if declare -F settle >/dev/null; then
    settle
  else
    wineserver -w || true
  fi
}

# ui_stop: ends the installation that ui_start started, and the prefix's programs with it.
ui_stop() {
  kill "$UI_PID" 2>/dev/null || true
  wineserver -k || true
  UI_EXIT=255
}

# ui_screenshot FILE: a PNG of UI_WINDOW, frame and all.
ui_screenshot() {
  xwd -id "$UI_WINDOW" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$1"
}
