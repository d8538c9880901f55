#!/usr/bin/env python3
"""Draws the bundled templates' pictures: the screenshots the gallery wizard
shows (a sketch of each layout in its colours), the navigation arrow and the
gallery's icon. Run it after changing a layout; the PNG files are kept in the
repository."""
import math
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "app", "Templates")


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    data += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def photo(u, v):
    """A small landscape: sky, sun and hills, for the thumbnails in the sketches."""
    if (u - 0.7) ** 2 + (v - 0.3) ** 2 < 0.02:
        return (250, 210, 90)
    hill = 0.62 + 0.12 * math.sin(u * 6.0 + 1.0)
    if v > hill:
        g = int(120 + 60 * (1 - v))
        return (60, g, 70)
    return (int(110 + 80 * v), int(160 + 60 * v), 230)


def classic(background, cell, text, border):
    width, height = 200, 150

    def pixel(x, y):
        if 12 <= y < 18 and 12 <= x < 110:
            return text + (255,)
        for row in range(2):
            for col in range(4):
                left, top = 12 + col * 46, 32 + row * 56
                if left <= x < left + 40 and top <= y < top + 40:
                    if x in (left, left + 39) or y in (top, top + 39):
                        return border + (255,)
                    if left + 4 <= x < left + 36 and top + 6 <= y < top + 30:
                        return photo((x - left - 4) / 32, (y - top - 6) / 24) + (255,)
                    return cell + (255,)
                if left + 8 <= x < left + 32 and top + 43 <= y < top + 46:
                    return text + (255,)
        return background + (255,)
    return width, height, pixel


def filmstrip():
    width, height = 200, 150

    def pixel(x, y):
        if 30 <= x < 170 and 10 <= y < 90:
            return photo((x - 30) / 140, (y - 10) / 80) + (255,)
        if 98 <= y < 102 and 70 <= x < 130:
            return (200, 200, 200, 255)
        if 112 <= y < 140:
            index = (x - 8) // 38
            left = 8 + index * 38
            if 0 <= index < 5 and left <= x < left + 34 and 114 <= y < 138:
                if index == 1 and (x in (left, left + 33) or y in (114, 137)):
                    return (224, 176, 64, 255)
                return photo((x - left) / 34, (y - 114) / 24) + (255,)
            return (20, 20, 20, 255)
        return (30, 30, 30, 255)
    return width, height, pixel


def arrow(x, y):
    inside = x >= 4 and abs(y - 7.5) <= (x - 4) * 0.75 and x <= 12
    return (42, 110, 187, 255) if inside else (0, 0, 0, 0)


def favicon(x, y):
    if x in (0, 15) or y in (0, 15):
        return (90, 90, 90, 255)
    return photo((x - 1) / 14, (y - 1) / 14) + (255,)


def main():
    write_png(os.path.join(HERE, "Classic", "screenshot.png"),
              *classic((255, 255, 255), (255, 255, 255), (80, 80, 80), (216, 216, 216)))
    write_png(os.path.join(HERE, "Classic", "css", "light.png"),
              *classic((255, 255, 255), (255, 255, 255), (80, 80, 80), (216, 216, 216)))
    write_png(os.path.join(HERE, "Classic", "css", "dark.png"),
              *classic((32, 36, 40), (32, 36, 40), (200, 200, 200), (58, 64, 72)))
    write_png(os.path.join(HERE, "Classic", "common", "arrows.png"), 16, 16, arrow)
    write_png(os.path.join(HERE, "Classic", "common", "favicon.png"), 16, 16, favicon)
    write_png(os.path.join(HERE, "Filmstrip", "screenshot.png"), *filmstrip())


if __name__ == "__main__":
    main()
