#!/usr/bin/env python3
"""Paints the desktop icon of ハルモア: an ivory die showing its red single
pip, tumbling over a twilight sky on a rounded tile.

Run as `/usr/bin/python3 tools/art/icon.py [OUTDIR]` (OUTDIR defaults to
platform/linux/icons).  It writes 48x48.png and 256x256.png there.  Only Pillow
is used and nothing is random, so reruns give identical files; the PNGs are
committed so that building and installing never need Python.
"""

import math
import os
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter

SIZES = (48, 256)
# Drawing larger and shrinking once gives smooth edges without relying on
# Pillow's antialiasing, which its shape primitives lack.
SUPERSAMPLE = 4

TWILIGHT = (
    (0.00, (22, 18, 58)),
    (0.45, (70, 40, 112)),
    (0.75, (176, 70, 108)),
    (1.00, (244, 166, 86)),
)
IVORY = (250, 244, 226)
IVORY_SHADE = (206, 192, 164)
PIP_RED = (196, 26, 36)
PIP_DARK = (120, 10, 20)


def lerp(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def ramp(t):
    for (p0, c0), (p1, c1) in zip(TWILIGHT, TWILIGHT[1:]):
        if t <= p1:
            return lerp(c0, c1, (t - p0) / (p1 - p0))
    return TWILIGHT[-1][1]


def sky(n):
    img = Image.new("RGB", (n, n))
    dr = ImageDraw.Draw(img)
    for y in range(n):
        dr.line([(0, y), (n, y)], fill=ramp(y / (n - 1)))
    return img


def tile_mask(n, inset, radius):
    m = Image.new("L", (n, n), 0)
    ImageDraw.Draw(m).rounded_rectangle(
        [inset, inset, n - 1 - inset, n - 1 - inset], radius=radius, fill=255)
    return m


def stars(n, detailed):
    """A crescent moon and, when there are pixels enough to show them, a few
    stars; both are kept clear of the die."""
    layer = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    dr = ImageDraw.Draw(layer)
    u = n / 256.0
    cx, cy, r = 70 * u, 66 * u, 26 * u
    moon = Image.new("L", (n, n), 0)
    ImageDraw.Draw(moon).ellipse([cx - r, cy - r, cx + r, cy + r], fill=255)
    bite = Image.new("L", (n, n), 0)
    ImageDraw.Draw(bite).ellipse(
        [cx - r + 12 * u, cy - r - 8 * u, cx + r + 12 * u, cy + r - 8 * u], fill=255)
    moon = ImageChops.subtract(moon, bite)
    layer.paste((255, 236, 190, 255), (0, 0), moon)
    if detailed:
        for sx, sy, sr in ((150, 44, 3.2), (196, 80, 2.4), (118, 98, 2.0), (214, 40, 2.8)):
            dr.ellipse([(sx - sr) * u, (sy - sr) * u, (sx + sr) * u, (sy + sr) * u],
                       fill=(255, 250, 230, 230))
    return layer


def die_layer(n):
    """The die face-on with a thick shaded rim below and right, so it reads
    as a solid cube even at 48 pixels, then tipped over."""
    u = n / 256.0
    layer = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    dr = ImageDraw.Draw(layer)
    x0, y0, side = 70 * u, 78 * u, 112 * u
    depth = 14 * u
    rad = 24 * u
    dr.rounded_rectangle([x0 + depth, y0 + depth, x0 + side + depth, y0 + side + depth],
                         radius=rad, fill=IVORY_SHADE + (255,))
    dr.rounded_rectangle([x0, y0, x0 + side, y0 + side], radius=rad, fill=IVORY + (255,))
    cx, cy = x0 + side / 2, y0 + side / 2
    pr = 22 * u
    dr.ellipse([cx - pr, cy - pr, cx + pr, cy + pr], fill=PIP_DARK + (255,))
    pr2 = pr - 4 * u
    dr.ellipse([cx - pr2 - 1.5 * u, cy - pr2 - 1.5 * u, cx + pr2 - 1.5 * u, cy + pr2 - 1.5 * u],
               fill=PIP_RED + (255,))
    return layer.rotate(-14, resample=Image.BICUBIC, center=(cx + depth / 2, cy + depth / 2),
                        translate=(10 * u, 8 * u))


def shadow_of(layer, n):
    u = n / 256.0
    alpha = layer.getchannel("A")
    alpha = ImageChops.offset(alpha, round(6 * u), round(10 * u))
    alpha = alpha.filter(ImageFilter.GaussianBlur(8 * u)).point(lambda v: v * 110 // 255)
    shadow = Image.new("RGBA", (n, n), (10, 4, 24, 0))
    shadow.putalpha(alpha)
    return shadow


def icon(size):
    n = size * SUPERSAMPLE
    u = n / 256.0
    inset, radius = 8 * u, 46 * u
    canvas = sky(n).convert("RGBA")
    canvas.alpha_composite(stars(n, size >= 128))
    die = die_layer(n)
    canvas.alpha_composite(shadow_of(die, n))
    canvas.alpha_composite(die)
    # A dark rim keeps the tile's edge visible on dark panels and light ones.
    rim = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    ImageDraw.Draw(rim).rounded_rectangle(
        [inset, inset, n - 1 - inset, n - 1 - inset], radius=radius,
        outline=(14, 10, 36, 200), width=max(1, math.ceil(4 * u)))
    canvas.alpha_composite(rim)
    out = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    out.paste(canvas, (0, 0), tile_mask(n, inset, radius))
    return out.resize((size, size), Image.LANCZOS)


def main():
    if len(sys.argv) > 2:
        sys.stderr.write("usage: icon.py [OUTDIR]\n")
        return 2
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = sys.argv[1] if len(sys.argv) == 2 else os.path.join(root, "platform", "linux", "icons")
    os.makedirs(out, exist_ok=True)
    for size in SIZES:
        icon(size).save(os.path.join(out, "%dx%d.png" % (size, size)), optimize=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
