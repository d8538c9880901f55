#!/usr/bin/env python3
"""Writes the seed corpus of fuzz/draw_path.cpp: a few shapes in its input
encoding (header, then operations with coordinates)."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "draw_path")
os.makedirs(here, exist_ok=True)


def num(v):
    """A coordinate as the fuzzer reads it: selector >= 16, then int16 / 256."""
    return bytes([16]) + struct.pack("<h", int(v * 256))


def raw(v):
    """A coordinate as eight raw bytes (selector 8)."""
    return bytes([8]) + struct.pack("<d", v)


def special(i):
    return bytes([i])


def point(x, y):
    return num(x) + num(y)


def header(rule=0, oversampling=1, tolerance=0.05, dashes=(), offset=0.0, matrix=None):
    out = bytes([rule, (oversampling + 128) & 255]) + num(tolerance) + bytes([len(dashes)])
    for d in dashes:
        out += raw(d)
    out += num(offset)
    if matrix:
        out += bytes([1]) + b"".join(num(v) for v in matrix)
    else:
        out += bytes([0])
    return out


MOVE, LINE, QUAD, CUBIC, ARC, CLOSE = range(6)

seeds = {
    "triangle": header() + bytes([MOVE]) + point(5, 5) + bytes([LINE]) + point(60, 30)
    + bytes([LINE]) + point(10, 60) + bytes([CLOSE]),
    "star_evenodd": header(rule=1) + bytes([MOVE]) + point(32, 2) + bytes([LINE]) + point(50, 60)
    + bytes([LINE]) + point(2, 22) + bytes([LINE]) + point(62, 22) + bytes([LINE]) + point(14, 60) + bytes([CLOSE]),
    "curves_dashed": header(oversampling=3, dashes=(6, 3), offset=2) + bytes([MOVE]) + point(4, 40)
    + bytes([QUAD]) + point(20, -10) + point(40, 40) + bytes([CUBIC]) + point(50, 70) + point(60, 0) + point(62, 40),
    "arc_rotated": header(matrix=(0.8, -0.5, 20, 0.5, 0.8, 5)) + bytes([MOVE]) + point(10, 30)
    + bytes([ARC]) + point(3, 2) + num(30) + bytes([3]) + point(50, 30) + bytes([CLOSE]),
    "specials": header(dashes=(0, 0)) + bytes([MOVE]) + special(1) + special(0) + bytes([LINE]) + special(4)
    + special(2) + bytes([LINE]) + point(30, 30) + bytes([CUBIC]) + special(5) + special(3) + point(1, 1) + point(2, 2),
    "fine_dashes": header(dashes=(0.001, 0.001)) + bytes([MOVE]) + point(0, 0) + bytes([LINE]) + point(64, 64),
}
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
