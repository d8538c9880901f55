#!/usr/bin/env python3
"""Writes the small seed files of the GIF fuzz target into fuzz/corpus/gif.
Run from anywhere; rerunning rewrites the same bytes."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def lzw(indices, min_size):
    """GIF variable-length LZW: a clear code first, a clear code whenever the
    table is full, the end code last; codes packed least significant bit first."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    size, nxt, table = min_size + 1, clear + 2, {}
    acc, bits, out = 0, 0, bytearray()

    def put(code, n):
        nonlocal acc, bits
        acc |= code << bits
        bits += n
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8

    put(clear, size)
    prefix = None
    for v in indices:
        if prefix is None:
            prefix = v
            continue
        if (prefix, v) in table:
            prefix = table[(prefix, v)]
            continue
        put(prefix, size)
        if nxt < 4096:
            table[(prefix, v)] = nxt
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        else:
            put(clear, size)
            table, nxt, size = {}, clear + 2, min_size + 1
        prefix = v
    if prefix is not None:
        put(prefix, size)
    put(end, size)
    if bits:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = b''
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return out + b'\0'


def size_field(count):
    field = 0
    while (2 << field) < count:
        field += 1
    return field


def table(count):
    entries = b''.join(bytes([(i * 7 + 1) & 255, (255 - i) & 255, (i * 3) & 255]) for i in range(count))
    return entries + b'\0' * (3 * (2 << size_field(count)) - len(entries))


def header(width, height, colours):
    flags = 0x80 | size_field(colours) if colours else 0
    return b'GIF89a' + struct.pack('<HHBBB', width, height, flags, 0, 0) + (table(colours) if colours else b'')


def image(width, height, rows, min_size, left=0, top=0, interlaced=False, local=0):
    flags = (0x40 if interlaced else 0) | ((0x80 | size_field(local)) if local else 0)
    out = b',' + struct.pack('<HHHHB', left, top, width, height, flags) + (table(local) if local else b'')
    order = list(range(height))
    if interlaced:
        order = ([y for y in range(0, height, 8)] + [y for y in range(4, height, 8)] +
                 [y for y in range(2, height, 4)] + [y for y in range(1, height, 2)])
    pixels = [v for y in order for v in rows[y]]
    return out + bytes([min_size]) + sub_blocks(lzw(pixels, min_size))


def noise(width, height, colours, seed=1):
    rows = []
    for _ in range(height):
        row = []
        for _ in range(width):
            seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
            row.append((seed >> 16) % colours)
        rows.append(row)
    return rows


def main():
    folder = os.path.join(HERE, 'corpus', 'gif')
    os.makedirs(folder, exist_ok=True)
    seeds = {}
    seeds['indexed1_odd_width'] = header(13, 3, 2) + image(13, 3, noise(13, 3, 2), 2) + b';'
    seeds['indexed4_odd_width'] = header(5, 3, 16) + image(5, 3, noise(5, 3, 16), 4) + b';'
    seeds['indexed8'] = header(8, 8, 256) + image(8, 8, noise(8, 8, 256), 8) + b';'
    seeds['interlaced'] = header(3, 7, 16) + image(3, 7, [[y] * 3 for y in range(7)], 4, interlaced=True) + b';'
    seeds['transparent_looping'] = (header(4, 2, 4) +
                                    b'!\xfe\x05hello\x00' +
                                    b'!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00' +
                                    b'!\xf9\x04\x09\x0a\x00\x02\x00' +
                                    image(4, 2, [[0, 1, 2, 3], [3, 2, 1, 0]], 2) + b';')
    seeds['two_frames'] = (header(4, 3, 256) + image(4, 3, noise(4, 3, 256), 8) +
                           b'!\xf9\x04\x04\x0a\x00\x00\x00' +
                           image(2, 2, noise(2, 2, 256, 7), 8, left=1, top=1) + b';')
    seeds['local_table_off_screen_first'] = (header(4, 4, 0) + image(4, 4, noise(4, 4, 4), 2, left=2, local=4) +
                                             image(3, 3, noise(3, 3, 8), 3, local=8) + b';')
    whole = header(24, 24, 256) + image(24, 24, noise(24, 24, 256), 8) + b';'
    seeds['truncated'] = whole[:len(whole) * 2 // 3]
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
