#!/usr/bin/env python3
"""Designs the built-in palettes and writes core/palettes/<name>.txt.

Each palette is built from a few control colours (always including its
fixed entries 0, 64, 128, 192 and 255) joined by smooth curves, plus stripes
or rings where the name asks for them. The output is deterministic, so
running this again reproduces the committed files byte for byte.

Usage: python3 tools/palettes/design_palettes.py [output directory]
"""

import math
import os
import sys

SCRIPT = "tools/palettes/design_palettes.py"

ANCHOR_ENTRIES = (0, 64, 128, 192, 255)

# The fixed colours at entries 0, 64, 128, 192 and 255 of every palette.
ANCHORS = {
    "altern": ((252, 252, 252), (188, 188, 188), (124, 124, 124), (60, 60, 60), (0, 0, 0)),
    "apollo": ((0, 0, 0), (134, 108, 100), (152, 162, 157), (242, 220, 183), (255, 255, 255)),
    "argon": ((0, 0, 0), (0, 0, 0), (0, 128, 0), (252, 252, 0), (0, 0, 0)),
    "beteigeu": ((255, 255, 255), (239, 33, 0), (255, 247, 107), (206, 231, 255), (0, 0, 0)),
    "beyer": ((0, 0, 0), (24, 62, 28), (57, 14, 12), (54, 54, 63), (30, 40, 20)),
    "blues": ((0, 0, 0), (0, 200, 252), (84, 252, 252), (0, 0, 252), (0, 0, 0)),
    "chroma": ((0, 0, 0), (84, 84, 28), (92, 192, 148), (84, 168, 96), (160, 176, 156)),
    "defaultw": ((0, 0, 0), (252, 60, 92), (60, 156, 124), (92, 220, 156), (252, 252, 252)),
    "feuer": ((0, 0, 0), (255, 128, 0), (255, 255, 254), (255, 255, 254), (254, 255, 254)),
    "firestrm": ((143, 11, 231), (254, 76, 52), (113, 245, 25), (1, 177, 204), (141, 11, 230)),
    "gamma1": ((0, 0, 0), (128, 124, 132), (184, 176, 176), (216, 220, 220), (252, 252, 252)),
    "glasses1": ((0, 0, 0), (128, 0, 0), (0, 0, 0), (0, 0, 128), (0, 0, 252)),
    "grey": ((255, 255, 255), (191, 191, 191), (127, 127, 127), (63, 63, 63), (0, 0, 0)),
    "headache": ((0, 0, 0), (0, 192, 60), (0, 128, 124), (0, 64, 188), (0, 128, 128)),
    "injector": ((0, 0, 0), (252, 252, 0), (252, 188, 128), (252, 0, 0), (60, 60, 60)),
    "neon": ((0, 0, 0), (0, 0, 0), (0, 128, 0), (252, 252, 0), (0, 0, 0)),
    "paintjet": ((24, 20, 12), (24, 20, 12), (24, 20, 12), (24, 20, 12), (40, 116, 196)),
    "rgb": ((0, 0, 0), (0, 80, 0), (0, 0, 80), (0, 252, 0), (16, 0, 236)),
    "room": ((0, 0, 0), (128, 120, 120), (112, 16, 24), (224, 232, 232), (104, 96, 96)),
    "royal": ((0, 0, 0), (124, 4, 160), (252, 252, 248), (248, 244, 0), (60, 0, 80)),
    "saturn": ((98, 65, 41), (65, 74, 57), (255, 156, 82), (255, 164, 98), (246, 246, 238)),
    "storm": ((0, 0, 0), (228, 100, 40), (212, 96, 108), (144, 124, 64), (52, 148, 172)),
    "sweet": ((8, 0, 0), (252, 252, 252), (252, 252, 252), (252, 252, 252), (4, 0, 0)),
    "topo": ((0, 0, 0), (56, 132, 12), (124, 204, 88), (232, 216, 84), (252, 252, 252)),
    "tropic": ((0, 0, 0), (124, 144, 200), (76, 244, 192), (84, 144, 124), (180, 68, 80)),
    "twist": ((0, 0, 0), (36, 16, 204), (8, 204, 192), (96, 44, 44), (164, 172, 92)),
    "tworain": ((48, 48, 48), (252, 56, 0), (24, 204, 92), (252, 64, 0), (24, 204, 92)),
    "vertigo": ((0, 0, 0), (188, 0, 188), (96, 96, 96), (0, 204, 204), (188, 188, 0)),
    "vertigo2": ((192, 192, 0), (188, 0, 188), (96, 96, 96), (0, 204, 204), (188, 188, 0)),
    "volcano": ((0, 0, 0), (252, 252, 0), (252, 188, 128), (252, 0, 0), (60, 60, 60)),
    "wine": ((0, 0, 0), (208, 124, 56), (60, 64, 80), (148, 48, 24), (244, 28, 236)),
    "wood": ((0, 0, 0), (184, 60, 24), (168, 40, 20), (152, 84, 116), (216, 196, 120)),
    "world": ((0, 0, 0), (220, 40, 76), (72, 64, 108), (80, 200, 192), (72, 172, 120)),
    "ygb": ((0, 0, 0), (136, 148, 100), (0, 100, 76), (0, 36, 124), (116, 140, 164)),
    "yools": ((0, 0, 0), (76, 60, 76), (168, 132, 120), (232, 152, 136), (252, 252, 252)),
    "zebbow": ((48, 48, 48), (0, 0, 0), (0, 0, 0), (0, 0, 0), (0, 0, 0)),
    "zebra": ((8, 8, 8), (56, 8, 44), (76, 28, 64), (140, 140, 132), (0, 0, 0)),
    "zodiacal": ((32, 32, 64), (96, 32, 64), (160, 32, 64), (224, 32, 64), (255, 255, 255)),
    "zoot": ((0, 0, 0), (0, 0, 0), (0, 0, 0), (128, 0, 0), (96, 0, 156)),
}

# These use the full 0..255 range; all others hold multiples of 4 only.
FULL_RANGE = {"apollo", "beteigeu", "beyer", "feuer", "firestrm", "grey", "saturn", "zodiacal"}

# Entries of "firestrm" besides its anchors that are fixed, so that it closes
# smoothly on itself for colour rotation.
FIRESTRM_FIXED = {
    1: (144, 10, 229), 2: (147, 9, 227), 3: (150, 8, 225),
    32: (227, 9, 147), 96: (207, 174, 1), 160: (27, 246, 109), 224: (49, 79, 254),
    253: (135, 14, 234), 254: (138, 12, 232),
}

# A designed colour may stray this far from a fixed entry before the fixed
# value replaces it; more means the design and the fixed entries disagree.
ANCHOR_TOLERANCE = 12


# ---------------------------------------------------------------- curves

def _pchip_slopes(xs, ys):
    """Fritsch-Carlson slopes: monotone between knots, so no overshoot."""
    n = len(xs)
    h = [xs[k + 1] - xs[k] for k in range(n - 1)]
    d = [(ys[k + 1] - ys[k]) / h[k] for k in range(n - 1)]
    if n == 2:
        return [d[0], d[0]]
    m = [0.0] * n
    for k in range(1, n - 1):
        if d[k - 1] * d[k] <= 0:
            m[k] = 0.0
        else:
            w1 = 2 * h[k] + h[k - 1]
            w2 = h[k] + 2 * h[k - 1]
            m[k] = (w1 + w2) / (w1 / d[k - 1] + w2 / d[k])

    def end(h0, h1, d0, d1):
        s = ((2 * h0 + h1) * d0 - h0 * d1) / (h0 + h1)
        if s * d0 <= 0:
            return 0.0
        if d0 * d1 < 0 and abs(s) > 3 * abs(d0):
            return 3 * d0
        return s

    m[0] = end(h[0], h[1], d[0], d[1])
    m[-1] = end(h[-1], h[-2], d[-1], d[-2])
    return m


def _hermite(xs, ys, ms, x):
    k = 0
    while k < len(xs) - 2 and x > xs[k + 1]:
        k += 1
    h = xs[k + 1] - xs[k]
    t = (x - xs[k]) / h
    t2, t3 = t * t, t * t * t
    return ((2 * t3 - 3 * t2 + 1) * ys[k] + (t3 - 2 * t2 + t) * h * ms[k]
            + (-2 * t3 + 3 * t2) * ys[k + 1] + (t3 - t2) * h * ms[k + 1])


def smooth(knots, positions=range(256)):
    """Monotone cubic curve through {entry: (r, g, b)} knots, per channel."""
    xs = sorted(knots)
    channels = []
    for c in range(3):
        ys = [float(knots[x][c]) for x in xs]
        ms = _pchip_slopes(xs, ys)
        channels.append([_hermite(xs, ys, ms, x) for x in positions])
    return list(zip(*channels))


def smooth_cycle(knots, period=256):
    """Closed cubic curve through knots with entry + period equal to entry;
    tangents from both neighbours, so the colour keeps moving through knots."""
    xs = sorted(knots)
    n = len(xs)
    ext = [xs[-1] - period] + xs + [xs[0] + period]
    out = []
    for c in range(3):
        ys = [float(knots[x][c]) for x in xs]
        ye = [ys[-1]] + ys + [ys[0]]
        ms = []
        for k in range(1, n + 1):
            h0, h1 = ext[k] - ext[k - 1], ext[k + 1] - ext[k]
            d0, d1 = (ye[k] - ye[k - 1]) / h0, (ye[k + 1] - ye[k]) / h1
            ms.append((h1 * d0 + h0 * d1) / (h0 + h1))
        xs_closed = xs + [xs[0] + period]
        ys_closed = ys + [ys[0]]
        ms_closed = ms + [ms[0]]
        col = []
        for i in range(period):
            x = i if i >= xs[0] else i + period
            col.append(_hermite(xs_closed, ys_closed, ms_closed, x))
        out.append(col)
    return list(zip(*out))


def through(name, extra=None):
    """Smooth curve through a palette's anchors and extra control colours."""
    knots = dict(zip(ANCHOR_ENTRIES, ANCHORS[name]))
    knots.update(extra or {})
    return smooth(knots)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def shade(colour, factor):
    return tuple(x * factor for x in colour)


def stripe_profile(k):
    """Stripe of 16 entries: off around the band edge (k = 0 and 15), on in
    the middle, with two-entry edges so the contours do not stair-step."""
    return (0, 0, 0, 0.35, 0.8, 1, 1, 1, 1, 1, 1, 0.8, 0.35, 0, 0, 0)[k]


# ------------------------------------------------------------ the designs

def altern():
    """The grey ramp alternates softly with a cool blue tint of the same
    lightness every 32 entries: quiet bands, the anchors in the grey ones."""
    grey = through("altern")
    out = []
    for i, g in enumerate(grey):
        level = g[0]
        tinted = (level * 0.62, level * 0.82, min(252.0, level * 1.12 + 26))
        w = math.sin(math.pi * i / 32) ** 2
        w = w * w * (3 - 2 * w)  # flatter plateaus, shorter crossfades
        out.append(mix(g, tinted, w))
    return out


def apollo():
    """Moon: black sky, dusty brown regolith, grey maria, sunlit cream, white."""
    return through("apollo", {24: (40, 28, 30), 44: (92, 70, 64), 96: (150, 140, 128),
                              160: (196, 196, 176), 224: (252, 242, 222)})


def argon():
    """A gas-discharge tube in the dark: a faint violet haze, then green
    glowing up to a yellow-white core near 204 that falls back into black."""
    return through("argon", {32: (24, 0, 44), 56: (0, 0, 4), 100: (0, 60, 0),
                             160: (120, 212, 0), 204: (252, 252, 196), 224: (120, 208, 0),
                             240: (0, 88, 0)})


def beteigeu():
    """A red supergiant: white core, orange and deep red limb, yellow,
    white-hot, blue-white, fading into night."""
    return through("beteigeu", {28: (255, 176, 40), 96: (255, 150, 30), 160: (255, 255, 230),
                                224: (72, 96, 200), 240: (20, 26, 92)})


def beyer():
    """Dark tones (0..63): forest green, dried-blood red, dusk lavender, olive."""
    return through("beyer", {32: (8, 32, 22), 96: (46, 44, 14), 160: (60, 30, 40),
                             224: (42, 50, 40)})


def blues():
    """Deep water to sky: navy, sky cyan, pale aqua with a white glint, pure
    blue and back to navy."""
    return through("blues", {32: (0, 48, 148), 100: (40, 236, 252), 140: (176, 252, 252),
                             160: (60, 140, 252), 224: (0, 0, 128)})


def chroma():
    """Muted chromatic: dark plum, olive, sea green with a pale highlight, leaf
    green and a grey-green haze."""
    return through("chroma", {32: (56, 36, 48), 96: (72, 148, 88), 152: (120, 216, 176),
                              224: (124, 160, 124)})


def defaultw():
    """Warm-to-cool sweep: violet, pink-red, gold, teal, mint, white."""
    return through("defaultw", {28: (96, 20, 124), 96: (212, 184, 60), 160: (72, 188, 140),
                                224: (184, 240, 208)})


def feuer():
    """Fire: black, ember red, orange, yellow, white-hot with faint warm waves."""
    return through("feuer", {24: (128, 0, 0), 44: (224, 40, 0), 96: (255, 220, 40),
                             160: (255, 244, 216), 224: (255, 248, 232)})


def firestrm():
    """Once around the colour circle (violet, magenta, red, gold, green,
    spring green, cyan, blue, violet), closing on itself for rotation."""
    knots = dict(zip(ANCHOR_ENTRIES, ANCHORS["firestrm"]))
    knots.update(FIRESTRM_FIXED)
    return smooth_cycle(knots)


def gamma1():
    """A grey ramp with a display gamma (fast out of black), lightly tinted
    where the fixed entries are: violet, warm, then cool."""
    def base(i):
        return 252 * (i / 255) ** (1 / 2.2)
    offsets = {i: tuple(c - base(i) for c in colour)
               for i, colour in zip(ANCHOR_ENTRIES, ANCHORS["gamma1"])}
    tint = smooth(offsets)
    return [tuple(base(i) + t for t in tint[i]) for i in range(256)]


def glasses1():
    """Red/blue 3-D glasses: a glossy red lens, a black bridge, a blue lens
    brightening towards the end."""
    return through("glasses1", {36: (236, 16, 8), 100: (32, 0, 0), 160: (0, 0, 40),
                                228: (24, 32, 212)})


def grey():
    """White down to black, one step per entry."""
    return [(255 - i,) * 3 for i in range(256)]


def headache():
    """Cool green to teal to blue, pierced every 32 entries by a thin hot pink
    flash: thin jarring contours in the calm cloud."""
    base = through("headache", {32: (0, 100, 28), 96: (0, 172, 100), 160: (0, 92, 164),
                                224: (0, 100, 176)})
    out = []
    for i, colour in enumerate(base):
        d = i % 32 - 16  # distance to the flash at 16 mod 32
        w = math.exp(-(d / 1.6) ** 2)
        out.append(mix(colour, (252, 56, 196), w))
    return out


def injector():
    """Volcano: black, ember, orange, yellow lava, pale hot glow, red lava,
    cooling crust, grey ash."""
    return through("injector", {20: (120, 0, 0), 44: (252, 124, 0), 96: (252, 236, 96),
                                160: (252, 104, 40), 224: (128, 24, 16)})


def paintjet():
    """A printer's ink set: eight flat colours in bands of 8 entries, cycling
    four times; ink 0 is the near-black, ink 7 the blue of entry 255."""
    inks = [(24, 20, 12), (196, 32, 40), (240, 148, 28), (236, 216, 48),
            (44, 148, 72), (236, 232, 220), (172, 48, 140), (40, 116, 196)]
    return [inks[(i // 8) % 8] for i in range(256)]


def rgb():
    """Red, green, blue twice over: a dim pass up to 128, a bright one after."""
    return through("rgb", {32: (104, 0, 0), 96: (0, 28, 96), 160: (252, 0, 8),
                           224: (0, 96, 200)})


def room():
    """An interior: shadow, grey walls, maroon carpet, pale light, grey again."""
    return through("room", {32: (72, 56, 52), 96: (144, 72, 72), 160: (180, 128, 128),
                            224: (172, 172, 172)})


def royal():
    """Purple, ermine white, gold, crimson and back to dark purple."""
    return through("royal", {32: (56, 0, 92), 96: (200, 148, 224), 160: (252, 248, 156),
                             224: (160, 44, 64)})


def saturn():
    """Saturn's banded disc: brown and olive shadow, then soft alternating
    ochre and cream belts up to a pale white."""
    return through("saturn", {32: (82, 62, 44), 96: (180, 112, 64),
                              144: (250, 200, 140), 160: (232, 140, 76),
                              176: (252, 204, 152), 208: (248, 212, 160),
                              224: (230, 176, 116), 240: (250, 232, 206)})


def storm():
    """Stormy sunset: dark red-brown, orange glow, rose, khaki, stormy teal."""
    return through("storm", {32: (104, 36, 36), 96: (240, 116, 76), 160: (184, 108, 92),
                             224: (96, 140, 124)})


def sweet():
    """Confectionery: dark chocolate, caramel, cream, strawberry pastel, cream,
    lilac pastel, cream, caramel, chocolate."""
    return through("sweet", {20: (96, 48, 24), 40: (208, 148, 76), 96: (252, 184, 212),
                             160: (196, 188, 252), 216: (212, 152, 80), 236: (96, 48, 24)})


def topo():
    """Topographic map: deep to shallow sea, beach, lowland green, light green,
    yellow upland, brown mountains, grey rock, snow; faint contour lines
    every 16 entries on land."""
    base = through("topo", {12: (0, 20, 84), 36: (32, 112, 200), 48: (112, 180, 220),
                            54: (216, 204, 148), 58: (120, 156, 56),
                            208: (196, 160, 84), 224: (148, 104, 60), 238: (156, 148, 144)})
    out = []
    for i, colour in enumerate(base):
        if 64 <= i < 240 and i % 16 == 8:
            colour = shade(colour, 0.82)
        out.append(colour)
    return out


def tropic():
    """Tropical: indigo night, periwinkle, turquoise lagoon, aquamarine, palm
    green, sand, coral."""
    return through("tropic", {32: (60, 40, 124), 96: (72, 208, 228), 160: (96, 212, 148),
                              224: (208, 148, 68)})


def twist():
    """A twisted two-colour ribbon: bands of 16 entries show the gradient and,
    alternately, the same gradient run backwards, each band shaded round
    like a strand of rope."""
    front = through("twist", {32: (28, 0, 112), 96: (0, 120, 220), 160: (60, 132, 112),
                              224: (148, 100, 60)})
    out = []
    for i in range(256):
        d = (i + 8) % 32 - 8  # -8..23; the front band is -8..7
        if d < 8:
            colour, offset = front[i], d
        else:
            colour, offset = front[255 - i], d - 16
        out.append(shade(colour, 0.55 + 0.45 * math.cos(math.pi * offset / 16)))
    return out


RAINBOW_TWICE = {
    20: (36, 56, 212), 40: (140, 36, 220), 52: (212, 24, 140),
    84: (252, 144, 0), 104: (248, 228, 24), 144: (0, 184, 212), 160: (24, 76, 236),
    176: (140, 36, 220), 184: (212, 24, 140), 212: (252, 148, 0), 232: (248, 228, 24),
}


def tworain():
    """Two full rainbows (red at 64 and 192, green at 128 and 255), the first
    rising out of grey through blue and violet."""
    return through("tworain", RAINBOW_TWICE)


def vertigo():
    """Magenta, grey, cyan, olive-yellow, ringed every 16 entries by dark
    bands, so the cloud looks like a dizzying stack of terraces."""
    base = through("vertigo", {32: (120, 0, 100), 96: (152, 60, 152), 160: (40, 164, 164),
                               224: (100, 196, 100)})
    return [shade(c, 1 - 0.55 * math.sin(math.pi * i / 16) ** 2) for i, c in enumerate(base)]


def wine():
    """Cellar: black, amber white wine, slate bottle, burgundy, brick, rose-magenta."""
    return through("wine", {32: (108, 48, 24), 96: (124, 88, 72), 160: (100, 44, 52),
                            224: (204, 36, 120)})


def wood():
    """Wood: black, rust, red-brown, mauve heartwood, pale timber; with thin
    dark late-wood rings at uneven spacing, sharp on the outer side."""
    base = through("wood", {32: (104, 40, 16), 96: (200, 96, 40), 160: (176, 92, 72),
                            224: (200, 150, 112)})
    rings = (14, 30, 41, 58, 75, 92, 104, 119, 137, 150, 168, 181, 201, 216, 230, 245)
    out = []
    for i, colour in enumerate(base):
        dark = 0.0
        for r in rings:
            if r - 5 <= i <= r:
                dark = max(dark, ((i - (r - 5)) / 5) ** 2)
            elif r < i <= r + 1:
                dark = max(dark, 1 - (i - r) / 2)
        out.append(shade(colour, 1 - 0.4 * dark))
    return out


def world():
    """Crimson dusk, slate violet, ocean blue, turquoise shallows, green land."""
    return through("world", {32: (96, 16, 52), 96: (156, 52, 96), 160: (56, 124, 172),
                             224: (76, 192, 152)})


def ygb():
    """Yellow to green to blue: black, yellow, sage, green, deep teal, navy, steel."""
    return through("ygb", {40: (220, 212, 64), 96: (56, 140, 72), 160: (0, 72, 108),
                           224: (60, 92, 148)})


def yools():
    """Dusk: black, mauve, rosy beige, salmon, blush, white."""
    return through("yools", {32: (36, 28, 44), 96: (124, 96, 100), 160: (208, 148, 124),
                             224: (248, 204, 192)})


def zebbow():
    """Zebra stripes of the rainbow: a black band around every 16th entry,
    the stripes between them running once through the rainbow."""
    rainbow = smooth_cycle({8: (252, 40, 24), 40: (252, 148, 0), 72: (240, 232, 24),
                            104: (48, 208, 72), 136: (0, 180, 216), 168: (32, 72, 240),
                            200: (140, 40, 224), 232: (228, 32, 164)})
    out = [shade(rainbow[i], stripe_profile(i % 16)) for i in range(256)]
    out[0] = (48, 48, 48)  # only unwritten cells show entry 0: a neutral grey
    return out


def zebra():
    """Zebra: cream stripes between dark bands around every 16th entry; the
    dark bands turn from black through plum to grey and back to black."""
    dark = through("zebra", {32: (28, 4, 24), 96: (72, 16, 60), 160: (116, 96, 112),
                             224: (72, 72, 68)})
    light = smooth({0: (236, 232, 220), 128: (244, 228, 232), 255: (232, 232, 216)})
    return [mix(dark[i], light[i], stripe_profile(i % 16)) for i in range(256)]


def zodiacal():
    """Zodiacal light: a night blue-violet warming evenly to red, then
    brightening through coral to white; nothing darker than 32."""
    return through("zodiacal", {224: (248, 124, 120)})


def zoot():
    """A zoot suit: black cloth with thin pale pinstripes every 16 entries,
    then dark red, a loud red-pink sheen and purple."""
    base = through("zoot", {160: (40, 0, 8), 224: (232, 32, 108)})
    out = []
    for i, colour in enumerate(base):
        if 8 <= i <= 136:
            d = (i - 8) % 16
            d = min(d, 16 - d)
            w = {0: 1.0, 1: 0.35}.get(d, 0.0)
            colour = mix(colour, (152, 156, 176), w)
        out.append(colour)
    return out


DESIGNS = {
    "altern": altern, "apollo": apollo, "argon": argon, "beteigeu": beteigeu,
    "beyer": beyer, "blues": blues, "chroma": chroma, "defaultw": defaultw,
    "feuer": feuer, "firestrm": firestrm, "gamma1": gamma1, "glasses1": glasses1,
    "grey": grey, "headache": headache, "injector": injector, "paintjet": paintjet,
    "rgb": rgb, "room": room, "royal": royal, "saturn": saturn, "storm": storm,
    "sweet": sweet, "topo": topo, "tropic": tropic, "twist": twist,
    "tworain": tworain, "vertigo": vertigo, "wine": wine, "wood": wood,
    "world": world, "ygb": ygb, "yools": yools, "zebbow": zebbow, "zebra": zebra,
    "zodiacal": zodiacal, "zoot": zoot,
}

# Palettes that share another's data; "vertigo2" then takes its own entry 0.
SAME_AS = {"neon": "argon", "volcano": "injector", "vertigo2": "vertigo"}


# ------------------------------------------------------------- finishing

def _round(x):
    return int(math.floor(x + 0.5))


def quantise(value, full_range):
    if full_range:
        return max(0, min(255, _round(value)))
    return max(0, min(252, 4 * _round(value / 4)))


def finish(name, colours):
    """Rounds a design to bytes and sets the fixed entries exactly."""
    if len(colours) != 256:
        raise ValueError(f"{name}: {len(colours)} entries")
    full = name in FULL_RANGE
    entries = [tuple(quantise(v, full) for v in c) for c in colours]
    fixed = dict(zip(ANCHOR_ENTRIES, ANCHORS[name]))
    if name == "firestrm":
        fixed.update(FIRESTRM_FIXED)
    for i, colour in fixed.items():
        if max(abs(a - b) for a, b in zip(entries[i], colour)) > ANCHOR_TOLERANCE:
            raise ValueError(f"{name}: design {entries[i]} at {i} is far from {colour}")
        entries[i] = colour
    return entries


def build_all():
    palettes = {}
    descriptions = {}
    for name, design in DESIGNS.items():
        palettes[name] = finish(name, design())
        descriptions[name] = _description(design)
    for name, original in SAME_AS.items():
        entries = list(palettes[original])
        entries[0] = ANCHORS[name][0]
        palettes[name] = entries
        descriptions[name] = [f"The same data as \"{original}\"" +
                              (", except entry 0." if entries[0] != palettes[original][0] else ".")
                              ] + descriptions[original]
    return palettes, descriptions


def _description(design):
    """The design's docstring lines, reused as the file's header."""
    return [line.strip() for line in design.__doc__.splitlines()]


def render(name, entries, description):
    lines = [f"# Palette \"{name}\": 256 entries of red green blue."]
    lines += [f"# {text}" for text in description]
    lines.append(f"# Generated by {SCRIPT}; edit the script, not this file.")
    for i, (r, g, b) in enumerate(entries):
        line = f"{r} {g} {b}"
        if i % 16 == 0 or i == 255:
            line = f"{line:<12}# {i}"
        lines.append(line)
    return "\n".join(lines) + "\n"


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "core", "palettes")
    palettes, descriptions = build_all()
    if sorted(palettes) != sorted(ANCHORS):
        raise SystemExit("the designs do not cover exactly the palettes of the table")
    os.makedirs(out_dir, exist_ok=True)
    for name in sorted(palettes):
        with open(os.path.join(out_dir, f"{name}.txt"), "w", encoding="ascii", newline="\n") as f:
            f.write(render(name, palettes[name], descriptions[name]))
    print(f"wrote {len(palettes)} palettes to {out_dir}")


if __name__ == "__main__":
    main()
