#!/usr/bin/env python3
"""Draws NamingSide.png, the 173 x 312 side picture of the batch wizard's
naming page: a stack of photographs above the name tags they are saved
under, on a soft blue panel with rounded, transparent corners. Run it from
anywhere; it writes the picture beside itself. Only the standard library is
used, so the picture can be redrawn on any machine."""

import math
import os
import struct
import zlib

WIDTH, HEIGHT = 173, 312
SUBSAMPLES = 3  # per axis, for smooth edges

PANEL_TOP = (229, 238, 249)
PANEL_BOTTOM = (193, 213, 238)
PANEL_RADIUS = 12.0
PANEL_EDGE = (160, 182, 210)

CARD_BORDER = (250, 250, 248)
CARD_OUTLINE = (150, 160, 175)
SKY_TOP = (120, 170, 230)
SKY_BOTTOM = (200, 225, 248)
SUN = (255, 214, 102)
HILL_NEAR = (86, 150, 84)
HILL_FAR = (132, 186, 120)

TAG = (255, 255, 255)
TAG_OUTLINE = (150, 165, 190)
CHIP = (53, 132, 228)
CHIP_TEXT = (255, 255, 255)
BAR = (176, 186, 200)
ARROW = (96, 124, 164)


def rounded_box(x, y, left, top, right, bottom, radius):
    """True inside the rounded rectangle."""
    if x < left or x >= right or y < top or y >= bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def rotated(x, y, cx, cy, degrees):
    """The point turned about (cx, cy) into a card's own upright frame."""
    a = math.radians(-degrees)
    dx, dy = x - cx, y - cy
    return cx + dx * math.cos(a) - dy * math.sin(a), cy + dx * math.sin(a) + dy * math.cos(a)


def mix(a, b, t):
    return tuple(p + (q - p) * t for p, q in zip(a, b))


# Photographs: centre, size, turn in degrees; the last one lies on top.
CARDS = ((86, 98, 112, 84, -9.0), (88, 102, 112, 84, 5.0), (86, 106, 112, 84, -1.5))


def photo(x, y, card):
    cx, cy, w, h, turn = card
    ux, uy = rotated(x, y, cx, cy, turn)
    left, top = cx - w / 2, cy - h / 2
    if not (left <= ux < left + w and top <= uy < top + h):
        return None
    if ux < left + 1 or uy < top + 1 or ux >= left + w - 1 or uy >= top + h - 1:
        return CARD_OUTLINE
    if ux < left + 6 or uy < top + 6 or ux >= left + w - 6 or uy >= top + h - 6:
        return CARD_BORDER
    # The picture inside: sky, sun, two hills.
    px, py = ux - (left + 6), uy - (top + 6)
    pw, ph = w - 12, h - 12
    far = ph * 0.62 - 10 * math.sin(px / pw * math.pi * 1.3 + 0.4)
    near = ph * 0.78 - 9 * math.sin(px / pw * math.pi * 0.9 + 2.2)
    if py >= near:
        return HILL_NEAR
    if py >= far:
        return HILL_FAR
    if (px - pw * 0.72) ** 2 + (py - ph * 0.3) ** 2 <= 8.5 ** 2:
        return SUN
    return mix(SKY_TOP, SKY_BOTTOM, py / ph)


# Name tags: top of each, and how many bars of "name" stand before the number.
TAGS = ((190, 3), (230, 2), (270, 4))
TAG_LEFT, TAG_RIGHT, TAG_HEIGHT = 22, 151, 28


def tag(x, y, top, bars):
    if not rounded_box(x, y, TAG_LEFT, top, TAG_RIGHT, top + TAG_HEIGHT, 6):
        return None
    if not rounded_box(x, y, TAG_LEFT + 1, top + 1, TAG_RIGHT - 1, top + TAG_HEIGHT - 1, 5):
        return TAG_OUTLINE
    # The running number on its chip, three strokes standing for digits.
    chip_left, chip_top = TAG_LEFT + 7, top + 7
    if rounded_box(x, y, chip_left, chip_top, chip_left + 34, chip_top + 14, 4):
        for d in range(3):
            dl = chip_left + 6 + d * 8
            if dl <= x < dl + 5 and chip_top + 4 <= y < chip_top + 10 and not (dl + 1 <= x < dl + 4 and chip_top + 5 <= y < chip_top + 9):
                return CHIP_TEXT
        return CHIP
    # The name: a few grey bars of word length, then ".jpg" as a short one.
    bx = chip_left + 42
    for i in range(bars):
        length = min(14 + (i * 7) % 10, TAG_RIGHT - 9 - bx)
        if bx <= x < bx + length and top + 12 <= y < top + 16:
            return BAR
        bx += length + 4
    return TAG


def arrow(x, y):
    # A short arrow from the photographs down to the tags.
    cx = 86.5
    if 154 <= y < 172 and abs(x - cx) <= 2:
        return ARROW
    if 170 <= y < 182 and abs(x - cx) <= (182 - y) * 0.75:
        return ARROW
    return None


def sample(x, y):
    """Colour and alpha at one point."""
    if not rounded_box(x, y, 0, 0, WIDTH, HEIGHT, PANEL_RADIUS):
        return (0, 0, 0), 0.0
    colour = mix(PANEL_TOP, PANEL_BOTTOM, y / HEIGHT)
    if not rounded_box(x, y, 1, 1, WIDTH - 1, HEIGHT - 1, PANEL_RADIUS - 1):
        colour = PANEL_EDGE
    for card in CARDS:
        c = photo(x, y, card)
        if c is not None:
            colour = c
    c = arrow(x, y)
    if c is not None:
        colour = c
    for top, bars in TAGS:
        c = tag(x, y, top, bars)
        if c is not None:
            colour = c
    return colour, 1.0


def pixel(px, py):
    r = g = b = a = 0.0
    for sy in range(SUBSAMPLES):
        for sx in range(SUBSAMPLES):
            colour, alpha = sample(px + (sx + 0.5) / SUBSAMPLES, py + (sy + 0.5) / SUBSAMPLES)
            r += colour[0] * alpha
            g += colour[1] * alpha
            b += colour[2] * alpha
            a += alpha
    if a == 0:
        return (0, 0, 0, 0)
    return (round(r / a), round(g / a), round(b / a), round(255 * a / (SUBSAMPLES * SUBSAMPLES)))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main():
    rows = b"".join(b"\0" + bytes(c for px in range(WIDTH) for c in pixel(px, py)) for py in range(HEIGHT))
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 9))
           + chunk(b"IEND", b""))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "NamingSide.png")
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()
