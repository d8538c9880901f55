#!/usr/bin/env python3
"""Writes the seeds of the line_socket target: header lines and bodies in
split and joined sends, CRLF and bare LF, lines cut by small destinations,
lines longer than the socket's buffer, peers that close mid-line or go quiet."""
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "line_socket")
CLOSE, TIMEOUT = b"\x00", b"\xff"


def line(size):
    return bytes([0, size])


def buffered(count):
    return bytes([(count % 16) * 2 + 1, count // 16])


def sends(*pieces):
    out = b""
    for piece in pieces:
        if piece in (CLOSE, TIMEOUT):
            out += piece
            continue
        while piece:
            out += bytes([min(len(piece), 254)]) + piece[:254]
            piece = piece[254:]
    return out


def seed(name, steps, *pieces):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(bytes([len(steps)]) + b"".join(steps) + sends(*pieces))


os.makedirs(HERE, exist_ok=True)
seed("header_then_body", [line(200), line(200), line(200), buffered(10)],
     b"HTTP/1.0 200 OK\r\nLength: 10\r\n\r\n0123456789")
seed("split_line", [line(64), line(64)], b"USER an", b"na\r", b"\nPASS x\n")
seed("joined_lines", [line(8)] * 4, b"a\nbb\r\nccc\n\n")
seed("bare_cr", [line(64)], b"one\rtwo\n")
seed("cut_lines", [line(5), line(1), line(0), line(64)], b"abcdefgh\nsecond\nthird\nfourth\n")
seed("over_long_line", [line(255), buffered(1000), line(255)], b"y" * 1200 + b"\nafter\n")
seed("buffer_full_exactly", [line(255), line(255)], b"x" * 999 + b"\n", b"z" * 1000)
seed("close_mid_line", [line(64), line(64), buffered(16)], b"complete\npart", CLOSE)
seed("timeout_mid_line", [line(64), buffered(4), line(64)], b"half", TIMEOUT, b"\n")
seed("large_body", [line(64), buffered(2100), buffered(4)],
     b"H\n" + b"a" * 700, b"b" * 700, b"c" * 700 + b"tail", CLOSE)
seed("body_timeout", [line(64), buffered(40), line(64)], b"H\nab", TIMEOUT, b"rest\n")
