#!/usr/bin/env python3
"""Writes the seeds of the folder_walks target: small trees of hostile names."""
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "folder_walks")
ENDS = ["", ".jpg", ".JPEG", ".qxm", ".qxst", ".QXM", ".png", ".txt"]
FOLDER, FILE, FIFO, LOOP, LINK = 0, 1, 3, 4, 5


def text(b):
    return bytes([len(b)]) + b


def name(base, end="", long=False):
    return bytes([ENDS.index(end) | (0x80 if long else 0)]) + text(base)


def step(kind, at, nm, *rest):
    return bytes([kind, at]) + nm + b"".join(rest)


def write(file, pattern, *steps):
    head = b"\x01" if pattern is None else b"\x00" + text(pattern)
    with open(os.path.join(HERE, file), "wb") as out:
        out.write(head + b"".join(steps))


os.makedirs(HERE, exist_ok=True)
# Folders 1 (a) and 2 (a/b); names that are not UTF-8, hold a newline or
# fill a whole name; a loop back to the root and a link to nothing.
write("hostile_names", None,
      step(FOLDER, 0, name(b"a")),
      step(FOLDER, 1, name(b"b")),
      step(FILE, 0, name(b"\xff\xfe", ".jpg"), text(b"\xff\xd8"), text(b"")),
      step(FILE, 1, name(b"line\nbreak", ".qxst"), text(b"x"), text(b"")),
      step(FILE, 0, name(b"Upper", ".QXM"), text(b"<a/>"), text(b"")),
      step(FOLDER, 2, name(b"L", "", True)),
      step(FILE, 2, name(b"l", ".png", True), text(b""), text(b"")),
      step(LOOP, 2, name(b"up"), b"\x02"),
      step(LOOP, 1, name(b"self"), b"\x00"),
      step(LINK, 0, name(b"dangling", ".jpg"), b"\x00"),
      step(LINK, 0, name(b"alias", ".qxst"), b"\x01", name(b"line\nbreak", ".qxst")),
      step(FILE, 0, name(b".hidden", ".jpg"), text(b""), text(b"")))
# FIFOs named as every walker's files, at the top and below.
write("fifos", b"*.*",
      step(FOLDER, 0, name(b"deep")),
      step(FIFO, 0, name(b"pipe", ".jpg")),
      step(FIFO, 0, name(b"pipe", ".qxst")),
      step(FIFO, 0, name(b"pipe", ".qxm")),
      step(FIFO, 1, name(b"pipe", ".QXM")),
      step(LINK, 1, name(b"to pipe", ".qxm"), b"\x01", name(b"pipe", ".QXM")))
