#!/usr/bin/env python3
"""Draws Eyedropper.cur, the colour picker's pick-from-screen pointer: a
32 x 32 two-colour cursor of a pipette lying from bottom left to top right,
white with a black outline, its hot spot at the tip. Run it from anywhere; it
writes the cursor beside itself. Only the standard library is used."""

import math
import os
import struct

SIZE = 32
TIP = (1, 30)       # the hot spot
TOP = (24, 7)       # where the barrel meets the bulb
BULB = (26.5, 4.5)  # the squeezing bulb's centre
BULB_RADIUS = 4.2
COLLAR_AT = 0.72    # a ring round the barrel, along the way from tip to top
COLLAR_RADIUS = 3.6


def barrel_radius(t):
    # Fine at the tip, widening to the glass, then even.
    return 0.6 + 2.0 * min(1.0, t / 0.45)


def inside(x, y):
    ax, ay = TIP
    bx, by = TOP
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
    px, py = ax + t * dx, ay + t * dy
    distance = math.hypot(x - px, y - py)
    if distance <= barrel_radius(t):
        return True
    if abs(t - COLLAR_AT) * math.sqrt(length2) <= 1.0 and distance <= COLLAR_RADIUS:
        return True
    return math.hypot(x - BULB[0], y - BULB[1]) <= BULB_RADIUS


def shape():
    # A pixel is in the shape when its centre is; the tip's own pixel always.
    body = [[inside(x + 0.5, y + 0.5) for x in range(SIZE)] for y in range(SIZE)]
    body[TIP[1]][TIP[0]] = True
    return body


def pixels():
    """'w' white, 'b' black, '.' transparent, row by row from the top."""
    body = shape()
    rows = []
    for y in range(SIZE):
        row = ""
        for x in range(SIZE):
            if body[y][x]:
                edge = any(not (0 <= x + i < SIZE and 0 <= y + j < SIZE and body[y + j][x + i])
                           for i, j in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                row += "b" if edge or (x, y) == TIP else "w"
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


def main():
    rows = pixels()
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 1, 0, 0, 0, 0, 2, 0)
    table = struct.pack("<4B4B", 0, 0, 0, 0, 255, 255, 255, 0)
    xor = bits(rows, lambda ch: ch == "w")
    mask = bits(rows, lambda ch: ch == ".")
    image = header + table + xor + mask
    directory = struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, TIP[0], TIP[1],
                                                          len(image), 6 + 16)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Eyedropper.cur")
    with open(path, "wb") as out:
        out.write(directory + image)
    for row in rows:
        print(row)


if __name__ == "__main__":
    main()
