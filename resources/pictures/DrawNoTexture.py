#!/usr/bin/env python3
"""Draws NoTexture.png, the 80 x 60 picture of the texture list's "No Texture"
entry: a soft checkerboard (nothing underneath) with a prohibition sign.
Run it from anywhere; it writes the picture beside itself. Only the standard
library is used, so the picture can be redrawn on any machine."""

import math
import os
import struct
import zlib

WIDTH, HEIGHT = 80, 60
SUBSAMPLES = 4  # per axis, for smooth edges

LIGHT = (250, 250, 249)
DARK = (232, 231, 229)
BORDER = (205, 199, 194)
SIGN = (146, 149, 149)

CENTRE_X, CENTRE_Y = WIDTH / 2, HEIGHT / 2
RADIUS = 17.0
STROKE = 3.5


def on_sign(x, y):
    dx, dy = x - CENTRE_X, y - CENTRE_Y
    distance = math.hypot(dx, dy)
    if abs(distance - RADIUS) <= STROKE / 2:
        return True
    # The bar runs from top left to bottom right inside the ring.
    across = abs(dx - dy) / math.sqrt(2)
    return distance <= RADIUS and across <= STROKE / 2


def background(px, py):
    if px == 0 or py == 0 or px == WIDTH - 1 or py == HEIGHT - 1:
        return BORDER
    return LIGHT if ((px // 10) + (py // 10)) % 2 == 0 else DARK


def pixel(px, py):
    hits = 0
    for sy in range(SUBSAMPLES):
        for sx in range(SUBSAMPLES):
            x = px + (sx + 0.5) / SUBSAMPLES
            y = py + (sy + 0.5) / SUBSAMPLES
            hits += on_sign(x, y)
    cover = hits / (SUBSAMPLES * SUBSAMPLES)
    base = background(px, py)
    return tuple(round(b + (s - b) * cover) for b, s in zip(base, SIGN))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main():
    rows = b"".join(b"\0" + bytes(c for px in range(WIDTH) for c in pixel(px, py)) for py in range(HEIGHT))
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 9))
           + chunk(b"IEND", b""))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "NoTexture.png")
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()
