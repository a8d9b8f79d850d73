#!/usr/bin/env python3
"""Character art for ハルモア: five duelists, each with a sheet of five poses
and a cut-in portrait strip.

    /usr/bin/python3 tools/art/characters.py OUTDIR [NAME ...]

Writes OUTDIR/img/char/<name>.png (384x192, 4x2 cells of 96x96) and
OUTDIR/img/char/カットイン<name>.png (640x160).  Optional names limit the run
to those characters, which keeps iterating on one design quick.

Everything is built from polygons, ellipses and strokes at four times the
final size and reduced with a Lanczos filter, so edges come out smooth.
Random details use fixed seeds: re-running gives byte-identical files.
"""
import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

SS = 4                      # supersampling factor
CELL = 96
GROUND = 90.0               # sole line inside a cell, clear of the Lanczos footprint
POSES = ('stance', 'ability', 'down', 'hurt', 'win')

# Cel shading: light comes from the upper front (the figure faces left), so
# the shadow band hugs the lower back edge of every part.
SHADE_DIR = (0.5, 0.866)


# ---------------------------------------------------------------- colours

def C(h, a=None):
    h = h.lstrip('#')
    return tuple(int(h[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


def mix(a, b, t):
    return tuple(x * (1 - t) + y * t for x, y in zip(a, b))


def darker(c, f=0.62):
    # Shadows drift toward violet rather than grey so they stay lively.
    return mix(tuple(x * f for x in c), (0.16, 0.06, 0.3), 0.16)


def lighter(c, t=0.35):
    return mix(c, (1.0, 1.0, 0.94), t)


WHITE = (1.0, 1.0, 1.0)


# --------------------------------------------------------------- geometry

def add(a, b):
    return (a[0] + b[0], a[1] + b[1])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def mul(a, s):
    return (a[0] * s, a[1] * s)


def lerp(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)


def R(p, t):
    """Turn p by t degrees; positive t tips the top of a part toward the front."""
    r = math.radians(t)
    c, s = math.cos(r), math.sin(r)
    return (p[0] * c + p[1] * s, -p[0] * s + p[1] * c)


def vec(a, length=1.0):
    """Limb direction: 0 points down, +90 to the front (left), -90 to the back."""
    r = math.radians(a)
    return (-math.sin(r) * length, math.cos(r) * length)


def polar(ang_deg, length=1.0):
    """Screen direction in the usual maths sense with y pointing down."""
    r = math.radians(ang_deg)
    return (math.cos(r) * length, math.sin(r) * length)


def capsule_pts(a, b, ra, rb, n=10):
    ang = math.atan2(b[1] - a[1], b[0] - a[0])
    pts = []
    for i in range(n + 1):
        u = ang + math.pi / 2 + math.pi * i / n
        pts.append((a[0] + ra * math.cos(u), a[1] + ra * math.sin(u)))
    for i in range(n + 1):
        u = ang - math.pi / 2 + math.pi * i / n
        pts.append((b[0] + rb * math.cos(u), b[1] + rb * math.sin(u)))
    return pts


def ribbon(pts, widths):
    """Polygon of a strip of varying width running along pts."""
    n = len(pts)
    if not isinstance(widths, (list, tuple)):
        widths = [widths] * n
    elif len(widths) == 2 and n != 2:
        w0, w1 = widths
        widths = [w0 + (w1 - w0) * i / (n - 1) for i in range(n)]
    left, right = [], []
    for i, p in enumerate(pts):
        a = pts[max(i - 1, 0)]
        b = pts[min(i + 1, n - 1)]
        dx, dy = b[0] - a[0], b[1] - a[1]
        ln = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / ln, dx / ln
        w = widths[i] / 2
        left.append((p[0] + nx * w, p[1] + ny * w))
        right.append((p[0] - nx * w, p[1] - ny * w))
    return left + right[::-1]


def wave(start, ang, length, amp, freq, phase, n=14, curl=0.0):
    """Points of a waving line leaving start in screen direction ang."""
    pts = []
    for i in range(n):
        s = i / (n - 1)
        a = ang + curl * s
        base = polar(a, length * s)
        side = polar(a + 90, amp * s * math.sin(2 * math.pi * freq * s + phase))
        pts.append(add(start, add(base, side)))
    return pts


def hull(points):
    pts = sorted(set(points))
    if len(pts) < 3:
        return pts

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])
    lower, upper = [], []
    for p in pts:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(pts):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


def star_pts(c, r_out, r_in, n=4, rot=0.0):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        pts.append(add(c, polar(rot + 180.0 * i / n - 90, r)))
    return pts


def ellipse_pts(c, rx, ry, ang=0.0, n=48, a0=0.0, a1=360.0):
    out = []
    for i in range(n):
        u = math.radians(a0 + (a1 - a0) * i / (n if a1 - a0 >= 360 else n - 1))
        out.append(add(c, R((rx * math.cos(u), ry * math.sin(u)), ang)))
    return out


# ----------------------------------------------------------------- shapes

class Shape:
    """A union of primitives that can be drawn grown by a margin (for outlines)."""

    def __init__(self):
        self.ops = []

    def poly(self, pts):
        self.ops.append(('p', [tuple(p) for p in pts]))
        return self

    def circle(self, c, r):
        self.ops.append(('c', tuple(c), r))
        return self

    def ellipse(self, c, rx, ry, ang=0.0):
        self.ops.append(('e', tuple(c), rx, ry, ang))
        return self

    def capsule(self, a, b, ra, rb=None):
        self.ops.append(('k', tuple(a), tuple(b), ra, ra if rb is None else rb))
        return self

    def stroke(self, pts, w):
        self.ops.append(('s', [tuple(p) for p in pts], w))
        return self

    def cut(self, shape):
        self.ops.append(('x', shape))
        return self

    def bounds(self):
        xs, ys = [], []

        def box(c, r):
            xs.extend((c[0] - r, c[0] + r))
            ys.extend((c[1] - r, c[1] + r))
        for op in self.ops:
            t = op[0]
            if t == 'p':
                for p in op[1]:
                    box(p, 0)
            elif t == 'c':
                box(op[1], op[2])
            elif t == 'e':
                box(op[1], max(op[2], op[3]))
            elif t == 'k':
                box(op[1], op[3])
                box(op[2], op[4])
            elif t == 's':
                for p in op[1]:
                    box(p, op[2] / 2)
        if not xs:
            return None
        return min(xs), min(ys), max(xs), max(ys)

    def render(self, d, k, e, val=255, off=(0, 0)):
        ox, oy = off

        def P(p):
            return (p[0] * k + ox, p[1] * k + oy)

        def disc(c, r):
            d.ellipse([c[0] - r, c[1] - r, c[0] + r, c[1] + r], fill=val)
        for op in self.ops:
            t = op[0]
            if t == 'p':
                pts = [P(p) for p in op[1]]
                if len(pts) >= 3:
                    d.polygon(pts, fill=val)
                if e > 0:
                    for i in range(len(pts)):
                        seg = capsule_pts(pts[i], pts[(i + 1) % len(pts)], e * k, e * k, 6)
                        d.polygon(seg, fill=val)
            elif t == 'c':
                disc(P(op[1]), (op[2] + e) * k)
            elif t == 'e':
                c, rx, ry, ang = op[1:]
                d.polygon([P(p) for p in ellipse_pts(c, rx + e, ry + e, ang)], fill=val)
            elif t == 'k':
                a, b, ra, rb = op[1:]
                d.polygon([P(p) for p in capsule_pts(a, b, ra + e, rb + e)], fill=val)
            elif t == 's':
                pts, w = op[1], op[2]
                r = w / 2 + e
                for i in range(len(pts) - 1):
                    d.polygon([P(p) for p in capsule_pts(pts[i], pts[i + 1], r, r, 6)], fill=val)
            elif t == 'x':
                op[1].render(d, k, 0, 0, off)


def shifted(m, dx, dy):
    """Array whose value at p is m at p + (dx, dy)."""
    out = np.zeros_like(m)
    H, W = m.shape
    if abs(dx) >= W or abs(dy) >= H:
        return out
    out[max(0, -dy):min(H, H - dy), max(0, -dx):min(W, W - dx)] = \
        m[max(0, dy):min(H, H + dy), max(0, dx):min(W, W + dx)]
    return out


class Region:
    """A mask covering only the box a shape occupies, to keep the work small."""

    def __init__(self, a, x0, y0):
        self.a, self.x0, self.y0 = a, x0, y0

    def __mul__(self, other):
        return Region(self.a * other, self.x0, self.y0)

    __rmul__ = __mul__


class Canvas:
    """Premultiplied RGBA buffer at SS times the final resolution."""

    def __init__(self, wu, hu, unit=1.0):
        self.k = SS * unit
        self.W = int(round(wu * self.k))
        self.H = int(round(hu * self.k))
        self.buf = np.zeros((self.H, self.W, 4), np.float32)
        self.olf = 1.0          # outline width factor; portraits use thinner lines
        self.detail = False     # lashes and other touches only worth drawing large

    def mask(self, shape, e=0.0, pad=0):
        b = shape.bounds()
        k = self.k
        if b is None:
            return Region(np.zeros((1, 1), np.float32), 0, 0)
        x0 = max(0, int(math.floor((b[0] - e) * k)) - pad - 3)
        y0 = max(0, int(math.floor((b[1] - e) * k)) - pad - 3)
        x1 = min(self.W, int(math.ceil((b[2] + e) * k)) + pad + 3)
        y1 = min(self.H, int(math.ceil((b[3] + e) * k)) + pad + 3)
        if x1 <= x0 or y1 <= y0:
            return Region(np.zeros((1, 1), np.float32), 0, 0)
        im = Image.new('L', (x1 - x0, y1 - y0), 0)
        shape.render(ImageDraw.Draw(im), k, e, off=(-x0, -y0))
        return Region(np.asarray(im, np.float32) * (1.0 / 255.0), x0, y0)

    def paint(self, m, col, a=1.0):
        if isinstance(m, Region):
            h, w = m.a.shape
            buf = self.buf[m.y0:m.y0 + h, m.x0:m.x0 + w]
            m = m.a
        else:
            buf = self.buf
        if a != 1.0:
            m = m * a
        m3 = m[..., None]
        c = np.asarray(col, np.float32)
        buf[..., :3] *= (1 - m3)
        buf[..., :3] += c * m3
        buf[..., 3] = buf[..., 3] * (1 - m) + m

    def blur(self, m, radius):
        if isinstance(m, Region):
            return Region(self.blur(m.a, radius), m.x0, m.y0)
        im = Image.fromarray(np.clip(m * 255 + 0.5, 0, 255).astype(np.uint8))
        im = im.filter(ImageFilter.GaussianBlur(radius * self.k))
        return np.asarray(im, np.float32) * (1.0 / 255.0)

    def part(self, shape, fill, ol=None, ow=0.75, sh=1.5, shade=True, hl=True,
             shcol=None, hlcol=None, trim=None, a=1.0):
        """Cartoon part: dark rim, flat fill, a shadow band and a highlight."""
        if ol is not None and ow > 0:
            self.paint(self.mask(shape, ow * self.olf), ol, a)
        pad = int(max(sh, 0.5, (trim or (0, 0))[1]) * self.k) + 2
        R_ = self.mask(shape, pad=pad)
        m = R_.a
        self.paint(R_, fill, a)
        if trim is not None:
            tcol, tw = trim
            dy = int(round(tw * self.k))
            self.paint(Region(m * (1 - shifted(m, 0, dy)), R_.x0, R_.y0), tcol, a)
        if shade and sh > 0:
            dx = int(round(SHADE_DIR[0] * sh * self.k))
            dy = int(round(SHADE_DIR[1] * sh * self.k))
            self.paint(Region(m * (1 - shifted(m, dx, dy)), R_.x0, R_.y0), shcol or darker(fill), a)
        if hl:
            h = max(0.5, sh * 0.45)
            dx = int(round(SHADE_DIR[0] * h * self.k))
            dy = int(round(SHADE_DIR[1] * h * self.k))
            self.paint(Region(m * (1 - shifted(m, -dx, -dy)), R_.x0, R_.y0), hlcol or lighter(fill), 0.75 * a)
        return R_

    def flat(self, shape, col, a=1.0):
        m = self.mask(shape)
        self.paint(m, col, a)
        return m

    def glow(self, shape_or_mask, col, radius, a=1.0):
        if isinstance(shape_or_mask, np.ndarray):
            m = shape_or_mask
        else:
            m = self.mask(shape_or_mask, pad=int(3 * radius * self.k) + 4)
        b = self.blur(m, radius)
        if isinstance(b, Region):
            b.a = np.clip(b.a * 1.6, 0, 1)
        else:
            b = np.clip(b * 1.6, 0, 1)
        self.paint(b, col, a)

    def over(self, other, a=1.0):
        s = other.buf * a
        self.buf *= (1 - s[..., 3:4])
        self.buf += s

    def under(self, other):
        s = other.buf
        self.buf += s * (1 - self.buf[..., 3:4])

    def alpha(self):
        return self.buf[..., 3]

    def to_image(self):
        b = np.clip(self.buf, 0, 1)
        return Image.fromarray((b * 255 + 0.5).astype(np.uint8), 'RGBa')


def straight(buf):
    a = buf[..., 3:4]
    rgb = np.where(a > 1e-5, buf[..., :3] / np.maximum(a, 1e-5), 0)
    return rgb, a


def smear(cv, n):
    """Horizontal motion blur over n pixels, trailing to the back (right)."""
    c = np.cumsum(np.pad(cv.buf, ((0, 0), (n, 0), (0, 0))), axis=1)
    cv.buf = (c[:, n:] - c[:, :-n]) / n


def tint(cv, fn):
    """Recolour a canvas in straight colour space with fn(rgb) -> rgb."""
    rgb, a = straight(cv.buf)
    rgb = np.clip(fn(rgb), 0, 1)
    cv.buf[..., :3] = rgb * a


# ------------------------------------------------------------------- rig

class Rig:
    """Joint positions for one pose.  Limb angles are absolute (see vec)."""

    def __init__(self, ch, P, origin):
        self.ch, self.P = ch, P
        t = P.get('t', 0.0)
        self.t = t
        H = origin
        self.hip = H
        self.f = lambda p: add(H, R(p, t))
        self.neck = self.f((0, -ch.T))
        self.hang = t + P.get('ht', 0.0)
        self.head = add(self.neck, R((0, -ch.neck), self.hang))
        self.sh, self.el, self.ha, self.hp, self.kn, self.an, self.fa = {}, {}, {}, {}, {}, {}, {}
        for side, sx in (('n', 1.0), ('f', -1.0)):
            sw = ch.sw if side == 'n' else -ch.swf
            self.sh[side] = self.f((sw, -ch.T + ch.shy))
            ua, fa = P[side + 'a']
            self.el[side] = add(self.sh[side], vec(ua, ch.upper))
            self.ha[side] = add(self.el[side], vec(fa, ch.fore))
            self.hp[side] = self.f((ch.hipw * sx, 0))
            th, sa = P[side + 'l']
            self.kn[side] = add(self.hp[side], vec(th, ch.thigh))
            self.an[side] = add(self.kn[side], vec(sa, ch.shin))
            self.fa[side] = P.get(side + 'ft', max(55.0, min(100.0, sa + 90.0)))

    def hl(self, p):
        return add(self.head, R(p, self.hang))

    def tf(self, p):
        return self.f(p)

    def foot(self, side, pts=None):
        u = vec(self.fa[side])
        n = (u[1], -u[0])
        a = self.an[side]
        return [add(a, add(mul(u, x), mul(n, y))) for x, y in (pts or self.ch.foot)]

    def lowest(self):
        ch = self.ch
        ys = [self.hip[1] + ch.seat]
        for s in ('n', 'f'):
            ys += [p[1] + 0.6 for p in self.foot(s)]
            ys.append(self.kn[s][1] + ch.rK + 0.3)
            ys.append(self.ha[s][1] + ch.rH)
        return max(ys)


# ------------------------------------------------------------ characters

class Char:
    name = ''
    hr = 10.0
    neck = 9.5
    T = 20.0
    sw, swf, shy, hipw = 4.0, 3.0, 3.0, 2.2
    upper, fore, thigh, shin = 11.5, 10.5, 15.5, 15.5
    rT, rK, rA = 3.3, 2.6, 2.1
    rU, rE, rW, rH = 2.3, 2.0, 1.7, 2.3
    seat = 4.0
    scale = 1.06
    foot = [(-1.8, -1.4), (-2.2, 2.2), (4.6, 2.2), (5.0, 1.0), (3.2, -0.6), (1.2, -1.5)]
    ol = (0.1, 0.05, 0.05)
    skin = C('#ffdcc2')
    iris = C('#3070c0')
    aura = C('#ffffff')
    poses = {}
    portrait_fx = False

    # -- shared pieces

    def head_shape(self, rig, scale=1.0):
        r = self.hr * scale
        hl = rig.hl
        s = Shape().ellipse(hl((0, 0)), r * 0.97, r, rig.hang)
        s.poly([hl(p) for p in [(-0.93 * r, 0.15 * r), (-0.9 * r, 0.62 * r), (-0.62 * r, 0.98 * r),
                                (-0.3 * r, 1.0 * r), (0.3 * r, 0.8 * r), (0.6 * r, 0.4 * r)]])
        return s

    def draw_head(self, cv, rig, skin=None):
        cv.part(self.head_shape(rig), skin or self.skin, self.ol, sh=1.6)
        r = self.hr
        ear = Shape().ellipse(rig.hl((0.3 * r, 0.26 * r)), 0.13 * r, 0.19 * r, rig.hang)
        cv.part(ear, skin or self.skin, self.ol, ow=0.45, sh=0.6, hl=False)
        if cv.detail:
            curve = [rig.hl((0.3 * r + 0.07 * r * math.cos(u), 0.26 * r + 0.11 * r * math.sin(u)))
                     for u in np.linspace(-1.2, 1.6, 7)]
            cv.flat(Shape().stroke(curve, 0.25), darker(skin or self.skin, 0.75))
            nose = [rig.hl((-0.97 * r, 0.3 * r)), rig.hl((-0.9 * r, 0.4 * r))]
            cv.flat(Shape().stroke(nose, 0.3), darker(skin or self.skin, 0.7))

    def eye_spots(self):
        r = self.hr
        return [((-0.30 * r, 0.12 * r), 0.18 * r, 0.27 * r, 1),
                ((-0.77 * r, 0.10 * r), 0.105 * r, 0.25 * r, -1)]

    def draw_face(self, cv, rig, expr, mouth=True, blush=None, brow=None):
        r = self.hr
        hl, ang = rig.hl, rig.hang
        dark = mix(self.ol, (0, 0, 0), 0.3)
        ink = dict(ow=0, shade=False, hl=False)
        lw = max(0.75, 0.1 * r)
        if blush:
            cv.flat(Shape().ellipse(hl((-0.45 * r, 0.5 * r)), 0.22 * r, 0.12 * r, ang), blush, 0.55)
        for (c, rx, ry, side) in self.eye_spots():
            cc = hl(c)
            if expr in ('normal', 'shout', 'open', 'glare', 'smirk'):
                cv.part(Shape().ellipse(cc, rx, ry, ang), dark, **ink)
                cv.part(Shape().ellipse(hl(add(c, (0, 0.25 * ry))), rx * 0.72, ry * 0.58, ang),
                        self.iris, **ink)
                cv.part(Shape().circle(hl(add(c, (0.3 * rx, -0.4 * ry))), 0.3 * rx + 0.15), WHITE, **ink)
                if cv.detail:
                    cv.flat(Shape().circle(hl(add(c, (-0.35 * rx, 0.45 * ry))), 0.14 * rx), WHITE, 0.8)
                    lash = [hl(add(c, (rx * 1.15 * math.cos(u), ry * 1.0 * math.sin(u))))
                            for u in np.linspace(math.pi * 1.08, math.pi * 1.95, 9)]
                    cv.flat(Shape().stroke(lash, 0.22 * rx), dark)
                if expr == 'smirk':
                    lid = [add(c, p) for p in [(-rx * 1.6, -ry * 1.6), (rx * 1.6, -ry * 1.6),
                                               (rx * 1.6, -ry * 0.3), (-rx * 1.6, -ry * 0.3)]]
                    cv.flat(Shape().poly([hl(p) for p in lid]), self.skin)
                    cv.flat(Shape().stroke([hl(add(c, (-rx * 1.1, -ry * 0.3))), hl(add(c, (rx * 1.2, -ry * 0.25)))],
                                           lw), dark)
                if expr in ('shout', 'glare'):
                    # A slanted lid makes the stare fierce.
                    lid = [add(c, p) for p in [(-rx * 1.6, -ry * 1.6), (rx * 1.6, -ry * 1.6),
                                               (rx * 1.6, -ry * 0.15), (-rx * 1.6, -ry * 0.75)]]
                    if side < 0:
                        lid = [add(c, p) for p in [(-rx * 1.6, -ry * 1.6), (rx * 1.6, -ry * 1.6),
                                                   (rx * 1.6, -ry * 0.75), (-rx * 1.6, -ry * 0.35)]]
                    cv.flat(Shape().poly([hl(p) for p in lid]), self.skin)
                    bw = [add(c, (rx * 1.3, -ry * 0.5)), add(c, (-rx * 1.2, -ry * 1.0))] if side > 0 else \
                         [add(c, (rx * 1.1, -ry * 0.95)), add(c, (-rx * 1.0, -ry * 0.55))]
                    cv.flat(Shape().stroke([hl(p) for p in bw], lw * 1.3), brow or dark)
            elif expr == 'hurt':
                if side > 0:
                    pts = [(rx, -ry * 0.5), (-rx, 0), (rx, ry * 0.5)]
                else:
                    pts = [(-rx * 1.2, -ry * 0.5), (rx, 0), (-rx * 1.2, ry * 0.5)]
                cv.flat(Shape().stroke([hl(add(c, p)) for p in pts], lw), dark)
            elif expr == 'ko':
                pts = [add(c, (rx * 1.1 * math.cos(u), ry * 0.35 * math.sin(u) + ry * 0.2))
                       for u in np.linspace(math.pi * 1.05, math.pi * 1.95, 7)]
                cv.flat(Shape().stroke([hl(p) for p in pts], lw), dark)
            elif expr == 'happy':
                pts = [add(c, (rx * 1.1 * math.cos(u), ry * 0.5 * math.sin(u) + ry * 0.25))
                       for u in np.linspace(math.pi * 1.0, math.pi * 2.0, 8)]
                cv.flat(Shape().stroke([hl(p) for p in pts], lw * 1.1), dark)
            elif expr == 'swirl':
                pts = [add(c, polar(u * 57.3, rx * 1.1 * (1 - u / 14)))
                       for u in np.linspace(0, 12, 20)]
                cv.flat(Shape().stroke([hl(p) for p in pts], lw * 0.8), dark)
        if not mouth:
            return
        m_dark = C('#5a1420')
        if expr in ('shout', 'open'):
            big = 1.0 if expr == 'shout' else 0.7
            pts = [(-0.83 * r, 0.52 * r), (-0.5 * r, 0.55 * r), (-0.55 * r, (0.55 + 0.3 * big) * r),
                   (-0.76 * r, (0.55 + 0.28 * big) * r)]
            cv.part(Shape().poly([hl(p) for p in pts]), m_dark, dark, ow=0.35, shade=False, hl=False)
            cv.flat(Shape().ellipse(hl((-0.66 * r, (0.58 + 0.22 * big) * r)), 0.11 * r, 0.06 * r, ang),
                    C('#e0606a'))
        elif expr == 'happy':
            pts = [(-0.86 * r, 0.5 * r), (-0.46 * r, 0.52 * r), (-0.56 * r, 0.78 * r), (-0.76 * r, 0.76 * r)]
            cv.part(Shape().poly([hl(p) for p in pts]), m_dark, dark, ow=0.35, shade=False, hl=False)
            cv.flat(Shape().ellipse(hl((-0.66 * r, 0.7 * r)), 0.12 * r, 0.06 * r, ang), C('#e0606a'))
        elif expr == 'hurt':
            pts = [(-0.8 * r, 0.58 * r), (-0.55 * r, 0.52 * r), (-0.52 * r, 0.75 * r), (-0.74 * r, 0.78 * r)]
            cv.part(Shape().poly([hl(p) for p in pts]), m_dark, dark, ow=0.3, shade=False, hl=False)
        elif expr == 'ko':
            pts = [(-0.8 * r, 0.7 * r), (-0.7 * r, 0.62 * r), (-0.56 * r, 0.68 * r)]
            cv.flat(Shape().stroke([hl(p) for p in pts], lw * 0.8), dark)
        elif expr == 'swirl':
            cv.flat(Shape().ellipse(hl((-0.68 * r, 0.66 * r)), 0.1 * r, 0.12 * r, ang), m_dark)
        elif expr == 'smirk':
            pts = [(-0.82 * r, 0.62 * r), (-0.66 * r, 0.64 * r), (-0.52 * r, 0.55 * r)]
            cv.flat(Shape().stroke([hl(p) for p in pts], lw * 0.8), dark)
        else:
            pts = [(-0.8 * r, 0.62 * r), (-0.6 * r, 0.64 * r)]
            cv.flat(Shape().stroke([hl(p) for p in pts], lw * 0.8), dark)

    def limb(self, a, b, c, ra, rb, rc):
        return Shape().capsule(a, b, ra, rb).capsule(b, c, rb, rc)

    def leg_shape(self, rig, s, scale=1.0):
        return self.limb(rig.hp[s], rig.kn[s], rig.an[s], self.rT * scale, self.rK * scale, self.rA * scale)

    def arm_shape(self, rig, s, scale=1.0):
        return self.limb(rig.sh[s], rig.el[s], rig.ha[s], self.rU * scale, self.rE * scale, self.rW * scale)

    def along(self, a, b, t0, t1):
        return lerp(a, b, t0), lerp(a, b, t1)

    # -- drawing entry points

    def draw(self, cv, rig):
        raise NotImplementedError

    def fx_back(self, cv, rig, pose, fig):
        pass

    def fx_front(self, cv, rig, pose, fig):
        pass


def sparkle(cv, c, r, col, a=1.0, rot=0.0):
    cv.glow(Shape().circle(c, r * 0.5), col, r * 0.6, a * 0.7)
    cv.flat(Shape().poly(star_pts(c, r, r * 0.22, 4, rot)), col, a)
    cv.flat(Shape().circle(c, r * 0.18), WHITE, a)


def flame(c, w, h, lean=0.0, wig=0.0, phase=0.0, n=18):
    """Teardrop tongue of fire rising from c; lean tilts it (screen units)."""
    left, right = [], []
    for i in range(n):
        s = i / (n - 1)
        hw = w * 0.5 * math.sin(math.pi * min(1.0, 0.15 + s * 0.95)) ** 0.9 * (1 - s) ** 0.45
        x = c[0] + lean * s * s + wig * math.sin(phase + s * 5.0) * s
        y = c[1] - h * s
        left.append((x - hw, y))
        right.append((x + hw, y))
    return left + right[::-1]


def fire_aura(cv, a, seed, n, cols, h=(8, 16), w=(4, 7), lean=4.0, alphas=(0.9, 0.95, 1.0)):
    """Tongues of fire licking up from the outline of the figure mask a."""
    m = cv.blur(a, 1.2) > 0.2
    inner = m & shifted(m, 0, -6) & shifted(m, 0, 6) & shifted(m, 6, 0) & shifted(m, -6, 0)
    ys, xs = np.nonzero(m & ~inner)
    rng = np.random.RandomState(seed)
    idx = rng.choice(len(ys), n, replace=False)
    pts = sorted([(xs[i] / cv.k, ys[i] / cv.k) for i in idx], key=lambda p: -p[1])
    tongues = [(add(p, (0, 2.0)), rng.uniform(*w), rng.uniform(*h), rng.uniform(0, 6)) for p in pts]
    for colr, sc, al in zip(cols, (1.0, 0.68, 0.38), alphas):
        for p, ww, hh, ph in tongues:
            cv.flat(Shape().poly(flame(p, ww * sc, hh * (0.3 + 0.7 * sc), lean=lean * sc, wig=1.2, phase=ph)),
                    colr, al)


def impact(cv, c, r, seed):
    rng = np.random.RandomState(seed)
    pts = []
    n = 11
    for i in range(2 * n):
        ang = 360.0 * i / (2 * n) + rng.uniform(-6, 6)
        rr = r * (rng.uniform(0.85, 1.15) if i % 2 == 0 else rng.uniform(0.35, 0.5))
        pts.append(add(c, polar(ang, rr)))
    cv.glow(Shape().circle(c, r * 0.6), C('#ff5040'), r * 0.5, 0.8)
    cv.flat(Shape().poly(pts), C('#ff4a3a'))
    inner = [lerp(c, p, 0.62) for p in pts]
    cv.flat(Shape().poly(inner), C('#fff2a0'))
    cv.flat(Shape().circle(c, r * 0.22), WHITE)


def die_shape(c, s, ang=0.0):
    """Isometric cube around c with edge s: returns (top, left, right) faces."""
    def p(x, y):
        return add(c, R((x, y), ang))
    h = s * 0.5
    top = [p(0, -s), p(s * 0.87, -h), p(0, 0), p(-s * 0.87, -h)]
    left = [p(-s * 0.87, -h), p(0, 0), p(0, s), p(-s * 0.87, h)]
    right = [p(0, 0), p(s * 0.87, -h), p(s * 0.87, h), p(0, s)]
    return top, left, right


def draw_die(cv, c, s, ang, body, pip, ol, faces=(1, 3, 5), glow=None):
    if glow:
        cv.glow(Shape().circle(c, s * 1.1), glow, s * 0.9, 0.9)
    top, left, right = die_shape(c, s, ang)
    cv.part(Shape().poly(top + left[2:] + right[2:3]), body, ol, ow=0.6, shade=False, hl=False)
    cv.flat(Shape().poly(left), darker(body, 0.85))
    cv.flat(Shape().poly(right), darker(body, 0.72))
    cv.flat(Shape().poly(top), lighter(body, 0.3))
    for face, n in zip((top, left, right), faces):
        o = face[0]
        u = sub(face[1], face[0])
        v = sub(face[3], face[0])
        spots = {1: [(0.5, 0.5)], 2: [(0.25, 0.25), (0.75, 0.75)], 3: [(0.22, 0.22), (0.5, 0.5), (0.78, 0.78)],
                 4: [(0.27, 0.27), (0.73, 0.27), (0.27, 0.73), (0.73, 0.73)],
                 5: [(0.25, 0.25), (0.75, 0.25), (0.5, 0.5), (0.25, 0.75), (0.75, 0.75)],
                 6: [(0.27, 0.22), (0.27, 0.5), (0.27, 0.78), (0.73, 0.22), (0.73, 0.5), (0.73, 0.78)]}[n]
        for a, b in spots:
            q = add(o, add(mul(u, a), mul(v, b)))
            cv.flat(Shape().circle(q, s * (0.11 if n > 1 else 0.17)), pip)


def clover(cv, c, r, ang, ol, leaf=C('#5ee04a'), rim=C('#ffd84a'), ow=0.6):
    if rim is None:
        cv.flat(Shape().stroke([c, add(c, polar(ang + 90, r * 1.25))], r * 0.22), darker(leaf, 0.7))
        for i in range(4):
            a = ang + 45 + 90 * i
            lf = Shape().circle(add(c, polar(a - 24, r * 0.58)), r * 0.36).circle(add(c, polar(a + 24, r * 0.58)),
                                                                                  r * 0.36)
            lf.poly([c, add(c, polar(a - 40, r * 0.6)), add(c, polar(a + 40, r * 0.6))])
            cv.part(lf, leaf, ol, ow=ow, sh=r * 0.2, hl=True)
        return
    s = Shape()
    for i in range(4):
        a = ang + 45 + 90 * i
        s.circle(add(c, polar(a, r * 0.55)), r * 0.48)
        s.circle(add(c, polar(a - 22, r * 0.62)), r * 0.36)
        s.circle(add(c, polar(a + 22, r * 0.62)), r * 0.36)
    s.stroke([c, add(c, polar(ang + 90, r * 1.3))], r * 0.22)
    if rim:
        cv.part(s, rim, ol, ow=ow, shade=False, hl=False)
        s2 = Shape()
        for i in range(4):
            a = ang + 45 + 90 * i
            s2.circle(add(c, polar(a, r * 0.5)), r * 0.36)
            s2.circle(add(c, polar(a - 22, r * 0.58)), r * 0.26)
            s2.circle(add(c, polar(a + 22, r * 0.58)), r * 0.26)
        cv.part(s2, leaf, None, sh=r * 0.25, shade=True, hl=True)
    else:
        cv.part(s, leaf, ol, ow=ow, sh=r * 0.25)


# ---------------------------------------------------------------- ヨルネ

class Yorune(Char):
    name = 'ヨルネ'
    ol = C('#2a0a10')
    skin = C('#f8c49c')
    hair = C('#d8242c')
    hair_tip = C('#ff9a30')
    top = C('#9c1a26')
    sash = C('#ff8a1e')
    pants = C('#3e1c2c')
    wrap = C('#efe2c8')
    shoe = C('#2a1418')
    band = C('#ff9a2a')
    iris = C('#ffae1a')
    aura = C('#ff6a1a')
    hr = 10.6
    neck = 10.0
    rT, rK, rA = 3.6, 3.0, 2.4

    poses = {
        'stance': dict(t=8, ht=-6, fa=(38, 150), na=(12, 162), fl=(30, -2), nl=(-24, -12),
                       fft=95, nft=78, expr='glare', wind=-15),
        'ability': dict(t=18, ht=-14, na=(78, 84), fa=(-25, 70), fl=(58, 6), nl=(-52, -40),
                        nft=58, expr='shout', wind=-25),
        'down': dict(t=32, ht=28, fa=(35, 15), na=(12, 2), fl=(70, 4), nl=(8, -90),
                     nft=-85, fft=92, expr='ko', wind=60),
        'hurt': dict(t=-24, ht=-20, fa=(105, 140), na=(-75, -45), fl=(42, 22), nl=(-8, -14),
                     expr='hurt', wind=200),
        'win': dict(t=-4, ht=-10, na=(196, 186), fa=(28, 118), fl=(18, 2), nl=(-16, -6),
                    expr='open', wind=-30),
    }

    def spikes(self, rig, grow=1.0):
        r = self.hr
        rng = np.random.RandomState(7)
        s = Shape().ellipse(rig.hl((0.08 * r, -0.12 * r)), 1.02 * r, 0.98 * r, rig.hang)
        spikes = [(-62, 1.5), (-35, 1.65), (-8, 1.75), (20, 1.8), (48, 1.8), (78, 1.75), (108, 1.6), (138, 1.35)]
        for a, L in spikes:
            L = (L + rng.uniform(-0.08, 0.08)) * grow
            w = 24
            sweep = 14
            b1 = (math.sin(math.radians(a - w)) * 0.8 * r, -math.cos(math.radians(a - w)) * 0.8 * r)
            b2 = (math.sin(math.radians(a + w)) * 0.8 * r, -math.cos(math.radians(a + w)) * 0.8 * r)
            tip = (math.sin(math.radians(a + sweep)) * L * r, -math.cos(math.radians(a + sweep)) * L * r)
            s.poly([rig.hl(b1), rig.hl(tip), rig.hl(b2)])
        return s

    def draw(self, cv, rig):
        P, r = rig.P, self.hr
        grow = 1.12 if (P is self.poses['ability'] or P.get('grow')) else 1.0
        # Headband tails stream behind the head.
        knot = rig.hl((0.92 * r, -0.4 * r))
        wind = P.get('wind', -15)
        for i, (ln, ph) in enumerate(((16, 0.0), (12, 1.9))):
            pts = wave(knot, wind + 14 * i + 8, ln, 1.6, 0.7, ph)
            cv.part(Shape().poly(ribbon(pts, (3.0, 1.6))), self.band, self.ol, ow=0.6, sh=0.9)
        hair = self.spikes(rig, grow)
        cv.part(hair, self.hair, self.ol, sh=2.4)
        self.tip_glow(cv, rig, hair, grow)
        self.arm(cv, rig, 'f')
        for s in ('f', 'n'):
            self.leg(cv, rig, s)
        self.body(cv, rig)
        cv.part(Shape().capsule(rig.neck, lerp(rig.neck, rig.head, 0.6), 2.2), self.skin, self.ol, sh=1.0)
        self.draw_head(cv, rig)
        self.draw_face(cv, rig, P['expr'])
        self.bangs(cv, rig)
        self.arm(cv, rig, 'n')

    def tip_glow(self, cv, rig, hair, grow):
        m = cv.mask(hair)
        r = self.hr
        cx, cy = rig.hl((0.1 * r, -0.2 * r))
        h, w = m.a.shape
        yy, xx = np.mgrid[0:h, 0:w]
        d = np.hypot((xx + m.x0) / cv.k - cx, (yy + m.y0) / cv.k - cy)
        t = np.clip((d - 1.12 * r) / (0.5 * r * grow), 0, 1)
        cv.paint(m * t, self.hair_tip, 0.95)

    def bangs(self, cv, rig):
        r = self.hr
        pts = [(0.95 * r, -0.05 * r), (0.75 * r, -0.75 * r), (0.1 * r, -1.08 * r), (-0.6 * r, -0.9 * r),
               (-1.02 * r, -0.45 * r), (-1.2 * r, 0.05 * r), (-0.86 * r, -0.3 * r),
               (-0.58 * r, -0.1 * r), (-0.42 * r, -0.38 * r), (-0.08 * r, -0.14 * r),
               (0.05 * r, -0.42 * r), (0.5 * r, 0.42 * r), (0.55 * r, -0.15 * r)]
        cv.part(Shape().poly([rig.hl(p) for p in pts]), self.hair, self.ol, ow=0.6, sh=1.3)
        band = [(-0.98 * r, -0.7 * r), (0.94 * r, -0.5 * r), (0.92 * r, -0.28 * r), (-1.0 * r, -0.5 * r)]
        cv.part(Shape().poly([rig.hl(p) for p in band]), self.band, self.ol, ow=0.55, sh=0.7)
        cv.part(Shape().circle(rig.hl((0.95 * r, -0.4 * r)), 0.2 * r), self.band, self.ol, ow=0.5, sh=0.6)

    def arm(self, cv, rig, s):
        el, ha = rig.el[s], rig.ha[s]
        cv.part(self.arm_shape(rig, s), self.skin, self.ol, sh=1.3)
        a, b = self.along(el, ha, 0.5, 0.92)
        wrap = Shape().capsule(a, b, self.rE + 0.35, self.rW + 0.35)
        cv.part(wrap, self.wrap, self.ol, ow=0.6, sh=1.0)
        for t in (0.62, 0.8):
            c = lerp(el, ha, t)
            d = vec(self.P_ang(el, ha) + 90, self.rE + 0.3)
            cv.flat(Shape().stroke([sub(c, d), add(add(c, d), mul(sub(ha, el), 0.06))], 0.35), C('#c8b8a4'))
        fist = Shape().circle(ha, self.rH + 0.35)
        cv.part(fist, self.wrap, self.ol, ow=0.7, sh=1.1)
        cv.flat(Shape().stroke([add(ha, (-1.4, -0.6)), add(ha, (1.2, 0.8))], 0.35), C('#c8b8a4'))

    @staticmethod
    def P_ang(a, b):
        dx, dy = b[0] - a[0], b[1] - a[1]
        return math.degrees(math.atan2(-dx, dy))

    def leg(self, cv, rig, s):
        cv.part(self.leg_shape(rig, s), self.pants, self.ol, sh=1.6)
        a, b = self.along(rig.kn[s], rig.an[s], 0.72, 1.0)
        cv.part(Shape().capsule(a, b, self.rA + 0.5, self.rA + 0.2), self.wrap, self.ol, ow=0.6, sh=0.9)
        cv.part(Shape().poly(rig.foot(s)), self.shoe, self.ol, ow=0.6, sh=0.8)

    def body(self, cv, rig):
        f, T = rig.f, self.T
        cv.part(Shape().ellipse(f((0, -0.5)), 5.2, 4.0, rig.t), self.pants, self.ol, sh=1.5)
        torso = [(-4.6, 0.5), (-4.2, -6), (-5.4, -T + 4.5), (-3.6, -T + 0.6), (3.6, -T + 0.6),
                 (5.2, -T + 4), (4.6, -8), (4.8, 0.5)]
        cv.part(Shape().poly([f(p) for p in torso]), self.top, self.ol, sh=2.0)
        # Collar cut so the vest reads as sleeveless.
        cv.flat(Shape().poly([f(p) for p in [(-2.6, -T + 0.5), (0.8, -T + 0.5), (-1.2, -T + 4.2)]]), self.skin)
        sash = [(-4.9, 0.8), (-4.6, -3.6), (4.8, -3.4), (5.0, 1.0)]
        cv.part(Shape().poly([f(p) for p in sash]), self.sash, self.ol, ow=0.6, sh=1.0)
        tail = [f((4.5, -1.5)), f((7.2, 3.0)), f((6.4, 7.5))]
        cv.part(Shape().poly(ribbon(tail, (2.6, 1.6))), self.sash, self.ol, ow=0.55, sh=0.8)

    def fx_back(self, cv, rig, pose, fig):
        if pose != 'ability':
            if pose == 'win':
                cv.glow(fig.alpha(), self.aura, 3.0, 0.45)
            return
        a = fig.alpha()
        cv.glow(a, C('#ff3a10'), 5.0, 0.9)
        fire_aura(cv, a, 11, 46, (C('#e8281a'), C('#ff8a1a'), C('#ffe070')), h=(9, 17), w=(5, 8), lean=5)

    def fx_front(self, cv, rig, pose, fig):
        rng = np.random.RandomState(5 + POSES.index(pose))
        if pose == 'ability':
            fist = rig.ha[rig.P.get('punch', 'n')]
            cv.glow(Shape().circle(fist, 4), C('#ff8a20'), 4, 0.9)
            for colr, sc in ((C('#ff4a14'), 1.0), (C('#ffb830'), 0.7), (C('#fff4c0'), 0.42)):
                for j, ang in enumerate((62, 80, 98)):
                    c = add(fist, (1.0, 0.5 * (j - 1)))
                    pts = flame(c, 7 * sc, (15 - 3 * abs(j - 1)) * sc, lean=-2, wig=1.0, phase=j)
                    pts = [add(c, R(sub(q, c), ang)) for q in pts]
                    cv.flat(Shape().poly(pts), colr, 0.95)
            for i in range(9):
                c = add(rig.tf((0, -12)), (rng.uniform(-22, 24), rng.uniform(-30, 12)))
                cv.glow(Shape().circle(c, 0.8), C('#ffb030'), 1.2, 0.8)
                cv.flat(Shape().circle(c, rng.uniform(0.5, 0.9)), C('#fff0a0'))
        elif pose == 'hurt':
            impact(cv, add(rig.tf((-8, -self.T * 0.7)), (-2, 0)), 9, 3)
        elif pose == 'win':
            for i in range(4):
                c = add(rig.head, (rng.uniform(-20, 18), rng.uniform(-20, 10)))
                sparkle(cv, c, rng.uniform(2.2, 3.4), C('#ffd060'))

    band_cols = (C('#ff9a2a'), C('#c8201c'), C('#3a0810'))
    band_line = C('#ffd070')
    band_glow = C('#ff5a10')
    pu, px, py = 4.6, 128, 84
    portrait_fx = True
    portrait_pose = dict(t=8, ht=-6, fa=(118, 96), na=(10, 20), punch='f', fl=(20, 0), nl=(-20, 0), expr='shout',
                         wind=-20, grow=True)

    def band_motif(self, band, rng):
        c = (130, 80)
        for i in range(28):
            a = i * 360 / 28 + rng.uniform(-4, 4)
            band.flat(Shape().poly([c, add(c, polar(a - 2.2, 700)), add(c, polar(a + 2.2, 700))]), C('#ffb040'),
                      0.18)
        H = BAND_H
        tongues = []
        for i in range(40):
            x = rng.uniform(-10, BAND_W + 10)
            fall = max(0.25, 1 - x / BAND_W * 0.7)
            tongues.append(((x, H - 16 + rng.uniform(0, 8)), rng.uniform(24, 44), rng.uniform(40, 95) * fall,
                            rng.uniform(0, 6)))
        for colr, sc, al in ((C('#e8281a'), 1.0, 0.85), (C('#ff8a1a'), 0.7, 0.9), (C('#ffe070'), 0.4, 0.9)):
            for p, w, h, ph in tongues:
                band.flat(Shape().poly(flame(p, w * sc, h * sc, lean=14 * sc, wig=5, phase=ph)), colr, al)
        for i in range(40):
            p = (rng.uniform(160, BAND_W), rng.uniform(20, BAND_H - 20))
            r = rng.uniform(1.0, 2.6)
            band.glow(Shape().circle(p, r), C('#ffb030'), 3, 0.8)
            band.flat(Shape().circle(p, r * 0.6), C('#fff0b0'))


# ---------------------------------------------------------------- タルカ

class Taruka(Char):
    name = 'タルカ'
    ol = C('#1c2a10')
    skin = C('#ffe2c6')
    hair = C('#f4c24a')
    cap = C('#3ea24a')
    brim = C('#ffd43c')
    tunic = C('#66c24a')
    trim = C('#ffd43c')
    legs = C('#2f6a34')
    boot = C('#8a5428')
    cuff = C('#c88a4a')
    pack = C('#a8683a')
    roll = C('#e8603c')
    strap = C('#6e4020')
    wood = C('#dcae66')
    iris = C('#3aa040')
    aura = C('#b8f060')
    hr = 10.6
    neck = 10.0
    T = 17.5
    thigh, shin = 13.5, 13.0
    upper, fore = 10.0, 9.5
    rT, rK, rA = 3.0, 2.5, 2.1
    rU, rE, rW, rH = 2.1, 1.8, 1.6, 2.2
    foot = [(-2.4, -2.2), (-2.8, 2.6), (5.4, 2.6), (6.0, 0.8), (4.0, -1.2), (1.4, -2.4)]

    poses = {
        'stance': dict(t=-7, ht=10, fa=(58, 112), na=(-62, -88), fl=(12, -6), nl=(-14, 14),
                       nft=70, fft=102, expr='normal', sword=235, capt=-6),
        'ability': dict(t=-8, ht=-14, fa=(148, 172), na=(160, 185), fl=(52, -24), nl=(-12, -70),
                        lift=4, expr='open', sword=245, capt=4),
        'down': dict(t=-22, ht=14, fa=(-18, -28), na=(-34, -30), fl=(80, 84), nl=(68, 48),
                     fft=160, nft=140, expr='swirl', sword=None, capt=-26),
        'hurt': dict(t=-26, ht=-18, fa=(128, 165), na=(-115, -150), fl=(46, 38), nl=(-6, -16),
                     expr='hurt', sword=200, capt=18, caplift=3),
        'win': dict(t=-2, ht=-10, fa=(150, 168), na=(40, 150), fl=(38, -20), nl=(-28, -55),
                    lift=3, expr='happy', sword=238, capt=-4),
    }

    def draw(self, cv, rig):
        P, r = rig.P, self.hr
        self.backpack(cv, rig)
        self.arm(cv, rig, 'f', sword=P.get('sword'))
        for s in ('f', 'n'):
            self.leg(cv, rig, s)
        self.body(cv, rig)
        cv.part(Shape().capsule(rig.neck, lerp(rig.neck, rig.head, 0.6), 2.1), self.skin, self.ol, sh=1.0)
        self.draw_head(cv, rig)
        # Drawn after the head so the tufts hide the ear under the cap.
        tufts = [(0.05 * r, -0.1 * r), (0.75 * r, -0.35 * r), (1.15 * r, 0.3 * r), (0.9 * r, 0.25 * r),
                 (1.0 * r, 0.65 * r), (0.55 * r, 0.45 * r), (0.3 * r, 0.7 * r), (0.15 * r, 0.3 * r)]
        cv.part(Shape().poly([rig.hl(p) for p in tufts]), self.hair, self.ol, ow=0.6, sh=1.0)
        self.draw_face(cv, rig, P['expr'], blush=C('#ff8a8a'))
        fringe = [(-1.05 * r, -0.3 * r), (-0.95 * r, 0.05 * r), (-0.72 * r, -0.18 * r), (-0.5 * r, -0.02 * r),
                  (-0.3 * r, -0.25 * r), (0.0, -0.1 * r), (0.2 * r, -0.4 * r)]
        cv.part(Shape().poly([rig.hl(p) for p in fringe]), self.hair, self.ol, ow=0.55, sh=0.8)
        self.cap_draw(cv, rig)
        self.arm(cv, rig, 'n', sword=None)

    def cap_draw(self, cv, rig):
        r = self.hr
        P = rig.P
        ang = rig.hang + P.get('capt', 0)
        lift = P.get('caplift', 0)
        base = add(rig.head, R((0.0, -lift), rig.hang))

        def hc(p):
            return add(base, R(p, ang))
        dome = ellipse_pts((0.12 * r, -0.28 * r), 1.3 * r, 1.12 * r, 0, 40, 180, 360)
        dome = dome + [(1.42 * r, 0.15 * r), (1.1 * r, 0.38 * r), (0.55 * r, -0.12 * r), (-0.9 * r, -0.25 * r)]
        cv.part(Shape().poly([hc(p) for p in dome]), self.cap, self.ol, sh=2.4)
        stripe = ellipse_pts((0.12 * r, -0.28 * r), 1.3 * r, 1.12 * r, 0, 12, 230, 300)
        cv.flat(Shape().stroke([hc(p) for p in stripe], 0.55 * r * 0.5), self.brim, 0.9)
        brim = Shape().ellipse(hc((-1.05 * r, -0.22 * r)), 0.78 * r, 0.2 * r, ang - 10)
        cv.part(brim, self.brim, self.ol, ow=0.65, sh=0.8)
        cv.part(Shape().circle(hc((0.35 * r, -1.42 * r)), 0.32 * r), self.brim, self.ol, ow=0.6, sh=0.9)

    def backpack(self, cv, rig):
        f, T = rig.f, self.T
        body = Shape().poly([f(p) for p in [(2.5, -T + 1), (10.5, -T + 2), (11.5, -4.5), (9.5, -1.5),
                                            (3.0, -2.5)]])
        cv.part(body, self.pack, self.ol, sh=1.8)
        cv.part(Shape().poly([f(p) for p in [(5, -T + 2), (11.2, -T + 2.6), (11, -T + 8), (6.5, -T + 9)]]),
                darker(self.pack, 0.82), self.ol, ow=0.5, sh=0.8)
        a, b = f((3.2, -T - 1.2)), f((11.4, -T - 0.4))
        cv.part(Shape().capsule(a, b, 2.2), self.roll, self.ol, ow=0.65, sh=1.0)
        cv.flat(Shape().stroke([lerp(a, b, 0.5), add(lerp(a, b, 0.5), R((0, 4), rig.t))], 0.5), self.strap)

    def arm(self, cv, rig, s, sword=None):
        sh, el, ha = rig.sh[s], rig.el[s], rig.ha[s]
        if sword is not None:
            tip = add(ha, polar(sword, 18))
            butt = add(ha, polar(sword, -3.2))
            cv.part(Shape().capsule(butt, tip, 1.1, 1.6), self.wood, self.ol, ow=0.65, sh=1.0)
            g = add(ha, polar(sword, 2.6))
            cv.part(Shape().ellipse(g, 1.0, 3.0, 90 - sword), C('#8a5428'), self.ol, ow=0.55, sh=0.5)
        cv.part(self.arm_shape(rig, s), self.skin, self.ol, sh=1.1)
        a, b = self.along(sh, el, 0.0, 0.55)
        cv.part(Shape().capsule(a, b, self.rU + 0.7, self.rU + 0.5), self.tunic, self.ol, ow=0.6, sh=1.1)
        cv.part(Shape().circle(ha, self.rH), self.skin, self.ol, ow=0.65, sh=0.9)

    def leg(self, cv, rig, s):
        cv.part(self.leg_shape(rig, s), self.legs, self.ol, sh=1.4)
        kn, an = rig.kn[s], rig.an[s]
        a, b = self.along(kn, an, 0.45, 1.0)
        cv.part(Shape().poly(rig.foot(s)).capsule(a, b, self.rA + 0.7, self.rA + 0.8), self.boot, self.ol,
                sh=1.3)
        c1, c2 = self.along(kn, an, 0.45, 0.52)
        cv.part(Shape().capsule(c1, c2, self.rA + 1.2, self.rA + 1.2), self.cuff, self.ol, ow=0.5, sh=0.6)

    def body(self, cv, rig):
        f, T = rig.f, self.T
        tunic = [(-4.5, 5.0), (-3.6, -5), (-4.6, -T + 4.5), (-3.2, -T + 0.8), (3.2, -T + 0.8), (4.6, -T + 4),
                 (4.2, -5), (6.0, 5.5), (0.8, 6.5)]
        cv.part(Shape().poly([f(p) for p in tunic]), self.tunic, self.ol, sh=2.0,
                trim=(self.trim, 1.1))
        belt = [(-4.1, -1.5), (-3.8, -4.0), (4.3, -4.0), (4.6, -1.4)]
        cv.part(Shape().poly([f(p) for p in belt]), self.strap, self.ol, ow=0.5, sh=0.6)
        # The charm sits on a gold disc so it stands out against the green tunic.
        cv.flat(Shape().stroke([f((3.5, -T + 1.0)), f((-3.5, -4.5))], 1.1), self.strap)
        cord = [f((-2.6, -T + 0.6)), f((-3.6, -T + 4.0)), f((-2.2, -T + 6.2))]
        cv.flat(Shape().stroke(cord, 0.35), C('#f8e8b0'))
        c = f((-2.6, -T + 7.4))
        cv.part(Shape().circle(c, 3.2), self.trim, self.ol, ow=0.6, sh=0.8)
        clover(cv, c, 2.1, 20 - rig.t, self.ol, leaf=C('#4ad838'), rim=None, ow=0.35)

    def fx_back(self, cv, rig, pose, fig):
        if pose in ('ability', 'win'):
            c = rig.tf((0, -self.T * 0.6))
            cv.glow(Shape().circle(c, 18 if pose == 'ability' else 12), C('#f0ff90'), 9, 0.55)
            if pose == 'ability':
                for i in range(10):
                    a = 18 + 36 * i
                    pts = [c, add(c, polar(a - 6, 40)), add(c, polar(a + 6, 40))]
                    cv.flat(Shape().poly(pts), C('#fff6a0'), 0.28)

    def fx_front(self, cv, rig, pose, fig):
        rng = np.random.RandomState(21 + POSES.index(pose))
        c = rig.tf((0, -self.T * 0.6))
        if pose == 'ability':
            for i, (dx, dy, rr) in enumerate(((-22, -18, 3.2), (19, -26, 2.8), (-20, 10, 2.4), (22, 6, 2.6))):
                clover(cv, add(c, (dx, dy)), rr, rng.uniform(0, 90), self.ol)
            for i in range(6):
                sparkle(cv, add(c, (rng.uniform(-26, 26), rng.uniform(-34, 18))), rng.uniform(1.8, 3.0),
                        C('#fff27a'))
            draw_die(cv, add(c, (-23, -2)), 4.2, 20, C('#fffaf0'), C('#d02a2a'), self.ol, (1, 2, 3))
            draw_die(cv, add(c, (24, -14)), 3.8, -15, C('#fffaf0'), C('#303030'), self.ol, (1, 3, 2))
        elif pose == 'hurt':
            impact(cv, rig.tf((-8, -self.T * 0.6)), 8, 4)
        elif pose == 'win':
            for i in range(4):
                sparkle(cv, add(rig.head, (rng.uniform(-22, 20), rng.uniform(-18, 14))), rng.uniform(2.0, 3.0),
                        C('#fff27a'))
        elif pose == 'down':
            # Drawn apart from the figure so it stays put when she is centred.
            y = rig.ground - 1.6
            x = rig.hip[0] - 14
            cv.part(Shape().capsule((x - 9, y), (x + 5, y - 0.5), 1.0, 1.2), darker(self.wood, 0.8), self.ol,
                    ow=0.6, sh=0.8)
            for i in range(3):
                a = rig.P['ht'] + i * 120
                cv.flat(Shape().poly(star_pts(add(rig.head, polar(a - 90, 13)), 2.0, 0.7, 5, a)),
                        C('#d8d050'), 0.85)

    band_cols = (C('#f8f080'), C('#5cc040'), C('#1a5a24'))
    band_line = C('#fff6a0')
    band_glow = C('#d0ff60')
    pu, px, py = 4.3, 128, 86
    portrait_pose = dict(t=-4, ht=-8, na=(8, 12), fa=(10, 20), fl=(10, 0), nl=(-10, 0), expr='open',
                         sword=None, capt=-4)

    def band_motif(self, band, rng):
        c = (130, 80)
        for i in range(18):
            a = i * 20
            band.flat(Shape().poly([c, add(c, polar(a - 5, 700)), add(c, polar(a + 5, 700))]), C('#fffbc0'),
                      0.22)
        for i in range(14):
            p = (rng.uniform(200, BAND_W - 10), rng.uniform(26, BAND_H - 26))
            r = rng.uniform(7, 15)
            clover(band, p, r, rng.uniform(0, 90), self.ol, ow=1.6)
        for i in range(26):
            p = (rng.uniform(170, BAND_W), rng.uniform(24, BAND_H - 24))
            sparkle(band, p, rng.uniform(4, 9), C('#fff27a'), rot=rng.uniform(-10, 10))
        draw_die(band, (300, 118), 13, 18, C('#fffaf0'), C('#d02a2a'), self.ol, (1, 2, 3))
        draw_die(band, (560, 46), 11, -22, C('#fffaf0'), C('#303030'), self.ol, (1, 3, 2))


# ---------------------------------------------------------------- ソウビ

class Soubi(Char):
    name = 'ソウビ'
    ol = C('#0a1030')
    skin = C('#f8e0ce')
    hair = C('#223478')
    hair_hi = C('#4a6ad0')
    suit = C('#2840a0')
    plate = C('#5a8cf0')
    scarf = C('#36d4f0')
    scarf_hi = C('#b4f6ff')
    belt = C('#e8f4ff')
    boot = C('#151d48')
    blade = C('#e4ecf6')
    iris = C('#2ad0f0')
    aura = C('#40e0ff')
    scale = 1.04
    hr = 9.3
    neck = 9.0
    T = 20.5
    thigh, shin = 16.5, 16.5
    upper, fore = 11.5, 10.5
    sw, swf = 3.6, 2.6
    rT, rK, rA = 2.9, 2.3, 1.8
    rU, rE, rW, rH = 2.0, 1.75, 1.5, 2.0
    foot = [(-1.6, -1.4), (-2.0, 2.0), (4.8, 2.0), (5.6, 1.2), (3.2, -0.4), (1.2, -1.4)]

    poses = {
        'stance': dict(t=28, ht=-22, fa=(55, 80), na=(-38, -8), fl=(62, -2), nl=(-42, -64),
                       nft=52, fft=92, expr='glare', blade=15, wind=-6),
        'ability': dict(t=46, ht=-40, fa=(-78, -60), na=(98, 125), fl=(80, 12), nl=(-58, -82),
                        nft=40, fft=100, expr='glare', blade=208, wind=2, lift=0),
        'down': dict(t=24, ht=34, fa=(6, 2), na=(52, 40), fl=(76, 2), nl=(6, -90),
                     nft=-85, fft=92, expr='ko', blade=88, wind=95),
        'hurt': dict(t=-28, ht=-24, fa=(70, 115), na=(-60, -100), fl=(30, 28), nl=(-10, -18),
                     expr='hurt', blade=-40, wind=200),
        'win': dict(t=-4, ht=-6, na=(42, 168), fa=(8, -12), fl=(8, 0), nl=(-10, -3),
                    expr='normal', blade=272, wind=-22),
    }

    def scarf_tails(self, cv, rig):
        wind = rig.P.get('wind', -6)
        start = rig.tf((2.2, -self.T - 1.0))
        for ln, w, ph, dw in ((34, 5.6, 0.4, 0), (26, 4.4, 2.2, 14)):
            pts = wave(start, wind + dw, ln, 2.6, 1.0, ph, n=18)
            poly = ribbon(pts, (w, w * 0.7))
            cv.part(Shape().poly(poly), self.scarf, self.ol, ow=0.65, sh=1.2)
            cv.flat(Shape().poly(ribbon(pts[3:], (w * 0.25, w * 0.15))), self.scarf_hi, 0.8)

    def hair_back(self, cv, rig):
        r = self.hr
        pts = [(-0.5 * r, -0.95 * r), (0.3 * r, -1.1 * r), (1.15 * r, -1.0 * r), (2.1 * r, -0.85 * r),
               (1.3 * r, -0.55 * r), (2.2 * r, -0.25 * r), (1.2 * r, 0.0), (1.9 * r, 0.45 * r),
               (0.9 * r, 0.45 * r), (0.7 * r, 0.9 * r)]
        s = Shape().ellipse(rig.hl((0.05 * r, -0.12 * r)), 1.02 * r, 0.98 * r, rig.hang)
        s.poly([rig.hl(p) for p in pts])
        cv.part(s, self.hair, self.ol, sh=1.8, hlcol=self.hair_hi)

    def draw(self, cv, rig):
        P, r = rig.P, self.hr
        self.scarf_tails(cv, rig)
        self.arm(cv, rig, 'f')
        self.hair_back(cv, rig)
        for s in ('f', 'n'):
            self.leg(cv, rig, s)
        self.body(cv, rig)
        self.draw_head(cv, rig)
        self.draw_face(cv, rig, P['expr'], mouth=False)
        # The scarf hides the mouth, so expressions rest on the eyes alone.
        mask = [(-1.1 * r, 0.48 * r), (-0.4 * r, 0.45 * r), (0.45 * r, 0.5 * r), (0.62 * r, 1.15 * r),
                (-0.2 * r, 1.28 * r), (-0.8 * r, 1.08 * r)]
        cv.part(Shape().poly([rig.hl(p) for p in mask]), self.scarf, self.ol, ow=0.65, sh=1.2)
        cv.flat(Shape().stroke([rig.hl((-0.95 * r, 0.72 * r)), rig.hl((0.4 * r, 0.8 * r))], 0.5),
                darker(self.scarf, 0.8))
        bangs = [(0.7 * r, -0.65 * r), (0.0, -1.05 * r), (-0.7 * r, -0.85 * r), (-1.1 * r, -0.4 * r),
                 (-1.22 * r, 0.25 * r), (-0.85 * r, -0.15 * r), (-0.55 * r, -0.12 * r), (-0.5 * r, 0.12 * r),
                 (-0.3 * r, -0.25 * r), (0.0, -0.2 * r), (0.1 * r, 0.62 * r), (0.35 * r, 0.2 * r),
                 (0.75 * r, 0.55 * r), (0.6 * r, -0.1 * r), (0.95 * r, -0.2 * r)]
        cv.part(Shape().poly([rig.hl(p) for p in bangs]), self.hair, self.ol, ow=0.6, sh=1.2,
                hlcol=self.hair_hi)
        self.arm(cv, rig, 'n', blade=P.get('blade'))

    def arm(self, cv, rig, s, blade=None):
        sh, el, ha = rig.sh[s], rig.el[s], rig.ha[s]
        cv.part(self.arm_shape(rig, s), self.suit, self.ol, sh=1.1)
        a, b = self.along(el, ha, 0.3, 0.95)
        cv.part(Shape().capsule(a, b, self.rE + 0.45, self.rW + 0.45), self.plate, self.ol, ow=0.55, sh=0.8)
        if s == 'n':
            cv.part(Shape().ellipse(lerp(sh, el, 0.15), 3.4, 2.6, -Yorune.P_ang(sh, el)), self.plate, self.ol,
                    ow=0.6, sh=1.0)
        if blade is not None:
            d = polar(blade, 1)
            tip = add(ha, mul(d, 16))
            base = add(ha, mul(d, 2.0))
            nrm = polar(blade + 90, 1)
            poly = [add(base, mul(nrm, 1.3)), add(lerp(base, tip, 0.8), mul(nrm, 1.1)), tip,
                    add(lerp(base, tip, 0.85), mul(nrm, -0.9)), add(base, mul(nrm, -1.0))]
            cv.part(Shape().poly(poly), self.blade, self.ol, ow=0.6, sh=0.6, hlcol=WHITE)
            cv.flat(Shape().stroke([add(base, mul(nrm, -0.4)), lerp(base, tip, 0.9)], 0.45), self.scarf, 0.9)
            cv.part(Shape().capsule(add(ha, mul(d, -2.8)), add(ha, mul(d, 1.2)), 1.0), C('#1a1a2e'), self.ol,
                    ow=0.5, sh=0.4)
            cv.part(Shape().ellipse(add(ha, mul(d, 1.6)), 0.8, 2.4, -blade), self.scarf, self.ol, ow=0.5, sh=0.5)
        cv.part(Shape().circle(ha, self.rH), self.suit, self.ol, ow=0.6, sh=0.7)

    def leg(self, cv, rig, s):
        cv.part(self.leg_shape(rig, s), self.suit, self.ol, sh=1.4)
        kn, an = rig.kn[s], rig.an[s]
        a, b = self.along(kn, an, 0.25, 1.0)
        cv.part(Shape().poly(rig.foot(s)).capsule(a, b, self.rA + 0.8, self.rA + 0.6), self.boot, self.ol,
                sh=1.0)
        g1, g2 = self.along(kn, an, 0.05, 0.7)
        cv.part(Shape().capsule(g1, g2, 1.7, 1.3), self.plate, self.ol, ow=0.5, sh=0.7)

    def body(self, cv, rig):
        f, T = rig.f, self.T
        cv.part(Shape().ellipse(f((0, -0.5)), 4.6, 3.5, rig.t), self.suit, self.ol, sh=1.3)
        torso = [(-3.8, 0.5), (-3.4, -7), (-4.6, -T + 4.5), (-3.2, -T + 0.6), (3.2, -T + 0.6),
                 (4.6, -T + 4), (3.8, -8), (4.0, 0.5)]
        cv.part(Shape().poly([f(p) for p in torso]), self.suit, self.ol, sh=1.8)
        plate = [(-4.2, -T + 4.5), (-3.4, -T + 1.5), (2.2, -T + 1.5), (2.6, -T + 9), (-3.4, -T + 10)]
        cv.part(Shape().poly([f(p) for p in plate]), self.plate, self.ol, ow=0.55, sh=1.2)
        belt = [(-4.1, 0.8), (-3.8, -2.8), (4.1, -2.8), (4.3, 1.0)]
        cv.part(Shape().poly([f(p) for p in belt]), self.belt, self.ol, ow=0.55, sh=0.8)
        tail = [f((3.8, -1.0)), f((7.5, 1.5)), f((10.5, 1.0))]
        cv.part(Shape().poly(ribbon(tail, (2.0, 1.0))), self.belt, self.ol, ow=0.5, sh=0.5)
        cv.part(Shape().ellipse(f((0.3, -T - 0.6)), 4.6, 2.6, rig.t - 8), self.scarf, self.ol, ow=0.65, sh=1.0)

    def ghost(self, rig, dx):
        P = dict(rig.P)
        return Rig(self, P, add(rig.hip, (dx, 0)))

    def fx_back(self, cv, rig, pose, fig):
        rng = np.random.RandomState(31 + POSES.index(pose))
        if pose == 'ability':
            for i, (dx, a) in enumerate(((22, 0.22), (12, 0.38))):
                g = Canvas(cv.W / cv.k, cv.H / cv.k, unit=self.scale)
                self.draw(g, self.ghost(rig, dx))
                ghost_col = np.asarray(mix((0.2, 0.85, 1.0), WHITE, 0.2), np.float32)
                tint(g, lambda rgb: np.broadcast_to(ghost_col, rgb.shape))
                smear(g, int(6 * g.k))
                cv.over(g, a)
            for i in range(13):
                y = rig.hip[1] - 44 + i * 4.6 + rng.uniform(-1, 1)
                x0 = rig.hip[0] - 10 + rng.uniform(-6, 14)
                ln = rng.uniform(16, 40)
                cv.flat(Shape().poly(ribbon([(x0, y), (x0 + ln, y)], (rng.uniform(0.5, 1.2), 0.1))),
                        mix(self.aura, WHITE, 0.5), 0.75)
        elif pose == 'stance':
            for i in range(4):
                y = rig.hip[1] - 30 + i * 9 + rng.uniform(-2, 2)
                x0 = rig.hip[0] + 12 + rng.uniform(0, 6)
                cv.flat(Shape().poly(ribbon([(x0, y), (x0 + rng.uniform(10, 18), y)], (0.7, 0.1))),
                        mix(self.aura, WHITE, 0.4), 0.55)

    def fx_front(self, cv, rig, pose, fig):
        rng = np.random.RandomState(41 + POSES.index(pose))
        if pose == 'ability':
            c = add(rig.sh['n'], (-4, -1))
            outer = ellipse_pts(c, 24, 26, 0, 30, 150, 260)
            inner = ellipse_pts(add(c, (3.5, 1.5)), 21, 23, 0, 30, 260, 150)
            cv.glow(Shape().poly(outer + inner), self.aura, 2.0, 0.9)
            cv.flat(Shape().poly(outer + inner), WHITE, 0.95)
            inner2 = ellipse_pts(add(c, (1.5, 0.5)), 23, 25, 0, 30, 260, 150)
            cv.flat(Shape().poly(outer + inner2), C('#dffcff'), 1.0)
        elif pose == 'hurt':
            impact(cv, rig.tf((-8, -self.T * 0.6)), 8, 5)
        elif pose == 'win':
            tip = add(rig.ha['n'], polar(272, 14))
            sparkle(cv, tip, 4.5, C('#c8f8ff'))
            for i in range(3):
                sparkle(cv, add(rig.head, (rng.uniform(-20, 16), rng.uniform(-12, 16))), rng.uniform(1.8, 2.6),
                        C('#a8f0ff'))

    band_cols = (C('#60e8ff'), C('#2050c0'), C('#081030'))
    band_line = C('#b0f4ff')
    band_glow = C('#30d8ff')
    pu, px, py = 4.9, 130, 84
    portrait_pose = dict(t=10, ht=-10, na=(26, 176), fa=(60, 130), fl=(10, 0), nl=(-10, 0), expr='glare',
                         blade=232, wind=-4)

    def band_motif(self, band, rng):
        for i in range(90):
            y = rng.uniform(20, BAND_H - 20)
            x0 = rng.uniform(-40, BAND_W)
            ln = rng.uniform(40, 220)
            band.flat(Shape().poly(ribbon([(x0, y), (x0 + ln, y)], (0.3, rng.uniform(0.8, 2.2)))),
                      mix(C('#40d8ff'), WHITE, rng.uniform(0.2, 0.8)), rng.uniform(0.2, 0.55))
        c = (430, 300)
        outer = ellipse_pts(c, 330, 260, 0, 60, 212, 262)
        inner = ellipse_pts(add(c, (8, 8)), 326, 256, 0, 60, 262, 212)
        band.glow(Shape().poly(outer + inner), C('#40e0ff'), 5, 0.9)
        band.flat(Shape().poly(outer + inner), C('#e8fdff'), 0.9)


# ------------------------------------------------------------------ シグ

class Shig(Char):
    name = 'シグ'
    ol = C('#0c0818')
    armour = C('#4e377a')
    plate = C('#7258aa')
    under = C('#221a38')
    trim = C('#2ec4b0')
    glowc = C('#7affea')
    horn = C('#d4cae6')
    cape = C('#1c5258')
    iris = C('#7affea')
    aura = C('#3ae0c8')
    skin = C('#47316e')
    scale = 1.12
    hr = 8.2
    neck = 6.0
    T = 22.0
    sw, swf, shy, hipw = 10.0, 7.5, 3.5, 5.0
    upper, fore, thigh, shin = 12.0, 11.0, 13.5, 13.0
    rT, rK, rA = 5.4, 4.6, 3.8
    rU, rE, rW, rH = 4.2, 3.8, 3.6, 5.4
    seat = 6.0
    foot = [(-3.0, -2.6), (-3.6, 3.0), (6.6, 3.0), (7.6, 1.2), (5.0, -1.2), (1.6, -2.8)]

    poses = {
        'stance': dict(t=10, ht=-8, fa=(34, 58), na=(-6, 22), fl=(30, -2), nl=(-30, -8), fft=94, nft=84,
                       eyes=1.0, cape=78),
        'ability': dict(t=8, ht=-12, na=(74, 90), fa=(18, 55), fl=(36, 4), nl=(-30, -12), eyes=1.6,
                        palm=True, cape=70),
        'down': dict(t=30, ht=30, fa=(46, 6), na=(12, 2), fl=(72, 2), nl=(6, -90), nft=-85, fft=92,
                     eyes=0.0, cape=50),
        'hurt': dict(t=-18, ht=-20, fa=(96, 128), na=(-50, -15), fl=(32, 14), nl=(-12, -16), eyes=1.0,
                     cape=112),
        'win': dict(t=-6, ht=-12, na=(218, 172), fa=(32, 140), fl=(28, 4), nl=(-26, -8), eyes=1.4,
                    cape=66),
    }

    def draw(self, cv, rig):
        self.cape_draw(cv, rig)
        self.horns(cv, rig, far=True)
        self.arm(cv, rig, 'f')
        for s in ('f', 'n'):
            self.leg(cv, rig, s)
        self.body(cv, rig)
        self.helm(cv, rig)
        self.arm(cv, rig, 'n')

    def cape_draw(self, cv, rig):
        T = self.T
        a = rig.tf((-5.0, -T + 1.5))
        b = rig.tf((10.0, -T + 3.0))
        d = polar(rig.P.get('cape', 78), 1)
        nrm = (-d[1], d[0])
        mid = lerp(a, b, 0.55)
        ln = 36
        hem_c = add(mid, mul(d, ln))
        rng = np.random.RandomState(3)
        hem = []
        for i in range(9):
            s = i / 8 - 0.5
            p = add(hem_c, mul(nrm, s * 24))
            if i % 2:
                p = add(p, mul(d, -rng.uniform(2.5, 5.0)))
            hem.append(p)
        if math.dist(hem[0], a) > math.dist(hem[-1], a):
            hem = hem[::-1]
        cv.part(Shape().poly([a] + hem + [b]), self.cape, self.ol, sh=2.6)
        cv.flat(Shape().stroke([lerp(a, b, 0.35), lerp(hem[2], hem[3], 0.5)], 0.6), darker(self.cape, 0.7), 0.8)
        cv.flat(Shape().stroke([lerp(a, b, 0.7), lerp(hem[5], hem[6], 0.5)], 0.6), darker(self.cape, 0.7), 0.8)

    def arm(self, cv, rig, s):
        sh, el, ha = rig.sh[s], rig.el[s], rig.ha[s]
        ang = Yorune.P_ang(sh, el)
        fa = Yorune.P_ang(el, ha)
        cv.part(Shape().capsule(sh, el, self.rU, self.rE), self.under, self.ol, sh=1.2)
        a, b = self.along(el, ha, 0.0, 0.9)
        cv.part(Shape().capsule(a, b, self.rE + 1.1, self.rW + 1.8), self.armour, self.ol, sh=1.8)
        cuff = lerp(el, ha, 0.8)
        cv.flat(Shape().stroke([add(cuff, vec(fa + 90, 5.0)), add(cuff, vec(fa - 90, 5.0))], 1.0), self.trim)
        if rig.P.get('palm') and s == 'n':
            hand = [(-3.4, -5.0), (7.0, -5.4), (8.6, -2.2), (8.0, 4.2), (-3.4, 5.2)]
            cv.part(Shape().poly([add(ha, R(p, fa + 90)) for p in hand]), self.plate, self.ol, sh=1.6)
            for y in (-3.2, -0.6, 2.0):
                cv.flat(Shape().stroke([add(ha, R(p, fa + 90)) for p in ((2.5, y), (7.6, y))], 0.6), self.ol)
        else:
            hand = [(-4.8, -2.2), (4.8, -2.2), (6.2, 2.6), (5.2, 7.2), (-5.0, 7.2), (-6.0, 2.6)]
            cv.part(Shape().poly([add(ha, R(p, fa)) for p in hand]), self.plate, self.ol, sh=1.8)
            kn = [add(ha, R(p, fa)) for p in [(-4.6, 5.2), (4.8, 5.2)]]
            cv.flat(Shape().stroke(kn, 1.1), self.trim)
            for x in (-3.0, 0.0, 3.0):
                cv.part(Shape().poly([add(ha, R(p, fa)) for p in ((x - 1.1, 6.6), (x, 8.8), (x + 1.1, 6.6))]),
                        self.horn, self.ol, ow=0.5, shade=False, hl=False)
        pad = [(-8.6, -1.0), (-6.4, -6.2), (0, -8.2), (6.4, -6.2), (8.6, -1.0), (7.2, 4.6), (0, 3.0),
               (-7.2, 4.6)]
        cv.part(Shape().poly([add(sh, R(p, ang)) for p in pad]), self.plate, self.ol, sh=2.2)
        cv.flat(Shape().stroke([add(sh, R(p, ang)) for p in [(-7.2, 3.4), (0, 1.8), (7.0, 3.4)]], 1.0), self.trim)
        cv.part(Shape().poly([add(sh, R(p, ang)) for p in [(-2.0, -7.6), (0.6, -11.6), (2.4, -7.4)]]),
                self.horn, self.ol, ow=0.55, shade=False)

    def leg(self, cv, rig, s):
        kn, an, hp = rig.kn[s], rig.an[s], rig.hp[s]
        cv.part(Shape().capsule(hp, kn, self.rT, self.rK), self.under, self.ol, sh=1.6)
        a, b = self.along(kn, an, 0.1, 1.0)
        cv.part(Shape().poly(rig.foot(s)).capsule(a, b, self.rK + 1.0, self.rA + 1.2), self.armour, self.ol,
                sh=1.8)
        cv.part(Shape().circle(kn, 3.6), self.plate, self.ol, ow=0.7, sh=1.0)
        cv.flat(Shape().circle(kn, 1.1), self.trim)

    def body(self, cv, rig):
        f, T = rig.f, self.T
        cv.part(Shape().ellipse(f((0, -1.0)), 9.6, 5.6, rig.t), self.under, self.ol, sh=1.6)
        torso = [(-8.6, 0), (-9.8, -7), (-12.8, -T + 6), (-9.0, -T + 0.5), (9.0, -T + 0.5), (12.8, -T + 6),
                 (10.4, -7), (9.2, 0)]
        cv.part(Shape().poly([f(p) for p in torso]), self.armour, self.ol, sh=2.8)
        chest = [(-11.4, -T + 5.5), (-8.0, -T + 2), (7.0, -T + 2), (9.6, -T + 6), (6.5, -T + 13),
                 (-8.0, -T + 13.5)]
        cv.part(Shape().poly([f(p) for p in chest]), self.plate, self.ol, ow=0.7, sh=2.0)
        for y in (-6.8, -3.6):
            cv.flat(Shape().stroke([f((-8.8, y)), f((9.0, y))], 0.7), self.ol)
        belt = [(-9.0, 1.5), (-8.8, -2.0), (9.2, -2.0), (9.4, 1.5)]
        cv.part(Shape().poly([f(p) for p in belt]), self.under, self.ol, ow=0.6, sh=0.6)
        glow = rig.P.get('eyes', 1.0)
        core = f((-1.5, -T + 8))
        if glow > 0:
            cv.glow(Shape().circle(core, 3.0), self.glowc, 2.5 * glow, 0.8)
        cv.part(Shape().ellipse(core, 2.8, 3.2, rig.t), self.trim if glow > 0 else C('#3a5a5a'), self.ol,
                ow=0.7, sh=0.8, hlcol=self.glowc)
        cv.flat(Shape().circle(add(core, (-0.6, -0.9)), 0.9), WHITE if glow > 0 else C('#7a8a8a'), 0.9)
        cv.part(Shape().poly([f(p) for p in [(-2.4, 2.2), (-2.2, -2.2), (2.6, -2.2), (2.8, 2.2)]]), self.trim,
                self.ol, ow=0.5, sh=0.5)

    def horns(self, cv, rig, far):
        r = self.hr
        if far:
            root, a0, turn = rig.hl((-0.45 * r, -0.72 * r)), -150, 9
            col = darker(self.horn, 0.8)
        else:
            root, a0, turn = rig.hl((0.45 * r, -0.72 * r)), -30, -9
            col = self.horn
        pts = [root]
        p, a = root, a0 - rig.hang
        for i in range(8):
            p = add(p, polar(a, 1.6))
            a += turn
            pts.append(p)
        cv.part(Shape().poly(ribbon(pts, (3.4, 0.3))), col, self.ol, ow=0.6, sh=1.0)

    def helm(self, cv, rig):
        r = self.hr
        hl = rig.hl
        glow = rig.P.get('eyes', 1.0)
        self.horns(cv, rig, far=False)
        helm = Shape().ellipse(hl((0.1 * r, -0.05 * r)), 1.08 * r, 1.12 * r, rig.hang)
        helm.poly([hl(p) for p in [(-1.05 * r, 0.0), (-1.18 * r, 0.75 * r), (-0.5 * r, 1.28 * r),
                                   (0.6 * r, 1.05 * r), (1.1 * r, 0.3 * r)]])
        cv.part(helm, self.armour, self.ol, sh=2.0)
        crest = [(-0.9 * r, -0.55 * r), (-0.1 * r, -1.32 * r), (0.9 * r, -0.95 * r), (0.4 * r, -0.65 * r)]
        cv.part(Shape().poly([hl(p) for p in crest]), self.plate, self.ol, ow=0.55, sh=1.0)
        visor = [(-1.15 * r, -0.12 * r), (0.05 * r, -0.1 * r), (0.25 * r, 0.38 * r), (-1.2 * r, 0.45 * r)]
        cv.part(Shape().poly([hl(p) for p in visor]), C('#0e0a1a'), self.ol, ow=0.5, shade=False, hl=False)
        for (x, w) in ((-0.25 * r, 0.32 * r), (-0.9 * r, 0.2 * r)):
            c = hl((x, 0.16 * r))
            if glow > 0:
                cv.glow(Shape().circle(c, 1.2), self.glowc, 1.3 * glow, min(1.0, 0.6 * glow))
                cv.flat(Shape().ellipse(c, w, 0.12 * r + 0.2, rig.hang - 8), self.glowc)
                cv.flat(Shape().ellipse(c, w * 0.5, 0.06 * r + 0.1, rig.hang - 8), WHITE)
            else:
                cv.flat(Shape().ellipse(c, w, 0.08 * r, rig.hang - 8), C('#4a5a5a'))
        jaw = [(-1.15 * r, 0.55 * r), (0.3 * r, 0.55 * r), (0.55 * r, 1.0 * r), (-0.5 * r, 1.3 * r),
               (-1.2 * r, 0.85 * r)]
        cv.part(Shape().poly([hl(p) for p in jaw]), self.plate, self.ol, ow=0.55, sh=0.9)
        for x in (-0.85, -0.55, -0.25):
            cv.flat(Shape().stroke([hl((x * r, 0.65 * r)), hl(((x + 0.05) * r, 1.05 * r))], 0.45), self.ol)

    def fx_back(self, cv, rig, pose, fig):
        if pose == 'ability':
            a = fig.alpha()
            cv.glow(a, C('#6a2ab0'), 5.0, 0.9)
            cv.glow(a, self.aura, 2.2, 0.6)
            fire_aura(cv, a, 52, 30, (C('#3a1670'), C('#6a34c0'), C('#3ae0c8')), h=(8, 15), w=(5, 8), lean=2,
                      alphas=(0.7, 0.7, 0.6))
        elif pose == 'win':
            cv.glow(fig.alpha(), C('#6a2ab0'), 3.0, 0.5)

    def fx_front(self, cv, rig, pose, fig):
        rng = np.random.RandomState(61 + POSES.index(pose))
        if pose == 'ability':
            palm = add(rig.ha['n'], (-5, 0))
            for i in range(6):
                ang = 120 + 24 * i + rng.uniform(-8, 8)
                pts = []
                for j in range(16):
                    s = j / 15
                    swirl = polar(ang + 60 + 70 * s, (1 - s) * 26)
                    pts.append(lerp(add(palm, swirl), palm, s * s))
                cv.glow(Shape().poly(ribbon(pts, (0.3, 2.4))), self.aura, 1.5, 0.7)
                cv.flat(Shape().poly(ribbon(pts, (0.2, 1.4))), self.glowc, 0.9)
                for j in (4, 9):
                    cv.flat(Shape().circle(pts[j], 1.1), WHITE, 0.9)
            cv.glow(Shape().circle(palm, 4), self.glowc, 4, 0.9)
            cv.flat(Shape().circle(palm, 2.8), C('#e0fff8'))
        elif pose == 'hurt':
            impact(cv, rig.tf((-12, -self.T * 0.7)), 9, 6)
        elif pose == 'win':
            for i in range(4):
                sparkle(cv, add(rig.ha['n'], (rng.uniform(-14, 10), rng.uniform(-6, 14))), rng.uniform(2.0, 3.0),
                        self.glowc)

    band_cols = (C('#2a8a88'), C('#34185a'), C('#0a0612'))
    band_line = C('#6affe0')
    band_glow = C('#7a3ae0')
    pu, px, py = 5.4, 134, 90
    portrait_fx = True
    portrait_pose = dict(t=6, ht=-8, na=(52, 80), fa=(20, 40), fl=(10, 0), nl=(-10, 0), eyes=1.8, cape=78,
                         palm=True)

    def band_motif(self, band, rng):
        tongues = []
        for i in range(34):
            x = rng.uniform(-10, BAND_W + 10)
            tongues.append(((x, BAND_H - 14 + rng.uniform(0, 8)), rng.uniform(26, 46), rng.uniform(40, 90),
                            rng.uniform(0, 6)))
        for colr, sc, al in ((C('#1e0c3a'), 1.0, 0.9), (C('#4a1e8a'), 0.7, 0.8), (C('#2ab8a8'), 0.35, 0.6)):
            for p, w, h, ph in tongues:
                band.flat(Shape().poly(flame(p, w * sc, h * sc, lean=-10 * sc, wig=5, phase=ph)), colr, al)
        hub = (140, 80)
        for i in range(9):
            y0 = rng.uniform(20, BAND_H - 20)
            start = (BAND_W + 20, y0)
            pts = []
            for j in range(24):
                s = j / 23
                p = lerp(start, hub, s ** 0.8)
                p = add(p, (0, math.sin(s * 7 + i) * 18 * (1 - s)))
                pts.append(p)
            band.glow(Shape().poly(ribbon(pts, (5, 0.5))), C('#3ae0c8'), 4, 0.6)
            band.flat(Shape().poly(ribbon(pts, (2.4, 0.3))), C('#9affee'), 0.85)
            for j in (6, 12, 17):
                band.glow(Shape().circle(pts[j], 2.5), C('#7affea'), 3, 0.9)
                band.flat(Shape().circle(pts[j], 1.8), WHITE)


# -------------------------------------------------------------- ガルネア

class Garnea(Char):
    name = 'ガルネア'
    ol = C('#140a26')
    skin = C('#f4dcd6')
    hair = C('#dcd2f4')
    hair_sh = C('#9c8cc8')
    hat = C('#3a1f6a')
    robe = C('#4e2690')
    robe_in = C('#2a1452')
    gold = C('#f0c050')
    shoe = C('#2a1446')
    iris = C('#f0b030')
    aura = C('#a060ff')
    die = C('#fff6e2')
    pip = C('#4a1a90')
    scale = 1.0
    hr = 9.4
    neck = 9.2
    T = 21.0
    thigh, shin = 16.0, 16.0
    upper, fore = 11.0, 10.0
    sw, swf = 3.6, 2.8
    rT, rK, rA = 3.0, 2.5, 2.0
    rU, rE, rW, rH = 2.0, 1.8, 1.5, 1.8
    seat = 5.0
    foot = [(-1.5, -1.2), (-1.8, 1.8), (4.6, 1.8), (6.6, 0.2), (3.2, -0.6), (1.0, -1.2)]

    poses = {
        'stance': dict(t=-4, ht=6, na=(48, 100), fa=(12, 28), fl=(6, 0), nl=(-6, -2), expr='smirk',
                       die=(-3, -9), diea=12, hairw=84),
        'ability': dict(t=-10, ht=-16, fa=(112, 140), na=(62, 82), fl=(10, 2), nl=(-10, -4), expr='glare',
                        die=(-2, -8), diehand='f', diea=-20, hairw=60),
        'down': dict(t=30, ht=30, fa=(30, 14), na=(18, 4), fl=(72, 2), nl=(8, -90), nft=-85, fft=92,
                     expr='ko', die=None, hairw=110, hatoff=True),
        'hurt': dict(t=-26, ht=-22, na=(95, 135), fa=(-65, -30), fl=(30, 20), nl=(-10, -14), expr='hurt',
                     die=(-12, -14), diea=40, hairw=-8, hatt=-14, hatlift=3),
        'win': dict(t=-6, ht=-10, fa=(116, 146), na=(40, 150), fl=(8, 0), nl=(-8, -2), expr='smirk',
                    die=(-1, -8), diehand='f', diea=0, hairw=76),
    }

    def hair_back(self, cv, rig):
        r = self.hr
        w = rig.P.get('hairw', 100)
        root = rig.hl((0.45 * r, -0.1 * r))
        ln = 30 if w < 150 else 22
        hair = Shape()
        strands = ((0.0, 1.0, 1.25), (-0.45, 0.86, 0.8), (0.45, 0.92, 0.8))
        paths = []
        for off, lf, wf in strands:
            pts = wave(add(root, polar(w + 90, off * r * 0.9)), w, ln * lf, 1.6, 0.7, 0.5 + off * 2, n=14,
                       curl=-10 if w < 150 else 16)
            widths = [wf * r * (1.2 - 1.1 * (i / 13) ** 1.5) for i in range(14)]
            hair.poly(ribbon(pts, widths))
            paths.append(pts)
        cv.part(hair, self.hair, self.ol, sh=1.8, shcol=self.hair_sh)
        for pts in paths[:2]:
            cv.flat(Shape().stroke(pts[3:11], 0.5), self.hair_sh, 0.8)

    def draw(self, cv, rig):
        P, r = rig.P, self.hr
        self.hair_back(cv, rig)
        self.arm(cv, rig, 'f')
        for s in ('f', 'n'):
            cv.part(Shape().poly(rig.foot(s)), self.shoe, self.ol, ow=0.6, sh=0.7)
        self.robe_draw(cv, rig)
        cv.part(Shape().capsule(rig.neck, lerp(rig.neck, rig.head, 0.6), 1.9), self.skin, self.ol, sh=1.0)
        self.draw_head(cv, rig)
        self.draw_face(cv, rig, P['expr'])
        fringe = [(0.5 * r, -0.8 * r), (-0.5 * r, -0.95 * r), (-1.05 * r, -0.5 * r), (-1.14 * r, 0.15 * r),
                  (-0.95 * r, -0.22 * r), (-0.62 * r, -0.16 * r), (-0.45 * r, -0.34 * r), (-0.1 * r, -0.22 * r),
                  (0.3 * r, 0.5 * r), (0.6 * r, 0.9 * r), (0.75 * r, -0.2 * r)]
        cv.part(Shape().poly([rig.hl(p) for p in fringe]), self.hair, self.ol, ow=0.6, sh=1.2, shcol=self.hair_sh)
        lock = [rig.hl((0.35 * r, 0.4 * r)), rig.hl((0.55 * r, 1.2 * r)), add(rig.sh['n'], (0.5, 4)),
                add(rig.sh['n'], (0.2, 7))]
        cv.part(Shape().poly(ribbon(lock, (3.0, 1.0))), self.hair, self.ol, ow=0.55, sh=0.8, shcol=self.hair_sh)
        self.hat_draw(cv, rig)
        self.arm(cv, rig, 'n')
        if P.get('die') is not None:
            c = add(rig.ha[P.get('diehand', 'n')], P['die'])
            g = self.aura if P is self.poses['ability'] else None
            if P is self.poses['ability'] or P is self.poses['win']:
                cv.glow(Shape().circle(c, 5), self.gold, 4, 0.8)
            draw_die(cv, c, 4.6, P.get('diea', 0), self.die, self.pip, self.ol, (1, 2, 3), glow=g)

    def hat_draw(self, cv, rig):
        r = self.hr
        P = rig.P
        ang = rig.hang + P.get('hatt', 0)
        base = add(rig.head, R((0.0, -P.get('hatlift', 0)), rig.hang))
        if P.get('hatoff'):
            # A hat lying on the floor says 'beaten' better than a slumped one.
            ang = -8
            base = (rig.hip[0] - 22, rig.ground + 0.32 * r)

        def hc(p):
            return add(base, R(p, ang))
        brim = Shape().ellipse(hc((0.0, -0.7 * r)), 2.0 * r, 0.3 * r, ang + 5)
        cv.part(brim, self.hat, self.ol, sh=1.2)
        cone = [(-0.8 * r, -0.78 * r), (-0.45 * r, -1.45 * r), (0.0, -1.9 * r), (0.6 * r, -2.15 * r),
                (1.5 * r, -2.0 * r), (0.8 * r, -1.8 * r), (0.55 * r, -1.4 * r), (0.9 * r, -0.78 * r)]
        cv.part(Shape().poly([hc(p) for p in cone]), self.hat, self.ol, sh=1.8)
        band = [(-0.8 * r, -0.82 * r), (0.9 * r, -0.82 * r), (0.76 * r, -1.12 * r), (-0.66 * r, -1.12 * r)]
        cv.part(Shape().poly([hc(p) for p in band]), self.gold, self.ol, ow=0.5, sh=0.6)
        cv.part(Shape().poly(star_pts(hc((-0.05 * r, -0.97 * r)), 0.3 * r, 0.13 * r, 4, 0)), C('#b070ff'),
                self.ol, ow=0.4, shade=False, hl=False)
        cv.flat(Shape().circle(hc((1.5 * r, -2.0 * r)), 0.14 * r), self.gold)

    def arm(self, cv, rig, s):
        sh, el, ha = rig.sh[s], rig.el[s], rig.ha[s]
        cv.part(Shape().circle(ha, self.rH), self.skin, self.ol, ow=0.6, sh=0.7)
        d = sub(ha, el)
        ln = math.hypot(*d) or 1
        u = mul(d, 1 / ln)
        n = (-u[1], u[0])
        cuff = lerp(el, ha, 0.78)
        flare = [add(el, mul(n, 2.4)), add(cuff, mul(n, 4.2)), add(add(cuff, mul(n, -4.0)), mul(u, 1.4)),
                 add(el, mul(n, -2.4))]
        sleeve = Shape().capsule(sh, el, self.rU + 0.9, self.rE + 0.9).poly(flare)
        cv.part(sleeve, self.robe, self.ol, sh=1.4, trim=None)
        cv.flat(Shape().stroke([add(cuff, mul(n, 4.0)), add(add(cuff, mul(n, -3.8)), mul(u, 1.4))], 1.0), self.gold)

    def robe_draw(self, cv, rig):
        f, T = rig.f, self.T
        pts = [f((-4.4, -4)), f((4.6, -4)), f((-5.0, 1)), f((5.4, 1))]
        for s in ('n', 'f'):
            kn, an = rig.kn[s], rig.an[s]
            d = sub(an, kn)
            ln = math.hypot(*d) or 1
            nrm = (-d[1] / ln, d[0] / ln)
            pts += [add(kn, mul(nrm, 4.2)), add(kn, mul(nrm, -4.2))]
            pts += [add(an, add(mul(nrm, 6.0), (0, 1.0))), add(an, add(mul(nrm, -6.0), (0, 1.0)))]
        skirt = hull(pts)
        cv.part(Shape().poly(skirt), self.robe, self.ol, sh=2.6, trim=(self.gold, 1.4))
        torso = [(-3.8, 0.5), (-3.4, -7), (-4.5, -T + 4.5), (-3.0, -T + 0.6), (3.0, -T + 0.6), (4.5, -T + 4),
                 (3.8, -8), (4.0, 0.5)]
        cv.part(Shape().poly([f(p) for p in torso]), self.robe, self.ol, sh=1.8)
        cv.flat(Shape().stroke([f((-1.6, -T + 1.5)), f((-2.8, -2))], 0.9), self.gold)
        collar = [(-3.6, -T + 0.2), (-2.2, -T - 2.4), (0.6, -T - 1.2), (3.6, -T + 0.6), (0.2, -T + 3.6)]
        cv.part(Shape().poly([f(p) for p in collar]), self.robe_in, self.ol, ow=0.55, sh=0.6)
        cv.flat(Shape().stroke([f(p) for p in collar[:4]], 0.6), self.gold)
        sash = [(-4.2, -2.2), (-3.8, -5.2), (4.2, -5.2), (4.5, -2.0)]
        cv.part(Shape().poly([f(p) for p in sash]), self.gold, self.ol, ow=0.5, sh=0.7)
        # An hourglass charm hints at her power over how things turn out.
        c = f((-3.4, 1.4))
        hg = [add(c, p) for p in [(-1.2, -1.8), (1.2, -1.8), (0, 0), (1.2, 1.8), (-1.2, 1.8), (0, 0)]]
        cv.part(Shape().poly(hg[:3]).poly(hg[3:]), self.gold, self.ol, ow=0.45, shade=False, hl=False)

    def fx_back(self, cv, rig, pose, fig):
        if pose == 'ability':
            c = rig.tf((0, -self.T * 0.75))
            cv.glow(fig.alpha(), self.aura, 4.0, 0.8)
            ring = Shape()
            for rr, w in ((33, 1.1), (27, 0.7)):
                ring.stroke(ellipse_pts(c, rr, rr, 0, 72) + [ellipse_pts(c, rr, rr, 0, 72)[0]], w)
            for i in range(24):
                a = 15 * i
                ring.stroke([add(c, polar(a, 27.5)), add(c, polar(a, 32.5 if i % 2 else 30))], 0.6)
            tri = Shape()
            for k in range(2):
                pts = [add(c, polar(-90 + 120 * j + 60 * k, 26.5)) for j in range(3)]
                tri.stroke(pts + [pts[0]], 0.6)
            cv.glow(ring, self.gold, 1.2, 0.8)
            cv.flat(ring, C('#ffe28a'), 0.9)
            cv.flat(tri, C('#ffd060'), 0.6)
        elif pose == 'win':
            cv.glow(fig.alpha(), self.aura, 3.0, 0.45)

    def fx_front(self, cv, rig, pose, fig):
        rng = np.random.RandomState(71 + POSES.index(pose))
        P = rig.P
        if pose == 'ability':
            c = add(rig.ha[P.get('diehand', 'n')], P['die'])
            for k in range(2):
                pts = ellipse_pts(c, 8.5, 8.5, 0, 16, 200 + 180 * k, 330 + 180 * k)
                cv.flat(Shape().stroke(pts, 0.9), self.gold)
                end = pts[-1]
                dirv = sub(pts[-1], pts[-2])
                ang = math.degrees(math.atan2(dirv[1], dirv[0]))
                head = [add(end, polar(ang, 2.4)), add(end, polar(ang + 120, 1.8)), add(end, polar(ang - 120, 1.8))]
                cv.flat(Shape().poly(head), self.gold)
            for i in range(5):
                sparkle(cv, add(c, (rng.uniform(-22, 22), rng.uniform(-8, 40))), rng.uniform(1.6, 2.6),
                        C('#ffe08a'))
        elif pose == 'hurt':
            impact(cv, rig.tf((-8, -self.T * 0.6)), 8, 7)
        elif pose == 'win':
            c = add(rig.ha[P.get('diehand', 'n')], P['die'])
            for i in range(4):
                sparkle(cv, add(c, polar(45 + 90 * i + rng.uniform(-15, 15), rng.uniform(8, 12))),
                        rng.uniform(1.6, 2.4), C('#ffe08a'))
        elif pose == 'down':
            c = (rig.hip[0] - 34, rig.ground - 4.2)
            draw_die(cv, c, 3.0, 0, mix(self.die, (0.5, 0.5, 0.55), 0.5), self.pip, self.ol, (1, 3, 2))

    band_cols = (C('#b070ff'), C('#4a1e8a'), C('#120820'))
    band_line = C('#ffd870')
    band_glow = C('#a060ff')
    pu, px, py = 4.7, 132, 92
    portrait_pose = dict(t=-4, ht=-4, na=(66, 100), fa=(10, 20), fl=(6, 0), nl=(-6, 0), expr='smirk',
                         die=(-3, -15), diea=14, hairw=84)

    def band_motif(self, band, rng):
        def circle_of_fate(c, r0, w, a):
            ring = Shape()
            for rr, ww in ((r0, w), (r0 * 0.82, w * 0.6), (r0 * 0.45, w * 0.5)):
                pts = ellipse_pts(c, rr, rr, 0, 96)
                ring.stroke(pts + [pts[0]], ww)
            for i in range(48):
                ang = 7.5 * i
                ring.stroke([add(c, polar(ang, r0 * 0.84)), add(c, polar(ang, r0 * (0.97 if i % 4 else 0.93)))],
                            w * 0.5)
            for kk in range(2):
                pts = [add(c, polar(-90 + 120 * j + 60 * kk, r0 * 0.8)) for j in range(3)]
                ring.stroke(pts + [pts[0]], w * 0.5)
            band.glow(ring, C('#ffb040'), 3, 0.5 * a)
            band.flat(ring, C('#ffe08a'), 0.75 * a)
        circle_of_fate((150, 80), 118, 3.0, 1.0)
        circle_of_fate((500, 80), 70, 2.2, 0.6)
        for i in range(24):
            p = (rng.uniform(220, BAND_W), rng.uniform(22, BAND_H - 22))
            sparkle(band, p, rng.uniform(3, 7), C('#ffe08a'))
        for p, s, a, f in (((330, 50), 12, 18, (1, 2, 3)), ((420, 120), 9, -24, (6, 5, 4)),
                           ((600, 70), 10, 8, (1, 3, 2))):
            draw_die(band, p, s, a, self.die, self.pip, self.ol, f, glow=C('#c080ff'))


CHARS = [Yorune(), Taruka(), Soubi(), Shig(), Garnea()]


# ------------------------------------------------------------- sheets

CANVAS_U = (192, 160)
CELL_AT = (48, 32)          # where the cell sits inside the work canvas


def edge_window(h, w, k, inner=9.0, outer=2.5):
    yy = np.arange(h)[:, None] / k
    xx = np.arange(w)[None, :] / k
    d = np.minimum(np.minimum(xx, CELL - xx), np.minimum(yy, CELL - yy))
    t = np.clip((d - outer) / (inner - outer), 0, 1)
    return (t * t * (3 - 2 * t)).astype(np.float32)


def render_cell(ch, pose):
    P = ch.poses[pose]
    sc = ch.scale
    rig0 = Rig(ch, P, (0.0, 0.0))
    low = rig0.lowest()
    ground = (CELL_AT[1] + GROUND) / sc
    origin = ((CELL_AT[0] + CELL / 2) / sc + P.get('dx', 0.0), ground - low - P.get('lift', 0.0))
    rig = Rig(ch, P, origin)
    rig.ground = ground
    cu = (CANVAS_U[0] / sc, CANVAS_U[1] / sc)
    fig = Canvas(*cu, unit=sc)
    ch.draw(fig, rig)
    if pose == 'down':
        tint(fig, lambda rgb: mix_arr(rgb, grey(rgb) * np.float32(0.8) + np.asarray((0.03, 0.04, 0.1), np.float32),
                                      0.5) * np.float32(0.82))
    elif pose == 'hurt':
        tint(fig, lambda rgb: mix_arr(rgb, np.ones_like(rgb), 0.16) * np.float32(0.78) +
             np.asarray((0.3, 0.06, 0.06), np.float32))
    back, front = Canvas(*cu, unit=sc), Canvas(*cu, unit=sc)
    ch.fx_back(back, rig, pose, fig)
    ch.fx_front(front, rig, pose, fig)
    # Centre the figure (not its effects) in the cell.
    k = SS
    cols = np.where(fig.alpha().max(axis=0) > 0.02)[0]
    mid = (cols[0] + cols[-1]) / 2 / k
    dx = int(round((CELL_AT[0] + CELL / 2 + P.get('dx', 0.0) * sc - mid) * k))
    x0, y0 = int(CELL_AT[0] * k), int(CELL_AT[1] * k)
    n = int(CELL * k)
    win = edge_window(n, n, k)[..., None]
    out = np.zeros((n, n, 4), np.float32)

    def crop(cv):
        return cv.buf[y0:y0 + n, x0 - dx:x0 - dx + n]
    out += crop(back) * win
    f = crop(fig)
    out = out * (1 - f[..., 3:4]) + f
    fr = crop(front) * win
    out = out * (1 - fr[..., 3:4]) + fr
    # A figure near the rim would be clipped by the engine's cell blits.
    a = f[..., 3]
    rows = np.where(a.max(axis=1) > 0.02)[0]
    cols = np.where(a.max(axis=0) > 0.02)[0]
    lo = 3.0 * k
    if rows[0] < lo or rows[-1] > n - lo or cols[0] < lo or cols[-1] > n - lo:
        print('warning: %s %s figure reaches the cell edge (%.1f..%.1f x %.1f..%.1f)' %
              (ch.name, pose, cols[0] / k, cols[-1] / k, rows[0] / k, rows[-1] / k), file=sys.stderr)
    img = Image.fromarray((np.clip(out, 0, 1) * 255 + 0.5).astype(np.uint8), 'RGBa')
    img = img.resize((CELL, CELL), Image.LANCZOS).convert('RGBA')
    arr = np.asarray(img).copy()
    # Lanczos ringing can leave faint dots; the engine expects a clear rim.
    arr[arr[..., 3] < 3] = 0
    rim = np.concatenate([arr[:2, :, 3].ravel(), arr[-2:, :, 3].ravel(), arr[:, :2, 3].ravel(),
                          arr[:, -2:, 3].ravel()])
    if rim.max() > 8:
        print('warning: %s %s has content on the cell rim (alpha %d)' % (ch.name, pose, rim.max()), file=sys.stderr)
    arr[:2, :] = 0
    arr[-2:, :] = 0
    arr[:, :2] = 0
    arr[:, -2:] = 0
    return Image.fromarray(arr, 'RGBA')


def grey(rgb):
    g = rgb[..., 0:1] * 0.3 + rgb[..., 1:2] * 0.55 + rgb[..., 2:3] * 0.15
    return np.repeat(g, 3, axis=-1)


def mix_arr(a, b, t):
    return a * (1 - t) + b * t


def sheet(ch):
    img = Image.new('RGBA', (CELL * 4, CELL * 2), (0, 0, 0, 0))
    for k, pose in enumerate(POSES):
        img.paste(render_cell(ch, pose), (CELL * (k % 4), CELL * (k // 4)))
    return img


# ----------------------------------------------------------- portraits

BAND_W, BAND_H = 640, 160


def band_profile(h, k, edge=30.0):
    """Alpha down the band: clear at the very top and bottom, solid between."""
    y = (np.arange(h) + 0.5) / k
    t = np.clip(np.minimum(y, BAND_H - y) / edge, 0, 1)
    return (t * t * (3 - 2 * t)).astype(np.float32)


def portrait(ch):
    W, H = BAND_W, BAND_H
    band = Canvas(W, H)
    k = band.k
    rng = np.random.RandomState(101 + CHARS.index(ch))
    c0, c1, c2 = ch.band_cols
    x = (np.arange(band.W) + 0.5) / band.W
    t = np.clip(x / 0.45, 0, 1)[:, None]
    u = np.clip((x - 0.45) / 0.55, 0, 1)[:, None]
    row = np.where((x < 0.45)[:, None], np.asarray(c0) * (1 - t) + np.asarray(c1) * t,
                   np.asarray(c1) * (1 - u) + np.asarray(c2) * u).astype(np.float32)
    yy = (np.arange(band.H) + 0.5) / band.H
    shade = (1.0 - 0.35 * np.abs(yy - 0.5) * 2)[:, None, None]
    band.buf[..., :3] = row[None, :, :] * shade * 0.94
    band.buf[..., 3] = 0.94
    ch.band_motif(band, rng)
    for i in range(46):
        y = rng.uniform(18, H - 18)
        x0 = rng.uniform(150, W - 40)
        ln = rng.uniform(60, 260)
        w = rng.uniform(0.8, 2.6)
        col = mix(ch.band_line, WHITE, rng.uniform(0, 0.5))
        band.flat(Shape().poly(ribbon([(x0, y), (x0 + ln, y)], (0.2, w))), col, rng.uniform(0.25, 0.6))
    # the bust, mirrored so it looks into the strip
    U = ch.pu
    fig = Canvas(W / U, H / U, unit=U)
    fig.olf = 0.55
    fig.detail = True
    P = ch.portrait_pose
    rig0 = Rig(ch, P, (0.0, 0.0))
    target = ((W - ch.px) / U, ch.py / U)
    rig = Rig(ch, P, sub(target, rig0.head))
    rig.ground = 1e4
    ch.draw(fig, rig)
    if ch.portrait_fx:
        ch.fx_front(fig, rig, 'ability', fig)
    fig.buf = fig.buf[:, ::-1].copy()
    band.glow(fig.alpha(), ch.band_glow, 5, 0.9)
    band.glow(fig.alpha(), WHITE, 1.2, 0.8)
    band.over(fig)
    # Bright rules near the faded edges give the strip a banner's border.
    for y in (24, H - 24):
        band.flat(Shape().poly(ribbon([(0, y), (W, y)], 1.6)), ch.band_line, 0.9)
    prof = band_profile(band.H, k)
    band.buf *= prof[:, None, None]
    img = band.to_image().resize((W, H), Image.LANCZOS).convert('RGBA')
    arr = np.asarray(img).copy()
    arr[arr[..., 3] < 2] = 0
    return Image.fromarray(arr, 'RGBA')


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out = os.path.join(sys.argv[1], 'img', 'char')
    only = set(sys.argv[2:])
    os.makedirs(out, exist_ok=True)
    for ch in CHARS:
        if only and ch.name not in only:
            continue
        sheet(ch).save(os.path.join(out, ch.name + '.png'), optimize=True)
        portrait(ch).save(os.path.join(out, 'カットイン' + ch.name + '.png'), optimize=True)
    return 0


if __name__ == '__main__':
    sys.exit(main())
