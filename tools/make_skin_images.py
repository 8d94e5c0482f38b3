#!/usr/bin/env python3
"""Draws every image of the reference skin into src/res, and the program's icon at the sizes of
the desktop's icon theme into data/icons (run from anywhere; standard library only). Arguments
name the images to draw again; without them all are drawn.

The output depends on nothing but this script, tools/skinart and the skin's font, so running it
again gives the same PNG files. Button images are strips of 4 frames stacked top to bottom:
normal, under the mouse, pressed (or checked), disabled. Sizes follow the positions in
src/res/environment_sg.xml and src/res/ServerOption.xml.
"""
import math
import pathlib
import random
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from skinart.canvas import (Canvas, Text, clamp, gradient, hex_colour, mix, polygon_mask,  # noqa: E402
                            rounded_rect_distance)
from skinart.ttf import Font  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
RES = ROOT / "src" / "res"
ICONS = ROOT / "data" / "icons"
FONT = Font(RES / "Electrolize-Regular.ttf")

MAGENTA = (1.0, 0.0, 1.0, 1.0)
INK = hex_colour(0x07090D)
PANEL = hex_colour(0x0F131B)
PANEL_LIGHT = hex_colour(0x171C27)
LINE = hex_colour(0x262D3B)
LINE_LIGHT = hex_colour(0x3A4356)
TEXT = hex_colour(0xD5DAE3)
MUTED = hex_colour(0x8A93A6)
DIM = hex_colour(0x4A5263)
ORANGE = hex_colour(0xFF9900)
ORANGE_LIGHT = hex_colour(0xFFB84D)
ORANGE_DEEP = hex_colour(0xE06A00)
WHITE = (1.0, 1.0, 1.0, 1.0)

NORMAL, HOVER, PRESSED, DISABLED = range(4)


def strip(width, height, draw, frames=4):
    out = Canvas(width, height * frames)
    for state in range(frames):
        frame = Canvas(width, height)
        draw(frame, state)
        out.paste(frame, 0, state * height)
    return out


def vertical(c0, c1, top, bottom):
    g = gradient([(0, c0), (1, c1)])
    return lambda x, y: g((y + 0.5 - top) / max(bottom - top, 1))


# --- small controls ----------------------------------------------------------------------------

def window_button(symbol):
    def draw(c, state):
        w, h = c.w, c.h
        if state in (HOVER, PRESSED):
            fill = hex_colour(0xC8323C if symbol == "close" else 0x2A3244)
            if state == PRESSED:
                fill = mix(fill, INK, 0.35)
            c.paint(c.rounded_rect(2, 2, w - 2, h - 2, 5), fill)
        ink = {NORMAL: MUTED, HOVER: WHITE, PRESSED: TEXT, DISABLED: DIM}[state]
        d = 1 if state == PRESSED else 0
        cx, cy = w / 2, h / 2 + d
        if symbol == "close":
            c.paint(c.line(cx - 5.5, cy - 5.5, cx + 5.5, cy + 5.5, 1.8), ink)
            c.paint(c.line(cx - 5.5, cy + 5.5, cx + 5.5, cy - 5.5, 1.8), ink)
        else:
            c.paint(c.line(cx - 6, cy + 4, cx + 6, cy + 4, 1.8), ink)
    return draw


def check_box(c, state):
    w, h = c.w, c.h
    border = {NORMAL: LINE_LIGHT, HOVER: ORANGE, PRESSED: ORANGE, DISABLED: LINE}[state]
    c.paint(c.rounded_rect(0.5, 0.5, w - 0.5, h - 0.5, 3), INK)
    if state == PRESSED:
        c.paint(c.rounded_rect(0.5, 0.5, w - 0.5, h - 0.5, 3), vertical(ORANGE_LIGHT, ORANGE_DEEP, 0, h))
        tick = [(3.5, 7.5), (6.2, 10.4), (11.6, 4.4)]
        for (ax, ay), (bx, by) in zip(tick, tick[1:]):
            c.paint(c.line(ax, ay, bx, by, 1.9), hex_colour(0x1A1000))
    c.paint(c.ring(0.5, 0.5, w - 0.5, h - 0.5, 3, 1.2), border)


def edit_frame(c, state):
    w, h = c.w, c.h
    for y in range(h):
        for x in range(w):
            c.set(x, y, (0, 0, 0, 1))
    border = {NORMAL: hex_colour(0x2C3342), HOVER: hex_colour(0x4A5468), PRESSED: ORANGE,
              DISABLED: hex_colour(0x1C2029)}[state]
    c.paint(c.ring(0, 0, w, h, 0.01, 1), border)
    if state == PRESSED:
        inner = c.ring(1, 1, w - 1, h - 1, 0.01, 2)
        c.paint(inner, ORANGE, 0.18)


def progress_bar(top, bottom):
    def draw(c):
        w, h = c.w, c.h
        body = c.rounded_rect(0, 0, w, h, h / 2)
        shade = gradient([(0, top), (0.5, mix(top, bottom, 0.45)), (1, bottom)])
        c.paint(body, lambda x, y: shade((y + 0.5) / h))
        # Diagonal bands, light and regular, so that the bar reads as moving stock.
        bands = c.region(body.x0, body.y0, body.x1, body.y1, lambda px, py: 0.5 + 0.5 * math.sin((px + py) * math.pi / 9))
        for i, v in enumerate(body.v):
            bands.v[i] *= v * 0.10
        c.paint(bands, WHITE)
        shine = c.rounded_rect(3, 2, w - 3, h * 0.45, h / 4)
        c.paint(shine, WHITE, 0.28)
    return draw


def flag(c, kind, x0, y0, w, h, radius=2.0):
    area = c.rounded_rect(x0, y0, x0 + w, y0 + h, radius)

    def colour(px, py):
        u, v = (px + 0.5 - x0) / w, (py + 0.5 - y0) / h
        if kind == "en":
            blue, red = hex_colour(0x1F3F8F), hex_colour(0xD22A3A)
            dx, dy = abs(u - 0.5) * w, abs(v - 0.5) * h
            diag = abs((u - 0.5) * h - (v - 0.5) * w) / math.hypot(w, h) * w
            diag2 = abs((u - 0.5) * h + (v - 0.5) * w) / math.hypot(w, h) * w
            if min(dx, dy) < h * 0.12:
                return red
            if min(dx, dy) < h * 0.22:
                return WHITE
            if min(diag, diag2) < h * 0.07:
                return red
            if min(diag, diag2) < h * 0.16:
                return WHITE
            return blue
        if kind == "de":
            return [hex_colour(0x1A1A1A), hex_colour(0xD8262E), hex_colour(0xF5C400)][min(int(v * 3), 2)]
        if kind == "fr":
            return [hex_colour(0x1F3F8F), WHITE, hex_colour(0xD22A3A)][min(int(u * 3), 2)]
        if kind == "pl":
            return WHITE if v < 0.5 else hex_colour(0xD22A3A)
        return hex_colour(0xD22A3A) if v < 0.5 else WHITE  # id
    c.paint(area, colour)
    c.paint(c.rounded_rect(x0, y0, x0 + w, y0 + h * 0.5, radius), WHITE, 0.12)
    c.paint(c.ring(x0, y0, x0 + w, y0 + h, radius, 1), (0, 0, 0, 1), 0.35)


def language_icons():
    kinds = ["en", "de", "fr", "pl", "id"]
    out = Canvas(30, 20 * len(kinds))
    for i, kind in enumerate(kinds):
        flag(out, kind, 1, i * 20 + 2, 28, 16)
    return out


def language_button(c, state):
    w, h = c.w, c.h
    fill = {NORMAL: PANEL_LIGHT, HOVER: hex_colour(0x202736), PRESSED: hex_colour(0x121620),
            DISABLED: PANEL}[state]
    border = {NORMAL: LINE_LIGHT, HOVER: ORANGE, PRESSED: ORANGE, DISABLED: LINE}[state]
    c.paint(c.rounded_rect(0, 0, w, h, 4), fill)
    c.paint(c.ring(0, 0, w, h, 4, 1), border)
    caret = [(w - 14, h / 2 - 2), (w - 6, h / 2 - 2), (w - 10, h / 2 + 3)]
    c.paint(polygon_mask([caret]), {DISABLED: DIM, NORMAL: MUTED}.get(state, ORANGE_LIGHT))


def location_button(c, state):
    w, h = c.w, c.h
    top = {NORMAL: hex_colour(0x1B2131), HOVER: hex_colour(0x232B3E), PRESSED: hex_colour(0x141926),
           DISABLED: hex_colour(0x151922)}[state]
    bottom = mix(top, INK, 0.45)
    border = {NORMAL: LINE_LIGHT, HOVER: ORANGE, PRESSED: ORANGE_DEEP, DISABLED: LINE}[state]
    c.paint(c.rounded_rect(0, 0, w, h, 4), vertical(top, bottom, 0, h))
    c.paint(c.ring(0, 0, w, h, 4, 1), border)
    ink = DIM if state == DISABLED else ORANGE
    cx, cy, r = 16, h / 2, 7
    c.paint(c.circle_ring(cx, cy, r, 1.4), ink)
    c.paint(c.line(cx - r, cy, cx + r, cy, 1.2), ink)
    ellipse = c.region(cx - r, cy - r - 1, cx + r, cy + r + 1, lambda px, py: clamp(
        0.5 - abs(math.hypot((px - cx) / 0.45, py - cy) - r) * 0.45 + 0.2))
    c.paint(ellipse, ink, 0.9)
    chevron = DIM if state == DISABLED else MUTED if state == NORMAL else ORANGE_LIGHT
    c.paint(c.line(w - 16, h / 2 - 4, w - 12, h / 2, 1.6), chevron)
    c.paint(c.line(w - 12, h / 2, w - 16, h / 2 + 4, 1.6), chevron)


def primary_button(c, state, caption=None, size=0):
    w, h = c.w, c.h
    if state == DISABLED:
        top, bottom = hex_colour(0x3A3F4A), hex_colour(0x2A2E36)
    else:
        top, bottom = ORANGE_LIGHT, ORANGE_DEEP
        if state == HOVER:
            top, bottom = mix(top, WHITE, 0.18), mix(bottom, ORANGE, 0.5)
        if state == PRESSED:
            top, bottom = mix(top, ORANGE_DEEP, 0.6), mix(bottom, INK, 0.25)
    inset = 3 if caption else 1
    body = c.rounded_rect(inset, inset, w - inset, h - inset, 6)
    if state == HOVER:
        c.glow(body, ORANGE, 2, 0.55)
    c.paint(body, vertical(top, bottom, inset, h - inset))
    c.paint(c.rounded_rect(inset + 1, inset + 1, w - inset - 1, h * 0.48, 5), WHITE,
            0.10 if state != DISABLED else 0.04)
    c.paint(c.ring(inset, inset, w - inset, h - inset, 6, 1),
            hex_colour(0xFFD08A) if state != DISABLED else LINE_LIGHT, 0.6)
    if caption:
        text = Text(FONT, size, spacing=size * 0.12)
        shift = 1 if state == PRESSED else 0
        baseline = h / 2 + text.cap_height() / 2 + shift
        ink = hex_colour(0x8A8F99) if state == DISABLED else hex_colour(0x241000)
        if state != DISABLED:
            c.paint(text.mask(caption, w / 2, baseline + 1, "centre", bold=1.0), hex_colour(0xFFE0B0), 0.45)
        c.paint(text.mask(caption, w / 2, baseline, "centre", bold=1.0), ink)


def menu_tab(highlight):
    def draw(c, state):
        w, h = c.w, c.h
        if highlight:
            # The shop tab: a tinted block as wide as the caption needs.
            fill = {NORMAL: 0.14, HOVER: 0.26, PRESSED: 0.38, DISABLED: 0.0}[state]
            border = DIM if state == DISABLED else ORANGE
            c.paint(c.rounded_rect(1, 4, w - 1, h - 4, 5), ORANGE, fill)
            c.paint(c.ring(1, 4, w - 1, h - 4, 5, 1.2), border, 0.85)
            return
        if state in (HOVER, PRESSED):
            glow = c.region(0, 0, w, h, lambda px, py: ((py / h) ** 2) * 0.35)
            c.paint(glow, ORANGE, 0.6 if state == HOVER else 1.0)
            c.paint(c.rounded_rect(14, h - 3, w - 14, h - 1, 1), ORANGE)
        c.paint(c.line(w - 0.5, 10, w - 0.5, h - 10, 1), LINE_LIGHT, 0.8)
    return draw


def link_button(c, state):
    w, h = c.w, c.h
    if state == HOVER:
        c.paint(c.rounded_rect(0, 0, w, h, 4), WHITE, 0.06)
        c.paint(c.rounded_rect(8, h - 2, w - 8, h - 1, 0.5), ORANGE, 0.9)
    elif state == PRESSED:
        c.paint(c.rounded_rect(0, 0, w, h, 4), ORANGE, 0.16)
        c.paint(c.rounded_rect(8, h - 2, w - 8, h - 1, 0.5), ORANGE)


def social_button(kind):
    brand = {"youtube": hex_colour(0xE62117), "facebook": hex_colour(0x1877F2),
             "instar": hex_colour(0xD6307A)}[kind]

    def draw(c, state):
        w, h = c.w, c.h
        disc = c.circle(w / 2, h / 2, w / 2 - 0.5)
        if state in (HOVER, PRESSED):
            fill = brand if state == HOVER else mix(brand, INK, 0.3)
            if kind == "instar":
                warm = hex_colour(0xF5A623) if state == HOVER else mix(hex_colour(0xF5A623), INK, 0.3)
                g = gradient([(0, warm), (1, fill)])
                c.paint(disc, lambda x, y: g((x + (h - y)) / (w + h)))
            else:
                c.paint(disc, fill)
            ink = WHITE
        else:
            c.paint(disc, hex_colour(0x1E2430))
            c.paint(c.circle_ring(w / 2, h / 2, w / 2 - 0.5, 1), LINE_LIGHT)
            ink = MUTED if state == NORMAL else DIM
        cx, cy = w / 2, h / 2
        if kind == "youtube":
            c.paint(c.rounded_rect(cx - 6, cy - 4.5, cx + 6, cy + 4.5, 2.5), ink)
            play = [(cx - 1.8, cy - 2.6), (cx + 2.8, cy), (cx - 1.8, cy + 2.6)]
            c.paint(polygon_mask([play]), brand if state in (HOVER, PRESSED) else hex_colour(0x1E2430))
        elif kind == "facebook":
            c.paint(c.line(cx + 0.8, cy - 1, cx + 0.8, cy + 7, 2.2), ink)
            arc = c.region(cx - 1, cy - 8, cx + 6, cy - 1, lambda px, py: clamp(
                0.5 - abs(math.hypot(px - (cx + 4.2), py - (cy - 1.5)) - 3.4) + 0.6) *
                (1.0 if px < cx + 4.6 or py < cy - 4.2 else 0.0))
            c.paint(arc, ink)
            c.paint(c.line(cx - 2.2, cy + 0.6, cx + 3.6, cy + 0.6, 1.8), ink)
        else:
            c.paint(c.ring(cx - 5.5, cy - 5.5, cx + 5.5, cy + 5.5, 3.2, 1.4), ink)
            c.paint(c.circle_ring(cx, cy, 2.6, 1.4), ink)
            c.paint(c.circle(cx + 3.1, cy - 3.1, 0.9), ink)
    return draw


def language_list(kind, label):
    text = Text(FONT, 15, spacing=0.6)

    def draw(c, state):
        w, h = c.w, c.h
        fill = {NORMAL: hex_colour(0x141925), HOVER: hex_colour(0x222A3A), PRESSED: ORANGE,
                DISABLED: hex_colour(0x141925)}[state]
        for y in range(h):
            for x in range(w):
                c.set(x, y, fill)
        if state == HOVER:
            c.paint(c.rounded_rect(0, 3, 3, h - 3, 0.5), ORANGE)
        c.paint(c.line(0, h - 0.5, w, h - 0.5, 1), LINE)
        flag(c, kind, 10, (h - 14) / 2, 21, 14)
        ink = hex_colour(0x1A1000) if state == PRESSED else TEXT if state == HOVER else MUTED
        c.paint(text.mask(label, 40, h / 2 + text.cap_height() / 2), ink)
    return draw


# --- backgrounds -------------------------------------------------------------------------------

def landscape(c, horizon, rng):
    """A night sky with a low moon over three ridges of mountains and a warm glow below them."""
    sky = gradient([(0, hex_colour(0x090D1C)), (0.5, hex_colour(0x171735)), (0.8, hex_colour(0x2A1D3C)),
                    (1, hex_colour(0x43263A))])
    for y in range(c.h):
        colour = sky(y / horizon)
        for x in range(c.w):
            c.set(x, y, colour)
    for _ in range(320):
        x, y = rng.randrange(c.w), rng.randrange(int(horizon * 0.75))
        c.blend(x, y, WHITE, rng.uniform(0.2, 0.8) * (1 - y / horizon))
    moon_x, moon_y = 127, 215
    c.glow(c.circle(moon_x, moon_y, 46), hex_colour(0xFFC98A), 16, 0.45)
    c.paint(c.circle(moon_x, moon_y, 38), vertical(hex_colour(0xFFF4E2), hex_colour(0xF0D2A8), moon_y - 38, moon_y + 38))
    for dx, dy, r in ((-12, -8, 7), (10, 9, 5), (14, -14, 4), (-6, 16, 4)):
        c.paint(c.circle(moon_x + dx, moon_y + dy, r), hex_colour(0xD9B98E), 0.35)
    ember = c.region(0, horizon - 200, c.w, horizon, lambda px, py: clamp(1 - abs(py - (horizon - 60)) / 140))
    c.paint(ember, hex_colour(0xFF7A1A), 0.10)
    ridges = [(horizon - 175, hex_colour(0x2E2546), 0.014, 75), (horizon - 115, hex_colour(0x1D1830), 0.021, 60),
              (horizon - 55, hex_colour(0x100E1C), 0.029, 42)]
    for base, colour, freq, amp in ridges:
        phase = rng.uniform(0, 6.28)
        points = [(0, c.h)]
        for x in range(0, c.w + 6, 6):
            y = base - amp * (0.6 * math.sin(x * freq + phase) + 0.3 * math.sin(x * freq * 2.7 + phase * 1.7) +
                              0.15 * math.sin(x * freq * 6.1 + phase * 0.3))
            points.append((x, y))
        points.append((c.w, c.h))
        c.paint(polygon_mask([points]), colour)
    fog = c.region(0, horizon - 80, c.w, c.h, lambda px, py: clamp((py - (horizon - 80)) / 150))
    c.paint(fog, INK, 0.92)


def panel(c, x0, y0, x1, y1, alpha=0.86, radius=6, accent=False):
    c.glow(c.rounded_rect(x0, y0 + 3, x1, y1 + 3, radius), (0, 0, 0, 1), 4, 0.6)
    c.paint(c.rounded_rect(x0, y0, x1, y1, radius), vertical(PANEL_LIGHT, PANEL, y0, y1), alpha)
    c.paint(c.ring(x0, y0, x1, y1, radius, 1), LINE, 0.9)
    if accent:
        c.paint(c.rounded_rect(x0 + radius, y0, x1 - radius, y0 + 2, 1), vertical(ORANGE_LIGHT, ORANGE, y0, y0 + 2))


def frame_hole(c, x0, y0, x1, y1):
    """The dark well a browser page or a bar lies in."""
    c.paint(c.rounded_rect(x0, y0, x1, y1, 3), INK)
    c.paint(c.ring(x0, y0, x1, y1, 3, 1), LINE_LIGHT, 0.7)


def logo(c, x, baseline, size):
    text = Text(FONT, size, spacing=size * 0.08)
    word = "KORVANTIS"
    mask = text.mask(word, x, baseline, bold=size * 0.03)
    c.glow(mask, ORANGE, 5, 0.55)
    c.paint(mask, vertical(hex_colour(0xFFE2A8), ORANGE_DEEP, baseline - text.cap_height(), baseline))
    return text.width(word)


def emblem(c, cx, cy, r, rim=5, glow=8):
    hexagon = [(cx + r * math.cos(math.pi / 6 + k * math.pi / 3), cy + r * math.sin(math.pi / 6 + k * math.pi / 3))
               for k in range(6)]
    inner = [(cx + (r - rim) * math.cos(math.pi / 6 + k * math.pi / 3),
              cy + (r - rim) * math.sin(math.pi / 6 + k * math.pi / 3)) for k in range(6)]
    shape = polygon_mask([hexagon])
    if glow >= 1:
        c.glow(shape, ORANGE, glow, 0.45)
    c.paint(shape, vertical(ORANGE_LIGHT, ORANGE_DEEP, cy - r, cy + r))
    c.paint(polygon_mask([inner]), vertical(hex_colour(0x1B1A2A), INK, cy - r, cy + r))
    letter = Text(FONT, r * 1.45)
    c.paint(letter.mask("K", cx, cy + letter.cap_height() / 2, "centre", bold=1.2),
            vertical(hex_colour(0xFFE2A8), ORANGE, cy - r / 2, cy + r / 2))


def window_shape(c, radius):
    """Pure magenta outside the window's rounded outline, so that the colour key cuts it out."""
    for y in range(c.h):
        for x in range(c.w):
            if rounded_rect_distance(x + 0.5, y + 0.5, 0, 0, c.w, c.h, radius) > 0:
                c.set(x, y, MAGENTA)


def main_background():
    rng = random.Random(1024)
    c = Canvas(1024, 700, INK)
    landscape(c, 520, rng)

    # Header: the emblem, the name, and a rule that fades out to the right.
    c.paint(c.region(0, 0, c.w, 66, lambda px, py: 1.0), vertical(hex_colour(0x05070B), hex_colour(0x0B0E15), 0, 66), 0.9)
    c.paint(c.region(0, 65, c.w, 67, lambda px, py: 1.0),
            lambda x, y: mix(LINE, ORANGE, clamp(1 - abs(x - 260) / 460)))
    emblem(c, 40, 33, 21)
    logo(c, 72, 44, 36)
    tag = Text(FONT, 12, spacing=2.2)
    c.paint(tag.mask("GAME LAUNCHER", 76, 59), MUTED)

    # The top row: the menu bar and, at the right, the language button's place.
    panel(c, 322, 76, 894, 120, 0.8)

    # Left: artwork with a caption on a dark scrim.
    c.paint(c.ring(14, 121, 240, 516, 6, 1), LINE_LIGHT, 0.8)
    scrim = c.rounded_rect(15, 122, 239, 515, 5)
    fade = c.region(scrim.x0, scrim.y0, scrim.x1, scrim.y1, lambda px, py: clamp((py - 330) / 90) * 0.9)
    for k, v in enumerate(scrim.v):
        fade.v[k] *= v
    c.paint(fade, INK)
    c.paint(c.rounded_rect(28, 121, 226, 123, 1), vertical(ORANGE_LIGHT, ORANGE, 121, 123))
    card = Text(FONT, 15, spacing=2.5)
    title = Text(FONT, 30, spacing=1.0)
    c.paint(card.mask("NEW SEASON", 127, 350, "centre"), ORANGE_LIGHT)
    for k, word in enumerate(("FROZEN", "CROWN")):
        m = title.mask(word, 127, 386 + 32 * k, "centre", bold=0.7)
        c.glow(m, (0, 0, 0, 1), 3, 0.8)
        c.paint(m, WHITE)
    c.paint(c.line(67, 436, 187, 436, 1), ORANGE, 0.8)
    small = Text(FONT, 14, spacing=0.8)
    for k, line in enumerate(["New raid, new rewards.", "Log in every day for", "seasonal chests."]):
        c.paint(small.mask(line, 127, 460 + k * 19, "centre"), MUTED)

    # Centre: the news page frame.
    panel(c, 251, 114, 770, 516, 0.78)
    frame_hole(c, 259, 121, 762, 508)

    # Right: the login column and the small page frame below it.
    panel(c, 772, 121, 1016, 362, 0.82, accent=True)
    panel(c, 772, 364, 1016, 510, 0.82)
    frame_hole(c, 777, 367, 1003, 503)

    # Status and progress.
    panel(c, 14, 524, 1018, 650, 0.92)
    for top in (580, 615):
        frame_hole(c, 280, top - 3, 902, top + 21)
    emblem(c, 96, 590, 34)

    # Footer.
    c.paint(c.line(14, 657.5, 1018, 657.5, 1), LINE, 0.9)
    foot = Text(FONT, 13, spacing=0.4)
    c.paint(foot.mask("\u00a9 2026 Korvantis. All rights reserved.", 24, 683), DIM)
    c.paint(foot.mask("VERSION", 300, 683), DIM)

    window_shape(c, 12)
    return c


def location_background():
    rng = random.Random(439)
    c = Canvas(439, 228, INK)
    for y in range(c.h):
        colour = mix(PANEL_LIGHT, INK, y / c.h)
        for x in range(c.w):
            c.set(x, y, colour)
    for _ in range(40):
        c.blend(rng.randrange(c.w), rng.randrange(40, c.h), WHITE, rng.uniform(0.05, 0.2))
    c.paint(c.region(0, 0, c.w, 40, lambda px, py: 1.0), vertical(hex_colour(0x1D2331), hex_colour(0x121620), 0, 40))
    c.paint(c.region(0, 39, c.w, 41, lambda px, py: 1.0),
            lambda x, y: mix(LINE, ORANGE, clamp(1 - abs(x - c.w / 2) / 200)))
    c.paint(c.ring(8, 46, 431, 92, 5, 1), LINE, 0.9)
    c.paint(c.region(9, 47, 430, 91, lambda px, py: 1.0), PANEL, 0.6)
    c.paint(c.line(20, 120.5, 419, 120.5, 1), LINE, 0.8)
    c.paint(c.ring(0, 0, c.w, c.h, 10, 1), LINE_LIGHT)
    window_shape(c, 10)
    return c


def program_icon(size):
    """The emblem of the header alone, drawn for each size rather than scaled, so that small
    icons stay sharp: its rim and glow grow with it, and a hexagon's corners touch the edges."""
    c = Canvas(size, size)
    r = size * 0.5 - max(1.0, size / 32)
    emblem(c, size / 2, size / 2, r, rim=max(1.2, r * 0.11), glow=int(size / 40))
    return c


# The program's icon at the sizes of the desktop's icon theme; the 256-pixel one is the resource
# archive's icon_patcher.png, which the window shows.
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128)


def main():
    icons = {f"icon-{n}.png": (lambda n=n: program_icon(n)) for n in ICON_SIZES}
    icons["icon_patcher.png"] = lambda: program_icon(256)
    images = {
        "bg_sea.png": lambda: main_background(),
        "bg_sea_pop01.png": lambda: location_background(),
        "bt_checkbox.png": lambda: strip(15, 15, check_box),
        "bt_mini.png": lambda: strip(30, 30, window_button("minimise")),
        "bt_close.png": lambda: strip(30, 30, window_button("close")),
        "bt_language.png": lambda: strip(48, 22, language_button),
        "icon_language.png": lambda: language_icons(),
        "bt_location.png": lambda: strip(221, 30, location_button),
        "bt_start_en.png": lambda: strip(221, 72, lambda c, s: primary_button(c, s, "START", 34)),
        "btn_menu_01.png": lambda: strip(136, 36, menu_tab(False)),
        "btn_menu_02.png": lambda: strip(136, 36, menu_tab(True)),
        "bt_signup.png": lambda: strip(88, 22, link_button),
        "bt_findpassword.png": lambda: strip(129, 22, link_button),
        "bt_youtube.png": lambda: strip(24, 24, social_button("youtube")),
        "bt_facebook.png": lambda: strip(24, 24, social_button("facebook")),
        "bt_instar.png": lambda: strip(24, 24, social_button("instar")),
        "id_pass.png": lambda: strip(221, 23, edit_frame),
        "progressbar_green.png": lambda: progress_bar_image(hex_colour(0x6CF29A), hex_colour(0x129A4C)),
        "progressbar_red.png": lambda: progress_bar_image(hex_colour(0xFF7A6B), hex_colour(0xC21F36)),
        "list_language_en.png": lambda: strip(130, 28, language_list("en", "ENGLISH")),
        "list_language_ID.png": lambda: strip(130, 28, language_list("id", "INDONESIA")),
        "bt_server_ok.png": lambda: strip(129, 36, primary_button),
    }
    for name in sys.argv[1:] or list(images) + list(icons):
        if name in images:
            canvas, path, key = images[name](), RES / name, True
        else:
            canvas, key = icons[name](), False
            path = RES / name if name == "icon_patcher.png" else ICONS / name
        path.parent.mkdir(parents=True, exist_ok=True)
        canvas.save(path, colour_key=key)
        print("wrote", path.relative_to(ROOT), canvas.w, "x", canvas.h)


def progress_bar_image(top, bottom):
    c = Canvas(616, 18)
    progress_bar(top, bottom)(c)
    return c


if __name__ == "__main__":
    main()
