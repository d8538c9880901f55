#!/usr/bin/env python3
"""Draws the pictures that sit beside the program in its "Textures" and
"Masks" folders (resources/app/), so that the frame and mask choosers have
something to offer: six seamless 128 x 128 textures and six 200 x 150
greyscale masks (white keeps the picture, black hides it). Everything is
made here from tiling noise and plain shapes with fixed seeds, so running it
again gives the same files. Only the standard library is used."""

import math
import os
import random
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TEXTURES = os.path.join(HERE, "..", "app", "Textures")
MASKS = os.path.join(HERE, "..", "app", "Masks")

TEXTURE_SIZE = 128
MASK_WIDTH, MASK_HEIGHT = 200, 150


class TilingNoise:
    """Value noise on a lattice that wraps at the picture's edge, summed over
    octaves, so that the texture tiles without a seam. Values lie in 0..1."""

    def __init__(self, seed, size, cells, octaves):
        rng = random.Random(seed)
        self.size = size
        self.layers = []
        for octave in range(octaves):
            n = cells << octave
            self.layers.append((n, [[rng.random() for _ in range(n)] for _ in range(n)], 0.5 ** octave))
        self.total = sum(weight for _, _, weight in self.layers)

    def __call__(self, x, y):
        value = 0.0
        for n, grid, weight in self.layers:
            fx, fy = x * n / self.size, y * n / self.size
            ix, iy = int(math.floor(fx)), int(math.floor(fy))
            tx, ty = fx - ix, fy - iy
            tx, ty = tx * tx * (3 - 2 * tx), ty * ty * (3 - 2 * ty)
            x0, x1 = ix % n, (ix + 1) % n
            y0, y1 = iy % n, (iy + 1) % n
            top = grid[y0][x0] + (grid[y0][x1] - grid[y0][x0]) * tx
            bottom = grid[y1][x0] + (grid[y1][x1] - grid[y1][x0]) * tx
            value += (top + (bottom - top) * ty) * weight
        return value / self.total


def mix(a, b, t):
    t = min(max(t, 0.0), 1.0)
    return tuple(round(p + (q - p) * t) for p, q in zip(a, b))


def wood(noise, _):
    def pixel(x, y):
        # Rings across the picture, bent by the noise; both tile.
        rings = math.sin(2 * math.pi * (4 * y / TEXTURE_SIZE + 2.5 * noise(x, y)))
        return mix((122, 78, 44), (186, 134, 86), 0.5 + 0.5 * rings)
    return pixel


def marble(noise, _):
    def pixel(x, y):
        vein = abs(math.sin(2 * math.pi * (2 * (x + y) / TEXTURE_SIZE + 3 * noise(x, y))))
        return mix((118, 118, 124), (236, 234, 230), vein ** 0.35)
    return pixel


def linen(noise, grain):
    def pixel(x, y):
        weave = 0.5 + 0.25 * math.sin(2 * math.pi * x / 4) + 0.25 * math.sin(2 * math.pi * y / 4)
        return mix((196, 184, 160), (236, 228, 208), 0.6 * weave + 0.4 * grain(x, y))
    return pixel


def brushed_metal(noise, grain):
    def pixel(x, y):
        # Long streaks along x: the noise is read squeezed across y.
        streak = grain((x * 7) % TEXTURE_SIZE, y)
        return mix((138, 142, 148), (214, 218, 224), 0.35 * noise(x, y) + 0.65 * streak)
    return pixel


def parchment(noise, grain):
    def pixel(x, y):
        return mix((214, 192, 148), (246, 234, 206), 0.75 * noise(x, y) + 0.25 * grain(x, y))
    return pixel


def slate(noise, grain):
    def pixel(x, y):
        layer = 0.5 + 0.5 * math.sin(2 * math.pi * (3 * y / TEXTURE_SIZE + 1.5 * noise(x, y)))
        return mix((52, 60, 70), (112, 122, 134), 0.55 * layer + 0.45 * grain(x, y))
    return pixel


TEXTURE_KINDS = (
    ("Wood.png", wood, 11),
    ("Marble.png", marble, 12),
    ("Linen.png", linen, 13),
    ("BrushedMetal.png", brushed_metal, 14),
    ("Parchment.png", parchment, 15),
    ("Slate.png", slate, 16),
)


def smoothstep(edge0, edge1, v):
    t = min(max((v - edge0) / (edge1 - edge0), 0.0), 1.0)
    return t * t * (3 - 2 * t)


def oval(_):
    def value(x, y):
        dx, dy = (x - MASK_WIDTH / 2) / (MASK_WIDTH / 2 - 8), (y - MASK_HEIGHT / 2) / (MASK_HEIGHT / 2 - 8)
        return 1 - smoothstep(0.96, 1.02, math.hypot(dx, dy))
    return value


def rounded_rectangle(_):
    def value(x, y):
        r = 24
        cx = min(max(x, 10 + r), MASK_WIDTH - 10 - r)
        cy = min(max(y, 10 + r), MASK_HEIGHT - 10 - r)
        return 1 - smoothstep(r - 1, r + 1, math.hypot(x - cx, y - cy))
    return value


def soft_edges(_):
    def value(x, y):
        inside = min(x, y, MASK_WIDTH - x, MASK_HEIGHT - y)
        return smoothstep(4, 34, inside)
    return value


def torn_paper(noise):
    def value(x, y):
        inside = min(x, y, MASK_WIDTH - x, MASK_HEIGHT - y)
        edge = 8 + 14 * noise(x % 128, y % 128)
        return smoothstep(edge - 1, edge + 1, inside)
    return value


def circle(_):
    def value(x, y):
        radius = MASK_HEIGHT / 2 - 6
        return 1 - smoothstep(radius - 1.5, radius + 1.5, math.hypot(x - MASK_WIDTH / 2, y - MASK_HEIGHT / 2))
    return value


def brush_strokes(noise):
    def value(x, y):
        # Ragged ends left and right, as a broad brush leaves them.
        inside_x = min(x, MASK_WIDTH - x) - 6 - 26 * noise(0, y % 128)
        inside_y = min(y, MASK_HEIGHT - y) - 6 - 10 * noise(x % 128, 0)
        return smoothstep(-2, 10, min(inside_x, inside_y * 2))
    return value


MASK_KINDS = (
    ("Oval.png", oval, 21),
    ("RoundedRectangle.png", rounded_rectangle, 22),
    ("SoftEdges.png", soft_edges, 23),
    ("TornPaper.png", torn_paper, 24),
    ("Circle.png", circle, 25),
    ("BrushStrokes.png", brush_strokes, 26),
)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(path, width, height, colour_type, rows):
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(b"".join(b"\0" + row for row in rows), 9))
           + chunk(b"IEND", b""))
    with open(path, "wb") as out:
        out.write(png)


def main():
    os.makedirs(TEXTURES, exist_ok=True)
    os.makedirs(MASKS, exist_ok=True)
    for name, kind, seed in TEXTURE_KINDS:
        pixel = kind(TilingNoise(seed, TEXTURE_SIZE, 4, 4), TilingNoise(seed + 100, TEXTURE_SIZE, 32, 2))
        rows = [bytes(c for x in range(TEXTURE_SIZE) for c in pixel(x, y)) for y in range(TEXTURE_SIZE)]
        write_png(os.path.join(TEXTURES, name), TEXTURE_SIZE, TEXTURE_SIZE, 2, rows)
    for name, kind, seed in MASK_KINDS:
        value = kind(TilingNoise(seed, 128, 8, 3))
        rows = [bytes(round(255 * value(x + 0.5, y + 0.5)) for x in range(MASK_WIDTH)) for y in range(MASK_HEIGHT)]
        write_png(os.path.join(MASKS, name), MASK_WIDTH, MASK_HEIGHT, 0, rows)


if __name__ == "__main__":
    main()
