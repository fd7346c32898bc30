#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# RemoveAppdirTrailingBackslash under Wine's installer engine.
source "$(dirname "$0")/lib.sh"

# appdir_package NAME SEQUENCE: the action alone, at SEQUENCE in the execute sequence.
appdir_package() {
  build_package "$1" "$(product Appdir "
    <CustomAction Id=\"RemoveAppdirTrailingBackslash\" BinaryKey=\"CustomActionsDll\"
                  DllEntry=\"_RemoveAppdirTrailingBackslash@4\" Execute=\"immediate\" Return=\"check\" Impersonate=\"yes\"/>
    <InstallExecuteSequence>
      <Custom Action=\"RemoveAppdirTrailingBackslash\" Sequence=\"$2\"/>
    </InstallExecuteSequence>")"
}

# After costing (1000), APPDIR is the resolved directory, which always ends in a backslash.
appdir_package resolved 1001
install_package resolved
expect_exit 0
expect_action_ran RemoveAppdirTrailingBackslash
appdir="$(property_value APPDIR)"
case "$appdir" in *'\') ;; *) fail "APPDIR '$appdir' does not end in a backslash" ;; esac
expect_property AppdirNoTrailingBackslash "${appdir%\\}"
expect_module_lines

# Before costing, APPDIR holds what the command line gave.
appdir_package early 850
while IFS='|' read -r given published; do
  install_package early "APPDIR=$given"
  expect_exit 0
  expect_property AppdirNoTrailingBackslash "$published"
  expect_module_lines
done <<'CASES'
C:\Two\\|C:\Two\
C:\NoSlash|C:\NoSlash
C:\|C:
C:/Forward/|C:/Forward/
CASES

# An empty APPDIR fails the action, and so the installation, without a line.
install_package early "APPDIR="
expect_exit 67
expect_no_property AppdirNoTrailingBackslash
expect_module_lines
finish
