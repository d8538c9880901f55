#!/usr/bin/env python3
"""Draws the main window's pictures, the startup wizard's two mode pictures,
the program's icon and the About box's picture, all in one style: things
outlined in dark ink and filled in light colours, signs (arrows, crosses,
badges) in the strong blue, red, green and gold of the zoom buttons.

16 x 16 button pictures, on a transparent ground (they are also shown beside
menu commands):
- SaveStyle.png: a floppy disk with a gold star, the style kept as a preset;
- RotateCounterClockwise.png, RotateClockwise.png: a curved arrow;
- DeleteStyle.png: a red cross (also beside "Remove Selected");
- Help.png: a question mark on a blue disc;
- SaveAs.png: a floppy disk with a pencil;
- MoveUp.png, MoveDown.png: an arrow up and down;
- Web.png: a globe;
- BatchWizard.png: a stack of photographs with a green "go" badge;
- GalleryWizard.png: a web page showing a grid of photographs;
- Mail.png: an envelope;
- RemoveAll.png: a grid of photographs with a red cross.

220 x 160 pictures of the startup wizard's mode page, on a soft blue panel
with transparent rounded corners like the wizards' side pictures:
- StartupGallery.png: photographs becoming a web gallery;
- StartupBatch.png: photographs becoming framed, resized copies in a folder.

Quillix.ico: the program's icon, a photograph with a quill lying across it,
at 16 x 16 and 32 x 32 (32-bit pictures with their masks).

About.bmp: the About box's 182 x 182 picture, the icon's photograph and quill
drawn large on the panel, as a 24-bit bitmap whose corners are the dialog's
face colour.

Run it from anywhere; it writes the pictures beside itself. Only the standard
library is used, so the pictures can be redrawn on any machine."""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SUBSAMPLES = 4  # per axis, for smooth edges

INK = (46, 52, 54)
PAPER = (255, 255, 255)
GREY = (154, 153, 150)
LIGHT_GREY = (222, 221, 218)
FACE = (246, 245, 244)  # the dialogs' face colour

BLUE = (28, 113, 216)
BLUE_MID = (53, 132, 228)
BLUE_PALE = (222, 235, 250)
BLUE_DARK = (26, 95, 180)
RED = (224, 27, 36)
RED_DARK = (165, 29, 45)
GREEN = (38, 162, 105)
GREEN_DARK = (26, 120, 76)
GOLD = (245, 194, 17)
GOLD_DARK = (200, 140, 10)
BEIGE = (246, 220, 172)

SKY_TOP = (120, 170, 230)
SKY_BOTTOM = (200, 225, 248)
SUN = (255, 214, 102)
HILL_NEAR = (86, 150, 84)
HILL_FAR = (132, 186, 120)

PANEL_TOP = (229, 238, 249)
PANEL_BOTTOM = (193, 213, 238)
PANEL_EDGE = (160, 182, 210)
FOLDER_BACK = (226, 170, 60)
FOLDER_FRONT = (248, 204, 98)
FOLDER_OUTLINE = (196, 142, 44)
SHADOW = (60, 70, 90)


# ---------------------------------------------------------------------------
# Shapes: a test of a point and a box outside which the test is false.


class Shape:
    def __init__(self, inside, box):
        self.inside = inside
        self.box = box  # left, top, right, bottom

    def __or__(self, other):
        return Shape(lambda x, y: self.inside(x, y) or other.inside(x, y),
                     (min(self.box[0], other.box[0]), min(self.box[1], other.box[1]),
                      max(self.box[2], other.box[2]), max(self.box[3], other.box[3])))

    def __sub__(self, other):
        return Shape(lambda x, y: self.inside(x, y) and not other.inside(x, y), self.box)

    def __and__(self, other):
        return Shape(lambda x, y: self.inside(x, y) and other.inside(x, y),
                     (max(self.box[0], other.box[0]), max(self.box[1], other.box[1]),
                      min(self.box[2], other.box[2]), min(self.box[3], other.box[3])))


def rect(left, top, right, bottom):
    return Shape(lambda x, y: left <= x < right and top <= y < bottom, (left, top, right, bottom))


def rounded(left, top, right, bottom, radius):
    def inside(x, y):
        if not (left <= x < right and top <= y < bottom):
            return False
        cx = min(max(x, left + radius), right - radius)
        cy = min(max(y, top + radius), bottom - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return Shape(inside, (left, top, right, bottom))


def circle(cx, cy, radius):
    return Shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius,
                 (cx - radius, cy - radius, cx + radius, cy + radius))


def ellipse(cx, cy, rx, ry):
    return Shape(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0,
                 (cx - rx, cy - ry, cx + rx, cy + ry))


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return Shape(inside, (min(xs), min(ys), max(xs), max(ys)))


def segment_distance(x, y, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def line(a, b, width):
    """A stroke with round ends."""
    half = width / 2
    return Shape(lambda x, y: segment_distance(x, y, a, b) <= half,
                 (min(a[0], b[0]) - half, min(a[1], b[1]) - half, max(a[0], b[0]) + half, max(a[1], b[1]) + half))


def arc(cx, cy, radius, width, start, end):
    """A stroke along a circle from angle `start` to `end` (degrees, growing
    clockwise on screen), with flat ends."""
    half = width / 2

    def inside(x, y):
        if abs(math.hypot(x - cx, y - cy) - radius) > half:
            return False
        angle = math.degrees(math.atan2(y - cy, x - cx))
        return (angle - start) % 360 <= (end - start) % 360
    r = radius + half
    return Shape(inside, (cx - r, cy - r, cx + r, cy + r))


def star(cx, cy, outer, inner, points=5, turn=-90.0):
    corners = []
    for i in range(points * 2):
        radius = outer if i % 2 == 0 else inner
        angle = math.radians(turn + i * 180.0 / points)
        corners.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    return polygon(corners)


def grown(points, by):
    """A convex polygon pushed out from its centre by `by` pixels, for the
    gap cut around a badge."""
    cx = sum(p[0] for p in points) / len(points)
    cy = sum(p[1] for p in points) / len(points)
    out = []
    for x, y in points:
        d = math.hypot(x - cx, y - cy) or 1.0
        out.append((x + (x - cx) / d * by, y + (y - cy) / d * by))
    return out


# ---------------------------------------------------------------------------
# Pictures: straight RGBA in floats, painted layer by layer.


class Picture:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[(0.0, 0.0, 0.0, 0.0)] * width for _ in range(height)]

    def _cover(self, shape, px, py):
        hits = 0
        for sy in range(SUBSAMPLES):
            for sx in range(SUBSAMPLES):
                hits += shape.inside(px + (sx + 0.5) / SUBSAMPLES, py + (sy + 0.5) / SUBSAMPLES)
        return hits / (SUBSAMPLES * SUBSAMPLES)

    def _span(self, shape):
        left, top, right, bottom = shape.box
        return (range(max(0, int(math.floor(top))), min(self.height, int(math.ceil(bottom)) + 1)),
                range(max(0, int(math.floor(left))), min(self.width, int(math.ceil(right)) + 1)))

    def paint(self, shape, colour, opacity=1.0):
        """Lays `colour` (a colour, or a function of the point giving one)
        over the picture where the shape is."""
        rows, columns = self._span(shape)
        for py in rows:
            row = self.pixels[py]
            for px in columns:
                cover = self._cover(shape, px, py) * opacity
                if cover <= 0:
                    continue
                c = colour(px + 0.5, py + 0.5) if callable(colour) else colour
                r, g, b, a = row[px]
                out_a = cover + a * (1 - cover)
                mixed = tuple((c[i] * cover + (r, g, b)[i] * a * (1 - cover)) / out_a for i in range(3))
                row[px] = mixed + (out_a,)

    def erase(self, shape):
        """Makes the picture transparent where the shape is: the gap around
        a badge, so it reads over whatever lies under it."""
        rows, columns = self._span(shape)
        for py in rows:
            row = self.pixels[py]
            for px in columns:
                cover = self._cover(shape, px, py)
                if cover > 0:
                    r, g, b, a = row[px]
                    row[px] = (r, g, b, a * (1 - cover))

    def outlined(self, outer, inner, fill, ink=INK):
        self.paint(outer, ink)
        self.paint(inner, fill)

    def rgba(self):
        return [[tuple(int(round(v)) for v in p[:3]) + (int(round(p[3] * 255)),) for p in row] for row in self.pixels]

    def over(self, ground):
        """The picture laid on a plain colour, without alpha."""
        return [[tuple(int(round(p[i] * p[3] + ground[i] * (1 - p[3]))) for i in range(3)) for p in row]
                for row in self.pixels]


def mix(a, b, t):
    return tuple(p + (q - p) * t for p, q in zip(a, b))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_bytes(rows):
    width, height = len(rows[0]), len(rows)
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)


# ---------------------------------------------------------------------------
# Things the pictures share.


def landscape(left, top, right, bottom):
    """The colour function of the photograph every picture shows: sky, sun
    and two hills, scaled into the rectangle."""
    w, h = right - left, bottom - top

    def colour(x, y):
        u, v = (x - left) / w, (y - top) / h
        if v >= 0.80 - 0.10 * math.sin(u * math.pi * 0.9 + 2.2):
            return HILL_NEAR
        if v >= 0.62 - 0.13 * math.sin(u * math.pi * 1.3 + 0.4):
            return HILL_FAR
        if ((u - 0.72) * w) ** 2 + ((v - 0.30) * h) ** 2 <= (0.16 * h) ** 2:
            return SUN
        return mix(SKY_TOP, SKY_BOTTOM, v)
    return colour


def photograph(p, left, top, right, bottom, border=1.0, ink=INK):
    """A print: ink edge, white border, the landscape inside."""
    p.paint(rect(left, top, right, bottom), ink)
    p.paint(rect(left + 1, top + 1, right - 1, bottom - 1), PAPER)
    inner = (left + 1 + border, top + 1 + border, right - 1 - border, bottom - 1 - border)
    p.paint(rect(*inner), landscape(*inner))


def floppy(p):
    body = [(1, 1), (12, 1), (15, 4), (15, 15), (1, 15)]
    p.paint(polygon(body), INK)
    p.paint(polygon([(2, 2), (11.6, 2), (14, 4.4), (14, 14), (2, 14)]), BLUE_MID)
    # The shutter with its window, and the label.
    p.paint(rect(4, 2, 11, 6), LIGHT_GREY)
    p.paint(rect(8, 3, 10, 5), BLUE_DARK)
    p.paint(rect(3, 8, 13, 14), PAPER)
    p.paint(rect(4.5, 10, 11.5, 11), GREY)
    p.paint(rect(4.5, 12, 9.5, 13), GREY)


def cross(p, cx, cy, arm, width, colour):
    p.paint(line((cx - arm, cy - arm), (cx + arm, cy + arm), width)
            | line((cx - arm, cy + arm), (cx + arm, cy - arm), width), colour)


def curved_arrow(p, clockwise):
    """Three quarters of a circle with a head at its upper end, pointing the
    way the picture turns."""
    cx, cy, radius, width = 8.0, 8.5, 5.0, 2.2
    # Clockwise the stroke runs from the right, under and round to the top,
    # and the head points right; the other way is its mirror image.
    p.paint(arc(cx, cy, radius, width, -10.0, 262.0), BLUE)
    end = math.radians(262.0)
    ex, ey = cx + radius * math.cos(end), cy + radius * math.sin(end)
    # The head: a triangle across the stroke, its tip ahead along it.
    tip = (ex + 4.6, ey + 0.2)
    head = [(ex - 0.6, ey - 4.0), tip, (ex - 0.6, ey + 4.0)]
    p.paint(polygon(head), BLUE)
    if not clockwise:
        for row in p.pixels:
            row.reverse()


def straight_arrow(p, up):
    shaft = rect(6, 7, 10, 14.5)
    head = polygon([(1.5, 8.5), (8, 1.5), (14.5, 8.5)])
    p.paint(shaft | head, BLUE)
    if not up:
        p.pixels.reverse()


def envelope(p, left, top, right, bottom, fill=PAPER):
    p.outlined(rect(left, top, right, bottom), rect(left + 1, top + 1, right - 1, bottom - 1), fill)
    middle = (left + right) / 2
    fold_y = top + (bottom - top) * 0.58
    # The flap, and the two folds from the lower corners.
    p.paint(line((left + 1.5, top + 1.5), (middle, fold_y), 1.0)
            | line((right - 1.5, top + 1.5), (middle, fold_y), 1.0), INK)
    p.paint(line((left + 1.5, bottom - 1.5), (middle - 2.5, fold_y - 1.6), 0.8)
            | line((right - 1.5, bottom - 1.5), (middle + 2.5, fold_y - 1.6), 0.8), GREY)


def browser_window(p, left, top, right, bottom, bar):
    """A web page: ink edge, a blue title bar `bar` high, a white page."""
    p.paint(rect(left, top, right, bottom), INK)
    p.paint(rect(left + 1, top + 1, right - 1, top + bar), BLUE_MID)
    p.paint(rect(left + 1, top + bar, right - 1, bottom - 1), PAPER)


def thumbnail_grid(p, left, top, right, bottom, columns, rows, gap):
    """Unframed photographs in a grid filling the rectangle."""
    cell_w = (right - left - gap * (columns - 1)) / columns
    cell_h = (bottom - top - gap * (rows - 1)) / rows
    for row in range(rows):
        for column in range(columns):
            l = left + column * (cell_w + gap)
            t = top + row * (cell_h + gap)
            p.paint(rect(l, t, l + cell_w, t + cell_h), landscape(l, t, l + cell_w, t + cell_h))


def disc_badge(p, cx, cy, radius, fill, ink):
    p.erase(circle(cx, cy, radius + 1.0))
    p.outlined(circle(cx, cy, radius), circle(cx, cy, radius - 1.0), fill, ink)


# ---------------------------------------------------------------------------
# The button pictures.


def save_style():
    p = Picture(16, 16)
    floppy(p)
    p.erase(star(11.5, 11.2, 6.4, 3.2))
    p.paint(star(11.5, 11.2, 5.0, 2.2), GOLD_DARK)
    p.paint(star(11.5, 11.4, 3.7, 1.6), GOLD)
    return p


def save_as():
    p = Picture(16, 16)
    floppy(p)
    # A pencil lying from the upper right down to its point at the lower
    # left of the badge's place.
    along = (-0.7071, 0.7071)
    across = (0.7071, 0.7071)
    start, length, half = (15.4, 7.0), 7.4, 1.75

    def at(t, s):
        return (start[0] + along[0] * t + across[0] * s, start[1] + along[1] * t + across[1] * s)
    body = [at(0, -half), at(length, -half), at(length, half), at(0, half)]
    point = [at(length, -half), at(length + 3.2, 0), at(length, half)]
    outline = body[:1] + point + body[3:]
    p.erase(polygon(grown(outline, 1.3)))
    p.paint(polygon(outline), INK)
    p.paint(polygon([at(0.9, -half + 0.9), at(length, -half + 0.9), at(length, half - 0.9), at(0.9, half - 0.9)]),
            GOLD)
    p.paint(polygon([at(length + 0.4, -half + 0.9), at(length + 2.1, 0), at(length + 0.4, half - 0.9)]), BEIGE)
    p.paint(circle(*at(length + 2.6, 0), 0.75), INK)
    return p


def rotate_counter_clockwise():
    p = Picture(16, 16)
    curved_arrow(p, clockwise=False)
    return p


def rotate_clockwise():
    p = Picture(16, 16)
    curved_arrow(p, clockwise=True)
    return p


def delete_style():
    p = Picture(16, 16)
    cross(p, 8, 8, 4.6, 4.2, RED_DARK)
    cross(p, 8, 8, 4.6, 2.4, RED)
    return p


def help_picture():
    p = Picture(16, 16)
    p.outlined(circle(8, 8, 7.5), circle(8, 8, 6.5), BLUE_MID, BLUE_DARK)
    # The question mark: a hook, a short stem, a dot.
    p.paint(arc(8, 6.2, 2.4, 1.9, 180.0, 80.0), PAPER)
    p.paint(line((8.4, 8.6), (8.0, 9.4), 1.9), PAPER)
    p.paint(circle(8.0, 12.0, 1.15), PAPER)
    return p


def move_up():
    p = Picture(16, 16)
    straight_arrow(p, up=True)
    return p


def move_down():
    p = Picture(16, 16)
    straight_arrow(p, up=False)
    return p


def web():
    p = Picture(16, 16)
    p.outlined(circle(8, 8, 7.5), circle(8, 8, 6.5), BLUE_MID, BLUE_DARK)
    # One meridian and the equator in pale blue: more lines blur at this
    # size.
    lines = (ellipse(8, 8, 3.4, 6.5) - ellipse(8, 8, 2.4, 5.8)) | rect(1, 7.5, 15, 8.5)
    p.paint(lines & circle(8, 8, 6.5), BLUE_PALE)
    return p


def batch_wizard():
    p = Picture(16, 16)
    photograph(p, 4, 0, 16, 9, border=0.0)
    photograph(p, 0, 4, 12, 13, border=0.0)
    disc_badge(p, 11.5, 11.5, 4.5, GREEN, GREEN_DARK)
    p.paint(polygon([(10.2, 9.2), (14.0, 11.5), (10.2, 13.8)]), PAPER)
    return p


def gallery_wizard():
    p = Picture(16, 16)
    browser_window(p, 0, 1, 16, 15, 4)
    thumbnail_grid(p, 2, 6, 14, 13, 2, 2, 2)
    return p


def mail():
    p = Picture(16, 16)
    envelope(p, 0, 3, 16, 13)
    return p


def remove_all():
    p = Picture(16, 16)
    p.paint(rect(0, 1, 13, 13), INK)
    p.paint(rect(1, 2, 12, 12), PAPER)
    thumbnail_grid(p, 2, 3, 11, 11, 2, 2, 1)
    disc_badge(p, 11.5, 11.5, 4.5, RED, RED_DARK)
    cross(p, 11.5, 11.5, 1.6, 1.8, PAPER)
    return p


BUTTONS = (
    ("SaveStyle.png", save_style),
    ("RotateCounterClockwise.png", rotate_counter_clockwise),
    ("RotateClockwise.png", rotate_clockwise),
    ("DeleteStyle.png", delete_style),
    ("Help.png", help_picture),
    ("SaveAs.png", save_as),
    ("MoveUp.png", move_up),
    ("MoveDown.png", move_down),
    ("Web.png", web),
    ("BatchWizard.png", batch_wizard),
    ("GalleryWizard.png", gallery_wizard),
    ("Mail.png", mail),
    ("RemoveAll.png", remove_all),
)


# ---------------------------------------------------------------------------
# The startup wizard's mode pictures.

MODE_WIDTH, MODE_HEIGHT = 220, 160


def panel(p, width, height, radius=12.0):
    outer = rounded(0, 0, width, height, radius)
    p.paint(outer, PANEL_EDGE)
    p.paint(rounded(1, 1, width - 1, height - 1, radius - 1), lambda x, y: mix(PANEL_TOP, PANEL_BOTTOM, y / height))


def print_card(p, cx, cy, w, h, turn, border=5.0):
    """A photograph with a white border, turned by `turn` degrees about its
    centre, with a soft shadow under it."""
    a = math.radians(turn)
    cos_a, sin_a = math.cos(a), math.sin(a)

    def upright(x, y):
        dx, dy = x - cx, y - cy
        return cx + dx * cos_a + dy * sin_a, cy - dx * sin_a + dy * cos_a

    def card(inset, dx=0.0, dy=0.0):
        l, t, r, b = cx - w / 2 + inset, cy - h / 2 + inset, cx + w / 2 - inset, cy + h / 2 - inset

        def inside(x, y):
            ux, uy = upright(x - dx, y - dy)
            return l <= ux < r and t <= uy < b
        reach = math.hypot(w, h) / 2 + 3
        return Shape(inside, (cx - reach + dx, cy - reach + dy, cx + reach + dx, cy + reach + dy))

    p.paint(card(-1.0, 1.5, 2.5), SHADOW, 0.18)
    p.paint(card(0.0), (150, 160, 175))
    p.paint(card(1.0), PAPER)
    l, t = cx - w / 2 + border, cy - h / 2 + border
    r, b = cx + w / 2 - border, cy + h / 2 - border
    picture = landscape(l, t, r, b)
    p.paint(card(border), lambda x, y: picture(*upright(x, y)))


def photo_stack(p, cx, cy, w, h):
    for dx, dy, turn in ((-3, -4, -9.0), (3, 0, 6.0), (0, 3, -1.5)):
        print_card(p, cx + dx, cy + dy, w, h, turn, border=w * 0.06)


def right_arrow(p, left, right, y):
    shaft = rect(left, y - 2.5, right - 9, y + 2.5)
    head = polygon([(right - 11, y - 8), (right, y), (right - 11, y + 8)])
    p.paint(shaft | head, (96, 124, 164))


def startup_gallery():
    p = Picture(MODE_WIDTH, MODE_HEIGHT)
    panel(p, MODE_WIDTH, MODE_HEIGHT)
    photo_stack(p, 52, 84, 66, 50)
    right_arrow(p, 94, 118, 82)
    # The gallery: a browser window with a title line and a grid of
    # thumbnails, its page dots under them.
    l, t, r, b = 126, 28, 208, 136
    p.paint(rounded(l - 1, t - 1, r + 1, b + 1, 5), SHADOW, 0.12)
    p.paint(rounded(l, t, r, b, 5), (150, 165, 190))
    p.paint(rounded(l + 1, t + 1, r - 1, b - 1, 4), PAPER)
    p.paint(rect(l + 1, t + 12, r - 1, t + 13), (150, 165, 190))
    p.paint(rect(l + 1, t + 5, r - 1, t + 12) & rounded(l + 1, t + 1, r - 1, b - 1, 4), (232, 238, 247))
    for i in range(3):
        p.paint(circle(l + 7 + i * 6, t + 6.5, 1.8), (176, 186, 200))
    p.paint(rect(l + 8, t + 19, l + 52, t + 24), BLUE)
    thumbnail_grid(p, l + 8, t + 31, r - 8, b - 18, 3, 3, 4)
    for i in range(3):
        p.paint(circle((l + r) / 2 - 8 + i * 8, b - 9, 2.2), BLUE if i == 0 else (176, 186, 200))
    return p


def startup_batch():
    p = Picture(MODE_WIDTH, MODE_HEIGHT)
    panel(p, MODE_WIDTH, MODE_HEIGHT)
    photo_stack(p, 52, 84, 66, 50)
    right_arrow(p, 94, 118, 82)
    # The results: smaller prints with wide white frames and shadows,
    # standing in an open folder.
    fl, fr, ft, fb = 126, 208, 70, 136
    p.paint(rounded(fl, ft - 8, fl + 32, ft + 4, 4), FOLDER_OUTLINE)
    p.paint(rounded(fl + 1, ft - 7, fl + 31, ft + 4, 3), FOLDER_BACK)
    p.paint(rounded(fl, ft, fr, fb, 5), FOLDER_OUTLINE)
    p.paint(rounded(fl + 1, ft + 1, fr - 1, fb - 1, 4), FOLDER_BACK)
    for cx, cy, turn in ((150, 62, -7.0), (168, 58, 2.0), (186, 64, 8.0)):
        print_card(p, cx, cy, 36, 46, turn, border=5.0)
    front = polygon([(fl - 4, ft + 22), (fr + 4, ft + 22), (fr, fb), (fl, fb)])
    p.paint(front, FOLDER_OUTLINE)
    p.paint(polygon([(fl - 2.6, ft + 23), (fr + 2.6, ft + 23), (fr - 1, fb - 1), (fl + 1, fb - 1)]), FOLDER_FRONT)
    p.paint(rect(fl - 2, ft + 23, fr + 2, ft + 25), (252, 222, 150))
    return p


# ---------------------------------------------------------------------------
# The icon and the About box's picture: a photograph with a quill across it.


def feather(cx, cy, along, across, turn):
    """The quill's vane: an ellipse `along` by `across` (half axes) turned by
    `turn` degrees, narrowed towards its lower end so that it reads as a
    feather and not a leaf."""
    a = math.radians(turn)
    cos_a, sin_a = math.cos(a), math.sin(a)

    def inside(x, y):
        dx, dy = x - cx, y - cy
        u = dx * cos_a + dy * sin_a
        v = -dx * sin_a + dy * cos_a
        width = across * (0.55 + 0.45 * (u + along) / (2 * along))
        return (u / along) ** 2 + (v / width) ** 2 <= 1.0
    return Shape(inside, (cx - along, cy - along, cx + along, cy + along))


def quill(p, scale, dx, dy, pale, gap):
    """The quill lying from the lower left up to the upper right, in a
    32-unit square scaled by `scale`, its top left at (dx, dy); with a gap
    cut around it when `gap`."""
    def at(x, y):
        return (dx + x * scale, dy + y * scale)
    centre = at(20.5, 11.5)
    outer = feather(centre[0], centre[1], 12.5 * scale, 4.6 * scale, -45.0)
    inner = feather(centre[0], centre[1], 12.5 * scale - 1.2, 4.6 * scale - 1.2, -45.0)
    shaft = line(at(3.5, 28.5), at(28.5, 3.5), max(1.0, 1.2 * scale))
    if gap:
        p.erase(feather(centre[0], centre[1], 12.5 * scale + 1.2, 4.6 * scale + 1.2, -45.0)
                | line(at(3.5, 28.5), at(28.5, 3.5), max(1.0, 1.2 * scale) + 2.4))
    p.paint(outer, BLUE_DARK)
    p.paint(inner, pale)
    # A few barbs parted from the vane, where a feather splits.
    if scale >= 1.0:
        for t in (0.45, 0.62):
            base = at(3.5 + 25.0 * t, 28.5 - 25.0 * t)
            p.paint(line(base, (base[0] + 5.0 * scale, base[1] + 1.0 * scale), max(0.9, 0.45 * scale)),
                    BLUE_DARK)
    p.paint(shaft, BLUE_DARK)
    p.paint(circle(*at(3.2, 28.8), max(0.8, 1.0 * scale)), INK)


def icon_picture(size):
    """The photograph under the quill; at 16 pixels its edges stay on whole
    pixels."""
    p = Picture(size, size)
    if size <= 16:
        photograph(p, 0, 4, 12, 15, border=0.0)
    else:
        photograph(p, 0, 7, 24, 30, border=1.0)
    quill(p, size / 32.0, 0.0, 0.0, BLUE_PALE, gap=True)
    return p


def icon_entry(picture):
    """One picture of an .ico file: a 32-bit DIB of twice the height (the
    colour rows bottom first, then the mask, 1 where transparent)."""
    size = picture.width
    rows = picture.rgba()
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask = b""
    for row in reversed(rows):
        bits = 0
        for (_, _, _, a) in row:
            bits = (bits << 1) | (1 if a == 0 else 0)
        stride = (size + 31) // 32 * 4
        bits <<= stride * 8 - size
        mask += bits.to_bytes(stride, "big")
    return header + colour + mask


def write_icon(name, pictures):
    entries = [icon_entry(p) for p in pictures]
    directory = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for picture, data in zip(pictures, entries):
        directory += struct.pack("<BBBBHHII", picture.width, picture.height, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    write(name, directory + b"".join(entries))


ABOUT = 182


def about_picture():
    p = Picture(ABOUT, ABOUT)
    panel(p, ABOUT, ABOUT, radius=14.0)
    # A stack of prints, and the quill lying across the top one with its
    # shadow.
    for cx, cy, turn in ((82, 104, -10.0), (90, 108, 7.0)):
        print_card(p, cx, cy, 120, 90, turn, border=7.0)
    print_card(p, 84, 110, 120, 90, -2.0, border=7.0)
    shadow = Picture(ABOUT, ABOUT)
    quill(shadow, 4.9, 17.0, 12.0, BLUE_DARK, gap=False)
    p.paint(Shape(lambda x, y: shadow.pixels[int(y)][int(x)][3] > 0.5, (0, 0, ABOUT - 1, ABOUT - 1)), SHADOW, 0.2)
    quill(p, 4.9, 12.0, 6.0, BLUE_PALE, gap=False)
    return p


def bmp_bytes(rows):
    """A 24-bit bottom-up BMP file."""
    width, height = len(rows[0]), len(rows)
    stride = (width * 3 + 3) // 4 * 4
    pixels = b""
    for row in reversed(rows):
        line_bytes = b"".join(bytes((b, g, r)) for (r, g, b) in row)
        pixels += line_bytes + b"\0" * (stride - len(line_bytes))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


def main():
    for name, draw in BUTTONS:
        write(name, png_bytes(draw().rgba()))
    write("StartupGallery.png", png_bytes(startup_gallery().rgba()))
    write("StartupBatch.png", png_bytes(startup_batch().rgba()))
    write_icon("Quillix.ico", [icon_picture(16), icon_picture(32)])
    write("About.bmp", bmp_bytes(about_picture().over(FACE)))


if __name__ == "__main__":
    main()
