# SPDX-License-Identifier: MIT
"""The one reader of PE files (modules and programs) for codesign and the module checks: the
headers, the sections, the data directories, the export, import and resource tables. It reads
what the file says and judges nothing; a file that is not a PE image, or whose headers run past
its end, raises NotPE."""
import struct

PE32, PE32_PLUS = 0x10B, 0x20B
# Data directories by their index.
EXPORTS, IMPORTS, RESOURCES, EXCEPTIONS, CERTIFICATES = 0, 1, 2, 3, 4


class NotPE(ValueError):
    pass


class Image:
    def __init__(self, data):
        self.data = data
        try:
            self._read_headers()
        except struct.error:
            raise NotPE("the headers run past the end of the file")

    def _read_headers(self):
        data = self.data
        if data[:2] != b"MZ":
            raise NotPE("no MZ header")
        (pe,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise NotPE("not a PE file")
        coff = pe + 4
        (self.machine, sections, _, _, _, optional_size, self.characteristics) = struct.unpack_from(
            "<HHIIIHH", data, coff)
        opt = coff + 20
        self.magic = struct.unpack_from("<H", data, opt)[0]
        if self.magic not in (PE32, PE32_PLUS):
            raise NotPE("an optional header of magic %#x" % self.magic)
        self.entry = struct.unpack_from("<I", data, opt + 16)[0]
        self.image_base = struct.unpack_from("<Q", data, opt + 24)[0] if self.magic == PE32_PLUS else \
            struct.unpack_from("<I", data, opt + 28)[0]
        (self.os_major, self.os_minor, _, _, self.sub_major, self.sub_minor) = struct.unpack_from(
            "<HHHHHH", data, opt + 40)
        self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", data, opt + 68)
        # PE32+ widens the image base and the four stack and heap sizes to 64 bits.
        wide = 16 if self.magic == PE32_PLUS else 0
        # A header may claim more than the 16 directories that Windows reads: those are all there are.
        count = min(struct.unpack_from("<I", data, opt + 92 + wide)[0], 16)
        # Where each directory's (address, size) stands in the file, for a tool that rewrites one.
        self.directory_offsets = [opt + 96 + wide + 8 * i for i in range(count)]
        self.directories = [struct.unpack_from("<II", data, offset) for offset in self.directory_offsets]
        self.pointer = 8 if self.magic == PE32_PLUS else 4
        table = opt + optional_size
        self.sections = []
        for i in range(sections):
            name, vsize, va, rawsize, rawptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode("latin-1"), va, max(vsize, rawsize), rawptr))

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
        """(address, size); for the certificate table the address is a file offset, not an RVA."""
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def signed(self):
        """Whether the image carries a certificate table, which is where Authenticode puts its
        signature: what is in it is the signature checks' to judge."""
        return self.directory(CERTIFICATES)[1] != 0


def exports(image):
    """The module name, the exported names and how many functions have an address."""
    rva, _ = image.directory(EXPORTS)
    if rva == 0:
        return None, [], 0
    o = image.offset(rva)
    name_rva, _, functions, names, addresses, name_table = struct.unpack_from("<IIIIII", image.data, o + 12)
    # lld 14 starts the ordinals at 0 and leaves that slot empty (address 0): no function there.
    used = sum(1 for i in range(functions) if image.u32(addresses + 4 * i) != 0)
    return image.text(name_rva), [image.text(image.u32(name_table + 4 * i)) for i in range(names)], used


def imports(image):
    """Each imported DLL's functions, by name (or #ordinal)."""
    rva, _ = image.directory(IMPORTS)
    found = {}
    if rva == 0:
        return found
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
    """The resource tree's leaves: ([type, name, language], bytes)."""
    base, _ = image.directory(RESOURCES)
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
