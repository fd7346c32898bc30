# SPDX-License-Identifier: MIT
# Sourced by the tests and demos that open windows: an Xvfb of their own, started and stopped by the
# caller. The server picks a free display number itself (-displayfd) and takes it with its own lock
# file, so two servers starting at once never share one, as `xvfb-run -a` could.

# display_start [WIDTHxHEIGHTxDEPTH]: starts the server and exports DISPLAY; DISPLAY_PID is the
# server. Fails, saying why, when it does not come up within 30 s.
display_start() {
  local screen="${1:-640x480x24}" number=""
  DISPLAY_DIR="$(mktemp -d "${TMPDIR:-/tmp}/customactions-display.XXXXXX")"
  mkfifo "$DISPLAY_DIR/number"
  # -noreset: else the server resets whenever its last client leaves (each xdotool or xwd that
  # looks before the first window does), and hangs up on a client that connects meanwhile; Wine's
  # X11 driver then does not load and no dialog opens (seen under the ARM64 emulator, whose Wine
  # connects slowly: 2 of 48 runs of a dialog test).
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$DISPLAY_DIR/number" >"$DISPLAY_DIR/xvfb.log" 2>&1 &
  DISPLAY_PID=$!
  # The number arrives once the server accepts connections; the fifo ends early if it dies.
  read -r -t 30 number <"$DISPLAY_DIR/number" || true
  if ! [[ "$number" =~ ^[0-9]+$ ]]; then
    echo "display: Xvfb gave no display number within 30 s: $(tail -n 5 "$DISPLAY_DIR/xvfb.log" | tr '\n' ' ')" >&2
    display_stop
    return 1
  fi
  export DISPLAY=":$number"
  unset XAUTHORITY
}

# display_stop: stops the server that display_start started, if any.
display_stop() {
  [ -n "${DISPLAY_PID:-}" ] || return 0
  kill "$DISPLAY_PID" 2>/dev/null || true
  # wait reaps it only where this shell started it; elsewhere (an exit trap, a subshell) the
  # server is given time to end, under load too, and ended hard after that.
  wait "$DISPLAY_PID" 2>/dev/null || true
  local deadline=$((SECONDS + 10))
  while kill -0 "$DISPLAY_PID" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
    sleep 0.1
  done
  if kill -KILL "$DISPLAY_PID" 2>/dev/null; then
    deadline=$((SECONDS + 3))
    while kill -0 "$DISPLAY_PID" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
      sleep 0.1
    done
  fi
  rm -rf "$DISPLAY_DIR"
  DISPLAY_PID=""
}
