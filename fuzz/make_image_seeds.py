#!/usr/bin/env python3
"""Writes the small seed files of the BMP and PNG fuzz targets into
fuzz/corpus/bmp and fuzz/corpus/png. Run from anywhere; rerunning rewrites
the same bytes."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def stride(width, bits):
    return (width * bits + 31) // 32 * 4


def bmp(width, height, bits, rows, header_size=40, compression=0, palette=None, masks=None, data=None):
    """rows: bottom-up list of row byte strings (padded here)."""
    palette = palette or []
    if header_size == 12:
        info = struct.pack('<IHHHH', 12, width, height, 1, bits)
        table = b''.join(bytes(e[:3]) for e in palette)
    else:
        info = struct.pack('<IiiHHIIiiII', header_size, width, height, 1, bits, compression, 0, 0, 0,
                           len(palette), 0)
        if header_size > 40:
            info += struct.pack('<III', *(masks or (0, 0, 0))) + b'\0' * (header_size - 52)
        elif masks:
            info += struct.pack('<III', *masks)
        table = b''.join(bytes(e) for e in palette)
    if data is None:
        data = b''.join(r + b'\0' * (stride(width, bits) - len(r)) for r in rows)
    offset = 14 + len(info) + len(table)
    return b'BM' + struct.pack('<IHHI', offset + len(data), 0, 0, offset) + info + table + data


def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))


def png(width, height, depth, colour, rows, plte=None, trns=None, interlace=0):
    out = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, depth, colour, 0, 0,
                                                             interlace))
    if plte:
        out += chunk(b'PLTE', b''.join(bytes(e) for e in plte))
    if trns:
        out += chunk(b'tRNS', trns)
    if interlace:
        # Adam7 passes of whole-byte pixels: (x start, y start, x step, y step).
        size = len(rows[0]) // width
        raw = b''
        for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
                               (0, 1, 1, 2)):
            for y in range(y0, height, dy):
                picked = b''.join(rows[y][x * size:(x + 1) * size] for x in range(x0, width, dx))
                if picked:
                    raw += b'\0' + picked
    else:
        raw = b''.join(b'\0' + r for r in rows)
    return out + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')


def write(folder, name, data):
    with open(os.path.join(HERE, 'corpus', folder, name), 'wb') as f:
        f.write(data)


def main():
    grey = [(i, i, i, 0) for i in range(0, 256, 85)]
    write('bmp', 'indexed1_white_first', bmp(9, 2, 1, [b'\xaa\x80', b'\x55\x00'], palette=[(255, 255, 255, 0),
                                                                                          (0, 0, 0, 0)]))
    write('bmp', 'indexed4_rle4', bmp(5, 3, 4, [], compression=2, palette=grey,
                                      data=bytes([4, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 0, 0, 2, 1, 0, 2, 0x77,
                                                  0, 1])))
    write('bmp', 'indexed8_rle8', bmp(4, 3, 8, [], compression=1, palette=grey,
                                      data=bytes([3, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 0, 0, 1])))
    write('bmp', 'core8', bmp(3, 2, 8, [b'\x00\x01\x02', b'\x03\x02\x01'], header_size=12,
                              palette=[(i, 255 - i, i // 2) for i in range(256)]))
    write('bmp', 'bgr16_565', bmp(2, 2, 16, [b'\x1f\x00\xe0\x07', b'\x00\xf8\xff\xff'], compression=3,
                                  masks=(0xF800, 0x07E0, 0x001F)))
    write('bmp', 'bgr24', bmp(3, 2, 24, [bytes(range(9)), bytes(range(9, 18))]))
    write('bmp', 'bgra32_v5', bmp(2, 2, 32, [bytes(range(8)), bytes(range(8, 16))], header_size=124,
                                  masks=(0xFF0000, 0xFF00, 0xFF)))
    write('bmp', 'truncated24', bmp(4, 4, 24, [bytes(12)] * 4)[:70])

    write('png', 'grey1', png(10, 2, 1, 0, [b'\xa5\x40', b'\x5a\x80']))
    write('png', 'palette4_trns', png(3, 2, 4, 3, [b'\x01\x20', b'\x34\x50'], plte=[(255, 0, 0), (0, 255, 0),
                                                                                    (0, 0, 255), (9, 9, 9),
                                                                                    (200, 100, 50), (1, 2, 3)],
                                      trns=b'\x00\x80'))
    write('png', 'grey8', png(2, 2, 8, 0, [b'\x00\xff', b'\x80\x40']))
    write('png', 'greyalpha8', png(2, 1, 8, 4, [b'\x10\x20\x30\x40']))
    write('png', 'rgb8_adam7', png(9, 9, 8, 2, [bytes((x * 7 + y) % 256 for x in range(27)) for y in range(9)],
                                   interlace=1))
    write('png', 'rgba8', png(2, 2, 8, 6, [bytes(range(8)), bytes(range(8, 16))]))
    write('png', 'grey16', png(1, 1, 16, 0, [b'\x12\x34']))


if __name__ == '__main__':
    main()
