# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# package-tools.sh: what codesign does to a package and its files, said once. Sourced (bash,
# under set -euo pipefail) by codesign; the kit's other tools are one Python program (kit/).
#
#   die TEXT...                 TEXT as one line "NAME: TEXT" on the error output, then exit 2;
#                               NAME is the script's file name (or PACKAGE_TOOLS_NAME)
#   pkg_is_signed PACKAGE       status 0 when it carries a signature (the \005DigitalSignature
#                               stream), 1 when not; dies when its streams cannot be listed
#   pkg_lock FILE               takes the lock that the kit's tools take on FILE's folder, waiting at
#                               most 120 s (saying so), or dies; held until the script ends
#   pkg_stage TARGET [SOURCE]   sets pkg_staged to a fresh, not yet existing path in a new folder
#                               beside the file TARGET names (a link's target), a copy of SOURCE
#                               with SOURCE's mode when given; the folder goes when the script
#                               ends. Dies for a TARGET that is read-only by its mode, has other
#                               names (hard links) or is a loop of links; first removes, naming
#                               each, what killed runs of the kit left beside it. Call it directly,
#                               not in $(...), so that the folder is remembered for the clean-up.
#   pkg_commit STAGED TARGET    renames STAGED onto the file TARGET names, with the owner, group and
#                               mode of the file it replaces, synced: whole or not at all
#   pkg_remove_at_exit PATH...  more paths that go when the script ends, however it ends
#
# Staged folders carry the kit's mark as its Python tools name theirs (files.py):
# .customactions-kit.KEY.RUN.XXXXXXXX, KEY for the target, RUN for the run (process id and start
# time), so that any of the kit's tools tells what a killed one left.
#
# It owns the EXIT trap (and ends the script on INT, TERM and HUP through it): a script adds its
# own scratch paths with pkg_remove_at_exit instead of setting a trap of its own.
# Output is always captured whole and matched afterwards: a producer piped into `grep -q` dies of
# SIGPIPE when grep stops at its first match, and pipefail then fails the pipeline.

die() {
  local text="$*"
  echo "${PACKAGE_TOOLS_NAME:-${0##*/}}: ${text//$'\n'/ }" >&2
  exit 2
}

pkg_is_signed() {
  local streams
  streams="$(msiinfo streams "$1" 2>/dev/null)" || die "msiinfo cannot list the streams of $1"
  grep -qxF -- $'\x05DigitalSignature' <<<"${streams//$'\r'/}"
}

pkg_cleanup_paths=()
pkg_cleanup() {
  [ ${#pkg_cleanup_paths[@]} -eq 0 ] || rm -rf -- "${pkg_cleanup_paths[@]}"
}
pkg_remove_at_exit() {
  pkg_cleanup_paths+=("$@")
}
trap pkg_cleanup EXIT
# A signal ends the script through exit, so that the clean-up runs then too.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

pkg_start_of() {
  local stat fields
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  # After the command name, which may hold blanks and parentheses of its own.
  read -r -a fields <<<"${stat##*) }"
  echo "${fields[19]}"
}
pkg_run="$$-$(pkg_start_of $$ || echo 0)"

pkg_key() {
  local real
  real="$(realpath -m -- "$1")"
  printf '%s' "$real" | sha256sum | cut -c1-12
}

pkg_lock() {
  local folder fd
  folder="$(dirname -- "$(realpath -m -- "$1")")"
  exec {fd}<"$folder" || die "cannot open the folder $folder"
  flock -n "$fd" && return 0
  echo "${PACKAGE_TOOLS_NAME:-${0##*/}}: waiting for another of the kit's tools working in $folder (at most 120 s)"
  flock -w 120 "$fd" ||
    die "another of the kit's tools has been working in $folder for 120 s: nothing done; run this one again when it has ended"
}

pkg_clear_left() {
  local folder="$1" key="$2" left run
  for left in "$folder/.customactions-kit.$key".*; do
    [ -d "$left" ] || continue
    run="${left#"$folder/.customactions-kit.$key."}"
    run="${run%%.*}"
    [[ "$run" =~ ^[0-9]+-[0-9]+$ ]] || continue
    [ "$(pkg_start_of "${run%-*}" || true)" != "${run#*-}" ] || continue
    rm -rf -- "$left"
    echo "${PACKAGE_TOOLS_NAME:-${0##*/}}: removed $left, which a killed run of the kit left"
  done
}

pkg_stage() {
  local folder real mode
  real="$(realpath -m -- "$1")"
  [ ! -L "$real" ] || die "$1 is a link that leads nowhere (a loop of links)"
  if [ -e "$real" ]; then
    mode="$(stat -c %a -- "$real")" || die "cannot read $1"
    [ $((8#$mode & 8#222)) -ne 0 ] ||
      die "$1 is read-only (mode $(printf %04o $((8#$mode)))), and the kit changes no file that its mode keeps from being written: chmod u+w it first"
    [ "$(stat -c %h -- "$real")" -eq 1 ] ||
      die "$1 has $(($(stat -c %h -- "$real") - 1)) name(s) more (hard links), which a replaced file would leave as they are: make it a file of its own (cp $1 new && mv new $1)"
  fi
  pkg_clear_left "$(dirname -- "$real")" "$(pkg_key "$1")"
  # A fresh folder rather than a freed name: a name that mktemp made and rm freed can be taken
  # again before the writer comes, and osslsigncode will not write over a file.
  folder="$(mktemp -d "$(dirname -- "$real")/.customactions-kit.$(pkg_key "$1").$pkg_run.XXXXXXXX" 2>/dev/null)" ||
    die "cannot write beside $1"
  pkg_cleanup_paths+=("$folder")
  pkg_staged="$folder/${real##*/}"
  if [ $# -ge 2 ]; then
    cp -- "$2" "$pkg_staged" 2>/dev/null && chmod --reference="$2" -- "$pkg_staged" ||
      die "cannot copy $2 beside $1"
  fi
}

pkg_commit() {
  local real
  real="$(realpath -m -- "$2")"
  if [ -e "$real" ]; then
    chown --reference="$real" -- "$1" 2>/dev/null && chmod --reference="$real" -- "$1" ||
      die "cannot give the new $2 the owner, group and mode of the one it replaces"
  fi
  sync -- "$1" 2>/dev/null || die "cannot write the new $2 to its disk"
  mv -f -- "$1" "$real" 2>/dev/null || die "cannot move the finished $2 into place"
  sync -- "$(dirname -- "$real")" 2>/dev/null || true
}
