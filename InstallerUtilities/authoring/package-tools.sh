# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# package-tools.sh: what codesign does to a package and its files, said once. Sourced (bash,
# under set -euo pipefail) by codesign; the kit's other tools are one Python program (kit/).
#
#   die TEXT...                 TEXT as one line "NAME: TEXT" on the error output, then exit 2;
#                               NAME is the script's file name (or PACKAGE_TOOLS_NAME)
#   pkg_is_signed PACKAGE       status 0 when it carries a signature (the \005DigitalSignature
#                               stream), 1 when not; dies when its streams cannot be listed
#   pkg_stage TARGET [SOURCE]   sets pkg_staged to a fresh, not yet existing path in a new folder
#                               beside TARGET (a copy of SOURCE with SOURCE's mode, when given);
#                               the folder goes when the script ends. Call it directly, not in
#                               $(...), so that the folder is remembered for the clean-up.
#   pkg_commit STAGED TARGET    renames STAGED onto TARGET: on one file system, so whole or not at all
#   pkg_remove_at_exit PATH...  more paths that go when the script ends, however it ends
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

pkg_stage() {
  local folder
  # A fresh folder rather than a freed name: a name that mktemp made and rm freed can be taken
  # again before the writer comes, and osslsigncode will not write over a file.
  folder="$(mktemp -d "$(dirname -- "$1")/.${1##*/}.XXXXXX" 2>/dev/null)" || die "cannot write beside $1"
  pkg_cleanup_paths+=("$folder")
  pkg_staged="$folder/${1##*/}"
  if [ $# -ge 2 ]; then
    cp -- "$2" "$pkg_staged" 2>/dev/null && chmod --reference="$2" -- "$pkg_staged" ||
      die "cannot copy $2 beside $1"
  fi
}

pkg_commit() {
  mv -f -- "$1" "$2" 2>/dev/null || die "cannot move the finished $2 into place"
}
