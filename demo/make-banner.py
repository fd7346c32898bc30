#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""make-banner.py OUT.bmp: the demo's banner for add-port-dialog --banner, a 24-bit BMP of the
400 x 53 pixels that the kit's 300-unit dialogs give it at 96 DPI: a band of colour and a line
of lighter squares, so that a picture shows where it is drawn and whether it was stretched."""
import struct
import sys

WIDTH, HEIGHT = 400, 53


def pixel(x, y):
    if 8 <= y < 45 and (x // 8) % 6 == 0 and x < 200:
        return (230, 230, 255)
    return (40 + 150 * x // WIDTH, 70 + 60 * y // HEIGHT, 160 - 80 * x // WIDTH)


def banner():
    row = (WIDTH * 3 + 3) & ~3
    pixels = bytearray()
    # BMP rows go from the bottom up, each colour as blue, green, red.
    for y in reversed(range(HEIGHT)):
        line = b"".join(bytes(reversed(pixel(x, y))) for x in range(WIDTH))
        pixels += line + bytes(row - len(line))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    return head + info + bytes(pixels)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make-banner.py OUT.bmp")
    with open(sys.argv[1], "wb") as out:
        out.write(banner())
