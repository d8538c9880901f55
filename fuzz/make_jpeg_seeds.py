#!/usr/bin/env python3
"""Writes the small seed files of the JPEG fuzz targets into fuzz/corpus/jpeg
and fuzz/corpus/jpeg_transform (which adds pictures whose sizes are not whole
block groups, and ones smaller than a block group).
A tiny encoder of its own (forward DCT, one quantisation table, simple
canonical Huffman tables) makes baseline, restart-marker, progressive and
CMYK files, and files with EXIF blocks (one with an embedded thumbnail) and
comments. Run from anywhere; rerunning rewrites the same bytes."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

ZIGZAG = sorted(((x, y) for x in range(8) for y in range(8)),
                key=lambda p: (p[0] + p[1], p[1] if (p[0] + p[1]) % 2 == 1 else p[0]))
QUANT = [4 + i // 4 for i in range(64)]  # in zigzag order

# Canonical tables that hold every symbol a scan can need: the 12 DC
# categories at 4 bits, EOB, ZRL and every run/size pair at 8 bits.
DC_SYMBOLS = list(range(12))
DC_BITS = [0, 0, 0, 12] + [0] * 12
AC_SYMBOLS = [0x00, 0xF0] + [(run << 4) | size for run in range(16) for size in range(1, 11)]
AC_BITS = [0] * 7 + [len(AC_SYMBOLS)] + [0] * 8


def canonical(bits, symbols):
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[symbols[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


DC_CODES = canonical(DC_BITS, DC_SYMBOLS)
AC_CODES = canonical(AC_BITS, AC_SYMBOLS)


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc = self.n = 0

    def align(self):
        while self.n:
            self.put(1, 1)


def category(v):
    return abs(v).bit_length()


def put_value(bits, v):
    s = category(v)
    if s:
        bits.put(v if v > 0 else v + (1 << s) - 1, s)


def quantised_block(samples):
    """samples: 8x8 rows of 0..255; returns 64 quantised coefficients in zigzag order."""
    coeffs = []
    for u, v in ZIGZAG:
        total = 0.0
        for y in range(8):
            for x in range(8):
                total += (samples[y][x] - 128) * math.cos((2 * x + 1) * u * math.pi / 16) * \
                         math.cos((2 * y + 1) * v * math.pi / 16)
        cu = 1 / math.sqrt(2) if u == 0 else 1.0
        cv = 1 / math.sqrt(2) if v == 0 else 1.0
        coeffs.append(0.25 * cu * cv * total)
    return [int(round(c / q)) for c, q in zip(coeffs, QUANT)]


def put_dc(bits, diff):
    code, length = DC_CODES[category(diff)]
    bits.put(code, length)
    put_value(bits, diff)


def put_ac(bits, coeffs):
    run = 0
    for c in coeffs:
        if c == 0:
            run += 1
            continue
        while run > 15:
            bits.put(*AC_CODES[0xF0])
            run -= 16
        code, length = AC_CODES[(run << 4) | category(c)]
        bits.put(code, length)
        put_value(bits, c)
        run = 0
    if run:
        bits.put(*AC_CODES[0x00])


def segment(marker, body):
    return bytes([0xFF, marker]) + struct.pack('>H', len(body) + 2) + body


def tables(table_count):
    dqt = segment(0xDB, bytes([0]) + bytes(QUANT))
    dht = b''
    for t in range(table_count):
        dht += segment(0xC4, bytes([0x00 | t]) + bytes(DC_BITS) + bytes(DC_SYMBOLS))
        dht += segment(0xC4, bytes([0x10 | t]) + bytes(AC_BITS) + bytes(AC_SYMBOLS))
    return dqt + dht


def frame(marker, width, height, sampling):
    body = struct.pack('>BHHB', 8, height, width, len(sampling))
    for i, (h, v) in enumerate(sampling):
        body += bytes([i + 1, (h << 4) | v, 0])
    return segment(marker, body)


def scan_header(components, ss=0, se=63):
    body = bytes([len(components)])
    for c in components:
        body += bytes([c + 1, 0x00])
    return segment(0xDA, body + bytes([ss, se, 0]))


def blocks_of(plane, width, height, bx, by):
    return [[plane[min(by * 8 + y, height - 1)][min(bx * 8 + x, width - 1)] for x in range(8)] for y in range(8)]


def baseline(planes, width, height, sampling, marker=0xC0, restart=0, extra=b''):
    """planes: one 2-D list per component at its own resolution."""
    hmax = max(h for h, _ in sampling)
    vmax = max(v for _, v in sampling)
    mcus_x = -(-width // (8 * hmax))
    mcus_y = -(-height // (8 * vmax))
    bits = Bits()
    pred = [0] * len(planes)
    out = b''
    count = 0
    for my in range(mcus_y):
        for mx in range(mcus_x):
            if restart and count and count % restart == 0:
                bits.align()
                out += bytes(bits.out) + bytes([0xFF, 0xD0 + (count // restart - 1) % 8])
                bits = Bits()
                pred = [0] * len(planes)
            for c, (h, v) in enumerate(sampling):
                plane = planes[c]
                ph, pw = len(plane), len(plane[0])
                for by in range(v):
                    for bx in range(h):
                        q = quantised_block(blocks_of(plane, pw, ph, mx * h + bx, my * v + by))
                        put_dc(bits, q[0] - pred[c])
                        pred[c] = q[0]
                        put_ac(bits, q[1:])
            count += 1
    bits.align()
    out += bytes(bits.out)
    dri = segment(0xDD, struct.pack('>H', restart)) if restart else b''
    return (b'\xFF\xD8' + extra + tables(1) + frame(marker, width, height, sampling) + dri +
            scan_header(range(len(planes))) + out + b'\xFF\xD9')


def progressive(planes, width, height):
    """Every component at full resolution: a DC scan over all, then one AC scan each."""
    bw, bh = -(-width // 8), -(-height // 8)
    coeffs = [[quantised_block(blocks_of(p, width, height, bx, by)) for by in range(bh) for bx in range(bw)]
              for p in planes]
    out = b''
    bits = Bits()
    pred = [0] * len(planes)
    for i in range(bw * bh):
        for c in range(len(planes)):
            put_dc(bits, coeffs[c][i][0] - pred[c])
            pred[c] = coeffs[c][i][0]
    bits.align()
    out += scan_header(range(len(planes)), 0, 0) + bytes(bits.out)
    for c in range(len(planes)):
        bits = Bits()
        for block in coeffs[c]:
            put_ac(bits, block[1:])
        bits.align()
        out += scan_header([c], 1, 63) + bytes(bits.out)
    return (b'\xFF\xD8' + tables(1) + frame(0xC2, width, height, [(1, 1)] * len(planes)) + out + b'\xFF\xD9')


def ramp(width, height, fx, fy, offset=0):
    return [[(offset + x * fx + y * fy) % 256 for x in range(width)] for y in range(height)]


def exif_block(order, main_width, thumbnail=None):
    """A TIFF block with IFD0 (make, model, orientation, EXIF pointer), an EXIF
    IFD (date, ISO, exposure, user comment) and, with a thumbnail, IFD1."""
    e = '<' if order == b'II' else '>'
    data = bytearray()
    entries0 = [(0x010F, 2, b'Quillix\0'), (0x0110, 2, b'Seed camera\0'), (0x0112, 3, 6),
                (0x8769, 4, None)]
    exif = [(0x9003, 2, b'2021:06:05 10:20:30\0'), (0x8827, 3, 2), (0x829A, 5, (1, 125)),
            (0x9286, 7, b'ASCII\0\0\0Hello   '), (0xA002, 4, main_width)]

    def ifd_size(n):
        return 2 + 12 * n + 4

    ifd0 = 8
    exif_at = ifd0 + ifd_size(len(entries0))
    ifd1 = exif_at + ifd_size(len(exif))
    heap = ifd1 + (ifd_size(2) if thumbnail else 0)
    blobs = bytearray()

    def entry(tag, fmt, value, sub_offset=0):
        nonlocal blobs
        if fmt == 2 or fmt == 7:
            count = len(value)
            if count <= 4:
                raw = value.ljust(4, b'\0')
            else:
                raw = struct.pack(e + 'I', heap + len(blobs))
                blobs += value
        elif fmt == 3:
            count, raw = 1, struct.pack(e + 'HH', value, 0)
        elif fmt == 4:
            count, raw = 1, struct.pack(e + 'I', sub_offset if value is None else value)
        else:
            count, raw = 1, struct.pack(e + 'I', heap + len(blobs))
            blobs += struct.pack(e + 'II', *value)
        return struct.pack(e + 'HHI', tag, fmt, count) + raw

    def directory(items, next_link, sub_offset=0):
        out = struct.pack(e + 'H', len(items))
        for item in items:
            out += entry(*item, sub_offset=sub_offset)
        return out + struct.pack(e + 'I', next_link)

    d0 = directory(entries0, ifd1 if thumbnail else 0, exif_at)
    d1 = directory(exif, 0)
    d2 = b''
    if thumbnail:
        # The thumbnail goes after the other values.
        thumb_offset = heap + len(blobs)
        d2 = (struct.pack(e + 'H', 2) + struct.pack(e + 'HHII', 0x0201, 4, 1, thumb_offset) +
              struct.pack(e + 'HHII', 0x0202, 4, 1, len(thumbnail)) + struct.pack(e + 'I', 0))
        blobs += thumbnail
    data += order + struct.pack(e + 'HI', 42, ifd0) + d0 + d1 + d2 + blobs
    return segment(0xE1, b'Exif\0\0' + bytes(data))


def jfif():
    return segment(0xE0, b'JFIF\0' + bytes([1, 1, 0, 0, 1, 0, 1, 0, 0]))


def main():
    folder = os.path.join(HERE, 'corpus', 'jpeg')
    os.makedirs(folder, exist_ok=True)
    grey = ramp(16, 16, 13, 7)
    y, cb, cr = ramp(32, 16, 5, 9), ramp(16, 8, 20, 3, 60), ramp(16, 8, 3, 25, 200)
    thumbnail = baseline([ramp(8, 6, 30, 11)], 8, 6, [(1, 1)])
    seeds = {
        'grey_baseline': baseline([grey], 16, 16, [(1, 1)], extra=jfif()),
        'ycc420_restart': baseline([y, cb, cr], 32, 16, [(2, 2), (1, 1), (1, 1)], restart=1),
        'cmyk_adobe': baseline([ramp(8, 8, 30, 1, k) for k in (0, 64, 128, 255)], 8, 8, [(1, 1)] * 4,
                               extra=segment(0xEE, b'Adobe' + bytes([0, 100, 0, 0, 0, 0, 0]))),
        'progressive_rgb': progressive([ramp(16, 8, 15, 4), ramp(16, 8, 3, 30), ramp(16, 8, 8, 8)], 16, 8),
        'exif_thumbnail_le': baseline([grey], 16, 16, [(1, 1)], extra=exif_block(b'II', 16, thumbnail)),
        'exif_be_comments': baseline([grey], 16, 16, [(1, 1)],
                                     extra=jfif() + exif_block(b'MM', 16) + segment(0xFE, b'first\r\nline\x01') +
                                     segment(0xFE, b'second')),
    }
    seeds['truncated'] = seeds['ycc420_restart'][:-40]
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)

    transform = {name: seeds[name] for name in ('cmyk_adobe', 'exif_be_comments', 'exif_thumbnail_le',
                                                 'progressive_rgb', 'ycc420_restart')}
    transform['ycc420_21x13'] = baseline([ramp(21, 13, 7, 5), ramp(11, 7, 20, 3, 60), ramp(11, 7, 3, 25, 200)],
                                         21, 13, [(2, 2), (1, 1), (1, 1)])
    transform['grey_13x11'] = baseline([ramp(13, 11, 9, 17)], 13, 11, [(1, 1)], extra=jfif())
    transform['ycc420_12x10_inside_one_group'] = baseline(
        [ramp(12, 10, 11, 6), ramp(6, 5, 20, 3, 60), ramp(6, 5, 3, 25, 200)], 12, 10, [(2, 2), (1, 1), (1, 1)])
    transform['grey_5x3_inside_one_block'] = baseline([ramp(5, 3, 40, 30)], 5, 3, [(1, 1)])
    folder = os.path.join(HERE, 'corpus', 'jpeg_transform')
    os.makedirs(folder, exist_ok=True)
    for name, data in transform.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
