#!/usr/bin/env bash
# The ARM64 Windows system of the end-to-end tests: Debian's arm64 Wine in an arm64 Debian chroot,
# its programs run by qemu-user-static through binfmt, and one booted prefix that tests copy.
#
#   arm64-system.sh setup [DIR ...]  makes what is missing (quick when all is there) and makes each
#                                    DIR visible in the chroot under its own path
#   arm64-system.sh start            makes what is missing in the background, with its output in
#                                    ARM64_ROOT.log, and returns at once (nothing to do when it is
#                                    made or being made)
#   arm64-system.sh state            prints made, making (in the background or by a setup), failed
#                                    (the last start's, see the log) or missing
#   arm64-system.sh clean            unmounts everything in the chroot, then removes it
#
# The chroot lives outside the work tree (ARM64_ROOT, default /var/lib/customactions-arm64), so
# that `make clean` and a fresh clone keep it; each step leaves a mark when it is complete, and a
# step without its mark is made again. Needs root with mount rights.
set -euo pipefail

ARM64_ROOT="${ARM64_ROOT:-/var/lib/customactions-arm64}"
ARM64_MIRROR="${ARM64_MIRROR:-http://deb.debian.org/debian}"
LOCK="${ARM64_ROOT%/}.lock"
BACKGROUND_LOG="${ARM64_ROOT%/}.log"
SUITE=bookworm

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

log() { echo "arm64 system: $*" >&2; }

# Mount points inside the chroot, deepest first.
chroot_mounts() {
  findmnt -rn -o TARGET | sed 's/\\x20/ /g' | { grep -E "^${ARM64_ROOT%/}(/|$)" || true; } | sort -r
}

unmount_all() {
  local target
  while IFS= read -r target; do
    "${as_root[@]}" umount "$target" 2>/dev/null || "${as_root[@]}" umount -l "$target"
  done < <(chroot_mounts)
}

# Programs still running from the chroot (a wineserver) keep its mounts busy.
stop_chroot_processes() {
  local proc root
  [ -d "$ARM64_ROOT" ] || return 0
  root="$(cd "$ARM64_ROOT" && pwd -P)"
  for proc in /proc/[0-9]*; do
    if [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ]; then
      # It may have ended since the look.
      "${as_root[@]}" kill "${proc#/proc/}" 2>/dev/null || true
    fi
  done
  return 0
}

enable_binfmt() {
  if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
    "${as_root[@]}" mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  fi
  if ! grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-aarch64 2>/dev/null; then
    "${as_root[@]}" update-binfmts --enable qemu-aarch64
  fi
  # Without the fix-binary flag the interpreter would have to be inside the chroot.
  grep -q '^flags: .*F' /proc/sys/fs/binfmt_misc/qemu-aarch64 ||
    { log "qemu-aarch64 is registered without the F flag"; exit 1; }
}

make_chroot() {
  [ -f "$ARM64_ROOT/.debootstrap-complete" ] && return 0
  log "debootstrap --arch=arm64 $SUITE into $ARM64_ROOT"
  stop_chroot_processes
  unmount_all
  "${as_root[@]}" rm -rf --one-file-system "$ARM64_ROOT"
  "${as_root[@]}" debootstrap --arch=arm64 --variant=minbase "$SUITE" "$ARM64_ROOT" "$ARM64_MIRROR" >/dev/null
  "${as_root[@]}" touch "$ARM64_ROOT/.debootstrap-complete"
}

# bind SOURCE TARGET (TARGET inside the chroot) once.
bind() {
  mountpoint -q "$ARM64_ROOT$2" && return 0
  "${as_root[@]}" mkdir -p "$ARM64_ROOT$2"
  "${as_root[@]}" mount --bind "$1" "$ARM64_ROOT$2"
}

# A folder is visible when the chroot's path leads to the same folder.
visible() { [ -d "$ARM64_ROOT$1" ] && [ "$(stat -c %d:%i "$1")" = "$(stat -c %d:%i "$ARM64_ROOT$1")" ]; }

mount_system() {
  bind /proc /proc
  bind /sys /sys
  bind /dev /dev
  bind /dev/pts /dev/pts
  [ -d /dev/shm ] && mountpoint -q /dev/shm && bind /dev/shm /dev/shm
  # The displays (X sockets) live in /tmp.
  bind /tmp /tmp
}

install_wine() {
  [ -f "$ARM64_ROOT/.wine-complete" ] && [ -x "$ARM64_ROOT/usr/lib/wine/wine64" ] && return 0
  log "apt-get install wine wine64 in the chroot"
  "${as_root[@]}" chroot "$ARM64_ROOT" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    DEBIAN_FRONTEND=noninteractive sh -c 'apt-get update -qq && apt-get install -y -qq --no-install-recommends wine wine64 >/dev/null'
  "${as_root[@]}" touch "$ARM64_ROOT/.wine-complete"
}

# in_prefix PROGRAM ...: PROGRAM of the chroot with the settings of the prefix being made.
in_prefix() {
  "${as_root[@]}" timeout 300 chroot "$ARM64_ROOT" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root \
    WINEPREFIX=/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$@"
}

# The booted prefix that tests copy; a crash dialog would hang a run, so it is switched off.
make_prefix() {
  [ -f "$ARM64_ROOT/prefix/.ready" ] && return 0
  log "wineboot of the ARM64 prefix"
  "${as_root[@]}" rm -rf "$ARM64_ROOT/prefix"
  if ! { in_prefix wineboot -i >/dev/null 2>&1 &&
    in_prefix wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 &&
    in_prefix wineserver -w; }; then
    in_prefix wineserver -k 2>/dev/null || true
    log "the prefix could not be made"
    exit 1
  fi
  "${as_root[@]}" touch "$ARM64_ROOT/prefix/.ready"
}

make_system() {
  enable_binfmt
  make_chroot
  mount_system
  install_wine
  make_prefix
}

setup() {
  local dir
  exec 9>"$LOCK"
  flock 9
  make_system
  for dir in "$@"; do
    dir="$(cd "$dir" && pwd -P)"
    visible "$dir" && continue
    # A mount left from a folder that is gone (an earlier clone at the same path) is replaced.
    if mountpoint -q "$ARM64_ROOT$dir"; then
      "${as_root[@]}" umount "$ARM64_ROOT$dir" 2>/dev/null || "${as_root[@]}" umount -l "$ARM64_ROOT$dir"
    fi
    bind "$dir" "$dir"
  done
}

made() { [ -f "$ARM64_ROOT/.debootstrap-complete" ] && [ -f "$ARM64_ROOT/.wine-complete" ] && [ -f "$ARM64_ROOT/prefix/.ready" ]; }
FAILED_LINE="arm64 system: could not be made"

start() {
  made && return 0
  exec 9>"$LOCK"
  flock -n 9 || return 0
  log "making it in the background (a few minutes, once): $BACKGROUND_LOG"
  # The background maker inherits the locked descriptor, so the lock is held until it ends; setsid
  # keeps it going when the caller ends or is interrupted.
  setsid bash "$0" background </dev/null >"$BACKGROUND_LOG" 2>&1 &
}

# The body of start; its last line says how it ended.
background() {
  trap '[ $? -eq 0 ] && log made || echo "$FAILED_LINE" >&2' EXIT
  make_system
}

state() {
  if made; then
    echo made
  elif ! { exec 9>"$LOCK" && flock -n 9; }; then
    echo making
  elif [ "$(tail -n 1 "$BACKGROUND_LOG" 2>/dev/null)" = "$FAILED_LINE" ]; then
    echo failed
  else
    echo missing
  fi
}

clean() {
  exec 9>"$LOCK"
  flock 9
  stop_chroot_processes
  unmount_all
  if [ -n "$(chroot_mounts)" ]; then
    log "still mounted: $(chroot_mounts | tr '\n' ' ')"
    exit 1
  fi
  "${as_root[@]}" rm -rf --one-file-system "$ARM64_ROOT" "$LOCK" "$BACKGROUND_LOG"
}

case "${1:-}" in
  setup) shift; setup "$@" ;;
  start) start ;;
  background) background ;;
  state) state ;;
  clean) clean ;;
  *) echo "usage: $0 setup [DIR ...] | start | state | clean" >&2; exit 2 ;;
esac
