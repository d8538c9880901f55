#!/usr/bin/env python3
"""Writes the seed corpus of fuzz/draw_path.cpp: a few shapes in its input
encoding (header, then operations with coordinates), some followed by an end
of the path and the drawing context's part."""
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

END = bytes([0xFF])


def i8(*values):
    return bytes(v & 255 for v in values)


def context(viewport=None, world=None, clip=None, pen=4, device=0, fill=255, pen_opacity=255, oversampling=3, join=0,
            ops=b""):
    """The context's part, after the end of the path and the bytes the region
    and arc parts read (a region mode, a rectangle and an arc angle). A
    viewport is (scale choice, left, top, right, bottom) with the scales 1, 2,
    0.5, 0, -1, NaN, 1e300, 1.7; pen choices 0, -1, 0.3, 0.5, 1, 3, 20, 1e300."""
    out = END + bytes([0]) + num(2) + num(3) + num(40) + num(30) + num(1)
    out += bytes([1, viewport[0]]) + i8(*viewport[1:]) if viewport else bytes([0])
    out += bytes([1]) + b"".join(num(v) if not isinstance(v, bytes) else v for v in world) if world else bytes([0])
    out += bytes([1]) + i8(*clip) if clip else bytes([0])
    return out + bytes([pen, device, fill, pen_opacity, oversampling & 255, join]) + ops


def image(fmt, width, height, fill=0x5A):
    size = (width * [8, 16, 24, 32, 32, 1, 4, 8, 16][fmt] + 7) // 8 * height
    return bytes([fmt, width - 1, height - 1]) + bytes((fill + i * 37) & 255 for i in range(size))


FILL_PATH, STROKE_PATH, FILL_RECT, DRAW_IMAGE, BLIT_ROWS, BLIT, TRANSFORMED, MASK, SAVE, REGION = range(10)
square = bytes([MOVE]) + point(6, 6) + bytes([LINE]) + point(58, 10) + bytes([LINE]) + point(50, 56) + bytes([CLOSE])
seeds["context_scaled"] = header(width=4) + square + context(
    viewport=(1, 0, 0, 32, 32), world=(0.9, -0.3, 4, 0.3, 0.9, 2), clip=(3, 4, 28, 25), pen=5, device=1,
    fill=200, pen_opacity=127,
    ops=bytes([FILL_PATH, STROKE_PATH, FILL_RECT]) + i8(-5, 2, 20, 40) + bytes([1])
    + bytes([DRAW_IMAGE]) + image(3, 4, 3) + num(-3) + num(2) + num(30) + num(20) + bytes([2, 1])
    + bytes([TRANSFORMED]) + image(7, 3, 3) + num(2) + num(0.5) + num(3) + num(-0.5) + num(2) + num(1)
    + bytes([MASK]) + image(0, 5, 4) + point(3.4, 2.6) + bytes([1])
    + bytes([SAVE, 1, REGION, 1, 1]))
seeds["context_images"] = header(width=3) + square + context(
    clip=(8, 8, 56, 50), pen=3,
    ops=bytes([DRAW_IMAGE]) + image(2, 8, 6) + num(10) + num(12) + num(18) + num(18) + bytes([1, 0])
    + bytes([DRAW_IMAGE]) + image(4, 5, 5) + num(0) + num(0) + num(60) + num(60) + bytes([3, 2])
    + bytes([DRAW_IMAGE]) + image(6, 7, 2) + num(70) + num(-4) + num(-10) + num(66) + bytes([0, 3])
    + bytes([BLIT_ROWS]) + image(1, 6, 6) + i8(10, 10, 16, 16) + i8(-2, -2, 4, 4) + bytes([1, 1])
    + bytes([BLIT]) + image(5, 9, 3) + i8(0, 0, 20, 20) + i8(-5, -5, 15, 15) + bytes([1, 3])
    + bytes([MASK]) + image(8, 4, 4) + point(20, 20) + bytes([0]))
seeds["context_nan_world"] = header(width=1) + square + context(
    viewport=(5, 0, 0, 64, 64), world=(special(1), 1, 0, 0, special(2), 0), clip=(-10, -10, 100, 100), pen=7,
    ops=bytes([FILL_PATH, STROKE_PATH]) + bytes([DRAW_IMAGE]) + image(2, 3, 3) + special(1) + num(0) + num(9)
    + num(9) + bytes([1, 0]) + bytes([TRANSFORMED]) + image(3, 2, 2) + b"".join(special(0) for _ in range(6))
    + bytes([SAVE, 0, SAVE, 0, FILL_RECT]) + i8(0, 0, 0, 0) + bytes([0]))
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
