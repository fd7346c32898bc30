#!/usr/bin/env python3
"""Reads CustomActions.dll as a PE file and checks its outward form: machine, exports, imports,
resources, header versions and flags, and the entry point. Prints one line per check."""
import struct
import sys

EXPECTED_EXPORTS = [
    "_LaunchProcessSync@4",
    "_RefreshEnvironmentVariables@4",
    "_RemoveAppdirTrailingBackslash@4",
    "_ValidatePortNumber@4",
]
ALLOWED_IMPORTS = {
    "KERNEL32.dll": {"CloseHandle", "CreateProcessW", "GetExitCodeProcess", "GetLastError",
                     "GetProcessHeap", "HeapAlloc", "HeapFree", "WaitForSingleObject"},
    "USER32.dll": {"SendMessageTimeoutW"},
    "msi.dll": {"MsiCloseHandle", "MsiCreateRecord", "MsiGetPropertyW", "MsiProcessMessage",
                "MsiRecordSetStringW", "MsiSetPropertyW"},
}
# DllMain: mov eax, 1 ; ret 12 — TRUE, the three arguments removed, nothing else.
DLLMAIN_CODE = bytes([0xB8, 0x01, 0x00, 0x00, 0x00, 0xC2, 0x0C, 0x00])
SIZE_GOAL = 10752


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
        (self.os_major, self.os_minor, _, _, self.sub_major, self.sub_minor) = struct.unpack_from(
            "<HHHHHH", data, opt + 40)
        self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", data, opt + 68)
        count = struct.unpack_from("<I", data, opt + 92)[0]
        self.directories = [struct.unpack_from("<II", data, opt + 96 + 8 * i) for i in range(count)]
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
    name_rva, _, functions, names, _, name_table = struct.unpack_from("<IIIIII", image.data, o + 12)
    return image.text(name_rva), [image.text(image.u32(name_table + 4 * i)) for i in range(names)], functions


def imports(image):
    rva, _ = image.directory(1)
    found = {}
    while True:
        lookup, _, _, name, thunks = struct.unpack_from("<IIIII", image.data, image.offset(rva))
        if name == 0:
            return found
        functions = []
        entry = lookup or thunks
        while image.u32(entry) != 0:
            value = image.u32(entry)
            functions.append("#%d" % (value & 0xFFFF) if value & 0x80000000 else image.text(value + 2))
            entry += 4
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


def main(path):
    data = open(path, "rb").read()
    image = Image(data)
    failures = []

    def check(condition, what):
        print(("ok   " if condition else "FAIL ") + what)
        if not condition:
            failures.append(what)

    check(image.machine == 0x14C and image.magic == 0x10B, "32-bit x86 image (PE32)")
    check(image.characteristics & 0x2000 != 0, "marked as a DLL")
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
    check(image.directory(5)[1] > 0, "base relocations present")
    check(image.dll_characteristics & 0x0040 != 0, "DYNAMICBASE")
    check(image.dll_characteristics & 0x0100 != 0, "NX_COMPAT")
    check((image.os_major, image.os_minor) == (6, 0), "operating-system version 6.0")
    check((image.sub_major, image.sub_minor) == (6, 0), "subsystem version 6.0")
    leaves = resources(image)
    check([leaf[0] for leaf in leaves] == [[24, 2, 1033]],
          "one resource: manifest type 24, id 2, language 1033 (found %s)" % [leaf[0] for leaf in leaves])
    manifest = leaves[0][1].decode("utf-8", "replace") if leaves else ""
    check('level="asInvoker"' in manifest and 'uiAccess="false"' in manifest,
          "manifest asks for asInvoker without uiAccess")
    check(data[image.offset(image.entry):image.offset(image.entry) + len(DLLMAIN_CODE)] == DLLMAIN_CODE,
          "entry point is DllMain and returns TRUE, doing nothing else")
    check(len(data) < SIZE_GOAL, "size %d bytes, below %d" % (len(data), SIZE_GOAL))
    print("%d check(s) failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
