#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""tamper.py SIGNED OUT code|data|signature: writes SIGNED to OUT with one byte changed in the
middle of .text, in the middle of .rdata, or inside the signature value at the end of the
Authenticode signature (for a signature without a timestamp, its last bytes are the signer's
RSA signature)."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "module"))
from check_module import Image  # noqa: E402


def offset_of(image, what):
    if what in ("code", "data"):
        _, _, size, raw = image.section(".text" if what == "code" else ".rdata")
        return raw + size // 2
    table, size = image.directory(4)
    if not size:
        raise SystemExit("%s is not signed" % sys.argv[1])
    # WIN_CERTIFICATE: length, revision and type, then the DER SignedData (SEQUENCE with a two-byte
    # length), padded to 8 bytes.
    start = table + 8
    if image.data[start:start + 2] != b"\x30\x82":
        raise SystemExit("unexpected signature encoding in %s" % sys.argv[1])
    der_length = 4 + struct.unpack_from(">H", image.data, start + 2)[0]
    return start + der_length - 10


def main(source, target, what):
    data = bytearray(open(source, "rb").read())
    where = offset_of(Image(bytes(data)), what)
    data[where] ^= 0x5A
    open(target, "wb").write(data)


if __name__ == "__main__":
    main(*sys.argv[1:4])
