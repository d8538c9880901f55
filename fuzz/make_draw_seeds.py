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


def header(rule=0, oversampling=1, tolerance=0.05, dashes=(), offset=0.0, matrix=None, filter_type=0,
           region_oversampling=4, join=0, caps=(0, 1, 2, 3), miter=8.0, width=4, device=0):
    out = bytes([rule, (oversampling + 128) & 255]) + num(tolerance) + bytes([len(dashes)])
    for d in dashes:
        out += raw(d)
    out += num(offset)
    if matrix:
        out += bytes([1]) + b"".join(num(v) for v in matrix)
    else:
        out += bytes([0])
    # Region and stroke parameters: filter, oversampling choice (0, -3, 1, 2,
    # 3, 4, 16, 100), join, four caps with scales, miter limit, width choice
    # (0, -1, 1e300, 0.3, 1, 3, else a number), device units.
    out += bytes([filter_type, region_oversampling, join])
    for kind in caps:
        out += bytes([kind & 255]) + num(1) + num(1)
    out += num(miter) + bytes([width, device])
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
    "stroke_round_caps": header(filter_type=5, region_oversampling=4, join=1, caps=(12, 13, 7, 250), width=5)
    + bytes([MOVE]) + point(8, 50) + bytes([LINE]) + point(30, 10) + bytes([LINE]) + point(56, 50),
    "stroke_dashed_device": header(oversampling=3, dashes=(6, 3), filter_type=1, region_oversampling=3, caps=(3, 4, 5, 6),
                                   width=5, device=1, matrix=(1.5, 0, 2, 0, 1.5, 2))
    + bytes([MOVE]) + point(4, 4) + bytes([CUBIC]) + point(60, 0) + point(0, 60) + point(40, 40) + bytes([CLOSE]),
    "region_gaussian": header(rule=1, filter_type=4, region_oversampling=6, join=2, caps=(9, 10, 11, 8), width=1)
    + bytes([MOVE]) + point(32, 2) + bytes([LINE]) + point(50, 60) + bytes([LINE]) + point(2, 22)
    + bytes([LINE]) + point(62, 22) + bytes([LINE]) + point(14, 60) + bytes([CLOSE]),
}
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
