#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads CustomActions.dll as a PE file and checks its outward form against the rules of its
architecture (x86, x64 or arm64): machine, exports, imports, resources, header versions and flags,
the entry point and, on x64 and arm64, the unwind data. Prints one line per check.

    check_module.py x86|x64|arm64 CustomActions.dll
"""
import os
import re
import shutil
import struct
import subprocess
import sys

# The kit's PE reader, which codesign reads the modules with as well, and its description, whose
# entry points every package names.
KIT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "InstallerUtilities", "kit")
sys.path[:0] = [os.path.join(KIT, "data"), os.path.join(KIT, "program")]
from description import CUSTOM_ACTIONS, REMEMBERED_PROPERTIES  # noqa: E402
from pe import Image, exports, imports, resources  # noqa: E402


def described_entries():
    """Every DllEntry that the description gives a package: its actions' and the remembered
    properties' checks."""
    actions = CUSTOM_ACTIONS + [remembered.check for remembered in REMEMBERED_PROPERTIES if remembered.check]
    return sorted({action.entry for action in actions})


ALLOWED_IMPORTS = {
    "KERNEL32.dll": {"AssignProcessToJobObject", "CloseHandle", "CreateJobObjectW", "CreatePipe", "CreateProcessW",
                     "DeleteProcThreadAttributeList", "GetExitCodeProcess", "GetLastError", "GetProcessHeap",
                     "GetTickCount", "HeapAlloc", "HeapFree", "InitializeProcThreadAttributeList",
                     "MultiByteToWideChar", "PeekNamedPipe", "ReadFile", "ResumeThread", "SetHandleInformation",
                     "TerminateJobObject", "TerminateProcess", "UpdateProcThreadAttribute", "WaitForSingleObject"},
    "USER32.dll": {"SendMessageTimeoutW"},
    "msi.dll": {"MsiCloseHandle", "MsiCreateRecord", "MsiGetMode", "MsiGetPropertyW", "MsiProcessMessage",
                "MsiRecordSetInteger", "MsiRecordSetStringW", "MsiSetMode", "MsiSetPropertyW"},
}
IMAGE_FILE_RELOCS_STRIPPED = 0x0001
IMAGE_FILE_DLL = 0x2000
HIGH_ENTROPY_VA = 0x0020
DYNAMIC_BASE = 0x0040
NX_COMPAT = 0x0100

ARCHITECTURES = {
    # The file is below "size_goal" bytes: each module at no more than the blocks of 512 bytes that
    # it took when the quiet launch's settings, job, time limit and cancel came, so that growth shows.
    "x86": {
        "machine": 0x14C, "magic": 0x10B, "what": "32-bit x86 image (PE32)", "size_goal": 16384,
        # DllMain: mov eax, 1 ; ret 12 — TRUE, the three stdcall arguments removed, nothing else.
        "dllmain": bytes([0xB8, 0x01, 0x00, 0x00, 0x00, 0xC2, 0x0C, 0x00]),
    },
    "x64": {
        "machine": 0x8664, "magic": 0x20B, "what": "64-bit AMD64 image (PE32+)", "size_goal": 22016,
        # DllMain: mov eax, 1 ; ret — the arguments are in registers.
        "dllmain": bytes([0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3]),
    },
    "arm64": {
        "machine": 0xAA64, "magic": 0x20B, "what": "64-bit ARM64 image (PE32+)", "size_goal": 19456,
        # DllMain: mov w0, #1 ; ret.
        "dllmain": bytes([0x20, 0x00, 0x80, 0x52, 0xC0, 0x03, 0x5F, 0xD6]),
    },
}


def function_table(image):
    """The RUNTIME_FUNCTION entries of .pdata: (begin, end, unwind info) RVAs."""
    rva, size = image.directory(3)
    return [struct.unpack_from("<III", image.data, image.offset(rva + 12 * i)) for i in range(size // 12)] if rva else []


def arm64_function_table(image):
    """ARM64 .pdata entries: (begin, end, version). An entry is 8 bytes: the function's RVA, then
    either packed unwind data (low two bits not 0; function length in bits 2-12, in instructions)
    or the RVA of an .xdata record (length in its bits 0-17, version in bits 18-19). Packed data
    has no version field: it counts as version 0, as the records have."""
    rva, size = image.directory(3)
    table = []
    for i in range(size // 8 if rva else 0):
        begin, unwind = struct.unpack_from("<II", image.data, image.offset(rva + 8 * i))
        if unwind & 3:
            length, version = (unwind >> 2) & 0x7FF, 0
        else:
            header = image.u32(unwind)
            length, version = header & 0x3FFFF, (header >> 18) & 3
        table.append((begin, begin + 4 * length, version))
    return table


# Instructions after which the stack pointer is no longer the caller's: a function that holds one
# needs unwind data, or an exception or a debugger walking the stack through it is lost.
def x64_stack_changing(operation, operands):
    return operation.startswith(("push", "call", "enter")) or operands.endswith(",%rsp")


# On ARM64: a call (it overwrites the link register), or an instruction that writes sp: moved by
# sub/add/mov, or by a pre- or post-indexed store or load through it.
def arm64_stack_changing(operation, operands):
    return operation in ("bl", "blr") or operands.startswith("sp,") or \
        ("[sp" in operands and (operands.endswith("!") or "[sp]," in operands))


DISASSEMBLY = {
    # x64: binutils' syntax (AT&T, destination last); ARM64: llvm's (destination first).
    "x64": (("x86_64-w64-mingw32-objdump",), x64_stack_changing),
    "arm64": (("llvm-objdump", "llvm-objdump-14"), arm64_stack_changing),
}


def uncovered_stack_changes(architecture, path, image, table):
    """Addresses (RVAs) of stack-changing instructions that no function table entry covers."""
    names, stack_changing = DISASSEMBLY[architecture]
    objdump = next((found for found in map(shutil.which, names) if found), None)
    if objdump is None:
        raise RuntimeError("%s is needed to read the %s code" % (names[0], architecture))
    listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", path], check=True,
                             capture_output=True, text=True).stdout
    uncovered = []
    for line in listing.splitlines():
        found = re.match(r"\s*([0-9a-f]+):\s+(\S+)\s*(.*)", line)
        if not found:
            continue
        address, operation, operands = found.groups()
        rva = int(address, 16) - image.image_base
        if stack_changing(operation, operands.strip()) and \
                not any(begin <= rva < end for begin, end, _ in table):
            uncovered.append(rva)
    return uncovered


def check_unwind_data(architecture, path, image, check):
    if architecture == "x64":
        table = function_table(image)
        # UNWIND_INFO starts with its version (1) in the low three bits.
        versions, expected = {image.data[image.offset(unwind)] & 0x7 for _, _, unwind in table}, {1}
    else:
        table = arm64_function_table(image)
        versions, expected = {version for _, _, version in table}, {0}
    text = image.section(".text")
    check(len(table) > 0, "function table (.pdata) present, %d entries" % len(table))
    ordered = all(begin < end for begin, end, _ in table) and \
        all(table[i][1] <= table[i + 1][0] for i in range(len(table) - 1))
    check(ordered, "function table entries are sorted and do not overlap")
    check(text is not None and all(text[1] <= begin and end <= text[1] + text[2] for begin, end, _ in table),
          "every function table entry lies in .text")
    check(versions == expected, "every entry's unwind information is of version %s (%s)" % (
        sorted(expected)[0], sorted(versions)))
    uncovered = uncovered_stack_changes(architecture, path, image, table)
    check(not uncovered, "every function that pushes, calls or moves the stack pointer has unwind data%s" %
          ("" if not uncovered else " (not at %s)" % ", ".join("%#x" % rva for rva in uncovered[:8])))


def main(architecture, path):
    rules = ARCHITECTURES[architecture]
    data = open(path, "rb").read()
    image = Image(data)
    failures = []

    def check(condition, what):
        print(("ok   " if condition else "FAIL ") + what)
        if not condition:
            failures.append(what)

    check(image.machine == rules["machine"] and image.magic == rules["magic"], rules["what"])
    check(image.characteristics & IMAGE_FILE_DLL != 0, "marked as a DLL")
    dll_name, names, functions = exports(image)
    check(dll_name == "CustomActions.dll", "export directory names the module CustomActions.dll (%s)" % dll_name)
    described = described_entries()
    missing, unnamed = sorted(set(described) - set(names)), sorted(set(names) - set(described))
    check(not missing, "exports every DllEntry of the kit's description, %s%s" % (
        ", ".join(described), " (missing: %s)" % ", ".join(missing) if missing else ""))
    check(not unnamed, "exports nothing that the description does not name%s" % (
        " (%s)" % ", ".join(unnamed) if unnamed else ""))
    check(functions == len(names), "no export by ordinal alone (%d functions, %d names)" % (functions, len(names)))
    found = imports(image)
    check(set(found) <= set(ALLOWED_IMPORTS), "imports only from %s (found %s)" % (sorted(ALLOWED_IMPORTS), sorted(found)))
    for dll, used in sorted(found.items()):
        extra = set(used) - ALLOWED_IMPORTS.get(dll, set())
        check(not extra, "%s: only the expected functions (%s)" % (dll, ", ".join(used)))
    check(image.directory(13) == (0, 0), "nothing delay-loaded")
    check(image.directory(9) == (0, 0), "no TLS directory")
    if architecture == "x86":
        check(image.directory(5)[1] > 0, "base relocations present")
    else:
        # RIP-relative x64 and ADRP-based ARM64 code has no absolute address to fix up, so an empty
        # table is expected; what matters is that the header does not forbid moving the image.
        check(image.characteristics & IMAGE_FILE_RELOCS_STRIPPED == 0, "relocatable (relocations not stripped)")
        check(image.dll_characteristics & HIGH_ENTROPY_VA != 0, "HIGH_ENTROPY_VA")
    check(image.dll_characteristics & DYNAMIC_BASE != 0, "DYNAMICBASE")
    check(image.dll_characteristics & NX_COMPAT != 0, "NX_COMPAT")
    check((image.os_major, image.os_minor) == (6, 0), "operating-system version 6.0")
    check((image.sub_major, image.sub_minor) == (6, 0), "subsystem version 6.0")
    leaves = resources(image)
    check([leaf[0] for leaf in leaves] == [[24, 2, 1033]],
          "one resource: manifest type 24, id 2, language 1033 (found %s)" % [leaf[0] for leaf in leaves])
    manifest = leaves[0][1].decode("utf-8", "replace") if leaves else ""
    check('level="asInvoker"' in manifest and 'uiAccess="false"' in manifest,
          "manifest asks for asInvoker without uiAccess")
    entry_code = rules["dllmain"]
    check(data[image.offset(image.entry):image.offset(image.entry) + len(entry_code)] == entry_code,
          "entry point is DllMain and returns TRUE, doing nothing else")
    if architecture != "x86":
        check_unwind_data(architecture, path, image, check)
    # An Authenticode signature is appended after the image; the goal is for the module itself.
    signature_offset, signature_size = image.directory(4)
    module_size = signature_offset if signature_size else len(data)
    check(module_size < rules["size_goal"], "size %d bytes, below %d%s" % (
        module_size, rules["size_goal"], " (%d bytes of signature after it)" % (len(data) - module_size) if signature_size else ""))
    print("%d check(s) failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ARCHITECTURES:
        sys.exit("usage: check_module.py x86|x64|arm64 CustomActions.dll")
    sys.exit(main(sys.argv[1], sys.argv[2]))
