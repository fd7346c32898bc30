#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""tamper.py SIGNED OUT WHAT: writes SIGNED to OUT changed as WHAT says.

A changed byte, which the signature's digest covers:
  code, data     one byte in the middle of .text or of .rdata
  signature      one byte of the signature value at the end of the Authenticode signature (for a
                 signature without a timestamp, its last bytes are the signer's RSA signature)
Bytes that the digest leaves out (Authenticode's certificate table), with the length fields made
to fit where that hides them:
  in-entry       16 bytes inside the signature's entry, both length fields grown to match
  after-table    16 bytes after the certificate table, at the end of the file
  second-entry   a second, unsigned entry after the signature, the table's size grown to match
  entry-length   the entry's length field says 16 bytes more than the table holds
  table-length   the table's size in the header says 16 bytes less than the file holds
  padding        a non-zero byte in the padding after the signature
For a signed package:
  stream         16 bytes at the end of the signature stream (\\x05DigitalSignature)
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "InstallerUtilities",
                                "kit", "program"))
from pe import CERTIFICATES, Image  # noqa: E402

EXTRA = b"\xAA" * 16


def certificate_table(data):
    """The offset of the certificate table's entry in the header, the table's offset and size,
    and the signature's own length (its WIN_CERTIFICATE header and DER, before padding)."""
    image = Image(bytes(data))
    table, size = image.directory(CERTIFICATES)
    if not size:
        raise SystemExit("%s is not signed" % sys.argv[1])
    entry = image.directory_offsets[CERTIFICATES]
    # WIN_CERTIFICATE: length, revision and type, then the DER SignedData (SEQUENCE with a two-byte
    # length), padded to 8 bytes.
    if data[table + 8:table + 10] != b"\x30\x82":
        raise SystemExit("unexpected signature encoding in %s" % sys.argv[1])
    own = 8 + 4 + struct.unpack_from(">H", data, table + 10)[0]
    return entry, table, size, own


def change_byte(data, what):
    if what in ("code", "data"):
        _, _, size, raw = Image(bytes(data)).section(".text" if what == "code" else ".rdata")
        where = raw + size // 2
    else:
        _, table, _, own = certificate_table(data)
        where = table + own - 10
    data[where] ^= 0x5A


def change_table(data, what):
    entry, table, size, own = certificate_table(data)
    length = struct.unpack_from("<I", data, table)[0]
    if what == "in-entry":
        data[table + size:table + size] = EXTRA
        struct.pack_into("<I", data, table, length + len(EXTRA))
        struct.pack_into("<I", data, entry + 4, size + len(EXTRA))
    elif what == "after-table":
        data += EXTRA
    elif what == "second-entry":
        data += struct.pack("<IHH", 8 + len(EXTRA), 0x0200, 0x0002) + EXTRA
        struct.pack_into("<I", data, entry + 4, size + 8 + len(EXTRA))
    elif what == "entry-length":
        struct.pack_into("<I", data, table, length + len(EXTRA))
    elif what == "table-length":
        struct.pack_into("<I", data, entry + 4, size - len(EXTRA))
    elif what == "padding":
        if own % 8 == 0:
            raise SystemExit("the signature in %s needs no padding" % sys.argv[1])
        data[table + own] = 0x41
    else:
        raise SystemExit("unknown change: %s" % what)


def grow_signature_stream(data):
    """Appends EXTRA to a package's signature stream. The stream is written anew into sectors added
    at the end of the file, as a regular stream (at least the size below which a compound file keeps
    a stream in its mini stream), so nothing else in the file moves."""
    u32 = lambda offset: struct.unpack_from("<I", data, offset)[0]  # noqa: E731
    sector_size = 1 << struct.unpack_from("<H", data, 30)[0]
    mini_size = 1 << struct.unpack_from("<H", data, 32)[0]
    fat_count, directory_start, cutoff, mini_fat_start = u32(44), u32(48), u32(56), u32(60)
    if fat_count > 109:
        raise SystemExit("%s: a FAT beyond the header's list is not handled" % sys.argv[1])
    at = lambda sector: (sector + 1) * sector_size  # noqa: E731
    fat_sectors = [u32(76 + 4 * i) for i in range(fat_count)]
    fat = []
    for sector in fat_sectors:
        fat += struct.unpack_from("<%dI" % (sector_size // 4), data, at(sector))

    def chain(table, start):
        while start < 0xFFFFFFFA:
            yield start
            start = table[start]

    def stream(start):
        return b"".join(data[at(s):at(s) + sector_size] for s in chain(fat, start))

    directory = stream(directory_start)
    entries = [directory[i:i + 128] for i in range(0, len(directory), 128)]
    name = "\x05DigitalSignature".encode("utf-16-le") + b"\0\0"
    index = next((i for i, e in enumerate(entries) if e[:len(name)] == name), None)
    if index is None:
        raise SystemExit("%s is not a signed package" % sys.argv[1])
    start, size = struct.unpack_from("<II", entries[index], 116)
    if size < cutoff:
        mini_stream = stream(struct.unpack_from("<I", entries[0], 116)[0])
        mini_fat_bytes = stream(mini_fat_start)
        mini_fat = struct.unpack("<%dI" % (len(mini_fat_bytes) // 4), mini_fat_bytes)
        signature = b"".join(mini_stream[s * mini_size:(s + 1) * mini_size] for s in chain(mini_fat, start))
    else:
        signature = stream(start)
    grown = signature[:size] + EXTRA
    grown += b"\xAA" * max(0, cutoff - len(grown))
    first = len(data) // sector_size - 1
    count = -(-len(grown) // sector_size)
    if first + count > len(fat) or any(f != 0xFFFFFFFF for f in fat[first:first + count]):
        raise SystemExit("%s: no free FAT entries for the grown stream" % sys.argv[1])
    for i in range(count):
        fat[first + i] = first + i + 1 if i + 1 < count else 0xFFFFFFFE
    for n, sector in enumerate(fat_sectors):
        per = sector_size // 4
        struct.pack_into("<%dI" % per, data, at(sector), *fat[n * per:(n + 1) * per])
    # The directory entry, in the directory sector that holds it.
    directory_sector = list(chain(fat, directory_start))[index * 128 // sector_size]
    struct.pack_into("<II", data, at(directory_sector) + index * 128 % sector_size + 116, first, len(grown))
    data += grown.ljust(count * sector_size, b"\0")


def main(source, target, what):
    data = bytearray(open(source, "rb").read())
    if what in ("code", "data", "signature"):
        change_byte(data, what)
    elif what == "stream":
        grow_signature_stream(data)
    else:
        change_table(data, what)
    open(target, "wb").write(data)


if __name__ == "__main__":
    main(*sys.argv[1:4])
