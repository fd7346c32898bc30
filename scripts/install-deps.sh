#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# install-deps.sh [test|demo]: installs on Debian 12 what the build and the tests need (test, the
# default), or only what `make demo` needs (demo); quick when everything is present. Prints one line
# per step (and, on a terminal, a progress line); apt's own output goes to build/install-deps.log,
# whose last lines are printed when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
set_name="${1:-test}"

# The demo: the three cross builds (the win32 threading model's compilers are the ones the build
# uses), the kit's generator, 32-bit and 64-bit Wine with wixl and msitools, and what makes the
# ARM64 Wine system.
demo_packages=(
  cmake make python3
  g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64
  clang lld llvm
  wine wine32:i386 wine64 wixl msitools
  qemu-user-static binfmt-support debootstrap
)
# The tests need all of that too. fonts-wine (Wine's Tahoma, which the dialogs use) comes with Wine's
# recommended packages, which the demo leaves out: named here so that it is there after a demo.
test_packages=(
  "${demo_packages[@]}"
  g++ libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev g++-mingw-w64-i686 g++-mingw-w64-x86-64
  xvfb xauth xdotool x11-apps netpbm fonts-noto-cjk fonts-wine
  osslsigncode openssl softhsm2 libengine-pkcs11-openssl opensc zip unzip
)
case "$set_name" in
  demo) packages=("${demo_packages[@]}") purpose="the demo" ;;
  test) packages=("${test_packages[@]}") purpose="the build and the tests" ;;
  *) echo "usage: $0 [test|demo]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)"
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

LOG="$PWD/build/install-deps.log"
# Made by the one who runs it, so that build/ stays theirs; the rest runs as root, where apt's
# status descriptor reaches the progress line (sudo closes every descriptor above 2).
if [ "${2:-}" != --log-made ]; then
  mkdir -p build
  : >"$LOG"
fi
[ "$(id -u)" -eq 0 ] || exec sudo bash "$0" "$set_name" --log-made
export DEBIAN_FRONTEND=noninteractive

# run_step TEXT COMMAND...: one line for the step; the command's output into the log.
run_step() {
  local text="$1"
  shift
  echo "deps: $text"
  if ! "$@" >>"$LOG" 2>&1; then
    failed "$text"
  fi
}
failed() {
  echo "deps: failed: $1; the last lines of $LOG:" >&2
  tail -n 30 "$LOG" >&2
  exit 1
}

# Reads apt's status lines (APT::Status-Fd) and shows the latest as one line rewritten in place.
progress() {
  local kind item percent text
  if [ ! -t 1 ]; then
    cat >/dev/null
    return 0
  fi
  while IFS=: read -r kind item percent text; do
    case "$kind" in
      dlstatus | pmstatus) printf '\r\033[K      %3s%% %.70s' "${percent%%.*}" "$text" ;;
    esac
  done
  printf '\r\033[K'
}

if ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
  run_step "adding the i386 architecture (32-bit Wine)" dpkg --add-architecture i386
fi
run_step "apt-get update" apt-get update -qq
echo "deps: installing ${#missing[@]} packages for $purpose (apt's output in $LOG): ${missing[*]}"
install_options=(-y -qq -o APT::Status-Fd=3)
# The demo leaves out what its packages only recommend (Wine's codecs, drivers and fonts): a third
# less to download and fewer than half the packages.
[ "$set_name" = test ] || install_options+=(--no-install-recommends)
# dpkg's sync of every file it writes is about a quarter of a fresh install's time; a machine that
# loses power during it reinstalls the packages.
install_options+=(-o Dpkg::Options::=--force-unsafe-io)
if ! apt-get install "${install_options[@]}" "${missing[@]}" 3>&1 >>"$LOG" 2>&1 | progress; then
  failed "apt-get install"
fi
echo "deps: done"
