#!/usr/bin/env python3
"""Draws the nine 22 x 22 pictures of the marker page's placement buttons: a
small page divided into a 3 x 3 grid, the cell where the marker goes filled.
Run it from anywhere; it writes the pictures beside itself. Only the standard
library is used, so the pictures can be redrawn on any machine."""

import os
import struct
import zlib

SIZE = 22
# Pixel columns and rows of the page's edge and of the grid's two dividers;
# the cells between them are 6 pixels square.
EDGE = (0, SIZE - 1)
DIVIDERS = (7, 14)
CELL_STARTS = (1, 8, 15)
CELL = 6

EDGE_COLOUR = (110, 120, 135, 255)
PAGE = (255, 255, 255, 255)
DIVIDER = (214, 219, 226, 255)
MARK = (53, 132, 228, 255)

# File name by cell, row by row from the top left.
NAMES = (
    "PlaceTopLeft.png", "PlaceTopCentre.png", "PlaceTopRight.png",
    "PlaceMiddleLeft.png", "PlaceCentre.png", "PlaceMiddleRight.png",
    "PlaceBottomLeft.png", "PlaceBottomCentre.png", "PlaceBottomRight.png",
)


def pixel(x, y, cell):
    if x in EDGE or y in EDGE:
        return EDGE_COLOUR
    if x in DIVIDERS or y in DIVIDERS:
        return DIVIDER
    column, row = cell % 3, cell // 3
    left, top = CELL_STARTS[column], CELL_STARTS[row]
    if left <= x < left + CELL and top <= y < top + CELL:
        return MARK
    return PAGE


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(path, cell):
    rows = b"".join(b"\0" + bytes(c for x in range(SIZE) for c in pixel(x, y, cell)) for y in range(SIZE))
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 9))
           + chunk(b"IEND", b""))
    with open(path, "wb") as out:
        out.write(png)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for cell, name in enumerate(NAMES):
        write_png(os.path.join(here, name), cell)


if __name__ == "__main__":
    main()
