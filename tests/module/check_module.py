#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads CustomActions.dll as a PE file and checks its outward form against the rules of its
architecture (x86, x64 or arm64): machine, exports, imports, resources, header versions and flags,
the entry point and, on x64 and arm64, the unwind data. Prints one line per check.

    check_module.py x86|x64|arm64 CustomActions.dll
"""
import re
import shutil
import struct
import subprocess
import sys

EXPECTED_EXPORTS = [
    "_LaunchProcessSync@4",
    "_LaunchProcessSyncChecked@4",
    "_LaunchProcessSyncQuiet@4",
    "_RefreshEnvironmentVariables@4",
    "_RemoveAppdirTrailingBackslash@4",
    "_ValidatePortNumber@4",
]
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


class Image:
    def __init__(self, data):
        self.data = data
        (pe,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        coff = pe + 4
        (self.machine, sections, _, _, _, optional_size, self.characteristics) = struct.unpack_from(
            "<HHIIIHH", data, coff)
        opt = coff + 20
        self.magic = struct.unpack_from("<H", data, opt)[0]
        self.entry = struct.unpack_from("<I", data, opt + 16)[0]
        self.image_base = struct.unpack_from("<Q", data, opt + 24)[0] if self.magic == 0x20B else \
            struct.unpack_from("<I", data, opt + 28)[0]
        (self.os_major, self.os_minor, _, _, self.sub_major, self.sub_minor) = struct.unpack_from(
            "<HHHHHH", data, opt + 40)
        self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", data, opt + 68)
        # PE32+ widens the image base and the four stack and heap sizes to 64 bits.
        wide = 16 if self.magic == 0x20B else 0
        count = struct.unpack_from("<I", data, opt + 92 + wide)[0]
        self.directories = [struct.unpack_from("<II", data, opt + 96 + wide + 8 * i) for i in range(count)]
        self.pointer = 8 if self.magic == 0x20B else 4
        table = opt + optional_size
        self.sections = []
        for i in range(sections):
            name, vsize, va, rawsize, rawptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode(), va, max(vsize, rawsize), rawptr))

    def offset(self, rva):
        for _, va, size, raw in self.sections:
            if va <= rva < va + size:
                return rva - va + raw
        raise ValueError("RVA %#x is in no section" % rva)

    def u32(self, rva):
        return struct.unpack_from("<I", self.data, self.offset(rva))[0]

    def pointer_at(self, rva):
        return struct.unpack_from("<Q" if self.pointer == 8 else "<I", self.data, self.offset(rva))[0]

    def section(self, name):
        return next((s for s in self.sections if s[0] == name), None)

    def text(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode()

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)


def exports(image):
    rva, _ = image.directory(0)
    if rva == 0:
        return None, []
    o = image.offset(rva)
    name_rva, _, functions, names, addresses, name_table = struct.unpack_from("<IIIIII", image.data, o + 12)
    # lld 14 starts the ordinals at 0 and leaves that slot empty (address 0): no function there.
    used = sum(1 for i in range(functions) if image.u32(addresses + 4 * i) != 0)
    return image.text(name_rva), [image.text(image.u32(name_table + 4 * i)) for i in range(names)], used


def imports(image):
    rva, _ = image.directory(1)
    found = {}
    while True:
        lookup, _, _, name, thunks = struct.unpack_from("<IIIII", image.data, image.offset(rva))
        if name == 0:
            return found
        functions = []
        entry = lookup or thunks
        ordinal_flag = 1 << (8 * image.pointer - 1)
        while image.pointer_at(entry) != 0:
            value = image.pointer_at(entry)
            functions.append("#%d" % (value & 0xFFFF) if value & ordinal_flag else image.text((value & 0x7FFFFFFF) + 2))
            entry += image.pointer
        found[image.text(name)] = functions
        rva += 20


def resources(image):
    base, _ = image.directory(2)
    leaves = []

    def walk(rva, path):
        o = image.offset(rva)
        named, ids = struct.unpack_from("<HH", image.data, o + 12)
        for i in range(named + ids):
            ident, target = struct.unpack_from("<II", image.data, o + 16 + 8 * i)
            key = ("name@%#x" % ident) if ident & 0x80000000 else ident
            if target & 0x80000000:
                walk(base + (target & 0x7FFFFFFF), path + [key])
            else:
                data_rva, size = struct.unpack_from("<II", image.data, image.offset(base + target))
                start = image.offset(data_rva)
                leaves.append((path + [key], image.data[start:start + size]))

    if base:
        walk(base, [])
    return leaves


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
    check(names == EXPECTED_EXPORTS, "exports exactly %s (found %s)" % (EXPECTED_EXPORTS, names))
    check(functions == len(EXPECTED_EXPORTS), "no export by ordinal alone (%d functions)" % functions)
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
