"""An RGBA canvas with anti-aliased shapes, gradients, glows and TrueType text.

Colours are (r, g, b) or (r, g, b, a) tuples of floats from 0 to 1; alpha is straight. Every
fully transparent pixel is written as magenta (FF00FF) with alpha 0, so that an image drawn with
the magenta colour key and one drawn with its alpha show the same (icons for the desktop leave
the key out).
"""
import math

from .png import write_png

SUBSAMPLES = 5


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def hex_colour(value, alpha=1.0):
    return ((value >> 16 & 255) / 255, (value >> 8 & 255) / 255, (value & 255) / 255, alpha)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def gradient(stops):
    """A function of t in 0..1 over colour stops [(t, colour), ...]."""
    def at(t):
        t = clamp(t)
        for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
            if t <= t1:
                return mix(c0, c1, 0 if t1 == t0 else (t - t0) / (t1 - t0))
        return stops[-1][1]
    return at


def rounded_rect_distance(px, py, x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = math.hypot(max(qx, 0), max(qy, 0))
    return outside + min(max(qx, qy), 0) - r


class Mask:
    """Coverage values over a rectangle of the canvas."""

    def __init__(self, x0, y0, x1, y1):
        self.x0, self.y0 = int(math.floor(x0)), int(math.floor(y0))
        self.x1, self.y1 = int(math.ceil(x1)), int(math.ceil(y1))
        self.w, self.h = max(self.x1 - self.x0, 0), max(self.y1 - self.y0, 0)
        self.v = [0.0] * (self.w * self.h)

    def get(self, x, y):
        if self.x0 <= x < self.x1 and self.y0 <= y < self.y1:
            return self.v[(y - self.y0) * self.w + x - self.x0]
        return 0.0

    def grown(self, by):
        m = Mask(self.x0 - by, self.y0 - by, self.x1 + by, self.y1 + by)
        for y in range(self.h):
            row = (y + by) * m.w + by
            m.v[row:row + self.w] = self.v[y * self.w:(y + 1) * self.w]
        return m

    def blurred(self, radius, passes=3):
        m = self.grown(radius * passes + 1)
        for _ in range(passes):
            m.v = _box(m.v, m.w, m.h, radius, True)
            m.v = _box(m.v, m.w, m.h, radius, False)
        return m


def _box(values, w, h, r, horizontal):
    out = [0.0] * len(values)
    size = 2 * r + 1
    lines, length = (h, w) if horizontal else (w, h)
    for line in range(lines):
        idx = (lambda i: line * w + i) if horizontal else (lambda i: i * w + line)
        acc = 0.0
        window = [0.0] * size
        for i in range(length + r):
            incoming = values[idx(i)] if i < length else 0.0
            acc += incoming - window[i % size]
            window[i % size] = incoming
            if i >= r:
                out[idx(i - r)] = acc / size
    return out


def polygon_mask(contours, clip=None):
    """Non-zero winding coverage of closed polygons (lists of (x, y) in canvas pixels)."""
    edges = []
    xs, ys = [], []
    for contour in contours:
        for (ax, ay), (bx, by) in zip(contour, contour[1:] + contour[:1]):
            xs += [ax, bx]
            ys += [ay, by]
            if ay != by:
                edges.append((ax, ay, bx, by, 1 if by > ay else -1))
    if not edges:
        return Mask(0, 0, 0, 0)
    m = Mask(min(xs) - 1, min(ys) - 1, max(xs) + 1, max(ys) + 1)
    weight = 1.0 / SUBSAMPLES
    for row in range(m.h):
        base = row * m.w
        for s in range(SUBSAMPLES):
            y = m.y0 + row + (s + 0.5) / SUBSAMPLES
            crossings = []
            for ax, ay, bx, by, d in edges:
                if (ay <= y < by) or (by <= y < ay):
                    crossings.append((ax + (y - ay) * (bx - ax) / (by - ay), d))
            crossings.sort()
            winding = 0
            for (x, d), (nx, _) in zip(crossings, crossings[1:]):
                winding += d
                if winding != 0:
                    _span(m.v, base, m.x0, m.w, x, nx, weight)
    return m


def _span(values, base, x0, w, a, b, weight):
    a, b = a - x0, b - x0
    a, b = max(a, 0.0), min(b, float(w))
    if b <= a:
        return
    ia, ib = int(a), int(b)
    if ia == ib:
        values[base + ia] += (b - a) * weight
        return
    values[base + ia] += (ia + 1 - a) * weight
    for i in range(ia + 1, min(ib, w)):
        values[base + i] += weight
    if ib < w:
        values[base + ib] += (b - ib) * weight


class Canvas:
    def __init__(self, width, height, colour=(0, 0, 0, 0)):
        self.w, self.h = width, height
        self.px = [list(colour) if len(colour) == 4 else list(colour) + [1.0]
                   for _ in range(width * height)]

    def blend(self, x, y, colour, alpha):
        if alpha <= 0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        p = self.px[y * self.w + x]
        sa = clamp(alpha * (colour[3] if len(colour) > 3 else 1.0))
        da = p[3]
        oa = sa + da * (1 - sa)
        if oa <= 0:
            return
        for i in range(3):
            p[i] = (colour[i] * sa + p[i] * da * (1 - sa)) / oa
        p[3] = oa

    def set(self, x, y, colour):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = list(colour) if len(colour) == 4 else list(colour) + [1.0]

    def paint(self, mask, colour, alpha=1.0):
        """Paints `colour` (a tuple, or a function of x, y) through the mask."""
        fn = colour if callable(colour) else None
        for y in range(max(mask.y0, 0), min(mask.y1, self.h)):
            for x in range(max(mask.x0, 0), min(mask.x1, self.w)):
                c = mask.v[(y - mask.y0) * mask.w + x - mask.x0]
                if c > 0:
                    self.blend(x, y, fn(x, y) if fn else colour, min(c, 1.0) * alpha)

    def region(self, x0, y0, x1, y1, coverage):
        """A mask from coverage(pixel centre x, y) over a rectangle."""
        m = Mask(x0, y0, x1, y1)
        for y in range(m.h):
            for x in range(m.w):
                m.v[y * m.w + x] = clamp(coverage(m.x0 + x + 0.5, m.y0 + y + 0.5))
        return m

    def rounded_rect(self, x0, y0, x1, y1, r, hard=False):
        def cov(px, py):
            d = rounded_rect_distance(px, py, x0, y0, x1, y1, r)
            return (1.0 if d <= 0 else 0.0) if hard else 0.5 - d
        return self.region(x0 - 1, y0 - 1, x1 + 1, y1 + 1, cov)

    def ring(self, x0, y0, x1, y1, r, width):
        """The border of a rounded rectangle, `width` pixels wide, inside its edge."""
        def cov(px, py):
            d = rounded_rect_distance(px, py, x0, y0, x1, y1, r)
            return clamp(0.5 - d) * clamp(0.5 + d + width)
        return self.region(x0 - 1, y0 - 1, x1 + 1, y1 + 1, cov)

    def circle(self, cx, cy, r):
        return self.region(cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1,
                           lambda px, py: 0.5 - (math.hypot(px - cx, py - cy) - r))

    def circle_ring(self, cx, cy, r, width):
        def cov(px, py):
            d = math.hypot(px - cx, py - cy) - r
            return clamp(0.5 - d) * clamp(0.5 + d + width)
        return self.region(cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1, cov)

    def line(self, ax, ay, bx, by, width):
        def cov(px, py):
            dx, dy = bx - ax, by - ay
            t = clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy or 1))
            return 0.5 - (math.hypot(px - ax - t * dx, py - ay - t * dy) - width / 2)
        pad = width + 1
        return self.region(min(ax, bx) - pad, min(ay, by) - pad, max(ax, bx) + pad,
                           max(ay, by) + pad, cov)

    def glow(self, mask, colour, radius, strength=1.0):
        self.paint(mask.blurred(radius), colour, strength)

    def rows(self, colour_key=True):
        """Without the colour key, fully transparent pixels are written as transparent black, so
        that a program scaling the image without regard to alpha blends in no magenta."""
        clear = b"\xff\x00\xff\x00" if colour_key else b"\x00\x00\x00\x00"
        out = []
        for y in range(self.h):
            row = bytearray()
            for p in self.px[y * self.w:(y + 1) * self.w]:
                a = int(round(clamp(p[3]) * 255))
                if a == 0:
                    row += clear
                else:
                    row += bytes((int(round(clamp(p[0]) * 255)), int(round(clamp(p[1]) * 255)),
                                  int(round(clamp(p[2]) * 255)), a))
            out.append(bytes(row))
        return out

    def save(self, path, colour_key=True):
        write_png(path, self.w, self.h, self.rows(colour_key))

    def paste(self, other, x, y):
        for oy in range(other.h):
            for ox in range(other.w):
                p = other.px[oy * other.w + ox]
                self.set(x + ox, y + oy, p)


class Text:
    """Text in a TrueType font at a cell height in pixels (ascent plus descent, as the skin's
    fonts are sized)."""

    def __init__(self, font, cell_height, spacing=0.0):
        self.font = font
        self.scale = cell_height / (font.ascent + font.descent)
        self.spacing = spacing

    def width(self, text):
        advances = [self.font.advance(self.font.cmap.get(ord(c), 0)) * self.scale for c in text]
        return sum(advances) + self.spacing * max(len(text) - 1, 0)

    def contours(self, text, x, baseline, slant=0.0):
        out = []
        for c in text:
            glyph = self.font.cmap.get(ord(c), 0)
            for contour in self.font.outline(glyph):
                out.append([(x + (gx + gy * slant) * self.scale, baseline - gy * self.scale)
                            for gx, gy in contour])
            x += self.font.advance(glyph) * self.scale + self.spacing
        return out

    def mask(self, text, x, baseline, align="left", bold=0.0):
        if align == "centre":
            x -= self.width(text) / 2
        elif align == "right":
            x -= self.width(text)
        m = polygon_mask(self.contours(text, x, baseline))
        if bold > 0:
            wider = polygon_mask(self.contours(text, x + bold, baseline))
            m = union(m, wider)
        return m

    def cap_height(self):
        return 700 * self.scale


def union(a, b):
    m = Mask(min(a.x0, b.x0), min(a.y0, b.y0), max(a.x1, b.x1), max(a.y1, b.y1))
    for y in range(m.y0, m.y1):
        for x in range(m.x0, m.x1):
            m.v[(y - m.y0) * m.w + x - m.x0] = clamp(max(a.get(x, y), b.get(x, y)))
    return m

