#!/usr/bin/env python3
"""Writes the seeds of the main_window target: a few sessions of a user."""
import os
import random

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "main_window")

# Steps, as the target reads them.
CLICK, KEY, TYPE, WHEEL, SIZE, SYSTEM, COMMAND, CLOCK, WAIT, FOCUS = 0, 2, 4, 5, 6, 7, 8, 9, 10, 11
# Places in the target's tables.
INT_MIN, MINUS_ONE, ZERO, INT_MAX = 0, 1, 2, 7
MODE_ONE, MODE_THREE, MODE_MAX = 2, 4, 5
ESCAPE, RETURN, TAB, DOWN, DELETE, F = 2, 1, 0, 7, 12, 18
GO, STYLE, SAVE_AS, MAIL, ROTATE, GALLERY_GO = 17, 11, 15, 16, 3, 18
ABOUT, GALLERY_MODE, LOAD_PROJECT = 0, 1, 3
SHIFT, CONTROL = 1, 2


def edge(place):
    return bytes([1, place])


def settings(placement=None, popup=None, execution=MODE_ONE, image=MODE_THREE, no_photos=False):
    stored = (1 if placement else 0) | (4 if popup else 0) | (8 if no_photos else 0)
    out = bytes([stored])
    for values in (placement, popup):
        if values:
            out += b"".join(edge(v) for v in values)
    return out + edge(execution) + edge(image)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)


os.makedirs(HERE, exist_ok=True)
# Opened and closed at once.
write("empty", b"")
# The start-up wizard, answered; then a click in the grid, a move down, Go!
# and its wizard answered.
write("startup-and-go",
      settings() + bytes([CLOCK, 60, 1, WAIT, 0, CLICK, 5, 0, 40, 40, KEY, 0, DOWN, WAIT, 0,
                          COMMAND, GO, 2, WAIT, 0, KEY, 0, TAB, KEY, 0, RETURN]))
# Stored placements at the ends of the int range; the style popup, Save As
# and mail of the current photo, a turn, a resize and maximising.
write("extremes-and-commands",
      settings(placement=[INT_MIN, INT_MAX, MINUS_ONE, ZERO], popup=[INT_MAX, INT_MIN, ZERO, MINUS_ONE],
               execution=MODE_MAX, image=MODE_MAX)
      + bytes([KEY, CONTROL, F, 1, KEY, 0, ESCAPE, CLICK, 5, 0, 30, 30, COMMAND, STYLE, 0, KEY, 0, DOWN,
               KEY, 0, RETURN, COMMAND, SAVE_AS, COMMAND, MAIL, 3, COMMAND, ROTATE, WAIT, 0,
               SIZE, 1, 1, 2, 1, 2, 1, 5, 1, 6, SIZE, 0, 0, WHEEL, 100, 100, 12]))
# Gallery mode, a project to load (cancelled), the about box; no photos.
write("modes-and-about",
      settings(no_photos=True)
      + bytes([SYSTEM, GALLERY_MODE, SYSTEM, LOAD_PROJECT, SYSTEM, ABOUT, 2, COMMAND, GALLERY_GO, 1,
               TYPE, ord("5"), TYPE, ord("0"), KEY, SHIFT, DELETE]))
# Random sessions.
rng = random.Random(49)
for i in range(2):
    write("random%d" % i, bytes(rng.randrange(256) for _ in range(200)))
