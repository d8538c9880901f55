#!/usr/bin/env python3
"""Draws the thumbnail grid's two drag pointers as 32 x 32 two-colour cursors:
DropAllowed.cur (an arrow carrying a small picture frame: the pictures would
land here) and NoDrop.cur (the same arrow with a barred circle: no place to
insert). Both are white with a black outline, their hot spot at the arrow's
tip. Run it from anywhere; it writes the cursors beside itself. Only the
standard library is used."""

import math
import os
import struct

SIZE = 32
HOT_SPOT = (1, 1)

# The pointer, as a polygon in pixel coordinates: tip, down the left edge,
# the notch, the tail and back up to the right wing.
ARROW = [(1, 1), (1, 17.5), (5, 13.5), (8, 20.5), (10.5, 19.5), (7.5, 12.5), (12.5, 12.5)]

# What the arrow carries: a picture frame below right of the tip.
FRAME = (14, 17, 27, 27)  # left, top, right, bottom (inclusive)

# The barred circle of "no drop".
RING_CENTRE = (21.5, 22.5)
RING_OUTER = 7.5
RING_INNER = 5.2
BAR_HALF_WIDTH = 1.3


def in_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def arrow_body():
    body = [[in_polygon(x + 0.5, y + 0.5, ARROW) for x in range(SIZE)] for y in range(SIZE)]
    body[HOT_SPOT[1]][HOT_SPOT[0]] = True
    return body


def outlined(body, black=lambda x, y: False):
    """'w' white, 'b' black, '.' transparent: the body white, its edge black."""
    rows = []
    for y in range(SIZE):
        row = ""
        for x in range(SIZE):
            if body[y][x]:
                edge = any(not (0 <= x + i < SIZE and 0 <= y + j < SIZE and body[y + j][x + i])
                           for i, j in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                row += "b" if edge or black(x, y) else "w"
            else:
                row += "."
        rows.append(row)
    return rows


def drop_allowed():
    body = arrow_body()
    left, top, right, bottom = FRAME
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            body[y][x] = True

    # Inside the frame a small landscape: a hill and a sun in black.
    def black(x, y):
        if not (left < x < right and top < y < bottom):
            return False
        dx = abs(x - (left + 5))
        hill = dx <= 3 and y >= bottom - 1 - (3 - dx)
        sun = (x - (right - 3)) ** 2 + (y - (top + 3)) ** 2 <= 1
        return hill or sun

    return outlined(body, black)


def no_drop():
    body = arrow_body()
    cx, cy = RING_CENTRE
    # A white disc around the ring keeps it readable over any picture.
    for y in range(SIZE):
        for x in range(SIZE):
            if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= RING_OUTER + 1.0:
                body[y][x] = True

    def black(x, y):
        px, py = x + 0.5 - cx, y + 0.5 - cy
        distance = math.hypot(px, py)
        ring = RING_INNER <= distance <= RING_OUTER
        # The bar from top left to bottom right, inside the ring.
        bar = distance <= RING_OUTER and abs(px - py) / math.sqrt(2) <= BAR_HALF_WIDTH
        return ring or bar

    return outlined(body, black)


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


def write_cursor(name, rows):
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 1, 0, 0, 0, 0, 2, 0)
    table = struct.pack("<4B4B", 0, 0, 0, 0, 255, 255, 255, 0)
    xor = bits(rows, lambda ch: ch == "w")
    mask = bits(rows, lambda ch: ch == ".")
    image = header + table + xor + mask
    directory = struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, HOT_SPOT[0], HOT_SPOT[1],
                                                          len(image), 6 + 16)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), name)
    with open(path, "wb") as out:
        out.write(directory + image)
    print(name)
    for row in rows:
        print(row)


def main():
    write_cursor("DropAllowed.cur", drop_allowed())
    write_cursor("NoDrop.cur", no_drop())


if __name__ == "__main__":
    main()
