#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Which cmd.exe a command line starts, from each module that the system runs, for the usual ways of
# naming a System32 tool. The started cmd tells its own bitness in its exit code: 32 or 64.
source "$(dirname "$0")/lib.sh"

# cmd.exe under WoW64 sees PROCESSOR_ARCHITEW6432; a native one on a 32-bit system sees x86.
probe='/c if defined PROCESSOR_ARCHITEW6432 (exit 32) else if &quot;%PROCESSOR_ARCHITECTURE%&quot;==&quot;x86&quot; (exit 32) else (exit 64)'
namings=(
  'C:\windows\system32\cmd.exe'
  'C:\windows\sysnative\cmd.exe'
  '[SystemFolder]cmd.exe'
  '[System64Folder]cmd.exe'
  'cmd.exe'
)

# One package tries every naming in turn; a naming that cannot start leaves "not started" and the
# module's CreateProcess line, and the next naming still runs.
tools_package() {
  local body="" sequence=1001 i
  for i in "${!namings[@]}"; do
    body+="
    <CustomAction Id=\"Reset$i\" Property=\"LaunchProcessReturnValue\" Value=\"not started\" Impersonate=\"yes\"/>
    <CustomAction Id=\"Name$i\" Property=\"CustomActionData\" Value=\"${namings[$i]} $probe\" Impersonate=\"yes\"/>
    <CustomAction Id=\"Launch$i\" BinaryKey=\"CustomActionsDll\" DllEntry=\"_LaunchProcessSync@4\"
                  Execute=\"immediate\" Return=\"ignore\" Impersonate=\"yes\"/>
    <CustomAction Id=\"Keep$i\" Property=\"STARTED_$i\" Value=\"[LaunchProcessReturnValue]\" Impersonate=\"yes\"/>"
  done
  body+="
    <InstallExecuteSequence>"
  for i in "${!namings[@]}"; do
    for step in Reset Name Launch Keep; do
      body+="
      <Custom Action=\"$step$i\" Sequence=\"$sequence\"/>"
      sequence=$((sequence + 1))
    done
  done
  body+="
    </InstallExecuteSequence>"
  build_package tools "$(product SystemTools "$body")"
}

# started NAMING_INDEX: "32", "64" or "fails (CODE)".
started() {
  local value error
  value="$(property_value "STARTED_$1")"
  if [ "$value" = "not started" ]; then
    error="$(module_lines | grep -F "with command line: $2 " | sed 's/.* returned: //')"
    value="fails (${error:-?})"
  fi
  printf '%s' "$value"
}

measured=""
modules=(x86)
[ "$SYSTEM" = win64 ] && modules+=(x64)
for MODULE_ARCH in "${modules[@]}"; do
  # Each module in the package of its own platform.
  PACKAGE_ARCH="$MODULE_ARCH"
  [ "$MODULE_ARCH" = x64 ] && MODULE="$MODULE_X64" || MODULE="$MODULE_X86"
  tools_package
  install_package tools
  expect_exit 0
  system_folder="$(property_value SystemFolder)"
  system64_folder="$(property_value System64Folder)"
  for i in "${!namings[@]}"; do
    formatted="${namings[$i]//\[SystemFolder\]/$system_folder}"
    formatted="${formatted//\[System64Folder\]/$system64_folder}"
    measured+="$SYSTEM|$MODULE_ARCH|${namings[$i]}|$(started "$i" "$formatted $(sed 's/&quot;/"/g' <<<"$probe")")
"
  done
done

echo "system | module | command line names | cmd.exe started"
printf '%s' "$measured" | sed 's/|/ | /g'
expected="$(grep "^$SYSTEM|" <<'TABLE'
win32|x86|C:\windows\system32\cmd.exe|32
win32|x86|C:\windows\sysnative\cmd.exe|fails (2)
win32|x86|[SystemFolder]cmd.exe|32
win32|x86|[System64Folder]cmd.exe|32
win32|x86|cmd.exe|32
win64|x86|C:\windows\system32\cmd.exe|32
win64|x86|C:\windows\sysnative\cmd.exe|64
win64|x86|[SystemFolder]cmd.exe|32
win64|x86|[System64Folder]cmd.exe|32
win64|x86|cmd.exe|32
win64|x64|C:\windows\system32\cmd.exe|64
win64|x64|C:\windows\sysnative\cmd.exe|fails (2)
win64|x64|[SystemFolder]cmd.exe|32
win64|x64|[System64Folder]cmd.exe|64
win64|x64|cmd.exe|64
TABLE
)"
[ "$(printf '%s' "$measured")" = "$expected" ] || fail "the started programs differ from the expected table:
$expected"
finish
