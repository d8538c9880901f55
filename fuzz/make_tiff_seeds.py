#!/usr/bin/env python3
"""Writes the small seed files of the TIFF fuzz target into fuzz/corpus/tiff:
one file per reading route (grey, bilevel, palette, colour, CMYK, CIELab,
tiled, oriented, 16-bit) and LZW-compressed files as the writer makes them
(with and without the horizontal predictor). Run from anywhere; rerunning
rewrites the same bytes."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'corpus', 'tiff')

SHORT, LONG = 3, 4


def lzw(data):
    """TIFF's LZW: codes most significant bit first, 9 to 12 bits wide, the
    width growing one code early, a clear code first and an end code last."""
    table = {bytes([i]): i for i in range(256)}
    next_code, width = 258, 9
    bits, count, out = 0, 0, bytearray()

    def emit(code):
        nonlocal bits, count
        bits = (bits << width) | code
        count += width
        while count >= 8:
            count -= 8
            out.append((bits >> count) & 0xFF)

    emit(256)
    word = b''
    for c in data:
        longer = word + bytes([c])
        if longer in table:
            word = longer
            continue
        emit(table[word])
        table[longer] = next_code
        next_code += 1
        if next_code == (1 << width) - 1 and width < 12:
            width += 1
        word = bytes([c])
    if word:
        emit(table[word])
    emit(257)
    if count:
        out.append((bits << (8 - count)) & 0xFF)
    return bytes(out)


def predict(data, width, spp):
    """Horizontal differencing of 8-bit samples, row by row."""
    row = width * spp
    out = bytearray(data)
    for start in range(0, len(data), row):
        for i in range(start + row - 1, start + spp - 1, -1):
            out[i] = (data[i] - data[i - spp]) & 0xFF
    return bytes(out)


def tiff(width, height, spp, bps, photometric, data, extra=(), tile=None, orientation=1, colormap=None,
         extrasamples=None, packbits=False, compressed=None):
    """Little-endian classic TIFF; data is the packed strip (or tiles, in order)."""
    entries = []

    def add(tag, typ, values):
        entries.append((tag, typ, list(values)))

    chunks = data if isinstance(data, list) else [data]
    add(256, LONG, [width])
    add(257, LONG, [height])
    add(258, SHORT, [bps] * spp)
    add(259, SHORT, [32773 if packbits else 5 if compressed else 1])
    add(262, SHORT, [photometric])
    add(274, SHORT, [orientation])
    add(277, SHORT, [spp])
    if tile:
        add(322, LONG, [tile[0]])
        add(323, LONG, [tile[1]])
    else:
        add(278, LONG, [height])
    if colormap:
        add(320, SHORT, colormap)
    if extrasamples:
        add(338, SHORT, extrasamples)
    for e in extra:
        add(*e)
    # Pixel data right after the header, the directory after it.
    offsets, blob = [], b''
    for c in chunks:
        if packbits:
            c = b''.join(bytes([min(127, len(c[i:i + 128]) - 1)]) + c[i:i + 128] for i in range(0, len(c), 128))
        offsets.append(8 + len(blob))
        blob += c
        if len(blob) % 2:
            blob += b'\0'
    if compressed:
        offsets, blob = [8], compressed
        if len(blob) % 2:
            blob += b'\0'
    counts = [len(compressed)] if compressed else [len(c) if not packbits else len(c) + (len(c) + 127) // 128
                                                   for c in chunks]
    add(324 if tile else 273, LONG, offsets)
    add(325 if tile else 279, LONG, counts)
    entries.sort()
    ifd_at = 8 + len(blob)
    extra_at = ifd_at + 2 + 12 * len(entries) + 4
    ifd, tail = b'', b''
    for tag, typ, values in entries:
        size = 2 if typ == SHORT else 4
        raw = b''.join(struct.pack('<H' if typ == SHORT else '<I', v) for v in values)
        if len(raw) <= 4:
            ifd += struct.pack('<HHI', tag, typ, len(values)) + raw.ljust(4, b'\0')
        else:
            ifd += struct.pack('<HHII', tag, typ, len(values), extra_at + len(tail))
            tail += raw
        del size
    return b'II*\0' + struct.pack('<I', ifd_at) + blob + struct.pack('<H', len(entries)) + ifd + b'\0\0\0\0' + tail


def ramp(n, scale=1):
    return bytes((i * scale) & 0xFF for i in range(n))


SEEDS = {
    'grey8': tiff(4, 3, 1, 8, 1, ramp(12, 20)),
    'grey8_packbits': tiff(4, 3, 1, 8, 1, ramp(12, 20), packbits=True),
    'white1': tiff(10, 2, 1, 1, 0, bytes([0xA5, 0xC0, 0x0F, 0x80])),
    'grey4': tiff(3, 2, 1, 4, 1, bytes([0x1F, 0x80, 0x23, 0x40])),
    'grey16': tiff(2, 2, 1, 16, 1, ramp(8, 37)),
    'greyalpha16': tiff(2, 1, 2, 16, 1, ramp(8, 41), extrasamples=[2]),
    'palette4': tiff(4, 1, 1, 4, 3, bytes([0x01, 0x23]),
                     colormap=[i * 4000 for i in range(16)] * 2 + [i * 100 for i in range(16)]),
    'rgb8': tiff(2, 2, 3, 8, 2, ramp(12, 19)),
    'rgba8': tiff(2, 1, 4, 8, 2, ramp(8, 33), extrasamples=[2]),
    'cmyk': tiff(2, 1, 4, 8, 5, ramp(8, 60)),
    'lab': tiff(3, 1, 3, 8, 8, bytes([255, 0, 0, 0, 0, 0, 128, 10, 246])),
    'tiled': tiff(20, 3, 1, 8, 1, [ramp(16 * 16, 3), ramp(16 * 16, 5)], tile=(16, 16)),
    'oriented6': tiff(3, 2, 1, 8, 1, ramp(6, 40), orientation=6),
    'palette1': tiff(12, 2, 1, 1, 3, bytes([0xA5, 0x30, 0x5A, 0xC0]),
                     colormap=[0, 65535, 0, 30000, 65535, 0]),
    'palette8': tiff(5, 2, 1, 8, 3, bytes([0, 1, 2, 254, 255, 9, 8, 7, 6, 5]),
                     colormap=[i * 257 for i in range(256)] + [(255 - i) * 257 for i in range(256)]
                     + [(i * 7 & 255) * 257 for i in range(256)]),
    'grey8_lzw': tiff(6, 4, 1, 8, 1, b'', compressed=lzw(bytes([7] * 12 + list(range(12))))),
    'rgb8_lzw_predictor': tiff(4, 3, 3, 8, 2, b'', extra=[(317, SHORT, [2])],
                               compressed=lzw(predict(ramp(36, 11), 4, 3))),
}

os.makedirs(OUT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(data)
