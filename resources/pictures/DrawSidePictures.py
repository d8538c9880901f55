#!/usr/bin/env python3
"""Draws the 173 x 312 side pictures of the wizards' pages, all on one soft
blue panel with rounded, transparent corners, each saying its step with the
same few things: photographs, an arrow, and what the step makes of them.

Batch wizard:
- NamingSide.png, naming: a stack of photographs above the name tags they
  are saved under;
- BatchFormatSide.png, output file format: the photographs above three files
  told apart by the colour of their type chips, the first one chosen, and
  the slider of the format's options;
- BatchRunSide.png, output folder and run: the photographs going into a
  folder, and a progress bar under it.

Gallery wizard:
- GalleryTemplateSide.png, template: three page layouts, the middle one
  chosen, and the gallery page built in it;
- GalleryContentSide.png, texts: four entry boxes (title, copyright,
  description, home address) and the page where each text lands, in the
  same colour;
- GalleryThumbnailsSide.png, thumbnails: the photographs above a page of
  thumbnails measured in columns and rows, with the page dots under it;
- GalleryImagesSide.png, full-size images: the photographs above a page
  showing one large image with its width and height measured;
- GalleryOutputSide.png, output folder: the gallery page going into a
  folder, and a progress bar under it.

Startup wizard:
- StartupImagesSide.png, the images to start with: the photographs above
  the main window's grid of thumbnails, one of them selected.

Run it from anywhere; it writes the pictures beside itself. Only the
standard library is used, so the pictures can be redrawn on any machine."""

import math
import os
import struct
import zlib

WIDTH, HEIGHT = 173, 312
SUBSAMPLES = 3  # per axis, for smooth edges

PANEL_TOP = (229, 238, 249)
PANEL_BOTTOM = (193, 213, 238)
PANEL_RADIUS = 12.0
PANEL_EDGE = (160, 182, 210)

CARD_BORDER = (250, 250, 248)
CARD_OUTLINE = (150, 160, 175)
SKY_TOP = (120, 170, 230)
SKY_BOTTOM = (200, 225, 248)
SUN = (255, 214, 102)
HILL_NEAR = (86, 150, 84)
HILL_FAR = (132, 186, 120)

TAG = (255, 255, 255)
TAG_OUTLINE = (150, 165, 190)
CHIP = (53, 132, 228)
CHIP_TEXT = (255, 255, 255)
BAR = (176, 186, 200)
ARROW = (96, 124, 164)

# The other file types' chips, and the colours the gallery's texts keep from
# their entry boxes to the page.
CHIP_ORANGE = (232, 140, 52)
CHIP_GREEN = (64, 160, 92)
TEXT_DARK = (92, 104, 124)
LINK = (53, 132, 228)
COPYRIGHT = (150, 120, 196)

WINDOW_BAR = (232, 238, 247)
WINDOW_DOT = (176, 186, 200)
FOLDER_BACK = (226, 170, 60)
FOLDER_FRONT = (248, 204, 98)
FOLDER_RIM = (252, 222, 150)
FOLDER_OUTLINE = (196, 142, 44)
TRACK = (226, 232, 240)


def rounded_box(x, y, left, top, right, bottom, radius):
    """True inside the rounded rectangle."""
    if x < left or x >= right or y < top or y >= bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def rotated(x, y, cx, cy, degrees):
    """The point turned about (cx, cy) into a card's own upright frame."""
    a = math.radians(-degrees)
    dx, dy = x - cx, y - cy
    return cx + dx * math.cos(a) - dy * math.sin(a), cy + dx * math.sin(a) + dy * math.cos(a)


def mix(a, b, t):
    return tuple(p + (q - p) * t for p, q in zip(a, b))


def landscape(px, py, pw, ph, scale=1.0):
    """The picture every photograph shows: sky, sun, two hills; (px, py)
    inside a pw x ph picture whose hills and sun are `scale` times those of
    the photographs on the stack."""
    far = ph * 0.62 - 10 * scale * math.sin(px / pw * math.pi * 1.3 + 0.4)
    near = ph * 0.78 - 9 * scale * math.sin(px / pw * math.pi * 0.9 + 2.2)
    if py >= near:
        return HILL_NEAR
    if py >= far:
        return HILL_FAR
    if (px - pw * 0.72) ** 2 + (py - ph * 0.3) ** 2 <= (8.5 * scale) ** 2:
        return SUN
    return mix(SKY_TOP, SKY_BOTTOM, py / ph)


# Photographs: centre, size, turn in degrees; the last one lies on top.
CARDS = ((86, 98, 112, 84, -9.0), (88, 102, 112, 84, 5.0), (86, 106, 112, 84, -1.5))


def photo(x, y, card):
    cx, cy, w, h, turn = card
    ux, uy = rotated(x, y, cx, cy, turn)
    left, top = cx - w / 2, cy - h / 2
    if not (left <= ux < left + w and top <= uy < top + h):
        return None
    if ux < left + 1 or uy < top + 1 or ux >= left + w - 1 or uy >= top + h - 1:
        return CARD_OUTLINE
    border = 6 * w / 112  # the stack's cards are 112 wide
    if ux < left + border or uy < top + border or ux >= left + w - border or uy >= top + h - border:
        return CARD_BORDER
    return landscape(ux - (left + border), uy - (top + border), w - 2 * border, h - 2 * border, (w - 2 * border) / 100)


def thumbnail(x, y, left, top, right, bottom):
    """A small unframed photograph with a hairline edge."""
    if not (left <= x < right and top <= y < bottom):
        return None
    if x < left + 0.6 or y < top + 0.6 or x >= right - 0.6 or y >= bottom - 0.6:
        return CARD_OUTLINE
    return landscape(x - left, y - top, right - left, bottom - top, (right - left) / 100)


# Name tags: top of each, and how many bars of "name" stand before the number.
TAGS = ((190, 3), (230, 2), (270, 4))
TAG_LEFT, TAG_RIGHT, TAG_HEIGHT = 22, 151, 28


def digit_strokes(x, y, left, top, count):
    """Hollow strokes standing for digits or letters, 5 x 6 each, 8 apart."""
    for d in range(count):
        dl = left + d * 8
        if dl <= x < dl + 5 and top <= y < top + 6 and not (dl + 1 <= x < dl + 4 and top + 1 <= y < top + 5):
            return True
    return False


def tag(x, y, top, bars):
    if not rounded_box(x, y, TAG_LEFT, top, TAG_RIGHT, top + TAG_HEIGHT, 6):
        return None
    if not rounded_box(x, y, TAG_LEFT + 1, top + 1, TAG_RIGHT - 1, top + TAG_HEIGHT - 1, 5):
        return TAG_OUTLINE
    # The running number on its chip, three strokes standing for digits.
    chip_left, chip_top = TAG_LEFT + 7, top + 7
    if rounded_box(x, y, chip_left, chip_top, chip_left + 34, chip_top + 14, 4):
        if digit_strokes(x, y, chip_left + 6, chip_top + 4, 3):
            return CHIP_TEXT
        return CHIP
    # The name: a few grey bars of word length, then ".jpg" as a short one.
    bx = chip_left + 42
    for i in range(bars):
        length = min(14 + (i * 7) % 10, TAG_RIGHT - 9 - bx)
        if bx <= x < bx + length and top + 12 <= y < top + 16:
            return BAR
        bx += length + 4
    return TAG


def arrow(x, y, top=154, bottom=182):
    """A short arrow down the middle, from one thing to what it becomes."""
    cx = 86.5
    if top <= y < bottom - 10 and abs(x - cx) <= 2:
        return ARROW
    if bottom - 12 <= y < bottom and abs(x - cx) <= (bottom - y) * 0.75:
        return ARROW
    return None


def framed(x, y, left, top, right, bottom, radius, fill, outline=TAG_OUTLINE):
    """A rounded box with a one-pixel outline; None outside it."""
    if not rounded_box(x, y, left, top, right, bottom, radius):
        return None
    if not rounded_box(x, y, left + 1, top + 1, right - 1, bottom - 1, radius - 1):
        return outline
    return fill


def ring(x, y, left, top, right, bottom, width=2, radius=6, colour=CHIP):
    """The blue ring around what is chosen."""
    if rounded_box(x, y, left, top, right, bottom, radius) and not rounded_box(
            x, y, left + width, top + width, right - width, bottom - width, radius - width):
        return colour
    return None


def bar(x, y, left, top, right, bottom, colour):
    return colour if left <= x < right and top <= y < bottom else None


def window(x, y, left, top, right, bottom):
    """A web browser's window: a bar with three dots and the address, over a
    white page. Small windows get a thinner bar."""
    c = framed(x, y, left, top, right, bottom, 5 if right - left > 60 else 3, TAG)
    if c is not TAG:
        return c
    strip = 12 if right - left > 60 else 7
    if y >= top + strip:
        return TAG
    if y >= top + strip - 1:
        return TAG_OUTLINE
    middle = top + strip / 2
    dot = strip / 6
    for i in range(3):
        if (x - (left + strip / 2 + i * strip * 0.45)) ** 2 + (y - middle) ** 2 <= dot * dot:
            return WINDOW_DOT
    if rounded_box(x, y, left + strip * 1.9, middle - strip / 4, right - strip / 2, middle + strip / 4, strip / 4):
        return TAG
    return WINDOW_BAR


def double_arrow(x, y, start, end, across, horizontal):
    """A measuring arrow with a head at both ends, from start to end along
    one axis, `across` on the other."""
    along, off = (x, y - across) if horizontal else (y, x - across)
    if not (start <= along < end):
        return None
    if abs(off) <= 0.9 and start + 4 <= along < end - 4:
        return CHIP
    if along < start + 6 and abs(off) <= (along - start) * 0.7:
        return CHIP
    if along >= end - 6 and abs(off) <= (end - along) * 0.7:
        return CHIP
    return None


def first(*colours):
    """The first colour that is not None: the topmost of overlapping parts."""
    for c in colours:
        if c is not None:
            return c
    return None


# Page layouts, drawn into any rectangle (l, t, r, b): a small one on a
# template tile and a large one in the window showing the gallery.

def layout_grid(x, y, l, t, r, b, columns=3, rows=2):
    """A title bar over a grid of thumbnails."""
    w, h = r - l, b - t
    c = bar(x, y, l + w * 0.08, t + h * 0.06, l + w * 0.6, t + h * 0.06 + max(2.0, h * 0.07), CHIP)
    if c is not None:
        return c
    gap = w * 0.06
    cell_w = (w - gap * (columns + 1)) / columns
    grid_top = t + h * 0.22
    cell_h = (b - h * 0.06 - grid_top - gap * (rows - 1)) / rows
    for row in range(rows):
        for column in range(columns):
            cl = l + gap + column * (cell_w + gap)
            ct = grid_top + row * (cell_h + gap)
            c = thumbnail(x, y, cl, ct, cl + cell_w, ct + cell_h)
            if c is not None:
                return c
    return None


def layout_feature(x, y, l, t, r, b):
    """A title bar, one large image and a strip of three small ones."""
    w, h = r - l, b - t
    c = bar(x, y, l + w * 0.08, t + h * 0.06, l + w * 0.6, t + h * 0.06 + max(2.0, h * 0.07), CHIP)
    if c is not None:
        return c
    gap = w * 0.08
    c = thumbnail(x, y, l + gap, t + h * 0.22, r - gap, t + h * 0.66)
    if c is not None:
        return c
    small = (w - 4 * gap) / 3
    for i in range(3):
        sl = l + gap + i * (small + gap)
        c = thumbnail(x, y, sl, t + h * 0.72, sl + small, b - h * 0.07)
        if c is not None:
            return c
    return None


def layout_list(x, y, l, t, r, b):
    """A title bar over rows of a thumbnail and its lines of text."""
    w, h = r - l, b - t
    c = bar(x, y, l + w * 0.08, t + h * 0.06, l + w * 0.6, t + h * 0.06 + max(2.0, h * 0.07), CHIP)
    if c is not None:
        return c
    gap = w * 0.08
    row_h = (b - h * 0.06 - (t + h * 0.22) - 2 * gap) / 3
    for i in range(3):
        rt = t + h * 0.22 + i * (row_h + gap)
        c = thumbnail(x, y, l + gap, rt, l + gap + w * 0.34, rt + row_h)
        if c is not None:
            return c
        tl = l + 2 * gap + w * 0.34
        line = max(1.6, row_h * 0.16)
        c = first(bar(x, y, tl, rt + row_h * 0.15, r - gap, rt + row_h * 0.15 + line, BAR),
                  bar(x, y, tl, rt + row_h * 0.55, r - gap * 2.5, rt + row_h * 0.55 + line, BAR))
        if c is not None:
            return c
    return None


# The pictures: each a list of layers, a layer a function of the point that
# gives a colour or None; later layers lie on top.

def stack_layers():
    return [lambda x, y, card=card: photo(x, y, card) for card in CARDS]


def naming_layers():
    return stack_layers() + [arrow] + [lambda x, y, t=t: tag(x, y, *t) for t in TAGS]


# Output files: left edge, chip colour, letters on the chip; the first one is
# chosen.
FILES = ((24, CHIP, 3), (67, CHIP_ORANGE, 3), (110, CHIP_GREEN, 3))
FILE_TOP, FILE_WIDTH, FILE_HEIGHT, FILE_FOLD = 194, 39, 52, 10


def output_file(x, y, left, chip, letters):
    right, bottom = left + FILE_WIDTH, FILE_TOP + FILE_HEIGHT
    if not (left <= x < right and FILE_TOP <= y < bottom):
        return None
    # The folded corner: cut off beyond its diagonal, drawn as a flap inside.
    corner_x, corner_y = x - (right - FILE_FOLD), y - FILE_TOP
    if corner_x > corner_y:
        return None
    if corner_x >= 0 and corner_y < FILE_FOLD:
        return TAG_OUTLINE if corner_x >= corner_y - 1 or corner_y >= FILE_FOLD - 1 else WINDOW_BAR
    if x < left + 1 or y < FILE_TOP + 1 or x >= right - 1 or y >= bottom - 1:
        return TAG_OUTLINE
    c = thumbnail(x, y, left + 5, FILE_TOP + 12, right - 5, FILE_TOP + 32)
    if c is not None:
        return c
    chip_left, chip_top = left + 5, FILE_TOP + 37
    if rounded_box(x, y, chip_left, chip_top, right - 5, chip_top + 10, 3):
        return CHIP_TEXT if digit_strokes(x, y - 0.5, chip_left + 3.5, chip_top + 2, letters) else chip
    return TAG


def slider(x, y, top, share):
    """The format's options as one slider: a track filled up to its knob."""
    middle = top + 8
    knob = 24 + (149 - 24) * share
    c = framed(x, y, knob - 7, middle - 7, knob + 7, middle + 7, 7, TAG)
    if c is not None:
        return c
    if rounded_box(x, y, 24, middle - 2.5, 149, middle + 2.5, 2.5):
        return CHIP if x < knob else TRACK
    for i in range(6):
        tick = 24 + 2 + (149 - 28) * i / 5
        if abs(x - tick) <= 0.6 and middle + 8 <= y < middle + 12:
            return ARROW
    return None


def format_layers():
    chosen = FILES[0][0]
    return (stack_layers() + [arrow]
            + [lambda x, y: ring(x, y, chosen - 4, FILE_TOP - 4, chosen + FILE_WIDTH + 4,
                                 FILE_TOP + FILE_HEIGHT + 4, 2, 5)]
            + [lambda x, y, f=f: output_file(x, y, *f) for f in FILES]
            + [lambda x, y: slider(x, y, 264, 0.72)])


def folder(x, y, contents):
    """A folder with `contents` (layers) standing out of it."""
    c = first(framed(x, y, 30, 202, 72, 218, 4, FOLDER_BACK, FOLDER_OUTLINE),
              framed(x, y, 30, 208, 143, 270, 5, FOLDER_BACK, FOLDER_OUTLINE))
    # The front is a little wider at its foot, as if open.
    front_top, front_bottom = 226, 272
    spread = (y - front_top) / (front_bottom - front_top) * 4
    in_front = front_top <= y < front_bottom and 30 - spread <= x < 143 + spread
    if in_front:
        if rounded_box(x, y, 26, front_top, 147, front_bottom, 5) or front_top <= y < front_bottom - 5:
            edge = x < 30 - spread + 1 or x >= 143 + spread - 1 or y >= front_bottom - 1
            if y < front_top + 1 or edge:
                return FOLDER_OUTLINE
            return FOLDER_RIM if y < front_top + 3 else FOLDER_FRONT
    for layer in contents:
        inside = layer(x, y)
        if inside is not None:
            c = inside
    return c


def progress(x, y, top, share):
    c = framed(x, y, 22, top, 151, top + 14, 5, TAG)
    if c is not TAG:
        return c
    if x < 24 + (149 - 24) * share and rounded_box(x, y, 24, top + 2, 149, top + 12, 3):
        return CHIP
    return TAG


def run_layers():
    going_in = [lambda x, y: photo(x, y, (80, 214, 56, 40, -8.0)),
                lambda x, y: photo(x, y, (95, 217, 56, 40, 6.0))]
    return stack_layers() + [arrow, lambda x, y: folder(x, y, going_in), lambda x, y: progress(x, y, 282, 0.62)]


# Template tiles: left edge and layout; the middle one is chosen.
TILE_TOP, TILE_WIDTH, TILE_HEIGHT = 74, 40, 60
TILES = ((17, layout_grid), (66.5, layout_feature), (116, layout_list))


def tile(x, y, left, layout):
    right, bottom = left + TILE_WIDTH, TILE_TOP + TILE_HEIGHT
    c = window(x, y, left, TILE_TOP, right, bottom)
    if c is not TAG:
        return c
    return first(layout(x, y, left + 1, TILE_TOP + 7, right - 1, bottom - 1), TAG)


PAGE = (18, 190, 155, 298)  # the large window's rectangle below the arrow
PAGE_CONTENT = (19, 202, 154, 297)


def page(x, y):
    return window(x, y, *PAGE)


def template_layers():
    chosen = TILES[1][0]
    return ([lambda x, y: ring(x, y, chosen - 4, TILE_TOP - 4, chosen + TILE_WIDTH + 4, TILE_TOP + TILE_HEIGHT + 4, 2, 6)]
            + [lambda x, y, t=t: tile(x, y, *t) for t in TILES]
            + [arrow, page, lambda x, y: layout_feature(x, y, *PAGE_CONTENT)])


# The content page's entry boxes: top, height, and the text they hold (its
# colour and how many lines); the page shows each text in that colour.
FIELDS = ((34, 20, TEXT_DARK, 1), (60, 20, COPYRIGHT, 1), (86, 34, BAR, 2), (126, 20, LINK, 1))


def field(x, y, top, height, colour, lines, caret):
    c = framed(x, y, 22, top, 151, top + height, 4, TAG)
    if c is not TAG:
        return c
    for line in range(lines):
        lt = top + 8 + line * 10
        right = 118 if line == lines - 1 else 140
        if lt <= y < lt + 4 and 29 <= x < right:
            return colour
    if caret and 122 <= x < 123.5 and top + 4 <= y < top + height - 4:
        return ARROW
    return TAG


def content_page(x, y):
    l, t, r, b = PAGE_CONTENT
    # The title, large, in the title box's colour.
    c = bar(x, y, l + 10, t + 8, l + 92, t + 16, TEXT_DARK)
    if c is not None:
        return c
    # The description's lines.
    for i, right in enumerate((r - 10, r - 10, r - 40)):
        c = bar(x, y, l + 10, t + 24 + i * 8, right, t + 28 + i * 8, BAR)
        if c is not None:
            return c
    # Thumbnails, not what this step is about.
    for i in range(3):
        tl = l + 10 + i * 40
        c = thumbnail(x, y, tl, t + 50, tl + 35, t + 72)
        if c is not None:
            return c
    # The copyright line, and the link home, underlined.
    return first(bar(x, y, l + 10, t + 82, l + 58, t + 86, COPYRIGHT),
                 bar(x, y, r - 52, t + 81, r - 10, t + 85, LINK),
                 bar(x, y, r - 52, t + 87, r - 10, t + 88, LINK))


def content_layers():
    return ([lambda x, y, f=f, i=i: field(x, y, *f, i == 0) for i, f in enumerate(FIELDS)]
            + [arrow, page, content_page])


def thumbnails_page(x, y):
    l, t, r, b = PAGE_CONTENT
    columns, rows = 3, 2
    grid = (l + 20, t + 16, r - 10, t + 76)
    gap = 6
    cell_w = (grid[2] - grid[0] - gap * (columns - 1)) / columns
    cell_h = (grid[3] - grid[1] - gap * (rows - 1)) / rows
    for row in range(rows):
        for column in range(columns):
            cl = grid[0] + column * (cell_w + gap)
            ct = grid[1] + row * (cell_h + gap)
            c = thumbnail(x, y, cl, ct, cl + cell_w, ct + cell_h)
            if c is not None:
                return c
    # Columns measured above the grid, rows beside it.
    c = first(double_arrow(x, y, grid[0], grid[2], t + 8, True),
              double_arrow(x, y, grid[1], grid[3], l + 10, False))
    if c is not None:
        return c
    # The page dots: thumbnails per page, the first page shown.
    for i in range(4):
        dx = (l + r) / 2 - 18 + i * 12
        if (x - dx) ** 2 + (y - (t + 86)) ** 2 <= 3.2 ** 2:
            return CHIP if i == 0 else BAR
    return None


def thumbnails_layers():
    return stack_layers() + [arrow, page, thumbnails_page]


def images_page(x, y):
    l, t, r, b = PAGE_CONTENT
    picture = (l + 22, t + 8, r - 22, t + 70)
    c = thumbnail(x, y, *picture)
    if c is not None:
        return c
    # Its width measured under it, its height beside it.
    return first(double_arrow(x, y, picture[0], picture[2], t + 80, True),
                 double_arrow(x, y, picture[1], picture[3], l + 12, False))


def images_layers():
    return stack_layers() + [arrow, page, images_page]


GALLERY_WINDOW = (20, 44, 153, 146)


def output_layers():
    l, t, r, b = GALLERY_WINDOW
    going_in = [lambda x, y: window(x, y, 48, 192, 125, 244),
                lambda x, y: layout_grid(x, y, 49, 199, 124, 243)]
    return [lambda x, y: window(x, y, *GALLERY_WINDOW),
            lambda x, y: layout_grid(x, y, l + 1, t + 12, r - 1, b - 1),
            arrow,
            lambda x, y: folder(x, y, going_in),
            lambda x, y: progress(x, y, 282, 0.62)]


def startup_grid(x, y):
    l, t, r, b = PAGE_CONTENT
    columns, rows, gap = 4, 3, 6
    left, top, right, bottom = l + 9, t + 9, r - 9, b - 9
    cell_w = (right - left - gap * (columns - 1)) / columns
    cell_h = (bottom - top - gap * (rows - 1)) / rows
    for row in range(rows):
        for column in range(columns):
            cl = left + column * (cell_w + gap)
            ct = top + row * (cell_h + gap)
            c = thumbnail(x, y, cl, ct, cl + cell_w, ct + cell_h)
            if c is None and (row, column) == (1, 1):
                c = ring(x, y, cl - 3, ct - 3, cl + cell_w + 3, ct + cell_h + 3, 2, 3)
            if c is not None:
                return c
    return None


def startup_images_layers():
    return stack_layers() + [arrow, page, startup_grid]


PICTURES = (
    ("NamingSide.png", naming_layers),
    ("BatchFormatSide.png", format_layers),
    ("BatchRunSide.png", run_layers),
    ("GalleryTemplateSide.png", template_layers),
    ("GalleryContentSide.png", content_layers),
    ("GalleryThumbnailsSide.png", thumbnails_layers),
    ("GalleryImagesSide.png", images_layers),
    ("GalleryOutputSide.png", output_layers),
    ("StartupImagesSide.png", startup_images_layers),
)


def sample(x, y, layers):
    """Colour and alpha at one point."""
    if not rounded_box(x, y, 0, 0, WIDTH, HEIGHT, PANEL_RADIUS):
        return (0, 0, 0), 0.0
    colour = mix(PANEL_TOP, PANEL_BOTTOM, y / HEIGHT)
    if not rounded_box(x, y, 1, 1, WIDTH - 1, HEIGHT - 1, PANEL_RADIUS - 1):
        colour = PANEL_EDGE
    for layer in layers:
        c = layer(x, y)
        if c is not None:
            colour = c
    return colour, 1.0


def pixel(px, py, layers):
    r = g = b = a = 0.0
    for sy in range(SUBSAMPLES):
        for sx in range(SUBSAMPLES):
            colour, alpha = sample(px + (sx + 0.5) / SUBSAMPLES, py + (sy + 0.5) / SUBSAMPLES, layers)
            r += colour[0] * alpha
            g += colour[1] * alpha
            b += colour[2] * alpha
            a += alpha
    if a == 0:
        return (0, 0, 0, 0)
    return (round(r / a), round(g / a), round(b / a), round(255 * a / (SUBSAMPLES * SUBSAMPLES)))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(path, layers):
    rows = b"".join(b"\0" + bytes(c for px in range(WIDTH) for c in pixel(px, py, layers)) for py in range(HEIGHT))
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 9))
           + chunk(b"IEND", b""))
    with open(path, "wb") as out:
        out.write(png)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, layers in PICTURES:
        write_png(os.path.join(here, name), layers())


if __name__ == "__main__":
    main()
