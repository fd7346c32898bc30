# SPDX-License-Identifier: MIT
# Sourced by the end-to-end tests and the demo: Wine prefixes of the project's own, as a 32-bit, a
# 64-bit or an ARM64 Windows system, and reading Wine's verbose installer log.
WINE_SCRIPTS="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ARM64_ROOT="${ARM64_ROOT:-/var/lib/customactions-arm64}"

# use_wine_prefix DIR [win32|win64|arm64]: the Wine settings for the prefix in DIR, a 32-bit system
# (the default), a 64-bit one with its 32-bit subsystem (WoW64), or an ARM64 one. The ARM64 system
# is Debian's arm64 Wine in a chroot (scripts/arm64-system.sh): there wine, wineboot and wineserver
# are functions that run the chroot's own, in the current folder.
use_wine_prefix() {
  export WINEPREFIX="$1"
  WINE_SYSTEM="${2:-win32}"
  export WINEARCH="$WINE_SYSTEM"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export HOME="${HOME:-/root}"
  if [ "$WINE_SYSTEM" = arm64 ]; then
    export WINEARCH=win64
    wine() { in_arm64_system wine "$@"; }
    wineboot() { in_arm64_system wineboot "$@"; }
    wineserver() { in_arm64_system wineserver "$@"; }
  else
    unset -f wineserver
    wine() { setarch -R wine "$@"; }
    wineboot() { setarch -R wineboot "$@"; }
  fi
}

# Every Wine program of the x86 systems starts without address randomisation (setarch -R, which its
# children inherit). Debian's 64-bit loader (/usr/lib/wine/wine64) sits at 0x7d000000 and Debian
# ships no preloader to keep room above it; Linux starts a 64-bit program's heap anywhere in the
# 1 GB after it, so now and then the heap covers 0x7ffe0000, where Windows' shared user data must
# go, and ntdll ends the program with 1 before it runs, printing nothing under WINEDEBUG=-all (one
# start in about 2,000 here: "never began"). Unrandomised, the heap starts right after the loader.
WINE_LOADER_64=(setarch -R /usr/lib/wine/wine64)

# in_arm64_system PROGRAM ARGUMENTS: PROGRAM of the ARM64 system with the prefix's settings and the
# display, in the current folder (the chroot shows the work tree and /tmp under their own paths);
# under the time limit in the caller's wine_limit array (a timeout command), if any.
in_arm64_system() {
  local folder="$PWD"
  [ -d "$ARM64_ROOT$folder" ] || folder=/
  ${wine_limit[@]+"${wine_limit[@]}"} chroot "$ARM64_ROOT" /usr/bin/env -i --chdir="$folder" PATH=/usr/bin:/bin HOME=/root \
    WINEPREFIX="$WINEPREFIX" WINEARCH=win64 WINEDEBUG="$WINEDEBUG" WINEDLLOVERRIDES="$WINEDLLOVERRIDES" \
    ${DISPLAY:+DISPLAY="$DISPLAY"} ${XAUTHORITY:+XAUTHORITY="$XAUTHORITY"} "$@"
}

# Makes the prefix once; a crash dialog would hang a run, so it is switched off. An ARM64 prefix is
# a copy of the system's booted one (booting under emulation takes a quarter of a minute); so is a
# prefix given a base by use_prefix_copy.
ensure_prefix() {
  if [ ! -f "$WINEPREFIX/.ready" ]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    if [ "$WINE_SYSTEM" = arm64 ]; then
      bash "$WINE_SCRIPTS/arm64-system.sh" setup "$WINE_SCRIPTS/.." "$(dirname "$WINEPREFIX")" "$PWD"
      cp -a "$ARM64_ROOT/prefix" "$WINEPREFIX"
    elif [ -n "${WINE_PREFIX_BASE:-}" ]; then
      boot_prefix "$WINE_PREFIX_BASE" "$WINE_SYSTEM"
      copy_prefix "$WINE_PREFIX_BASE" "$WINEPREFIX"
    else
      wineboot -i >/dev/null 2>&1
      wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
      wineserver -w
      wine --version >"$WINEPREFIX/.ready"
    fi
  fi
  wine_cjk_fonts
}

# Japanese and Chinese dialogs ask for MS UI Gothic and SimSun, which Wine lacks: Noto CJK
# (fonts-noto-cjk) stands in for them, once per prefix.
wine_cjk_fonts() {
  [ "$WINE_SYSTEM" != arm64 ] && [ ! -f "$WINEPREFIX/.cjk-fonts" ] || return 0
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "MS UI Gothic" /d "Noto Sans CJK JP" /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v SimSun /d "Noto Sans CJK SC" /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.cjk-fonts"
}

# use_prefix_copy DIR win32|win64 BASE: like use_wine_prefix, with DIR made by ensure_prefix as a
# copy of BASE, a prefix booted once for every copy (booted first when it is not), so that each
# test has a machine of its own.
use_prefix_copy() {
  use_wine_prefix "$1" "$2"
  WINE_PREFIX_BASE="$3"
}

# boot_prefix DIR win32|win64: boots the prefix in DIR unless it is booted for this Wine; one boot
# at a time, however many callers ask for it. A prefix of another Wine is booted again, as a copy
# of it would otherwise update its system files on first start.
boot_prefix() {
  local version
  version="$(wine --version)"
  mkdir -p "$(dirname "$1")"
  (
    flock 8
    [ "$(cat "$1/.ready" 2>/dev/null)" = "$version" ] && exit 0
    rm -f "$1/.ready"
    unset WINE_PREFIX_BASE
    use_wine_prefix "$1" "$2"
    ensure_prefix
  ) 8>"$1.lock"
}

# copy_prefix BASE DIR: DIR as a copy of the booted BASE. The system folders (1.2 GB of DLLs, which
# only a Wine update writes, and boot_prefix boots again for that) are hard links; everything that
# a test may write, the registry included, is copied.
copy_prefix() {
  local base="$1" dir="$2" shared=(drive_c/windows/system32 drive_c/windows/syswow64) folder excludes=()
  rm -rf "$dir" "$dir.part"
  mkdir -p "$dir.part"
  for folder in "${shared[@]}"; do excludes+=("--exclude=./$folder"); done
  tar -C "$base" "${excludes[@]}" -cf - . | tar -C "$dir.part" -xf -
  for folder in "${shared[@]}"; do
    [ ! -d "$base/$folder" ] || cp -al "$base/$folder" "$dir.part/$folder"
  done
  mv "$dir.part" "$dir"
}

# prefix_processes: "PID COMMAND" of each process of this prefix (its server, Wine's services, its
# programs and their time limits), one a line. A process is the prefix's when it was started with
# its WINEPREFIX; the shells and tools of the caller are left out.
prefix_processes() {
  local files environ pid line first
  # Listed first and read after, so that no stage of a pipeline here is among them.
  files="$(grep -lzx "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null || true)"
  for environ in $files; do
    pid="${environ#/proc/}"
    pid="${pid%/environ}"
    line="$({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null || true)"
    first="${line%% *}"
    case "${first##*/}" in
      wine* | qemu* | *-binfmt* | timeout) printf '%s %s\n' "$pid" "${line:0:160}" ;;
      *) case "$line" in *.exe*) printf '%s %s\n' "$pid" "${line:0:160}" ;; esac ;;
    esac
  done
}

# prefix_server: what runs of the prefix's server, for a report: "server: PID (kept)", "server: PID
# (not kept)" or "no server".
prefix_server() {
  local line
  line="$(prefix_processes | grep -E '^[0-9]+ .*wineserver' | head -n 1 || true)"
  case "$line" in
    "") echo "no server" ;;
    *" -p0 -p"*) echo "server: ${line%% *} (kept)" ;;
    *) echo "server: ${line%% *} (not kept)" ;;
  esac
}

# end_prefix: stops the prefix's server and waits until it has ended (at most 30 s). Its programs
# end as they notice, but not always: services, winedevice, plugplay, svchost and rpcss were seen
# left without their server. What is left 5 s after the server is ended by its process id, saying
# so. Fails when the server did not end when told, or when anything is left even then: nothing of
# the prefix outlives its user.
end_prefix() {
  local deadline=$((SECONDS + 30)) server left
  wineserver -k 2>/dev/null || true
  while server="$(prefix_processes | grep -E '^[0-9]+ .*wineserver' || true)" && [ -n "$server" ] &&
    [ $SECONDS -lt $deadline ]; do
    sleep 0.1
  done
  [ -z "$server" ] || echo "end_prefix: the server of $WINEPREFIX did not end within 30 s of being told: $(tr '\n' '|' <<<"$server")" >&2
  deadline=$((SECONDS + 5))
  while left="$(prefix_processes)" && [ -n "$left" ] && [ $SECONDS -lt $deadline ]; do
    sleep 0.1
  done
  if [ -n "$left" ]; then
    echo "end_prefix: ended by their process id, as they did not end with the server of $WINEPREFIX: $(tr '\n' '|' <<<"$left")" >&2
    # shellcheck disable=SC2046
    kill -KILL $(cut -d' ' -f1 <<<"$left") 2>/dev/null || true
    deadline=$((SECONDS + 5))
    while left="$(prefix_processes)" && [ -n "$left" ] && [ $SECONDS -lt $deadline ]; do
      sleep 0.1
    done
  fi
  [ -z "$left" ] || echo "end_prefix: still running after being ended: $(tr '\n' '|' <<<"$left")" >&2
  [ -z "$server" ] && [ -z "$left" ]
}

# wine_msiexec ARGUMENTS: one installer run with msiexec's arguments (/i, /x, /f..., /a, /q..., /l*v
# LOG, PROPERTY=value), made by msirun (scripts/msirun) through the engine's own API on the system's
# own architecture, as the system's msiexec would make it; its exit code is the engine's result in
# the shell's 8 bits (1603 arrives as 67). msirun writes that result to a file (LOG.result beside
# the log) before its process ends, as Wine 8.0 may crash a process in its end after the work is
# done: a crash or any other end after the result is said in one line and the result is taken; a
# run that still goes 10 s after its result is ended, saying so; a run that wrote no result fails
# with its log's tail. With MSIEXEC_TIME_LIMIT (seconds) a run that takes longer is stopped and ends
# with 124, as timeout(1) reports it. A run that never began (exit code 1 and no log where /l asked
# for one: Wine's loader ended before the program) is not started again: it says so, and fails.
wine_msiexec() {
  local program log="" previous="" result status code job watch
  for argument in "$@"; do
    case "$previous" in /l*|/L*) log="$argument" ;; esac
    previous="$argument"
  done
  program="$(msirun_program)" || return 127
  # Beside the log, where one is written; else in the prefix's folder, which every system sees.
  result="$WINEPREFIX/msirun-$BASHPID.result"
  [ -z "$log" ] || [ ! -d "$(dirname "$log")" ] || result="$log.result"
  rm -f "$result" "$result.part" "$result.ended"
  wine_program "$program" /result "$(wine_path "$result")" "$@" &
  job=$!
  msirun_watch "$job" "$result" &
  watch=$!
  # (No word from the shell of a run that msirun_watch ended: wine_msiexec says it.)
  { wait "$job"; } 2>/dev/null && status=0 || status=$?
  kill "$watch" 2>/dev/null || true
  wait "$watch" 2>/dev/null || true
  code=""
  [ ! -f "$result" ] || read -r code <"$result" || true
  code="${code%$'\r'}"
  [ "$result" = "$log.result" ] || rm -f "$result"
  if [[ "$code" =~ ^[0-9]+$ ]]; then
    if [ -e "$result.ended" ]; then
      echo "wine_msiexec: msirun still ran 10 s after it wrote the engine's result $code: ended, and $code taken" >&2
    elif [ "$status" -eq 139 ]; then
      echo "wine_msiexec: msirun crashed at its end (SIGSEGV, exit code 139) after it wrote the engine's result $code: Wine 8.0 signals a thread of the ending process that is itself ending; $code taken" >&2
    elif [ "$status" -ne $((code % 256)) ]; then
      echo "wine_msiexec: msirun ended with $status after it wrote the engine's result $code; $code taken" >&2
    fi
    rm -f "$result.ended"
    return $((code % 256))
  fi
  if [ "$status" -eq 1 ] && [ -n "$log" ] && [ ! -e "$log" ]; then
    echo "wine_msiexec: msirun never began (exit code 1, no log written): Wine's loader ended before the program started; $(prefix_server)" >&2
  else
    echo "wine_msiexec: msirun ended with $status$([ "$status" -eq 139 ] && echo ' (SIGSEGV)') and wrote no result: the engine's answer is not known; its log ${log:+($log) }ends:" >&2
    if [ -n "$log" ] && [ -f "$log" ]; then
      tail -n 3 "$log" | tr -d '\r' | sed 's/^/  /' >&2
    else
      echo "  (no log)" >&2
    fi
  fi
  [ "$status" -ne 0 ] || status=1
  return "$status"
}

# msirun_watch PID RESULT: ends the run PID (its processes, by their ids) when it still runs 10 s
# after RESULT was written, leaving RESULT.ended as the mark that it did.
msirun_watch() {
  local job="$1" result="$2" waited=0
  while [ ! -s "$result" ]; do
    kill -0 "$job" 2>/dev/null || return 0
    sleep 0.2
  done
  while [ $waited -lt 50 ]; do
    kill -0 "$job" 2>/dev/null || return 0
    sleep 0.2
    waited=$((waited + 1))
  done
  touch "$result.ended"
  # shellcheck disable=SC2046
  kill -KILL $(process_tree "$job") 2>/dev/null || true
}

# process_tree PID: PID and the processes below it, the deepest first.
process_tree() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do process_tree "$child"; done
  echo "$1"
}

# msirun_program: msirun.exe for the system's engine (x86 on a 32-bit system, x64 on a 64-bit one,
# ARM64 on an ARM64 one): MSIRUN when set; else beside this file, where the kit has it
# (wine/msirun.exe, wine/x64/msirun.exe, wine/arm64/msirun.exe); else the source tree's build.
msirun_program() {
  local shipped=msirun.exe build=windows candidate
  case "$WINE_SYSTEM" in
    win64) shipped=x64/msirun.exe build=windows-x64 ;;
    arm64) shipped=arm64/msirun.exe build=windows-arm64 ;;
  esac
  for candidate in ${MSIRUN:+"$MSIRUN"} "$WINE_SCRIPTS/$shipped" "$WINE_SCRIPTS/../build/$build/scripts/msirun/msirun.exe"; do
    if [ -f "$candidate" ]; then
      echo "$candidate"
      return 0
    fi
    [ -z "${MSIRUN:-}" ] || break
  done
  echo "wine_msiexec: no msirun.exe for the $WINE_SYSTEM system (${MSIRUN:-$WINE_SCRIPTS/$shipped}): make windows builds it, make dist puts it beside wine.sh" >&2
  return 1
}

# wine_path FILE: FILE as the Windows programs of the prefix see it: an absolute path on its drive
# Z:, a relative one as it stands.
wine_path() {
  case "$1" in
    /*) printf 'Z:%s' "${1//\//\\}" ;;
    *) printf '%s' "$1" ;;
  esac
}

# wine_msiexec_exe ARGUMENTS: Wine's own msiexec.exe of the system's architecture, the road that a
# user takes, with its exit code. On a 64-bit system that is the 64-bit msiexec, as on Windows;
# plain `wine` would start the 32-bit one from syswow64. Under MSIEXEC_TIME_LIMIT as wine_msiexec.
wine_msiexec_exe() {
  local status log="" previous=""
  for argument in "$@"; do
    case "$previous" in /l*|/L*) log="$argument" ;; esac
    previous="$argument"
  done
  start_msiexec "$@" && return 0 || status=$?
  # Wine 8.0 ends a process by signalling each of its threads, and now and then one that is itself
  # ending (the RPC connection to the custom action server) takes the signal after Wine released
  # its state: a SIGSEGV (139) once the installation has ended. Where the log's last line says how
  # it ended (1 success, 2 cancelled, 3 failed), msiexec's own exit code for that (0, 1602, 1603,
  # in the shell's 8 bits) is taken, and the crash is told. Wine also ends with "Return value 0"
  # after more than one outcome: such a crash stays a crash.
  if [ "$status" -eq 139 ] && [ -n "$log" ] && [ -f "$log" ]; then
    local last ended=""
    last="$(tail -n 1 "$log" | tr -d '\r')"
    case "$last" in
      "Action ended "*": INSTALL. Return value 1.") ended=0 ;;
      "Action ended "*": INSTALL. Return value 2.") ended=$((1602 % 256)) ;;
      "Action ended "*": INSTALL. Return value 3.") ended=$((1603 % 256)) ;;
    esac
    if [ -n "$ended" ]; then
      echo "wine_msiexec_exe: msiexec crashed at its end (SIGSEGV, exit code 139) after '$last': Wine 8.0 signals a thread of the ending process that is itself ending; taken as the exit code of that end ($ended in 8 bits)" >&2
      return "$ended"
    fi
  fi
  if [ "$status" -eq 1 ] && [ -n "$log" ] && [ ! -e "$log" ]; then
    echo "wine_msiexec_exe: msiexec never began (exit code 1, no log written): Wine's loader ended before the installer started; $(prefix_server)" >&2
  fi
  return "$status"
}

start_msiexec() {
  # By its path: a bare name goes through start.exe and ShellExecuteEx, which now and then failed
  # under load ("ShellExecuteEx failed: Internal error", exit code 1, no log).
  wine_program 'C:\windows\system32\msiexec.exe' "$@"
}

# wine_program PROGRAM ARGUMENTS: a Windows program with the system's own loader (the 64-bit one on
# a 64-bit system), under MSIEXEC_TIME_LIMIT when set.
wine_program() {
  local wine_limit=()
  [ -z "${MSIEXEC_TIME_LIMIT:-}" ] || wine_limit=(timeout -k 10 "$MSIEXEC_TIME_LIMIT")
  if [ "$WINE_SYSTEM" = arm64 ]; then
    wine "$@"
  elif [ "$WINEARCH" = win64 ]; then
    ${wine_limit[@]+"${wine_limit[@]}"} "${WINE_LOADER_64[@]}" "$@"
  else
    ${wine_limit[@]+"${wine_limit[@]}"} setarch -R wine "$@"
  fi
}

# build_msi ARCH SOURCE.wxs OUT.msi [WIXL_OPTIONS]: a package for ARCH (x86, x64 or arm64) with
# wixl, in the current folder. wixl has no ARM64 platform: an ARM64 package is built as x64 from a
# copy that asks for installer version 500 (the page count that Windows wants of an ARM64 package),
# then msibuild sets the Template to Arm64, giving back the subject and author that wixl wrote.
build_msi() {
  local arch="$1" source="$2" out="$3" info subject author
  shift 3
  if [ "$arch" != arm64 ]; then
    wixl -a "$arch" "$@" -o "$out" "$source"
    return
  fi
  sed -E 's/(<Package [^>]*InstallerVersion=")[0-9]+"/\1500"/' "$source" >"${source%.wxs}.arm64.wxs"
  grep -q 'InstallerVersion="500"' "${source%.wxs}.arm64.wxs" ||
    { echo "build_msi: $source has no <Package InstallerVersion=...> to raise for ARM64" >&2; return 1; }
  wixl -a x64 "$@" -o "$out" "${source%.wxs}.arm64.wxs" || return 1
  info="$(msiinfo suminfo "$out")"
  subject="$(sed -n 's/^Subject: //p' <<<"$info")"
  author="$(sed -n 's/^Author: //p' <<<"$info")"
  msibuild "$out" -s "$subject" "$author" "Arm64;1033"
}

# log_property LOG NAME: the value of NAME in the property dump at the end of LOG. The log is in the
# prefix's code page, with Windows line ends. Nothing for a property that is not set.
log_property() { { grep -a "^Property(S): $2 = " "$1" || true; } | tail -n 1 | sed "s/^Property(S): $2 = //" | tr -d '\r'; }
