#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# RefreshEnvironmentVariables under Wine: a listening top-level window sees one WM_SETTINGCHANGE
# for "Environment" per call of the action. A window needs a display, so the test runs under Xvfb.
# Through Wine's own msiexec.exe, the road a user takes: each run here ends its log with "Return
# value 1", so a crash at msiexec's end after it still leaves the exit code known.
E2E_MSIEXEC=wine_msiexec_exe
source "$(dirname "$0")/lib.sh"
: "${PROGRAMS:?PROGRAMS names the folder of the test programs}"

with_display "$@"
build_package twice "$(product Broadcast '
    <CustomAction Id="RefreshEnvironmentVariables" BinaryKey="CustomActionsDll"
                  DllEntry="_RefreshEnvironmentVariables@4" Execute="immediate" Return="check" Impersonate="yes"/>
    <CustomAction Id="RefreshEnvironmentVariablesAgain" BinaryKey="CustomActionsDll"
                  DllEntry="_RefreshEnvironmentVariables@4" Execute="immediate" Return="check" Impersonate="yes"/>
    <InstallExecuteSequence>
      <Custom Action="RefreshEnvironmentVariables" Sequence="1001"/>
      <Custom Action="RefreshEnvironmentVariablesAgain" Sequence="1002"/>
    </InstallExecuteSequence>')"
listen_during twice
expect_exit 0
expect_action_ran RefreshEnvironmentVariables
expect_action_ran RefreshEnvironmentVariablesAgain
expect_module_lines
expected="$ENVIRONMENT_BROADCAST
$ENVIRONMENT_BROADCAST"
[ "$(tr -d '\r' <"$heard")" = "$expected" ] || fail "the listener heard:
$(cat "$heard")
expected two environment broadcasts"

# Without the action, the installation itself broadcasts nothing: the two above came from the module.
build_package none "$(product Broadcast '')"
listen_during none
expect_exit 0
[ ! -s "$heard" ] || fail "an installation without the action broadcast: $(cat "$heard")"
finish
