#!/usr/bin/env python3
"""Writes the seed corpora of the load_image and draw_text targets.

load_image seeds start with two bytes (which call, the icon size asked for)
followed by a BMP file, an .ico or .cur file, or a packed DIB.
draw_text seeds start with a 24-byte header (height, weight, styles, face,
flags, rectangle, origin, mode) followed by the text.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def info_header(width, height, bits, clr_used=0):
    return struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, 0, 0, 0, clr_used, 0)


def rows(width, height, bits, pixel):
    stride = (bits * width + 31) // 32 * 4
    out = b''
    for y in range(height - 1, -1, -1):
        row = bytearray()
        if bits == 1:
            row = bytearray(stride)
            for x in range(width):
                if pixel(x, y):
                    row[x // 8] |= 0x80 >> (x % 8)
        else:
            for x in range(width):
                row += pixel(x, y)
            row += bytes(stride - len(row))
        out += bytes(row)
    return out


def dib(width, height, bits, pixel, table=b''):
    count = len(table) // 4
    return info_header(width, height, bits, count) + table + rows(width, height, bits, pixel)


def bmp_file(packed, table_entries):
    offset = 14 + 40 + 4 * table_entries
    return b'BM' + struct.pack('<IHHI', 14 + len(packed), 0, 0, offset) + packed


def icon_entry(size, bits=24):
    if bits == 32:
        colour = rows(size, size, 32, lambda x, y: bytes([x * 8 % 256, y * 8 % 256, 128, 255 if x > 2 else 80]))
    else:
        colour = rows(size, size, 24, lambda x, y: bytes([x * 8 % 256, y * 8 % 256, 200]))
    mask = rows(size, size, 1, lambda x, y: x < 2 and y < 2)
    return info_header(size, 2 * size, bits) + colour + mask


def png(size):
    raw = b''.join(b'\0' + b''.join(bytes([x * 16 % 256, y * 16 % 256, 90, 255 if (x + y) % 3 else 0])
                                     for x in range(size))
                   for y in range(size))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def icon_file(images, cursor=False):
    header = struct.pack('<HHH', 0, 2 if cursor else 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b''
    data = b''
    for size, image, hot in images:
        planes, bits = hot if cursor else (1, 32)
        entries += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, planes, bits, len(image), offset + len(data))
        data += image
    return header + entries + data


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def main():
    load = os.path.join(HERE, 'corpus', 'load_image')
    grey = b''.join(bytes([i, i, i, 0]) for i in range(256))
    eight = dib(7, 5, 8, lambda x, y: bytes([x * 30 + y]), grey)
    write(load, 'bmp8', b'\x00\x00' + bmp_file(eight, 256))
    write(load, 'bmp24_topdown', b'\x01\x00' + bmp_file(
        info_header(5, -3, 24) + rows(5, 3, 24, lambda x, y: bytes([x * 40, y * 80, 7])), 0))
    write(load, 'bmp32', b'\x00\x00' + bmp_file(info_header(3, 3, 32) + rows(3, 3, 32, lambda x, y: bytes([x, y, 9, 0])), 0))
    write(load, 'bmp16', b'\x00\x00' + bmp_file(info_header(4, 2, 16) + rows(4, 2, 16, lambda x, y: bytes([x * 9, y])), 0))
    write(load, 'bmp1', b'\x01\x00' + bmp_file(dib(9, 3, 1, lambda x, y: (x + y) % 2, bytes([0, 0, 0, 0, 255, 255, 255, 0])), 2))
    core = struct.pack('<IHHHH', 12, 4, 2, 1, 24) + rows(4, 2, 24, lambda x, y: bytes([1, 2, 3]))
    write(load, 'bmp_core', b'\x00\x00' + b'BM' + struct.pack('<IHHI', 14 + len(core), 0, 0, 26) + core)
    write(load, 'packed_dib', b'\x04\x00' + eight)
    write(load, 'ico_two_sizes', b'\x02\x10' + icon_file([(16, icon_entry(16), None), (32, icon_entry(32, 32), None)]))
    write(load, 'ico_png', b'\x02\x1f' + icon_file([(8, png(8), None), (16, icon_entry(16), None)]))
    write(load, 'cur', b'\x03\x20' + icon_file([(32, icon_entry(32), (5, 9))], cursor=True))

    text = os.path.join(HERE, 'corpus', 'draw_text')

    # The last header byte picks the engine's text: code page (bits 0-2),
    # wide text (3), guide (4-5: none, line, circle, bent circle), glyph
    # bitmaps (6), oversampling 1 (7).
    def header(height, weight, styles, face, flags, rect, origin, mode, with_origin, engine=0):
        return struct.pack('<hBBBIhhhhiBBB', height, weight, styles, face, flags, *rect, origin, mode, with_origin,
                           engine)

    write(text, 'prefix', header(-11, 100, 0, 0, 0x20, (0, 0, 64, 32), 0, 0, 0) + b'&File && more')
    write(text, 'wrap', header(-13, 175, 1, 1, 0x10, (2, 2, 40, 30), 0, 1, 0) +
          b'The quick brown fox jumps over the lazy dog')
    write(text, 'ellipsis_utf8', header(12, 100, 6, 2, 0x8025, (0, 0, 50, 20), 0, 0, 0) +
          'C:/Fen\u00eatre/\u20ac/\U0001F600.jpg'.encode())
    write(text, 'invalid_utf8', header(-16, 100, 0, 3, 0x15, (-5, -5, 70, 40), 0, 1, 0) + b'\xff\xfe\xc3 \xe2\x82 x\r\ny')
    write(text, 'far_origin', header(-20, 150, 2, 4, 0x0, (-2000, 0, 2000, 30), -2000000000, 0, 1) + b'far away text')
    write(text, 'engine_shift_jis_bitmaps', header(-16, 0, 0, 128, 0, (4, 4, 60, 60), 10, 40, 4, 0x42) +
          b'\x82\xa0A\x82')
    write(text, 'engine_mono_limit', header(-24, 20, 0, 128, 200, (0, 0, 64, 64), 2, 50, 4, 0xC0) + b'Ab g')
    write(text, 'engine_bent_circle', header(-16, 0, 0, 144, 0, (0, 0, 64, 64), -60, 20, 4, 0x30) + b'around')
    write(text, 'engine_wide_line', header(-16, 30, 0, 160, 0, (8, 8, 56, 56), 0, 0, 0, 0x18) +
          'Hi \u00e9'.encode('utf-16-le'))
    write(text, 'engine_utf8_outlines', header(-32, 0, 0, 130, 0, (10, 0, 50, 64), 5, 50, 4, 0x00) +
          'Fen\u00eatre \U0001F600 \xff'.encode('utf-8', 'surrogatepass')[:-1] + b'\xff')


if __name__ == '__main__':
    main()
