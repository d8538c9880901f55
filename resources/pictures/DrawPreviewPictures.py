#!/usr/bin/env python3
"""Draws the preview's pictures:

- ProgressSkin.png, the 90 x 16 skin of the preview's progress bar, read by
  horizontal ranges: 20-29 the bar's left end, 30-49 a tile of the filled
  part, 50-59 the filled part's end, 60-79 a tile of the empty track (0-19
  and 80-89 are not read and hold a plain track);
- ZoomIn.png and ZoomOut.png, the 16 x 16 pictures of the zoom buttons: a
  magnifying glass with a plus or a minus, on a transparent ground;
- Pan.cur, the 32 x 32 two-colour pan pointer: a four-headed arrow, white with
  a black outline, its hot spot in the middle.

Run it from anywhere; it writes the pictures beside itself. Only the standard
library is used, so the pictures can be redrawn on any machine."""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SUBSAMPLES = 4  # per axis, for smooth edges

# Progress skin.
SKIN_WIDTH, SKIN_HEIGHT = 90, 16
TROUGH_TOP = (233, 232, 230)
TROUGH_BOTTOM = (246, 245, 244)
TROUGH_SHADE = (205, 201, 197)
FILL_TOP = (98, 160, 234)
FILL_BOTTOM = (28, 113, 216)
FILL_INSET = 2        # rows of trough above and below the filled part
FILL_RADIUS = 6.0     # the rounded ends of the filled part

# Zoom pictures.
ICON = 16
LENS = (6.5, 6.5)
LENS_RADIUS = 4.6
RIM = 1.5
HANDLE_FROM, HANDLE_TO = (9.8, 9.8), (14.3, 14.3)
HANDLE_WIDTH = 2.6
INK = (46, 52, 54)
GLASS = (222, 235, 250)
SIGN = (28, 113, 216)

# Pan cursor.
CURSOR = 32
HOT = (15, 15)


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(name, width, height, rows, alpha):
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)
    colour_type = 6 if alpha else 2
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 9))
           + chunk(b"IEND", b""))
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(png)


def coverage(inside, px, py):
    hits = 0
    for sy in range(SUBSAMPLES):
        for sx in range(SUBSAMPLES):
            hits += inside(px + (sx + 0.5) / SUBSAMPLES, py + (sy + 0.5) / SUBSAMPLES)
    return hits / (SUBSAMPLES * SUBSAMPLES)


# ---------------------------------------------------------------------------
# Progress skin


def trough(py):
    if py == 0:
        return TROUGH_SHADE
    return mix(TROUGH_TOP, TROUGH_BOTTOM, (py - 1) / (SKIN_HEIGHT - 2))


def fill_colour(py):
    return mix(FILL_TOP, FILL_BOTTOM, (py - FILL_INSET) / (SKIN_HEIGHT - 2 * FILL_INSET - 1))


def in_band(y):
    return FILL_INSET <= y <= SKIN_HEIGHT - FILL_INSET


def in_left_cap(x, y):
    # The left end of the filled part, rounded; its straight part runs on
    # into the fill tiles at x = 30.
    centre_x = 20 + FILL_RADIUS + 0.5
    if x >= centre_x:
        return in_band(y)
    return in_band(y) and rounded(x, y, centre_x)


def in_right_cap(x, y):
    # The end of the filled part: straight where it meets the fill, rounded
    # before the trough goes on.
    centre_x = 60 - FILL_RADIUS - 1.5
    if x <= centre_x:
        return in_band(y)
    return in_band(y) and rounded(x, y, centre_x)


def rounded(x, y, centre_x):
    centre_y = SKIN_HEIGHT / 2
    half = (SKIN_HEIGHT - 2 * FILL_INSET) / 2
    # A stadium end: a half ellipse as wide as the radius, as high as the band.
    return ((x - centre_x) / FILL_RADIUS) ** 2 + ((y - centre_y) / half) ** 2 <= 1.0


def skin_pixel(px, py):
    base = trough(py)
    if 20 <= px < 30:
        return mix(base, fill_colour(py), coverage(in_left_cap, px, py))
    if 30 <= px < 50:
        return fill_colour(py) if FILL_INSET <= py < SKIN_HEIGHT - FILL_INSET else base
    if 50 <= px < 60:
        return mix(base, fill_colour(py), coverage(in_right_cap, px, py))
    return base


def draw_skin():
    rows = [[skin_pixel(px, py) for px in range(SKIN_WIDTH)] for py in range(SKIN_HEIGHT)]
    write_png("ProgressSkin.png", SKIN_WIDTH, SKIN_HEIGHT, rows, alpha=False)


# ---------------------------------------------------------------------------
# Zoom pictures


def segment_distance(x, y, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def draw_zoom(name, plus):
    def on_rim(x, y):
        return abs(math.hypot(x - LENS[0], y - LENS[1]) - LENS_RADIUS) <= RIM / 2

    def on_handle(x, y):
        return segment_distance(x, y, HANDLE_FROM, HANDLE_TO) <= HANDLE_WIDTH / 2

    def in_glass(x, y):
        return math.hypot(x - LENS[0], y - LENS[1]) <= LENS_RADIUS

    def on_sign(x, y):
        arm, half = 2.6, 0.75
        dx, dy = x - LENS[0], y - LENS[1]
        across = abs(dx) <= arm and abs(dy) <= half
        down = plus and abs(dy) <= arm and abs(dx) <= half
        return across or down

    rows = []
    for py in range(ICON):
        row = []
        for px in range(ICON):
            glass = coverage(in_glass, px, py)
            ink = coverage(lambda x, y: on_rim(x, y) or on_handle(x, y), px, py)
            sign = coverage(on_sign, px, py)
            colour = mix(GLASS, SIGN, sign)
            colour = mix(colour, INK, ink)
            alpha = max(glass, ink)
            row.append(colour + (round(255 * alpha),))
        rows.append(row)
    write_png(name, ICON, ICON, rows, alpha=True)


# ---------------------------------------------------------------------------
# Pan cursor


def in_arrow(x, y):
    cx, cy = HOT[0] + 0.5, HOT[1] + 0.5
    dx, dy = abs(x - cx), abs(y - cy)
    # Along each axis: a shaft 5 wide, a head 11 wide and 6 long at the end,
    # 14 from the middle to the tip.
    for along, across in ((dx, dy), (dy, dx)):
        if along <= 8.5 and across <= 2.0:
            return True
        if 8.5 <= along <= 14.0 and across <= 14.0 - along:
            return True
    return False


def cursor_rows():
    body = [[in_arrow(x + 0.5, y + 0.5) for x in range(CURSOR)] for y in range(CURSOR)]
    rows = []
    for y in range(CURSOR):
        row = ""
        for x in range(CURSOR):
            if body[y][x]:
                edge = any(not (0 <= x + i < CURSOR and 0 <= y + j < CURSOR and body[y + j][x + i])
                           for i, j in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                row += "b" if edge else "w"
            else:
                row += "."
        rows.append(row)
    return rows


def bits(rows, on):
    # Bottom row first, each row padded to 4 bytes, the leftmost pixel in the
    # high bit.
    out = b""
    for row in reversed(rows):
        value = 0
        for ch in row:
            value = (value << 1) | (1 if on(ch) else 0)
        out += struct.pack(">I", value)
    return out


def draw_cursor():
    rows = cursor_rows()
    header = struct.pack("<IiiHHIIiiII", 40, CURSOR, 2 * CURSOR, 1, 1, 0, 0, 0, 0, 2, 0)
    table = struct.pack("<4B4B", 0, 0, 0, 0, 255, 255, 255, 0)
    image = header + table + bits(rows, lambda ch: ch == "w") + bits(rows, lambda ch: ch == ".")
    directory = struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", CURSOR, CURSOR, 2, 0, HOT[0], HOT[1],
                                                          len(image), 6 + 16)
    with open(os.path.join(HERE, "Pan.cur"), "wb") as out:
        out.write(directory + image)
    for row in rows:
        print(row)


def main():
    draw_skin()
    draw_zoom("ZoomIn.png", plus=True)
    draw_zoom("ZoomOut.png", plus=False)
    draw_cursor()


if __name__ == "__main__":
    main()
