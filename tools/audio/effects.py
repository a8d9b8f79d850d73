"""Synthesises the game's sound effects into OUTDIR/se/*.wav.

    /usr/bin/python3 tools/audio/effects.py OUTDIR

Each effect is a small physical caricature (impacts are decaying modes plus
a noise transient, booms are falling sine sweeps) so that it reads clearly
under the music.  Fixed seeds make every run produce identical files.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from synth import (SR, TAU, as_stereo, bandpass, biquad, end_fade,  # noqa: E402
                   highpass, lowpass, noise, pan, reverb, reverb_ir, sine,
                   start_fade, stft_filter, times, write_wav)

PEAK_DBFS = -1.5


def place(buf, pos, x):
    """Mix x into buf at sample pos (both (2, n)), clipped to buf."""
    x = as_stereo(x)
    if pos >= buf.shape[1]:
        return
    m = min(x.shape[1], buf.shape[1] - pos)
    buf[:, pos:pos + m] += x[:, :m]


def finish(x, length_s, peak_dbfs=PEAK_DBFS, fade_s=0.08):
    """Cut to length, ease the end to silence and set the peak level."""
    x = as_stereo(x)
    n = int(length_s * SR)
    if x.shape[1] < n:
        x = np.hstack([x, np.zeros((2, n - x.shape[1]))])
    x = x[:, :n] * end_fade(n, int(fade_s * SR))
    return x * (10 ** (peak_dbfs / 20) / np.max(np.abs(x)))


def modes(n, freqs, decays, amps, phases=None):
    t = times(n)
    y = np.zeros(n)
    for i, (f, d, a) in enumerate(zip(freqs, decays, amps)):
        ph = 0.0 if phases is None else phases[i]
        y += a * np.sin(TAU * f * t + ph) * np.exp(-t / d)
    return y


# --------------------------------------------------------------- サイコロ

def dice():
    """Two dice hitting a wooden table: bounces get closer and weaker,
    then a short rolling clatter and a final rock on an edge."""
    length = 1.15
    n = int(length * SR)
    out = np.zeros((2, n))
    rng = np.random.default_rng(101)
    hit_n = int(0.12 * SR)
    t = times(hit_n)

    # each die keeps its own small set of ring frequencies from hit to hit
    die_modes = [np.random.default_rng(150 + d).uniform(2600, 7200, 4) for d in range(2)]

    def impact(strength, edge, seed, die_i):
        r = np.random.default_rng(seed)
        # contact click: hard, very short
        click = highpass(noise(hit_n, seed) * np.exp(-t / 0.0005), 2500.0)
        # the die itself rings high and briefly; which modes sound depends
        # on the face or edge that lands
        die = modes(hit_n, die_modes[die_i] * r.uniform(0.985, 1.015, 4),
                    r.uniform(0.004, 0.012, 4), r.uniform(0.1, 1.0, 4), r.random(4) * TAU)
        # the tabletop answers low and woody, more for flat landings
        table = modes(hit_n, [r.uniform(170, 200), r.uniform(300, 340), r.uniform(480, 560),
                              r.uniform(820, 900), r.uniform(1250, 1400)],
                      [0.035, 0.028, 0.02, 0.014, 0.01], [1.0, 0.7, 0.55, 0.4, 0.3],
                      r.random(5) * TAU)
        knock = lowpass(noise(hit_n, seed + 7) * np.exp(-t / 0.006), 1500.0)
        y = (0.9 * click + 0.35 * die * (0.6 + edge)
             + (1.0 - 0.7 * edge) * (0.55 * table + 0.8 * knock / (np.max(np.abs(knock)) + 1e-9)))
        y *= 1.0 - np.exp(-t / 0.0002)
        return y * strength * end_fade(hit_n, hit_n // 3)

    seed = 200
    for die_i, (start, p, first_gap, ratio) in enumerate(
            [(0.0, -0.35, 0.165, 0.72), (0.045, 0.3, 0.14, 0.7)]):
        tt, gap, s = start, first_gap, 1.0
        # free bounces
        while gap > 0.025:
            seed += 1
            place(out, int(tt * SR), pan(impact(s, 0.15, seed, die_i), p))
            tt += gap
            gap *= ratio
            s *= 0.78
        # rolling: edges tapping quickly and irregularly
        roll_end = tt + rng.uniform(0.22, 0.3)
        while tt < roll_end:
            seed += 1
            place(out, int(tt * SR), pan(impact(s * rng.uniform(0.5, 1.0), 0.8, seed, die_i), p))
            tt += rng.uniform(0.018, 0.042)
            s *= 0.9
        # final rock back onto a face
        for k in range(2):
            seed += 1
            tt += rng.uniform(0.05, 0.08)
            place(out, int(tt * SR), pan(impact(s * (0.7 - 0.3 * k), 0.5, seed, die_i), p))
    room = reverb(out, reverb_ir(0.35, 0.25, seed=5, predelay=0.004, early=0.6), 0.12)
    out = out + room[:, :n]
    return finish(out, length, fade_s=0.1)


# ---------------------------------------------------------------- ピシャン

def crack():
    """A lightning-fast crack (a shock-wave N pulse and crackle) followed by
    a short thunder roll: the sound of a power being unleashed."""
    length = 1.35
    n = int(length * SR)
    t = times(n)
    rng = np.random.default_rng(303)
    out = np.zeros((2, n))

    # N-shaped shock pulse, the signature of a whip tip breaking the sound barrier
    nw = int(0.0012 * SR)
    npulse = np.zeros(n)
    npulse[:nw] = np.linspace(1.0, -1.0, nw)
    burst = highpass(noise(n, 31) * np.exp(-t / 0.0022), 1200.0, order=2)
    burst /= np.max(np.abs(burst))
    head = 0.8 * npulse + 0.9 * burst
    place(out, 0, pan(head, -0.05))

    # crackle: sparse electric snaps thinning out over ~150 ms
    crackle = np.zeros(n)
    k_n = int(0.01 * SR)
    kt = times(k_n)
    for i in range(45):
        at = rng.exponential(0.045)
        if at > 0.25:
            continue
        g = np.exp(-at / 0.07) * rng.uniform(0.3, 1.0) * rng.choice([-1, 1])
        pos = int(at * SR)
        m = min(k_n, n - pos)
        crackle[pos:pos + m] += g * (noise(k_n, 400 + i) * np.exp(-kt / 0.0008))[:m]
    crackle = bandpass(crackle, 1800.0, 10000.0)
    crackle /= np.max(np.abs(crackle)) + 1e-9
    out += pan(0.4 * crackle, 0.3) + pan(0.25 * np.roll(crackle, 300), -0.3)

    # thunder: low rumble with a slow, uneven swell
    rumble = lowpass(noise(n, 33), 450.0, order=3)
    wobble = lowpass(noise(n, 34), 9.0, order=2)
    wobble = 1.0 + 1.6 * wobble / (np.max(np.abs(wobble)) + 1e-9)
    renv = (1 - np.exp(-t / 0.025)) * np.exp(-t / 0.32) * np.clip(wobble, 0.2, None)
    rumble = rumble * renv
    rumble /= np.max(np.abs(rumble))
    mid = bandpass(noise(n, 35), 400.0, 3000.0) * np.exp(-t / 0.09) * (1 - np.exp(-t / 0.004))
    mid /= np.max(np.abs(mid))
    thunder = np.stack([0.6 * rumble + 0.3 * mid, 0.6 * np.roll(rumble, 90) + 0.3 * mid])

    # a bright zap falling in pitch: the "power" colour of the effect
    zf = 300.0 + 3200.0 * np.exp(-t / 0.035)
    zap = sine(zf) * np.exp(-t / 0.07) * 0.22
    out += thunder + pan(zap, 0.0)

    wet = reverb(out, reverb_ir(1.2, 0.9, seed=9, predelay=0.01), 0.25)
    out = out + wet[:, :n]
    out = np.tanh(1.4 * out) / np.tanh(1.4)
    return finish(out, length, fade_s=0.15)


# ---------------------------------------------------------------- カキーン

def clang():
    """Metal on metal: strongly inharmonic partials (those of a free bar,
    each paired with a slightly mistuned twin so they beat), a hard
    attack, and a ring lasting over a second."""
    length = 1.45
    n = int(length * SR)
    t = times(n)
    rng = np.random.default_rng(505)
    f0 = 1046.0
    ratios = [1.0, 2.756, 5.404, 8.933, 1.51, 3.93, 0.5]
    amps = [1.0, 0.75, 0.45, 0.25, 0.4, 0.3, 0.18]
    decays = [0.62, 0.45, 0.22, 0.12, 0.38, 0.3, 0.5]
    out = np.zeros((2, n))
    for r_, a, d in zip(ratios, amps, decays):
        f = f0 * r_
        if f > 18000:
            continue
        for ch in range(2):
            beat = rng.uniform(1.5, 4.5)
            ph = rng.random(2) * TAU
            y = (np.sin(TAU * f * t + ph[0]) + 0.6 * np.sin(TAU * (f + beat) * t + ph[1]))
            out[ch] += a * y * np.exp(-t / d)
    out *= 1.0 - np.exp(-t / 0.0004)
    # the strike: a bright clack that gives the "ka" before the "kiin"
    strike = bandpass(noise(n, 55), 2000.0, 12000.0) * np.exp(-t / 0.006)
    strike /= np.max(np.abs(strike))
    knock = modes(n, [620.0, 1340.0], [0.02, 0.015], [0.6, 0.4])
    out += np.stack([1.6 * strike + knock, 1.6 * np.roll(strike, 7) + knock])
    wet = reverb(out, reverb_ir(1.5, 1.2, seed=13, predelay=0.012), 0.18)
    out = out + wet[:, :n]
    return finish(out, length, fade_s=0.25)


# ------------------------------------------------------------------ 爆発

def explosion():
    """Blast transient, a sub boom sinking in pitch, roaring mid noise,
    a rolling rumble and debris crackle scattered in the stereo field."""
    length = 1.5
    n = int(length * SR)
    t = times(n)
    rng = np.random.default_rng(707)
    blast = lowpass(noise(n, 71), 7000.0) * np.exp(-t / 0.05) * (1 - np.exp(-t / 0.0015))
    blast /= np.max(np.abs(blast))
    f = 28.0 + 75.0 * np.exp(-t / 0.18)
    boom = sine(f) * np.exp(-t / 0.38) * (1 - np.exp(-t / 0.004))
    roar = bandpass(noise(n, 72), 150.0, 1800.0) * np.exp(-t / 0.22) * (1 - np.exp(-t / 0.01))
    roar /= np.max(np.abs(roar))
    wob = lowpass(noise(n, 73), 6.0)
    wob = np.clip(1.0 + 1.4 * wob / (np.max(np.abs(wob)) + 1e-9), 0.3, None)
    rumble = lowpass(noise(n, 74), 220.0, order=3) * np.exp(-t / 0.5) * wob * (1 - np.exp(-t / 0.03))
    rumble /= np.max(np.abs(rumble))
    mono = 0.8 * blast + 1.0 * boom + 0.5 * roar + 0.7 * rumble
    out = np.stack([mono, np.roll(mono, 40) * 0.97 + 0.03 * mono])
    # debris: small knocks and crackles falling back
    k_n = int(0.03 * SR)
    kt = times(k_n)
    for i in range(70):
        at = 0.04 + rng.exponential(0.25)
        if at > 1.2:
            continue
        pos = int(at * SR)
        g = 0.22 * np.exp(-at / 0.45) * rng.uniform(0.3, 1.0)
        y = bandpass(noise(k_n, 800 + i), rng.uniform(600, 2000), rng.uniform(3000, 7000))
        y *= np.exp(-kt / rng.uniform(0.002, 0.008)) * end_fade(k_n, k_n // 2)
        place(out, pos, pan(g * y / (np.max(np.abs(y)) + 1e-9), rng.uniform(-0.9, 0.9)))
    wet = reverb(out, reverb_ir(1.8, 1.5, seed=17, predelay=0.02), 0.3)
    out = out + wet[:, :n]
    out = np.tanh(1.8 * out) / np.tanh(1.8)
    return finish(out, length, fade_s=0.3)


# ------------------------------------------------------------------ 変転

def reversal():
    """Fate turning over: a shimmering chord glides up, turns, and glides
    back down while it crosses the stereo field one way then the other,
    sprinkled with glitter."""
    length = 1.45
    n = int(length * SR)
    t = times(n)
    rng = np.random.default_rng(909)
    turn = 0.6
    # pitch path: exponential rise to the turning point, then a fall
    up = np.clip(t / turn, 0, 1)
    down = np.clip((t - turn) / (length - turn - 0.1), 0, 1)
    f_path = 330.0 * 2.0 ** (2.6 * np.sin(np.pi / 2 * up) - 2.0 * np.sin(np.pi / 2 * down))
    amp = np.sin(np.pi / 2 * np.clip(t / 0.25, 0, 1)) ** 2 * np.exp(-np.maximum(t - turn, 0) / 0.35)
    side = np.where(t < turn, -0.8 + 1.6 * up, 0.8 - 1.6 * down)
    out = np.zeros((2, n))
    shimmer = 1.0 + 0.25 * np.sin(TAU * 13.0 * t)
    for ratio, a in ((1.0, 1.0), (1.2599, 0.7), (1.4983, 0.7), (2.0, 0.5), (3.0, 0.25), (4.0, 0.15)):
        for det, p in ((0.997, -0.5), (1.003, 0.5)):
            y = sine(f_path * ratio * det, phase0=rng.random() * TAU) * a * amp * shimmer
            th = (np.clip(side + p * 0.4, -1, 1) + 1) * np.pi / 4
            out[0] += y * np.cos(th)
            out[1] += y * np.sin(th)
    out *= 0.25
    # breathy band of noise riding the same path
    band = stft_filter(noise(n, 91), lambda tt, ff: np.exp(
        -0.5 * (np.log2(np.maximum(ff, 1.0) / np.interp(tt, t, f_path * 3.0)) / 0.35) ** 2)
        * np.interp(tt, t, amp))
    band /= np.max(np.abs(band)) + 1e-9
    out += pan(band * 0.35, 0.0) * np.stack([1 - 0.4 * side, 1 + 0.4 * side])
    # glitter: tiny bright pings, thickest around the turn
    g_n = int(0.12 * SR)
    gt = times(g_n)
    for i in range(90):
        at = np.clip(rng.normal(turn, 0.28), 0.03, length - 0.2)
        fr = np.interp(at, t, f_path) * rng.choice([3.0, 4.0, 5.0, 6.0, 8.0])
        while fr > 12500.0:
            fr *= 0.5
        y = np.sin(TAU * fr * gt) * np.exp(-gt / rng.uniform(0.015, 0.05)) * (1 - np.exp(-gt / 0.001))
        y *= end_fade(g_n, g_n // 2)
        place(out, int(at * SR), pan(y * rng.uniform(0.04, 0.12), rng.uniform(-1, 1)))
    out *= start_fade(n, int(0.01 * SR))
    wet = reverb(out, reverb_ir(2.0, 1.6, seed=19, predelay=0.02, tone=1.3), 0.45)
    out = out + wet[:, :n]
    return finish(out, length, peak_dbfs=-3.0, fade_s=0.3)


# ------------------------------------------------------------------ 命中

def hit():
    """A heavy blow: chest-deep thump with a falling pitch, a cracking
    slap on top, and a puff of air."""
    length = 0.6
    n = int(length * SR)
    t = times(n)
    f = 42.0 + 120.0 * np.exp(-t / 0.035)
    thump = sine(f) * np.exp(-t / 0.1) * (1 - np.exp(-t / 0.0015))
    slap = bandpass(noise(n, 61), 900.0, 6000.0) * np.exp(-t / 0.009)
    slap /= np.max(np.abs(slap))
    snap = np.zeros(n)
    w = int(0.0008 * SR)
    snap[:w] = np.linspace(1, -1, w)
    air = lowpass(noise(n, 62), 900.0) * np.exp(-t / 0.05) * (1 - np.exp(-t / 0.003))
    air /= np.max(np.abs(air))
    body = modes(n, [210.0, 340.0], [0.04, 0.03], [0.35, 0.25])
    mono = 1.1 * thump + 0.55 * slap + 0.3 * snap + 0.35 * air + body
    mono = np.tanh(1.6 * mono) / np.tanh(1.6)
    out = pan(mono, 0.0)
    wet = reverb(out, reverb_ir(0.6, 0.45, seed=23, predelay=0.006), 0.14)
    out = out + wet[:, :n]
    return finish(out, length, fade_s=0.12)


# ------------------------------------------------------------------ バタッ

def fall():
    """Someone collapsing: clothes rustle as the body goes down, the torso
    lands with a dull thud and cloth flap, an arm follows, then stillness."""
    length = 0.95
    n = int(length * SR)
    rng = np.random.default_rng(1111)
    out = np.zeros((2, n))
    # rustle: friction grains getting denser until the landing
    land = 0.24
    g_n = int(0.03 * SR)
    gt = times(g_n)
    for i in range(70):
        at = land * (1 - rng.random() ** 1.8)
        if i > 55:
            at = land + 0.1 + rng.exponential(0.08)
            if at > 0.7:
                continue
        y = bandpass(noise(g_n, 1200 + i), 900.0, 5000.0, order=3)
        y *= np.sin(np.pi * gt / gt[-1]) ** 4 * rng.uniform(0.2, 1.0)
        g = 0.03 * (0.3 + at / land) if at < land else 0.02 * np.exp(-(at - land) / 0.15)
        place(out, int(at * SR), pan(g * y / (np.max(np.abs(y)) + 1e-9), rng.uniform(-0.5, 0.5)))

    def thud(strength, f_hi, f_lo, seed):
        m = int(0.5 * SR)
        tt = times(m)
        f = f_lo + (f_hi - f_lo) * np.exp(-tt / 0.03)
        low = sine(f) * np.exp(-tt / 0.09) * (1 - np.exp(-tt / 0.003))
        dull = biquad(noise(m, seed) * np.exp(-tt / 0.012), "lp", 500.0, 0.8)
        dull /= np.max(np.abs(dull)) + 1e-9
        flap = bandpass(noise(m, seed + 1), 300.0, 2600.0) * np.exp(-tt / 0.02) * (1 - np.exp(-tt / 0.002))
        flap /= np.max(np.abs(flap)) + 1e-9
        return strength * (1.0 * low + 0.55 * dull + 0.3 * flap) * end_fade(m, m // 2)

    place(out, int(land * SR), pan(thud(1.0, 95.0, 55.0, 71), -0.05))
    place(out, int((land + 0.075) * SR), pan(thud(0.45, 140.0, 85.0, 81), 0.2))
    place(out, int((land + 0.16) * SR), pan(thud(0.18, 170.0, 110.0, 91), -0.25))
    out = np.tanh(1.3 * out) / np.tanh(1.3)
    wet = reverb(out, reverb_ir(0.5, 0.35, seed=29, predelay=0.005), 0.12)
    out = out + wet[:, :n]
    return finish(out, length, fade_s=0.15)


EFFECTS = {
    "サイコロ": dice,
    "ピシャン": crack,
    "カキーン": clang,
    "爆発": explosion,
    "変転": reversal,
    "命中": hit,
    "バタッ": fall,
}


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: effects.py OUTDIR")
    outdir = os.path.join(sys.argv[1], "se")
    os.makedirs(outdir, exist_ok=True)
    for name, make in EFFECTS.items():
        x = make()
        path = os.path.join(outdir, name + ".wav")
        write_wav(path, x)
        print(f"{path}: {x.shape[1] / SR:.3f} s")


if __name__ == "__main__":
    main()
