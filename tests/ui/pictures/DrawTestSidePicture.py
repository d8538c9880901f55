#!/usr/bin/env python3
"""Draws TestSidePicture.png, the 173 x 312 side picture of the option page
tests: an opaque sky running from deep to pale blue row by row, with a fully
transparent window (columns 40 to 129, rows 120 to 179) through which the
page's face shows. Beside it, two pictures that must not load: the first 200
bytes of that file (TruncatedPicture.png) and one whose pixel data is not
compressed data at all (CorruptPicture.png). Run it from anywhere; it writes the pictures beside itself.
Only the standard library is used."""

import os
import struct
import zlib

WIDTH, HEIGHT = 173, 312
HOLE = (40, 120, 130, 180)  # left, top, right, bottom (exclusive)


def sky(row):
    t = row * 255 // (HEIGHT - 1)
    return (40 + 130 * t // 255, 90 + 115 * t // 255, 160 + 75 * t // 255)


def pixel(px, py):
    left, top, right, bottom = HOLE
    if left <= px < right and top <= py < bottom:
        return (0, 0, 0, 0)
    return sky(py) + (255,)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main():
    rows = b"".join(b"\0" + bytes(c for px in range(WIDTH) for c in pixel(px, py)) for py in range(HEIGHT))
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 9))
           + chunk(b"IEND", b""))
    folder = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(folder, "TestSidePicture.png"), "wb") as out:
        out.write(png)
    with open(os.path.join(folder, "TruncatedPicture.png"), "wb") as out:
        out.write(png[:200])
    bad = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", b"these bytes are no deflate stream")
           + chunk(b"IEND", b""))
    with open(os.path.join(folder, "CorruptPicture.png"), "wb") as out:
        out.write(bad)


if __name__ == "__main__":
    main()
