# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# package-tools.sh: what the kit's scripts do to an installer package, said once. Sourced (bash,
# under set -euo pipefail) by finish-package, ui/add-port-dialog, codesign and try-package;
# msitools is needed only by the functions that read or write a package.
#
#   die TEXT...                 TEXT as one line "NAME: TEXT" on the error output, then exit 2;
#                               NAME is the script's file name (or PACKAGE_TOOLS_NAME)
#   pkg_need_msitools           dies unless msiinfo and msibuild are installed
#   pkg_tables PACKAGE          the names of its tables, one a line; dies when PACKAGE is not a
#                               package ("... is not an installer package")
#   pkg_has TEXT LINE           whether the captured TEXT holds LINE as a whole line
#   pkg_rows PACKAGE TABLE      its rows, tab-separated, without the three header lines and without
#                               CR; a table that the package lacks has no rows; dies when the
#                               export fails
#   pkg_field ROWS KEY N        field N (from 1) of the row of the captured ROWS whose first field
#                               is KEY, or nothing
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
# Inside $(...) die ends only that subshell: capture as `rows="$(pkg_rows "$p" T)" || exit 2`
# (under set -e a plain assignment stops the script by itself; `local x="$(...)"` does not).
# Output is always captured whole and matched afterwards: a producer piped into `grep -q` dies of
# SIGPIPE when grep stops at its first match, and pipefail then fails the pipeline.

die() {
  local text="$*"
  echo "${PACKAGE_TOOLS_NAME:-${0##*/}}: ${text//$'\n'/ }" >&2
  exit 2
}

pkg_need_msitools() {
  command -v msiinfo >/dev/null && command -v msibuild >/dev/null || die "msitools (msibuild, msiinfo) is not installed"
}

pkg_tables() {
  local out
  out="$(msiinfo tables "$1" 2>/dev/null)" || die "$1 is not an installer package"
  printf '%s\n' "${out//$'\r'/}"
}

pkg_has() {
  grep -qxF -- "$2" <<<"$1"
}

pkg_rows() {
  local tables out
  tables="$(pkg_tables "$1")" || exit 2
  pkg_has "$tables" "$2" || return 0
  out="$(msiinfo export "$1" "$2" 2>/dev/null)" || die "msiinfo cannot export the $2 table of $1"
  out="${out//$'\r'/}"
  awk 'NR > 3' <<<"$out"
}

pkg_field() {
  awk -F'\t' -v key="$2" -v n="$3" '$1 == key { print $n; exit }' <<<"$1"
}

pkg_is_signed() {
  local streams
  streams="$(msiinfo streams "$1" 2>/dev/null)" || die "msiinfo cannot list the streams of $1"
  pkg_has "${streams//$'\r'/}" $'\x05DigitalSignature'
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
