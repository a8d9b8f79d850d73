#!/usr/bin/env python3
"""Paints the board pictures of ハルモア: the title and battle backgrounds,
the message window, the title logo and the six die faces.

Run as `/usr/bin/python3 tools/art/board.py OUTDIR`.  Everything is drawn
from scratch with NumPy and Pillow; the only outside asset is a Noto CJK
face from the Debian package fonts-noto-cjk for the logo lettering.  Every
random choice comes from a fixed seed so that reruns give identical files.
"""

import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

W, H = 640, 480
FONT_DIR = "/usr/share/fonts/opentype/noto"
# Index 0 of the Noto CJK collections is the Japanese face.
SANS_BOLD = (os.path.join(FONT_DIR, "NotoSansCJK-Bold.ttc"), 0)


# --------------------------------------------------------------------------
# small numeric helpers

def smoothstep(e0, e1, x):
    t = np.clip((np.asarray(x, np.float32) - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def ramp(stops, t):
    """Colour ramp through (position, (r, g, b) 0..255) stops."""
    pos = np.array([s[0] for s in stops], np.float32)
    col = np.array([s[1] for s in stops], np.float32) / 255.0
    t = np.asarray(t, np.float32)
    return np.stack([np.interp(t, pos, col[:, c]) for c in range(3)], -1).astype(np.float32)


def rgb(*c):
    return np.array(c, np.float32) / 255.0


def mix(a, b, t):
    t = np.asarray(t, np.float32)
    if t.ndim >= 2:
        t = t[..., None]
    return a + (b - a) * t


def _box(a, k, axis):
    pad = [(0, 0)] * a.ndim
    pad[axis] = (k + 1, k)
    c = np.cumsum(np.pad(a, pad, mode="edge"), axis=axis, dtype=np.float64)
    n = a.shape[axis]
    hi = np.take(c, np.arange(2 * k + 1, 2 * k + 1 + n), axis=axis)
    lo = np.take(c, np.arange(0, n), axis=axis)
    return ((hi - lo) / (2 * k + 1)).astype(np.float32)


def blur(a, r):
    """Three box passes: close enough to a Gaussian of sigma ~ r and exact
    to reproduce, unlike filters whose rounding may differ between builds."""
    k = int(round(r))
    if k < 1:
        return a.astype(np.float32)
    out = a.astype(np.float32)
    for _ in range(3):
        out = _box(out, k, 0)
        out = _box(out, k, 1)
    return out


def ihash(i, j, seed):
    """Integer lattice hash in [0, 1]; integer maths keeps it identical on
    every machine, which a sin()-based hash would not guarantee."""
    h = (np.asarray(i, np.int64) * 374761393 + np.asarray(j, np.int64) * 668265263
         + seed * 2246822519) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    h = h ^ (h >> 16)
    return (h.astype(np.float64) / 4294967295.0).astype(np.float32)


def vnoise(u, v, seed):
    iu = np.floor(u)
    iv = np.floor(v)
    fu = u - iu
    fv = v - iv
    fu = fu * fu * (3 - 2 * fu)
    fv = fv * fv * (3 - 2 * fv)
    iu = iu.astype(np.int64)
    iv = iv.astype(np.int64)
    a = ihash(iu, iv, seed)
    b = ihash(iu + 1, iv, seed)
    c = ihash(iu, iv + 1, seed)
    d = ihash(iu + 1, iv + 1, seed)
    return (a + (b - a) * fu) + ((c + (d - c) * fu) - (a + (b - a) * fu)) * fv


def fbm(u, v, seed, octaves=4, gain=0.5):
    total = np.zeros(np.shape(u), np.float32)
    amp, norm, f = 1.0, 0.0, 1.0
    for o in range(octaves):
        total += amp * vnoise(u * f, v * f, seed + 17 * o)
        norm += amp
        amp *= gain
        f *= 2.03
    return total / norm


def grid(w, h, ss=1):
    """Pixel-centre coordinates in final-pixel units for a canvas drawn ss
    times larger."""
    ys = (np.arange(h * ss, dtype=np.float32) + 0.5) / ss
    xs = (np.arange(w * ss, dtype=np.float32) + 0.5) / ss
    return np.meshgrid(xs, ys)


def shrink(a, ss):
    if ss == 1:
        return a
    h, w = a.shape[0] // ss, a.shape[1] // ss
    return a.reshape((h, ss, w, ss) + a.shape[2:]).mean(axis=(1, 3))


def shrink_rgba(col, alpha, ss, empty):
    """Area-average in premultiplied form so edges do not pick up the colour
    of the transparent surroundings."""
    pm = shrink(col * alpha[..., None], ss)
    a = shrink(alpha, ss)
    safe = np.maximum(a, 1e-6)[..., None]
    out = np.where(a[..., None] > 1e-4, pm / safe, np.asarray(empty, np.float32))
    return out, a


def mask(w, h, ss, paint):
    """Anti-aliased coverage: paint(draw, s) draws in final-pixel units
    multiplied by s on a canvas ss times larger."""
    im = Image.new("L", (w * ss, h * ss), 0)
    paint(ImageDraw.Draw(im), ss)
    return np.asarray(im, np.float32) / 255.0


def sd_round_box(px, py, cx, cy, hw, hh, r):
    qx = np.abs(px - cx) - (hw - r)
    qy = np.abs(py - cy) - (hh - r)
    return (np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
            + np.minimum(np.maximum(qx, qy), 0) - r)


def dilate(m, r):
    """Octagonal dilation (alternating square and cross steps) that keeps
    the grey edges of an anti-aliased mask."""
    out = m.copy()
    for i in range(int(r)):
        p = np.pad(out, 1, mode="constant")
        n = np.maximum.reduce([p[1:-1, 1:-1], p[:-2, 1:-1], p[2:, 1:-1],
                               p[1:-1, :-2], p[1:-1, 2:]])
        if i % 2 == 0:
            n = np.maximum.reduce([n, p[:-2, :-2], p[:-2, 2:], p[2:, :-2], p[2:, 2:]])
        out = n
    return out


def shift(a, dx, dy):
    out = np.zeros_like(a)
    h, w = a.shape[:2]
    ys = slice(max(dy, 0), h + min(dy, 0))
    yd = slice(max(-dy, 0), h + min(-dy, 0))
    xs = slice(max(dx, 0), w + min(dx, 0))
    xd = slice(max(-dx, 0), w + min(-dx, 0))
    out[ys, xs] = a[yd, xd]
    return out


def to_u8(a, rng=None):
    a = np.asarray(a, np.float32) * 255.0
    if rng is not None:
        # A touch of dither keeps the long twilight gradients from banding.
        a = a + (rng.random(a.shape, dtype=np.float32) - 0.5)
    return np.clip(np.round(a), 0, 255).astype(np.uint8)


def save_jpeg(arr, path, seed):
    img = Image.fromarray(to_u8(arr, np.random.default_rng(seed)), "RGB")
    img.save(path, "JPEG", quality=90, subsampling=0, optimize=True)


def save_png(col, alpha, path):
    data = np.dstack([to_u8(col), to_u8(alpha)])
    Image.fromarray(data, "RGBA").save(path, "PNG", optimize=True)


# --------------------------------------------------------------------------
# dice

PIPS = {
    1: [(0, 0)],
    2: [(1, -1), (-1, 1)],
    3: [(1, -1), (0, 0), (-1, 1)],
    4: [(-1, -1), (1, -1), (-1, 1), (1, 1)],
    5: [(-1, -1), (1, -1), (0, 0), (-1, 1), (1, 1)],
    6: [(-1, -1), (-1, 0), (-1, 1), (1, -1), (1, 0), (1, 1)],
}


def die(face, size=128, ss=4, shadow=True):
    """Returns (colour, alpha) of one die face at size x size.  The light
    comes from straight above so the picture stays right when mirrored."""
    k = size / 128.0
    px, py = grid(size, size, ss)
    px = px / k
    py = py / k
    cx, cy, half, rad = 64.0, 60.0, 54.0, 17.0
    d = sd_round_box(px, py, cx, cy, half, half, rad)
    inside = np.clip(0.5 - d * k * ss, 0, 1)

    # A quarter-round bevel gives the edges their soft, rounded-cube look.
    bw = 12.0
    s = np.clip(-d, 0, None)
    sb = np.minimum(s, bw)
    hgt = np.sqrt(np.maximum(bw * bw - (bw - sb) ** 2, 1e-3))
    slope = np.where(s < bw, (bw - sb) / hgt, 0.0)
    slope = np.minimum(slope, 8.0)
    gy, gx = np.gradient(-d)
    gl = np.maximum(np.hypot(gx, gy), 1e-6)
    gx, gy = gx / gl, gy / gl
    nx, ny, nz = -slope * gx, -slope * gy, np.ones_like(d)

    light = np.array([0.0, -0.62, 0.78], np.float32)
    light /= np.linalg.norm(light)
    half_v = light + np.array([0, 0, 1], np.float32)
    half_v /= np.linalg.norm(half_v)

    def shade(nx, ny, nz):
        nl = np.sqrt(nx * nx + ny * ny + nz * nz)
        nx, ny, nz = nx / nl, ny / nl, nz / nl
        dif = np.clip(nx * light[0] + ny * light[1] + nz * light[2], 0, 1)
        shine = np.clip(nx * half_v[0] + ny * half_v[1] + nz * half_v[2], 0, 1) ** 60
        return dif, shine

    dif, shine = shade(nx, ny, nz)
    ivory = rgb(250, 244, 228)
    cool = rgb(150, 150, 178)
    vert = 1.02 - 0.07 * (py - (cy - half)) / (2 * half)
    col = mix(cool * 0.55, ivory, np.clip(0.25 + 0.85 * dif, 0, 1.15))
    col = col * vert[..., None] + 0.45 * shine[..., None]

    pitch = 29.0
    for (gx_, gy_) in PIPS[face]:
        pcx, pcy = cx + gx_ * pitch, cy + gy_ * pitch
        big = face == 1
        pr = 17.5 if big else 10.5
        dx = (px - pcx) / pr
        dy = (py - pcy) / pr
        rr = np.hypot(dx, dy)
        # Contact shadow ring so each pip sits in the face, not on it.
        ring = np.exp(-((rr - 1.0) / 0.22) ** 2) * (rr > 1.0)
        col = col * (1 - 0.22 * ring)[..., None]
        # A concave dish: its lower wall faces the light.
        inner = np.clip(1 - rr * rr, 0, 1)
        pdif, pshine = shade(-dx * 0.95, -dy * 0.95, np.sqrt(inner) + 0.15)
        base = rgb(200, 18, 34) if big else rgb(30, 26, 34)
        dark = rgb(70, 0, 10) if big else rgb(6, 5, 8)
        pcol = mix(dark, base, np.clip(0.15 + 1.1 * pdif, 0, 1.2)) + 0.18 * pshine[..., None]
        cov = np.clip((1.0 - rr) * pr * k * ss + 0.5, 0, 1)
        col = mix(col, pcol, cov)

    # A thin darker rim lets the ivory body stand out on a light floor too.
    rim = 1 - smoothstep(0.0, 1.4, s)
    col = mix(col, rgb(95, 84, 80), rim * 0.8)
    col = np.clip(col, 0, 1)

    if not shadow:
        out, a = shrink_rgba(col, inside, ss, (0, 0, 0))
        return out, a

    # Soft cast shadow straight below so mirrored dice match.
    sh = sd_round_box(px, py, cx, cy + 6, half - 2, half - 4, rad)
    sh = np.clip(0.5 - sh * k * ss, 0, 1)
    sh = blur(sh, 3.0 * k * ss) * 0.55
    flo = np.exp(-((px - cx) / 40.0) ** 4 - ((py - 117.0) / 5.0) ** 2) * 0.35
    sh = np.clip(sh + flo, 0, 0.7)
    alpha = inside + sh * (1 - inside)
    col = col * (inside / np.maximum(alpha, 1e-6))[..., None]
    out, a = shrink_rgba(col, alpha, ss, (0, 0, 0))
    return out, a


# --------------------------------------------------------------------------
# title / character select background

def title_background():
    ss = 2
    px, py = grid(W, H, ss)
    horizon = 398.0

    sky = ramp([(0, (5, 7, 22)), (110, (14, 16, 48)), (215, (38, 28, 80)),
                (290, (92, 46, 100)), (345, (170, 78, 98)), (380, (226, 120, 92)),
                (horizon, (250, 170, 104))], py)
    sun_x, sun_y = 484.0, 392.0
    glow = np.exp(-((px - sun_x) / 230.0) ** 2 - ((py - sun_y) / 110.0) ** 2)
    core = np.exp(-((px - sun_x) / 70.0) ** 2 - ((py - sun_y) / 34.0) ** 2)
    sky = sky + glow[..., None] * rgb(120, 52, 22) + core[..., None] * rgb(120, 90, 50)

    # Wispy cloud streaks, lit from below near the sun.
    cn = fbm(px / 150.0, py / 9.0, 11, 5)
    band = smoothstep(170, 230, py) * (1 - smoothstep(330, 372, py))
    cloud = smoothstep(0.50, 0.72, cn) * band
    lit = np.clip(0.25 + 0.9 * glow + 0.4 * smoothstep(250, 360, py), 0, 1)
    ccol = mix(rgb(52, 34, 78), rgb(255, 150, 120), lit)
    sky = mix(sky, ccol, cloud * 0.55)

    # Stars, fewer and fainter toward the horizon and behind the menu.
    rng = np.random.default_rng(404)
    stars = np.zeros((H * ss, W * ss), np.float32)
    n = 260
    sx = rng.uniform(0, W, n)
    sy = (rng.uniform(0, 1, n) ** 1.7) * 300
    sb = rng.uniform(0.15, 1.0, n) ** 2.2
    for x0, y0, b in zip(sx, sy, sb):
        fade = 1 - smoothstep(150, 300, y0)
        if 10 <= x0 <= 230 and 140 <= y0 <= 390:
            fade *= 0.35
        xi, yi = int(x0 * ss), int(y0 * ss)
        stars[yi, xi] += b * fade * 1.6
        if b > 0.55 and fade > 0.6:
            for dd in range(1, 3 * ss):
                w_ = b * fade * (1 - dd / (3 * ss)) * 0.6
                for ox, oy in ((dd, 0), (-dd, 0), (0, dd), (0, -dd)):
                    if 0 <= yi + oy < H * ss and 0 <= xi + ox < W * ss:
                        stars[yi + oy, xi + ox] += w_
    stars = np.clip(stars, 0, 1)
    sky = sky + stars[..., None] * rgb(235, 235, 255)

    # Crescent moon, high on the left above the menu.
    mx, my, mr = 112.0, 64.0, 21.0
    moon = np.clip((mr - np.hypot(px - mx, py - my)) * ss + 0.5, 0, 1)
    bite = np.clip((mr - 1.5 - np.hypot(px - mx - 9.0, py - my + 5.5)) * ss + 0.5, 0, 1)
    cres = moon * (1 - bite)
    halo = np.exp(-(np.hypot(px - mx, py - my) / 55.0) ** 2)
    sky = sky + halo[..., None] * rgb(40, 44, 80)
    mshade = 0.82 + 0.18 * smoothstep(my + mr, my - mr, py)
    sky = mix(sky, rgb(255, 244, 214) * mshade[..., None], cres)

    img = sky

    # Distant hills on the left, hazy against the dusk.
    far = 384 - 18 * fbm(px / 90.0, np.zeros_like(px) + 3.0, 21, 4) \
        - 6 * smoothstep(330, 0, px)
    farm = smoothstep(far - 0.6, far + 0.6, py)
    img = mix(img, mix(rgb(84, 46, 86), rgb(140, 70, 92), smoothstep(200, 480, px)), farm * 0.9)
    near = 392 - 11 * fbm(px / 60.0, np.zeros_like(px) + 7.0, 31, 4)
    nearm = smoothstep(near - 0.6, near + 0.6, py)
    img = mix(img, rgb(44, 26, 52), nearm)

    # The arena: an amphitheatre wall in silhouette, broken on the right,
    # the evening light showing through its arches.
    s4 = 4
    acx, arad = 458.0, 196.0
    base = horizon + 1
    tiers = [base, 368.0, 340.0, 313.0, 300.0]

    def ring_y(yb, th):
        # Rings above eye level bow upward at the front.
        return yb - (horizon - yb) * 0.09 * np.cos(th)

    def top_y(th):
        deg = np.degrees(th)
        y = ring_y(tiers[4], th)
        if deg > 24:
            t = min((deg - 24) / 34.0, 1.0)
            steps = [0, 0.18, 0.22, 0.46, 0.5, 0.72, 0.76, 1.0]
            q = steps[min(int(t * 7.99), 7)]
            y = y + (ring_y(tiers[2] + 2, th) - y) * q \
                + 3.0 * ihash(int(deg), 7, 3)
        return y

    def paint_wall(dr, s):
        pts = []
        for deg in np.arange(-82, 84, 1.0):
            th = np.radians(deg)
            pts.append(((acx + arad * np.sin(th)) * s, top_y(th) * s))
        pts.append(((acx + arad) * s + 40 * s, base * s + 4 * s))
        pts.append(((acx - arad) * s, base * s + 4 * s))
        dr.polygon(pts, fill=255)

    wall = shrink(mask(W, H, s4, paint_wall), s4 // ss)

    def arches(tier):
        def paint(dr, s):
            step = 8.0
            for j in range(-10, 10):
                a0, a1 = np.radians(j * step + 1.2), np.radians((j + 1) * step + 1.2)
                if a1 > np.radians(82):
                    continue
                x0, x1 = acx + arad * np.sin(a0), acx + arad * np.sin(a1)
                wdt = x1 - x0
                xa, xb = x0 + wdt * 0.2, x1 - wdt * 0.2
                thm = (a0 + a1) / 2
                yb = ring_y(tiers[tier], thm) - (0 if tier == 0 else 1.5)
                yt = ring_y(tiers[tier + 1], thm) + 3.5
                rr = (xb - xa) / 2
                dr.rectangle([xa * s, (yt + rr) * s, xb * s, yb * s], fill=255)
                dr.ellipse([xa * s, yt * s, xb * s, (yt + 2 * rr) * s], fill=255)
        return shrink(mask(W, H, s4, paint), s4 // ss)

    wall_col = mix(rgb(30, 20, 40), rgb(44, 26, 46), smoothstep(260, 560, px))
    th = np.arcsin(np.clip((px - acx) / arad, -1, 1))
    wall_col = wall_col * (0.75 + 0.25 * np.cos(th))[..., None]
    for t in (1, 2, 3):
        ly = ring_y(tiers[t], th)
        band_ = smoothstep(2.2, 0.8, np.abs(py - ly))
        wall_col = mix(wall_col, rgb(64, 40, 62), band_ * 0.8)
    img = mix(img, wall_col, wall)

    # Openings: the upper ones show sky, the lower ones the lit far side.
    for tier, gain in ((0, 0.42), (1, 0.65), (2, 0.95)):
        op = arches(tier) * wall
        oc = sky * gain + rgb(60, 24, 8) * glow[..., None] * gain
        img = mix(img, oc, op)
    attic = mask(W, H, s4, lambda dr, s: [
        dr.rectangle([(acx + arad * np.sin(np.radians(j * 8 + 5.2)) - 1.6) * s,
                      (ring_y(tiers[4], np.radians(j * 8 + 5.2)) + 4.0) * s,
                      (acx + arad * np.sin(np.radians(j * 8 + 5.2)) + 1.6) * s,
                      (ring_y(tiers[4], np.radians(j * 8 + 5.2)) + 8.5) * s], fill=255)
        for j in range(-10, 10)])
    attic = shrink(attic, s4 // ss) * wall
    img = mix(img, sky * 0.8, attic)

    # Back-lit rim along the broken top edge.
    rim = np.clip(wall - shift(wall, 0, 2 * ss), 0, 1)
    img = img + rim[..., None] * rgb(255, 140, 80) * (0.35 + 0.9 * glow[..., None])

    # The ground, with a path of warm light leading to the arena.
    gy = smoothstep(horizon, H, py)
    ground = mix(rgb(42, 24, 44), rgb(9, 7, 16), gy)
    gn = fbm(px / 40.0, py / 8.0, 41, 4)
    ground = ground * (0.85 + 0.3 * gn)[..., None]
    path_w = 16 + (py - horizon) * 1.25
    path = smoothstep(path_w, path_w * 0.55, np.abs(px - (acx + (py - horizon) * -0.55)))
    path = path * (1 - smoothstep(horizon + 70, H, py) * 0.6)
    ground = mix(ground, rgb(120, 64, 60) * (1 - 0.6 * gy)[..., None], path * 0.45)
    gm = smoothstep(horizon + 0.5, horizon + 2.0, py) * (1 - wall)
    img = mix(img, ground, gm)
    haze = np.exp(-((py - horizon) / 7.0) ** 2) * (0.3 + glow)
    img = img + haze[..., None] * rgb(120, 60, 40) * 0.35

    # Calm the left side, where the menu and the portrait panels sit.
    calm = np.exp(-((px - 90) / 200.0) ** 2) * smoothstep(110, 170, py) \
        * (1 - smoothstep(380, 410, py))
    img = img * (1 - 0.32 * calm)[..., None]
    vig = np.hypot((px - 360) / 520.0, (py - 250) / 420.0)
    img = img * (1 - 0.45 * smoothstep(0.45, 1.05, vig))[..., None]
    return shrink(np.clip(img, 0, 1), ss)


# --------------------------------------------------------------------------
# battle background

def flame(px, py, fx, fy, seed, scale=1.0):
    """Returns (core colour, density) of a brazier fire rising from fx, fy."""
    u = (px - fx) / (9.0 * scale)
    v = (fy - py) / (26.0 * scale)
    wob = (fbm(px / 5.0, py / 7.0, seed, 3) - 0.5) * 0.9 * np.clip(v, 0, 1.5)
    width = np.clip(1.0 - v, 0, 1) ** 0.7 * (1.0 + 0.3 * np.sin(v * 9.0))
    body = np.clip(1.0 - np.abs(u + wob) / np.maximum(width, 1e-3), 0, 1)
    body *= smoothstep(-0.15, 0.05, v) * (1 - smoothstep(0.75, 1.05, v))
    d = np.clip(body * 1.6, 0, 1)
    hot = np.clip(body * 1.4 - 0.2 - v * 0.4, 0, 1)
    col = mix(rgb(200, 40, 10), rgb(255, 150, 30), smoothstep(0.0, 0.5, hot))
    col = mix(col, rgb(255, 245, 200), smoothstep(0.55, 1.0, hot))
    return col, d


def battle_background():
    ss = 2
    px, py = grid(W, H, ss)
    floor_y = 122.0
    wall_top = 64.0
    eye = 40.0
    fires = [(262.0, 86.0), (378.0, 86.0)]

    def warm_light(rad):
        acc = np.zeros_like(px)
        for fx, fy in fires:
            acc += 1.0 / (1.0 + ((px - fx) ** 2 + ((py - fy) * 1.2) ** 2) / rad ** 2)
        return acc

    wl = warm_light(55.0)

    # Night sky behind the stands.
    img = ramp([(0, (4, 6, 18)), (26, (12, 14, 34))], py)
    rng = np.random.default_rng(505)
    for _ in range(45):
        x0, y0 = rng.uniform(0, W), rng.uniform(0, 22)
        b = rng.uniform(0.2, 0.8) ** 2
        g = np.exp(-((px - x0) ** 2 + (py - y0) ** 2) / 0.25)
        img = img + g[..., None] * b * rgb(220, 220, 255)

    # Stands: receding tiers packed with a silhouetted crowd.
    stand_top = 20.0
    tier_h = (wall_top - stand_top) / 6.0
    stands = (py >= stand_top) & (py < wall_top)
    tier = np.floor((py - stand_top) / tier_h)
    ty = (py - stand_top) / tier_h - tier
    depth = (py - stand_top) / (wall_top - stand_top)
    st = ramp([(0, (18, 18, 36)), (1, (30, 26, 42))], depth)
    # Each step: a lit seat edge over a shadowed riser.
    st = st * (0.75 + 0.5 * smoothstep(0.78, 0.86, ty) * smoothstep(1.0, 0.94, ty))[..., None]
    crowd_img = Image.new("RGB", (W * 4, H * 4), 0)
    crowd_m = Image.new("L", (W * 4, H * 4), 0)
    cd = ImageDraw.Draw(crowd_img)
    cm_d = ImageDraw.Draw(crowd_m)
    crng = np.random.default_rng(77)
    cloth = [(150, 60, 50), (60, 80, 140), (150, 120, 60), (80, 110, 80), (120, 80, 130),
             (140, 140, 150), (100, 60, 40)]
    nt = 6
    s4 = 4
    for t in range(nt):
        base_y = stand_top + (t + 1) * tier_h - 1.0
        near = t / (nt - 1)
        x = crng.uniform(0, 4)
        while x < W:
            if crng.random() < 0.12:
                x += crng.uniform(4, 9)
                continue
            hr = crng.uniform(1.45, 1.75) * (0.9 + 0.25 * near)
            bc = np.array(cloth[int(crng.integers(len(cloth)))], np.float32) * crng.uniform(0.55, 0.9)
            hc = np.array((110, 80, 62), np.float32) * crng.uniform(0.6, 1.0)
            hx, hy = x + crng.uniform(-0.6, 0.6), base_y - 4.6 - crng.uniform(0, 0.8)
            body = [(hx - hr * 1.75) * s4, (hy + hr * 0.9) * s4,
                    (hx + hr * 1.75) * s4, (base_y + 2.5) * s4]
            head = [(hx - hr) * s4, (hy - hr) * s4, (hx + hr) * s4, (hy + hr) * s4]
            cd.rounded_rectangle(body, radius=hr * 1.2 * s4, fill=tuple(int(c) for c in bc))
            cm_d.rounded_rectangle(body, radius=hr * 1.2 * s4, fill=255)
            cd.ellipse(head, fill=tuple(int(c) for c in hc))
            cm_d.ellipse(head, fill=255)
            x += crng.uniform(4.4, 6.2) * (0.9 + 0.2 * near)
    cm = shrink(np.asarray(crowd_m, np.float32) / 255.0, 2)
    cc = shrink(np.asarray(crowd_img, np.float32) / 255.0, 2) / np.maximum(cm, 1e-3)[..., None]
    cm = cm * (py >= stand_top - 3) * (py < wall_top)
    # Far rows fade into the night; the fires pick out the nearest faces.
    grey = cc.mean(axis=2, keepdims=True)
    cc = grey + (cc - grey) * 0.6
    lum = (0.2 + 0.16 * depth + 1.1 * wl)[..., None]
    ccol = mix(rgb(14, 14, 30), cc * lum, 0.35 + 0.4 * depth)
    st = mix(st, ccol, cm)
    st = st + wl[..., None] * rgb(60, 28, 12) * 0.5
    img = np.where(stands[..., None], st, img)
    # Parapet along the top of the stands.
    par = smoothstep(1.6, 0.6, np.abs(py - (stand_top - 1.0)))
    img = mix(img, rgb(40, 36, 56), par)

    # The arena wall: coursed stone, warmed by the fires.
    wall = (py >= wall_top) & (py < floor_y)
    course = 9.0
    row = np.floor((py - wall_top) / course)
    fy_ = (py - wall_top) / course - row
    off = (row % 2) * 13.0
    colw = 26.0
    col_i = np.floor((px + off) / colw)
    fx_ = (px + off) / colw - col_i
    mortar = np.maximum(smoothstep(0.09, 0.0, np.minimum(fy_, 1 - fy_)),
                        smoothstep(0.035, 0.0, np.minimum(fx_, 1 - fx_)))
    tone = 0.85 + 0.25 * ihash(row, col_i, 9)
    grain = 0.9 + 0.2 * fbm(px / 3.0, py / 3.0, 12, 3)
    stone = rgb(78, 70, 78) * (tone * grain)[..., None]
    stone = mix(stone, rgb(28, 24, 30), mortar * 0.85)
    # Lower courses fall into shadow; the cornice catches light.
    stone = stone * (1.0 - 0.25 * smoothstep(wall_top, floor_y, py))[..., None]
    light = 0.42 + 1.25 * wl
    stone = stone * light[..., None] * mix(rgb(150, 160, 220) * 1.2, rgb(255, 190, 130) * 1.6,
                                           np.clip(wl * 1.3, 0, 1))
    cor = (py >= wall_top) & (py < wall_top + 4)
    stone = np.where(cor[..., None], mix(rgb(96, 88, 100), rgb(60, 54, 66),
                                         smoothstep(wall_top, wall_top + 4, py))
                     * (0.8 + 0.9 * wl)[..., None], stone)
    under = smoothstep(wall_top + 7, wall_top + 4, py) * (py >= wall_top + 4)
    stone = stone * (1 - 0.4 * under)[..., None]
    plinth = (py >= floor_y - 5) & (py < floor_y)
    stone = np.where(plinth[..., None], rgb(70, 62, 70) * (0.6 + 0.9 * wl)[..., None]
                     * (1.15 - 0.3 * (py - floor_y + 5) / 5)[..., None], stone)
    img = np.where(wall[..., None], stone, img)

    # Side pillars frame the scene.
    for x0, x1 in ((6.0, 34.0), (606.0, 634.0)):
        pm = smoothstep(x0 - 0.5, x0 + 0.5, px) * smoothstep(x1 + 0.5, x1 - 0.5, px) \
            * (py < floor_y)
        t = (px - x0) / (x1 - x0)
        pc = rgb(66, 60, 74) * (0.55 + 0.6 * np.clip(np.sin(np.clip(t, 0, 1) * np.pi), 0, 1) ** 0.6)[..., None]
        flutes = 0.92 + 0.08 * np.cos(t * np.pi * 8)
        pc = pc * flutes[..., None] * (0.75 + 0.25 * smoothstep(0, floor_y, py))[..., None]
        cap = (py > 14) & (py < 22)
        pc = np.where(cap[..., None], rgb(90, 82, 96), pc)
        img = mix(img, pc, pm)
        edge = smoothstep(1.2, 0, np.minimum(np.abs(px - x0), np.abs(px - x1))) * (py < floor_y)
        img = mix(img, rgb(10, 8, 16), edge * 0.6)

    # Gate: a dark arch with a portcullis, between the fires.
    gx0, gx1, gtop = 292.0, 348.0, 72.0
    gr = (gx1 - gx0) / 2
    gcx = (gx0 + gx1) / 2
    gd = np.where(py > gtop + gr, np.abs(px - gcx) - gr,
                  np.hypot(px - gcx, py - (gtop + gr)) - gr)
    gm = np.clip(0.5 - gd * ss, 0, 1) * (py < floor_y)
    inner = mix(rgb(4, 3, 8), rgb(24, 12, 10), smoothstep(gtop, floor_y, py))
    bars = np.maximum(smoothstep(0.9, 0.3, np.abs(((px - gcx) / 7.0 + 0.5) % 1 - 0.5) * 7.0),
                      smoothstep(0.9, 0.3, np.abs(((py - gtop) / 9.0) % 1 - 0.5) * 9.0 - 3.2))
    inner = mix(inner, rgb(70, 54, 50) * (0.5 + 1.2 * wl)[..., None], bars)
    vous = smoothstep(-0.5, 0.5, gd) * smoothstep(6.5, 5.5, gd) * (py < floor_y - 5)
    img = mix(img, rgb(104, 92, 96) * (0.55 + 1.1 * wl)[..., None], vous)
    ang = np.arctan2(py - (gtop + gr), px - gcx)
    vjoint = smoothstep(0.06, 0.0, np.abs((ang / np.pi * 9.0) % 1 - 0.5) - 0.44) \
        * vous * (py < gtop + gr)
    img = mix(img, rgb(30, 26, 32), vjoint * 0.7)
    img = mix(img, inner, gm)

    # Keystone plaque: a single pip, the house emblem.
    kd = sd_round_box(px, py, gcx, 58.0, 9.0, 9.0, 3.0)
    km = np.clip(0.5 - kd * ss, 0, 1)
    kc = mix(rgb(150, 120, 70), rgb(220, 180, 100), smoothstep(66, 50, py)) * (0.7 + 0.6 * wl)[..., None]
    img = mix(img, kc, km)
    img = mix(img, rgb(60, 40, 20), np.clip(0.5 - (np.abs(kd) - 0.5) * ss, 0, 1) * 0.6)
    pip = np.clip((3.4 - np.hypot(px - gcx, py - 58.0)) * ss + 0.5, 0, 1)
    img = mix(img, rgb(170, 24, 30), pip)

    # Banners with the same emblem, swallow-tailed, falling in folds.
    for bx in (212.0, 428.0):
        bw_, btop, bbot = 13.0, 60.0, 110.0
        tail = bbot - 8.0 * (1 - np.abs(px - bx) / bw_)
        bm = smoothstep(bw_ + 0.5, bw_ - 0.5, np.abs(px - bx)) * smoothstep(btop - 0.5, btop + 0.5, py) \
            * smoothstep(tail + 0.5, tail - 0.5, py)
        fold = 0.78 + 0.22 * np.cos((px - bx) / bw_ * np.pi * 2.0)
        lum = (0.45 + 1.1 * wl) * fold
        bc = rgb(140, 22, 34) * lum[..., None]
        trim = np.maximum(smoothstep(2.2, 1.2, bw_ - np.abs(px - bx)),
                          smoothstep(btop + 4.5, btop + 3.5, py))
        bc = mix(bc, rgb(210, 170, 90) * lum[..., None], trim)
        # Emblem: a die face of five pips within a gold diamond.
        ey = 82.0
        dd = np.abs(px - bx) + np.abs(py - ey)
        ring = smoothstep(1.2, 0.4, np.abs(dd - 8.5))
        bc = mix(bc, rgb(220, 180, 96) * lum[..., None], ring)
        for ox, oy in ((0, 0), (-3.2, -3.2), (3.2, -3.2), (-3.2, 3.2), (3.2, 3.2)):
            p_ = np.clip((1.3 - np.hypot(px - bx - ox * 0.72, py - ey - oy * 0.72)) * ss + 0.5,
                         0, 1)
            bc = mix(bc, rgb(236, 210, 140) * lum[..., None], p_)
        img = mix(img, bc, bm)
        rod = smoothstep(1.4, 0.6, np.abs(py - (btop - 0.5))) \
            * smoothstep(bw_ + 3.5, bw_ + 2.5, np.abs(px - bx))
        img = mix(img, rgb(150, 120, 70) * (0.6 + wl)[..., None], rod)

    # The floor: flagstones receding toward the wall.
    fl = py >= floor_y
    dy = np.maximum(py - eye, 1.0)
    focal = 360.0
    X = (px - 320.0) / dy
    Z = focal / dy
    T = 0.36
    r_i = np.floor(Z / T)
    r_f = Z / T - r_i
    offx = (r_i % 2) * 0.5
    c_i = np.floor(X / T + offx)
    c_f = X / T + offx - c_i
    # Joint width in pixels grows with nearness; keep it anti-aliased.
    jw = 0.010 * dy
    jx = np.minimum(c_f, 1 - c_f) * T * dy
    jz = np.minimum(r_f, 1 - r_f) * T * dy * dy / focal
    joint = np.maximum(smoothstep(jw + 0.6, jw - 0.2, jx), smoothstep(jw * 0.6 + 0.6, jw * 0.6 - 0.2, jz))
    ft = 0.86 + 0.2 * ihash(r_i, c_i, 31)
    fn = fbm(X * 9.0, Z * 9.0, 33, 4)
    fc = mix(rgb(86, 78, 80), rgb(104, 92, 86), ihash(r_i, c_i, 32)) * (ft * (0.85 + 0.3 * fn))[..., None]
    fc = mix(fc, rgb(30, 26, 30), joint * 0.75)

    # A duelling ring inlaid across the middle of the floor.
    rz, rr_ = 2.05, 1.25
    rd = np.hypot(X / 1.05, Z - rz)
    ringd = np.abs(rd - rr_)
    ring_band = smoothstep(0.075, 0.06, ringd)
    fc = mix(fc, rgb(52, 44, 50) * (ft * (0.85 + 0.3 * fn))[..., None], ring_band)
    inlay = smoothstep(0.022, 0.012, np.abs(rd - rr_))
    fc = mix(fc, rgb(176, 140, 80), inlay * 0.65)

    # Light: cool moon ambience plus the two fires near the wall.
    lx = [(fx - 320.0) / (floor_y - eye) for fx, _ in fires]
    lz = focal / (floor_y - eye) - 0.15
    warm = np.zeros_like(px)
    for x_ in lx:
        dd = (X - x_) ** 2 + (Z - lz) ** 2 + 0.2
        warm += 1.0 / (1.0 + dd / 1.1)
    amb = 0.5 * (1.0 - 0.45 * smoothstep(floor_y, H, py))
    fcol = fc * (amb[..., None] * rgb(150, 160, 210) * 1.5
                 + warm[..., None] * rgb(255, 176, 110) * 0.75)
    # Worn, polished stone mirrors the fires as soft warm streaks.
    for fx, _ in fires:
        refl = np.exp(-((px - fx) / 7.0) ** 2) * np.exp(-(py - floor_y) / 60.0)
        fcol = fcol + refl[..., None] * rgb(255, 150, 60) * 0.22
    contact = smoothstep(floor_y + 7, floor_y, py)
    fcol = fcol * (1 - 0.55 * contact)[..., None]
    # Bright edge where the plinth meets the floor.
    img = np.where(fl[..., None], fcol, img)

    # Braziers and fires.
    for fx, fy in fires:
        stand = smoothstep(1.8, 1.0, np.abs(px - fx)) * (py > fy + 6) * (py < floor_y)
        legs = np.maximum(smoothstep(1.2, 0.4, np.abs(px - fx - (py - fy - 6) * 0.35)),
                          smoothstep(1.2, 0.4, np.abs(px - fx + (py - fy - 6) * 0.35))) \
            * (py > fy + 18) * (py < floor_y)
        img = mix(img, rgb(40, 30, 28), np.maximum(stand, legs))
        bowl_d = np.hypot((px - fx) / 13.0, (py - fy) / 8.0)
        bowl = np.clip((1.0 - bowl_d) * 8 * ss, 0, 1) * (py > fy)
        lip = smoothstep(1.3, 0.3, np.abs(py - fy - 0.5)) * smoothstep(14.5, 13.5, np.abs(px - fx))
        bc = mix(rgb(120, 70, 40), rgb(36, 24, 22), smoothstep(fy, fy + 8, py))
        img = mix(img, bc, np.maximum(bowl, lip))
        fcol_, fd = flame(px, py, fx, fy + 1.0, int(fx))
        img = img * (1 - fd * 0.15)[..., None] + fcol_ * fd[..., None]
        halo = np.exp(-((px - fx) ** 2 + (py - fy + 10) ** 2) / 26.0 ** 2)
        img = img + halo[..., None] * rgb(110, 46, 12) * 0.55
    ember_rng = np.random.default_rng(606)
    for fx, fy in fires:
        for _ in range(7):
            ex = fx + ember_rng.normal(0, 6)
            ey = fy - ember_rng.uniform(28, 56)
            eb = ember_rng.uniform(0.4, 0.9)
            g = np.exp(-((px - ex) ** 2 + (py - ey) ** 2) / 0.5)
            img = img + g[..., None] * eb * rgb(255, 170, 60)

    # Keep the edges and the lower half quiet so text and dice lead.
    vig = np.hypot((px - 320) / 430.0, (py - 150) / 380.0)
    img = img * (1 - 0.5 * smoothstep(0.5, 1.15, vig))[..., None]
    return shrink(np.clip(img, 0, 1), ss)


# --------------------------------------------------------------------------
# message window

def message_window():
    """620x164 so the battle board shows it 1:1.  Each band of the frame is
    at least 2 px so none vanishes when the select screen squeezes it to
    160 rows."""
    w, h = 620, 164
    ss = 4
    px, py = grid(w, h, ss)
    d = sd_round_box(px, py, w / 2, h / 2, w / 2, h / 2, 12.0)
    s = -d
    navy_edge = rgb(10, 14, 34)
    top = rgb(30, 44, 104)
    bot = rgb(12, 18, 52)
    interior = mix(top, bot, smoothstep(0, h, py))
    gloss = smoothstep(40, 6, py) * 0.35
    interior = mix(interior, rgb(60, 80, 150), gloss)
    # Faint diagonal weave so the panel is not a flat fill.
    weave = 0.5 + 0.5 * np.cos((px + py) * np.pi / 3.0)
    interior = interior * (0.97 + 0.03 * weave)[..., None]

    frame_lo = rgb(150, 132, 84)
    frame_hi = rgb(250, 236, 190)
    frame = mix(frame_hi, frame_lo, smoothstep(0, h, py))
    frame_hl = smoothstep(4.6, 3.4, np.abs(s - 4.0)) * smoothstep(h * 0.7, 0, py) * 0.35

    col = interior.copy()
    alpha = np.full(px.shape, 200.0 / 255.0, np.float32)
    # Bands from the outside in: dark line, light frame, dark line.
    b_outer = smoothstep(2.0 + 0.5, 2.0 - 0.5, s * 1.0)
    b_frame = smoothstep(6.0 + 0.5, 6.0 - 0.5, s) * (1 - b_outer)
    b_inner = smoothstep(8.0 + 0.5, 8.0 - 0.5, s) * (1 - b_outer - b_frame)
    col = mix(col, navy_edge, b_inner)
    col = mix(col, frame, b_frame)
    col = col + (frame_hl * b_frame)[..., None]
    col = mix(col, navy_edge, b_outer)
    a_frame = np.maximum.reduce([b_outer, b_frame, b_inner])
    alpha = alpha + (1 - alpha) * a_frame
    # Inner glow line just inside the frame.
    glow_in = np.exp(-((s - 10.0) / 1.6) ** 2) * (1 - a_frame)
    col = col + (glow_in * 0.18)[..., None] * rgb(160, 190, 255)

    # Diamond studs at the corners sit on the frame.
    # They sit right in the corner arcs, clear of text that starts 10 px in.
    c0 = 6.6
    for cx_, cy_ in ((c0, c0), (w - c0, c0), (c0, h - c0), (w - c0, h - c0)):
        dd = np.abs(px - cx_) + np.abs(py - cy_)
        stud = np.clip((5.2 - dd) * ss / 2 + 0.5, 0, 1)
        sc = mix(rgb(255, 246, 210), rgb(170, 130, 60), smoothstep(cy_ - 5, cy_ + 5, py))
        edge = stud - np.clip((4.0 - dd) * ss / 2 + 0.5, 0, 1)
        sc = mix(sc, navy_edge, edge)
        col = mix(col, sc, stud)
        alpha = np.maximum(alpha, stud)

    cover = np.clip(0.5 - d * ss / 1.0, 0, 1)
    # Outside the rounded corners: clear, but with the edge navy as RGB so
    # an opaque draw shows dark corners rather than garbage.
    col = mix(navy_edge + np.zeros_like(col), col, cover)
    alpha = alpha * cover
    col = shrink(np.clip(col, 0, 1), ss)
    alpha = shrink(alpha, ss)
    return col, alpha


# --------------------------------------------------------------------------
# title logo

def logo():
    ss = 4
    x0, y0, x1, y1 = 196, 0, 640, 124
    cw, ch = (x1 - x0) * ss, (y1 - y0) * ss
    font = ImageFont.truetype(SANS_BOLD[0], 82 * ss, index=SANS_BOLD[1])

    # Letters one by one: tight, with the first one a little larger.
    text_img = Image.new("L", (cw, ch), 0)
    td = ImageDraw.Draw(text_img)
    chars = [("ハ", 1.10), ("ル", 1.0), ("モ", 1.0), ("ア", 1.0)]
    fonts = {sc: ImageFont.truetype(SANS_BOLD[0], int(82 * sc * ss), index=SANS_BOLD[1])
             for _, sc in chars}
    x = (300 - x0) * ss
    baseline = 90 * ss
    for chr_, sc in chars:
        f = fonts[sc]
        td.text((x, baseline), chr_, font=f, fill=255, anchor="ls")
        x += int(f.getlength(chr_) * 0.93)
    # Italic lean for a bit of motion.
    lean = 0.16
    text_img = text_img.transform((cw, ch), Image.AFFINE,
                                  (1, lean, -lean * baseline, 0, 1, 0),
                                  resample=Image.BICUBIC)
    tm = np.asarray(text_img, np.float32) / 255.0
    ys, xs = np.nonzero(tm > 0.5)
    ty0, ty1 = ys.min(), ys.max()

    # A tumbling die beside the name.
    dcol, da = die(5, size=74 * ss, ss=2, shadow=False)
    dimg = Image.fromarray(np.dstack([to_u8(dcol), to_u8(da)]), "RGBA").convert("RGBa")
    dimg = dimg.rotate(16, resample=Image.BICUBIC, expand=True).convert("RGBA")
    darr = np.asarray(dimg, np.float32) / 255.0
    dx, dy = (212 - x0) * ss, (14 - y0) * ss
    dh, dw = darr.shape[:2]
    die_a = np.zeros((ch, cw), np.float32)
    die_c = np.zeros((ch, cw, 3), np.float32)
    die_a[dy:dy + dh, dx:dx + dw] = darr[..., 3][: ch - dy, : cw - dx]
    die_c[dy:dy + dh, dx:dx + dw] = darr[..., :3][: ch - dy, : cw - dx]

    shape = np.maximum(tm, die_a)
    out_dark = dilate(shape, 5 * ss)
    out_light = dilate(out_dark, int(1.75 * ss))
    shadow = blur(shift(out_light, 4 * ss, 5 * ss), 2.5 * ss) * 0.65
    glow = blur(out_light, 8 * ss) * 0.55

    yy = np.arange(ch, dtype=np.float32)[:, None] * np.ones((1, cw), np.float32)
    t = (yy - ty0) / max(ty1 - ty0, 1)
    fill = ramp([(-0.1, (255, 255, 240)), (0.30, (255, 236, 150)), (0.50, (255, 200, 70)),
                 (0.52, (240, 150, 30)), (0.80, (222, 106, 24)), (1.1, (150, 50, 20))], t)
    # Bevel: light catches the top inner edges, the lower ones sink.
    top_edge = np.clip(tm - shift(tm, 0, 3 * ss), 0, 1)
    bot_edge = np.clip(tm - shift(tm, 0, -3 * ss), 0, 1)
    fill = fill + top_edge[..., None] * 0.35
    fill = fill * (1 - 0.35 * bot_edge)[..., None]

    col = np.zeros((ch, cw, 3), np.float32)
    a = np.zeros((ch, cw), np.float32)

    def over(c, al):
        nonlocal col, a
        na = al + a * (1 - al)
        col = (c * al[..., None] + col * (a * (1 - al))[..., None]) / np.maximum(na, 1e-6)[..., None]
        a = na

    over(rgb(255, 140, 60) + np.zeros_like(col), glow)
    over(np.zeros_like(col) + rgb(8, 4, 14), shadow)
    over(rgb(250, 224, 150) + np.zeros_like(col), out_light)
    over(rgb(40, 14, 44) + np.zeros_like(col), out_dark)
    over(fill, tm)
    over(die_c, die_a)

    # Flourish: a fine gold rule with a diamond under the name.
    ruler_y = 104 * ss
    xx = np.arange(cw, dtype=np.float32)[None, :] * np.ones((ch, 1), np.float32)
    rx0, rx1 = (304 - x0) * ss, (612 - x0) * ss
    rcx = (rx0 + rx1) / 2
    fade = np.clip(1 - np.abs(xx - rcx) / ((rx1 - rx0) / 2), 0, 1) ** 0.6
    rule = smoothstep(1.2 * ss, 0.4 * ss, np.abs(yy - ruler_y)) * fade
    dia = np.clip((5 * ss - (np.abs(xx - rcx) + np.abs(yy - ruler_y) * 1.3)) / 2, 0, 1)
    orn = np.maximum(rule, dia)
    orn_shadow = blur(shift(orn, 1 * ss, 2 * ss), 1 * ss) * 0.7
    over(np.zeros_like(col) + rgb(8, 4, 14), orn_shadow)
    over(mix(rgb(255, 236, 170), rgb(210, 150, 60), smoothstep(ruler_y - 4 * ss, ruler_y + 4 * ss, yy)), orn)

    # Twinkles on the lettering.
    for sx_, sy_, r_ in ((574, 22, 10), (330, 34, 7)):
        sx_, sy_ = (sx_ - x0) * ss, (sy_ - y0) * ss
        ddx, ddy = np.abs(xx - sx_), np.abs(yy - sy_)
        star = np.clip(1 - (ddx * ddy) / (1.2 * ss) ** 2 * 0.5, 0, 1) \
            * np.clip(1 - np.hypot(ddx, ddy) / (r_ * ss), 0, 1) ** 1.5
        core = np.exp(-(ddx ** 2 + ddy ** 2) / (2 * ss) ** 2)
        col = col + (np.maximum(star, core) * 1.0)[..., None] * (1 - col) * (a > 0)[..., None]
        a = np.maximum(a, np.maximum(star, core))

    c_small, a_small = shrink_rgba(col, a, ss, rgb(40, 14, 44))
    full_c = np.zeros((H, W, 3), np.float32) + rgb(40, 14, 44)
    full_a = np.zeros((H, W), np.float32)
    full_c[y0:y1, x0:x1] = c_small
    full_a[y0:y1, x0:x1] = a_small
    return full_c, full_a


# --------------------------------------------------------------------------

def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: board.py OUTDIR\n")
        return 2
    out = sys.argv[1]
    board = os.path.join(out, "img", "board")
    dice = os.path.join(out, "img", "daice")
    os.makedirs(board, exist_ok=True)
    os.makedirs(dice, exist_ok=True)

    save_jpeg(title_background(), os.path.join(board, "背景4.jpg"), 4)
    save_jpeg(battle_background(), os.path.join(board, "背景5.jpg"), 5)
    c, a = message_window()
    save_png(c, a, os.path.join(board, "ウィンドウ.png"))
    c, a = logo()
    save_png(c, a, os.path.join(board, "ハルモア.png"))
    for face in range(1, 7):
        c, a = die(face)
        save_png(c, a, os.path.join(dice, "%d.png" % face))
    return 0


if __name__ == "__main__":
    sys.exit(main())
