"""Synthesises the game's three looping music tracks into OUTDIR/music/*.ogg.

    /usr/bin/python3 tools/audio/music.py OUTDIR

The game plays each file once and then jumps from its end back to a loop
point.  To make that jump inaudible the whole arrangement is rendered on one
timeline as intro + body + body: the second copy of the body has the first
copy's reverb, echoes and note releases ringing into its opening bars,
exactly as they will when the game wraps round.  The file is the intro
followed by that second copy.  Where there is an intro, its closing bars are
the same as the body's closing bars, so the tails it hands over are the ones
the body's opening already carries.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from synth import (SR, TAU, adsr, as_stereo, bandpass, clap, cymbal, db,  # noqa: E402
                   end_fade, fft_filter, fftconv, hat, kick, midi_hz, noise, note, osc,
                   pan, pingpong, reverb_ir, rim, shaker, sine, snare,
                   soft_limit, start_fade, stft_filter, supersaw, times, tom,
                   write_ogg)

CEILING_DBFS = -1.8      # Vorbis overshoots true peaks a little; keep room
OGG_QUALITY = 4


# ------------------------------------------------------------ notation

_QUALITY = {
    "": (0, 4, 7), "m": (0, 3, 7), "7": (0, 4, 7, 10), "maj7": (0, 4, 7, 11),
    "m7": (0, 3, 7, 10), "sus4": (0, 5, 7), "7sus4": (0, 5, 7, 10),
    "dim": (0, 3, 6), "add9": (0, 4, 7, 14), "madd9": (0, 3, 7, 14), "sus2": (0, 2, 7),
}


def chord_parts(name):
    i = 1
    while i < len(name) and name[i] in "#b":
        i += 1
    root = note(name[:i] + "0") % 12
    return root, _QUALITY[name[i:]]


def chord_tones(name, low, count):
    """`count` chord tones stacked upward from the first one at or above
    `low`; a fixed floor gives inversions that move smoothly between chords."""
    root, iv = chord_parts(name)
    pcs = sorted({(root + v) % 12 for v in iv})
    out = []
    m = low
    while len(out) < count:
        if m % 12 in pcs:
            out.append(m)
        m += 1
    return out


def bass_note(name, low):
    root, _ = chord_parts(name)
    return low + (root - low) % 12


def fifth_of(name, low):
    root, iv = chord_parts(name)
    fifth = root + (6 if 6 in iv and 7 not in iv else 7)
    return low + (fifth - low) % 12


def parse_chords(text):
    """'Am | F G | ...' -> per bar a list of (beat in bar, beats, chord)."""
    bars = []
    for bar in text.split("|"):
        names = bar.split()
        step = 4.0 / len(names)
        bars.append([(i * step, step, c) for i, c in enumerate(names)])
    return bars


def chord_at(bars, bar, beat):
    for b, d, c in bars[bar]:
        if b <= beat < b + d:
            return c
    return bars[bar][-1][2]


def parse_melody(text, unit=0.5, bar_beats=4.0):
    """'e5:3 d5:1 | ...' (durations in eighths, r = rest) ->
    [(start beat, beats, midi)], checking that every bar adds up."""
    out = []
    pos = 0.0
    for bi, bar in enumerate(text.split("|")):
        start = pos
        for tok in bar.split():
            name, dur = tok.split(":")
            beats = float(dur) * unit
            if name != "r":
                out.append((pos, beats, note(name)))
            pos += beats
        if abs(pos - start - bar_beats) > 1e-9:
            raise ValueError(f"bar {bi} of melody has {pos - start} beats: {bar!r}")
    return out


# ---------------------------------------------------------- instruments
# Each returns a (2, n) or (n,) array for a note whose key length (gate) is
# given in samples; anything after the gate is its natural release.

def i_lead(midi, gate, vel, bright=1.0, vib=1.0):
    r = 0.22
    n = gate + int(r * SR)
    t = times(n)
    f0 = midi_hz(midi)
    vib_env = np.clip((t - 0.14) / 0.25, 0, 1) * vib
    f = f0 * (1 + 0.0055 * vib_env * np.sin(TAU * 5.6 * t))
    env = adsr(n, gate, 0.004, 0.3, 0.72, r)
    cut = np.minimum(f0 * 2 + bright * (2200 + 2600 * vel) * (0.6 + 0.4 * np.exp(-t / 0.15)), 15000)
    a = osc("saw", f * 2 ** (8 / 1200), cut, 0.1)
    b = osc("saw", f * 2 ** (-8 / 1200), cut, 0.6)
    c = osc("square", f * 0.5, cut * 0.7, 0.3)
    return np.stack([0.55 * a + 0.35 * b + 0.3 * c, 0.35 * a + 0.55 * b + 0.3 * c]) * env * vel * 0.45


def i_pluck(midi, gate, vel, shape="saw", decay=0.16, bright=4000.0):
    r = 0.06
    n = gate + int(max(r, decay * 1.5) * SR)
    t = times(n)
    f0 = midi_hz(midi)
    env = np.exp(-t / decay) * (1 - np.exp(-t / 0.0015)) * adsr(n, gate, 0.0005, 1.0, 1.0, r)
    cut = f0 * 1.2 + bright * vel * np.exp(-t / 0.05)
    y = osc(shape, f0, cut, 0.2) + 0.5 * osc(shape, f0 * 1.004, cut, 0.7)
    return y * env * vel * 0.45


def i_pad(midis, gate, vel, cut=1800.0, attack=0.25, release=0.6, detune=12.0, trem=0.0):
    n = gate + int(release * SR)
    t = times(n)
    env = adsr(n, gate, attack, 0.8, 0.85, release)
    cutoff = cut * (1 + 0.15 * np.sin(TAU * 0.3 * t))
    out = np.zeros((2, n))
    for m in midis:
        out += supersaw(midi_hz(m) * np.ones(n), cutoff, voices=3, detune_cents=detune, seed=int(m))
    if trem > 0:
        out *= 1 - trem * (0.5 + 0.5 * np.sin(TAU * 7.5 * t))
    return out * env * vel * 0.28 / np.sqrt(len(midis))


def i_stab(midis, gate, vel):
    r = 0.08
    n = gate + int(r * SR)
    t = times(n)
    env = adsr(n, gate, 0.002, 0.12, 0.35, r)
    cut = 700 + 5200 * vel * np.exp(-t / 0.06)
    out = np.zeros((2, n))
    for m in midis:
        out += supersaw(midi_hz(m) * np.ones(n), cut, voices=2, detune_cents=10, seed=int(m) + 50)
    return out * env * vel * 0.3 / np.sqrt(len(midis))


def i_bass(midi, gate, vel, bright=1.0, sub=0.6):
    r = 0.05
    n = gate + int(r * SR)
    t = times(n)
    f0 = midi_hz(midi)
    env = adsr(n, gate, 0.002, 0.25, 0.75, r)
    cut = 350 + bright * 1700 * vel * np.exp(-t / 0.08)
    y = 0.5 * osc("saw", f0, cut, 0.0, res=0.5) + 0.25 * osc("square", f0 * 1.003, cut * 0.8, 0.25)
    y = y + sub * sine(f0, n)
    return np.tanh(1.2 * y) * env * vel * 0.55


def i_brass(midi, gate, vel):
    if isinstance(midi, tuple):
        return sum(i_brass(m, gate, vel) for m in midi) / np.sqrt(len(midi))
    r = 0.2
    n = gate + int(r * SR)
    t = times(n)
    f0 = midi_hz(midi)
    env = adsr(n, gate, 0.03, 0.4, 0.8, r)
    swell = 1 - np.exp(-t / 0.07)
    cut = f0 * (1.0 + (3.5 + 3.0 * vel) * swell * (0.75 + 0.25 * np.exp(-t / 0.3)))
    vib = 1 + 0.004 * np.clip((t - 0.25) / 0.3, 0, 1) * np.sin(TAU * 5.2 * t)
    out = np.zeros((2, n))
    for k, (cents, p) in enumerate(((-7, -0.4), (0, 0.0), (7, 0.4))):
        out += pan(osc("saw", f0 * vib * 2 ** (cents / 1200), cut, 0.3 * k), p)
    return out * env * vel * 0.3


def i_strings(midi, gate, vel, attack=0.08, cut=3500.0):
    r = 0.35
    n = gate + int(r * SR)
    t = times(n)
    f0 = midi_hz(midi)
    env = adsr(n, gate, attack, 0.5, 0.9, r)
    vib = 1 + 0.005 * np.clip((t - 0.15) / 0.3, 0, 1) * np.sin(TAU * 5.3 * t)
    y = supersaw(f0 * vib, cut, voices=4, detune_cents=9, seed=int(midi) + 7)
    return y * env * vel * 0.35


def i_ep(midi, gate, vel):
    """FM electric piano: the modulation index falls after the strike, like a
    tine settling, and high notes die sooner."""
    r = 0.3
    decay = 1.8 * 2 ** (-(midi - 60) / 24)
    n = gate + int(r * SR)
    t = times(n)
    f0 = midi_hz(midi)
    idx = 0.25 + 1.3 * vel * np.exp(-t / 0.3)
    y = np.sin(TAU * f0 * t + idx * np.sin(TAU * f0 * t))
    if f0 * 14 < 16000:
        y += 0.12 * vel * np.sin(TAU * f0 * 14 * t) * np.exp(-t / 0.012)
    env = np.exp(-t / decay) * adsr(n, gate, 0.002, 1.0, 1.0, r)
    w = 0.15 * np.sin(TAU * 3.2 * t)
    return np.stack([y * (1 + w), y * (1 - w)]) * env * vel * 0.3


def i_bell(midi, gate, vel):
    n = int(2.2 * SR)
    t = times(n)
    f0 = midi_hz(midi)
    # bright enough to sparkle, but high notes get fewer sidebands so they
    # do not turn glassy
    idx = (0.2 + 1.5 * np.exp(-t / 0.45)) * min(1.0, 700.0 / f0)
    y = np.sin(TAU * f0 * t + idx * np.sin(TAU * 3.5 * f0 * t)) * np.exp(-t / 0.8)
    y += 0.3 * np.sin(TAU * 2.0 * f0 * t) * np.exp(-t / 0.4)
    y *= 1 - np.exp(-t / 0.0008)
    return y * end_fade(n, n // 3) * vel * 0.3


def i_flute(midi, gate, vel):
    r = 0.25
    n = gate + int(r * SR)
    t = times(n)
    f0 = midi_hz(midi)
    env = adsr(n, gate, 0.07, 0.3, 0.85, r)
    vib = 1 + 0.0045 * np.clip((t - 0.2) / 0.3, 0, 1) * np.sin(TAU * 5.0 * t)
    f = f0 * vib
    y = sine(f) + 0.22 * sine(2 * f) + 0.07 * sine(3 * f) + 0.03 * sine(4 * f)
    breath = bandpass(noise(n, int(midi) * 7 + 3), f0 * 0.8, f0 * 5.0)
    breath /= np.max(np.abs(breath)) + 1e-9
    y = y * env + breath * 0.09 * (env + 0.8 * np.exp(-t / 0.05))
    return y * vel * 0.35


def i_softbass(midi, gate, vel):
    r = 0.12
    n = gate + int(r * SR)
    t = times(n)
    f0 = midi_hz(midi)
    env = adsr(n, gate, 0.004, 0.6, 0.6, r)
    y = sine(f0, n) + 0.35 * sine(2 * f0, n) * np.exp(-t / 0.3) + 0.12 * sine(3 * f0, n) * np.exp(-t / 0.15)
    return np.tanh(1.3 * y) * env * vel * 0.6


def fx_riser(n, lo=250.0, hi=9000.0, t0=0.0, total=None, seed=5):
    """Noise swept upward, getting louder; t0/total let a long riser be
    built from consecutive pieces that join seamlessly."""
    total = total or n / SR
    t = t0 + times(n)
    u = t / total
    path = lo * (hi / lo) ** (u ** 1.4)
    band = stft_filter(noise(n, seed), lambda tt, ff: np.exp(
        -0.5 * (np.log2(np.maximum(ff, 1.0) / np.interp(tt + t0, t, path)) / 0.6) ** 2))
    band /= 3.0
    amp = u ** 2
    return np.stack([band * amp, np.roll(band, 441) * amp])


def fx_reverse_cymbal(n, seed=3):
    c = cymbal(seed, decay=1.1)[:n][::-1]
    if c.size < n:
        c = np.hstack([np.zeros(n - c.size), c])
    c = c * start_fade(n, n // 2) * end_fade(n, 64)
    return np.stack([c, np.roll(c, 200)])


# ---------------------------------------------------------------- song

def a_weight(x):
    """A-weighted copy, a rough stand-in for how loud each part sounds."""
    def resp(f):
        f2 = f * f
        ra = (12194.0 ** 2 * f2 * f2) / ((f2 + 20.6 ** 2) * np.sqrt((f2 + 107.7 ** 2) * (f2 + 737.9 ** 2))
                                         * (f2 + 12194.0 ** 2))
        return ra * 10 ** (2.0 / 20)
    return fft_filter(x, resp, pad=0)


class Song:
    """Events on an intro/body timeline, rendered as intro + body + body."""

    def __init__(self, title, beat_s, intro_beats, body_beats, loop_ms, buses, ir, delay_beats,
                 delay_fb, duck_depth=0.0, rms_dbfs=-17.0):
        self.title = title
        self.rms_dbfs = rms_dbfs
        self.spb = beat_s * SR
        self.loop = loop_ms * SR // 1000          # exactly as the game computes it
        self.intro_beats = intro_beats
        self.body_len = int(round(body_beats * self.spb))
        self.buses = buses
        self.ir = ir
        self.delay = delay_beats * self.spb
        self.delay_fb = delay_fb
        self.duck_depth = duck_depth
        self.events = []
        self.ducks = []

    def samples(self, beats):
        return int(round(beats * self.spb))

    def positions(self, section, beat):
        if section == "intro":
            # counted back from the loop point, so intro bar lines land on
            # the same sample grid as the body's
            return [self.loop - self.samples(self.intro_beats - beat)]
        p = self.samples(beat)
        return [self.loop + p, self.loop + self.body_len + p]

    def add(self, section, beat, bus, key, maker, p=0.0, gain=1.0):
        self.events.append((section, beat, bus, key, maker, p, gain))

    def play(self, section, beat, beats, bus, inst, pitch, vel, p=0.0, **kw):
        gate = self.samples(beats)
        pitch_key = tuple(pitch) if isinstance(pitch, (list, tuple)) else pitch
        key = (inst.__name__, pitch_key, gate, round(vel, 4), tuple(sorted(kw.items())))
        self.add(section, beat, bus, key, lambda: inst(pitch, gate, vel, **kw), p)

    def drum(self, section, beat, fn, gain, p=0.0, bus="drums", **kw):
        key = (fn.__name__, tuple(sorted(kw.items())))
        self.add(section, beat, bus, key, lambda: fn(**kw), p, gain)
        if fn is kick:
            self.ducks.append((section, beat, gain))

    def render(self):
        n = self.loop + 2 * self.body_len
        buses = {name: np.zeros((2, n)) for name in self.buses}
        cache = {}
        for section, beat, bus, key, maker, p, gain in self.events:
            if key not in cache:
                cache[key] = as_stereo(maker())
            y = cache[key]
            for pos in self.positions(section, beat):
                lo = max(0, -pos)
                hi = min(y.shape[1], n - pos)
                if hi <= lo:
                    continue
                seg = y[:, lo:hi] * gain
                if p:
                    th = (p + 1) * np.pi / 4
                    seg = seg * np.array([[np.cos(th)], [np.sin(th)]]) * np.sqrt(2)
                buses[bus][:, pos + lo:pos + hi] += seg
        if self.duck_depth > 0:
            # kick-keyed ducking gives the pads and bass their pumping drive
            trig = np.zeros(n)
            for section, beat, g in self.ducks:
                for pos in self.positions(section, beat):
                    if 0 <= pos < n:
                        trig[pos] += min(1.0, g)
            m = int(0.3 * SR)
            shape = (1 - np.exp(-times(m) / 0.004)) * np.exp(-times(m) / 0.09)
            g = 1 - self.duck_depth * np.minimum(1.0, fftconv(trig, shape))
        # bus levels over the looped body, for judging the balance
        body = slice(self.loop + self.body_len, n)
        self.bus_levels = {name: (db(np.sqrt(np.mean(x[:, body] ** 2))),
                                  db(np.sqrt(np.mean(a_weight(x[:, body]) ** 2))))
                           for name, x in buses.items()}
        master = np.zeros((2, n))
        rev_in = np.zeros((2, n))
        dly_in = np.zeros((2, n))
        for name, cfg in self.buses.items():
            x = buses[name]
            if cfg.get("duck") and self.duck_depth > 0:
                x = x * g
            master += cfg.get("gain", 1.0) * x
            rev_in += cfg.get("rev", 0.0) * x
            dly_in += cfg.get("dly", 0.0) * x
        del buses
        echoes = pingpong(dly_in, self.delay, self.delay_fb)
        master += echoes
        rev_in += 0.5 * echoes
        master += fftconv(rev_in, self.ir)
        return master

    def finish(self, outdir):
        mix = self.render()
        L, B = self.loop, self.body_len
        out = np.hstack([mix[:, :L], mix[:, L + B:L + 2 * B]])
        # how different the first pass's opening is from the looped one: the
        # intro hands over nearly the same tails as the body's end
        if L > 0:
            a = mix[:, L:L + SR]
            b = mix[:, L + B:L + B + SR]
            handover = db(np.sqrt(np.mean((a - b) ** 2)) / (np.sqrt(np.mean(b ** 2)) + 1e-12))
        else:
            handover = float("-inf")
        rms = np.sqrt(np.mean(out ** 2))
        ceiling = 10 ** (CEILING_DBFS / 20)
        gain = 10 ** (self.rms_dbfs / 20) / rms
        for _ in range(4):
            y = soft_limit(out * gain, ceiling)
            gain *= 10 ** (self.rms_dbfs / 20) / np.sqrt(np.mean(y ** 2))
        y = soft_limit(out * gain, ceiling)
        limited = np.mean(np.abs(out * gain) > ceiling * 0.75) * 100
        path = os.path.join(outdir, "music", self.title + ".ogg")
        write_ogg(path, y, OGG_QUALITY, title=self.title)
        print(f"{path}: {y.shape[1] / SR:.3f} s, loop {L} + body {B} samples, "
              f"rms {db(np.sqrt(np.mean(y ** 2))):.1f} dBFS, peak {db(np.max(np.abs(y))):.1f} dBFS, "
              f"{limited:.3f}% samples in the limiter knee, intro/body handover diff {handover:.1f} dB")
        print("    bus levels before the master gain: " + ", ".join(
            f"{k} {v[0]:.1f} ({v[1]:.1f} A)" for k, v in self.bus_levels.items()))


# ---------------------------------------------------------------- LUV_2

def luv2():
    """Arcade battle theme: A minor, driving four-on-the-floor at ~151 BPM."""
    beat_s = 38.074 / 96                       # 24 bars of intro end on the loop point
    song = Song("LUV_2", beat_s, 96, 128, 38074,
                buses={"drums": dict(gain=0.75, rev=0.07), "bass": dict(gain=0.8, duck=True, rev=0.02),
                       "pad": dict(duck=True, rev=0.35), "arp": dict(duck=True, rev=0.2, dly=0.25),
                       "lead": dict(rev=0.22, dly=0.22), "fx": dict(rev=0.3)},
                ir=reverb_ir(2.4, 1.7, seed=21), delay_beats=0.75, delay_fb=0.38, duck_depth=0.45,
                rms_dbfs=-16.5)

    intro_chords = parse_chords(
        "Am | F | G | E | Am | F | G | Em | Am | F | G | E | F | G | Am | Am | F | G | E | E"
        " | Dm | F | G | E")
    body_chords = parse_chords(
        "Am | F | G | Em | Am | F | G | E | F | G | Em | Am | Dm | G | C | E"
        " | Am | F | C | G | Am | F | C | E | Am | F | G | Em | Dm | F | G | E")

    def drums(sec, bar, kind, fill=False):
        b0 = bar * 4
        if kind == "none":
            return
        for s in range(16):
            at = b0 + s / 4
            if kind in ("full", "build8", "build16"):
                if s % 4 == 0:
                    song.drum(sec, at, kick, 0.95)
                if s in (4, 12) and kind == "full":
                    song.drum(sec, at, snare, 0.5, 0.05, seed=s)
                    song.drum(sec, at, clap, 0.22, -0.1, seed=s)
                if s % 4 == 2:
                    song.drum(sec, at, hat, 0.2, 0.3, seed=s + 40, decay=0.16)
                elif s % 2 == 1:
                    song.drum(sec, at, hat, 0.09, 0.35, seed=s, decay=0.03)
                if kind == "build8" and s % 2 == 0:
                    song.drum(sec, at, snare, 0.15 + 0.25 * ((bar % 2) * 16 + s) / 32, 0.05, seed=s)
                if kind == "build16":
                    song.drum(sec, at, snare, 0.2 + 0.35 * s / 16, 0.05, seed=s % 4)
            elif kind == "half":
                if s in (0, 10):
                    song.drum(sec, at, kick, 0.95)
                if s == 8:
                    song.drum(sec, at, snare, 0.55, 0.05, seed=8)
                    song.drum(sec, at, clap, 0.25, -0.1, seed=8)
                if s % 2 == 0:
                    song.drum(sec, at, hat, 0.13 if s % 4 else 0.07, 0.3, seed=s, decay=0.04)
            elif kind == "break":
                if s == 0:
                    song.drum(sec, at, kick, 0.8)
                if s % 4 == 2:
                    song.drum(sec, at, hat, 0.1, 0.3, seed=s, decay=0.05)
                if s in (4, 12):
                    song.drum(sec, at, clap, 0.2, -0.1, seed=s)
        if fill:
            for k, s in enumerate(range(12, 16)):
                song.drum(sec, b0 + s / 4, tom, 0.5, 0.5 - 0.33 * k, seed=k,
                          f_hi=240.0 - 35 * k, f_lo=150.0 - 22 * k)

    def bass(sec, bar, chords, kind, vel=0.9):
        c = chords[bar][0][2]
        r = bass_note(c, 33)
        b0 = bar * 4
        if kind == "bounce":
            for s, off in enumerate((0, 0, 12, 0, 0, 12, 0, 12)):
                song.play(sec, b0 + s / 2, 0.42, "bass", i_bass, r + off, vel * (1.0 if s % 2 == 0 else 0.8))
        elif kind == "drive":
            for s in range(8):
                song.play(sec, b0 + s / 2, 0.42, "bass", i_bass, r + (12 if s == 7 else 0),
                          vel * (1.0 if s % 2 == 0 else 0.85))
        elif kind == "long":
            song.play(sec, b0, 3.8, "bass", i_bass, r, vel * 0.8, bright=0.4, sub=0.9)

    def arp(sec, bar, chords, vel=0.5, bright=4000.0):
        order = (0, 1, 2, 3, 2, 1, 2, 3, 0, 1, 2, 3, 4, 3, 2, 1)
        for s in range(16):
            c = chord_at(chords, bar, s / 4)
            tones = chord_tones(c, 64, 4)
            tones.append(tones[0] + 12)
            song.play(sec, bar * 4 + s / 4, 0.2, "arp", i_pluck, tones[order[s]],
                      vel * (1.0 if s % 4 == 0 else 0.75), -0.25 if s % 2 else 0.25, bright=bright)

    def pad(sec, bar, chords, vel=0.6, cut=1800.0):
        for b, d, c in chords[bar]:
            song.play(sec, bar * 4 + b, d - 0.02, "pad", i_pad, tuple(chord_tones(c, 55, 4)), vel, cut=cut)

    def stabs(sec, bar, chords, vel=0.6):
        for s in (2, 6, 10, 14):
            c = chord_at(chords, bar, s / 4)
            song.play(sec, bar * 4 + s / 4, 0.3, "pad", i_stab, tuple(chord_tones(c, 60, 3)), vel)

    def melody(sec, bar0, text, inst, vel, octave=0, p=0.0, **kw):
        for b, d, m in parse_melody(text):
            song.play(sec, bar0 * 4 + b, d * 0.95, "lead", inst, m + octave, vel, p, **kw)

    def crash(sec, bar, gain=0.32):
        song.drum(sec, bar * 4, cymbal, gain, 0.2, seed=1, decay=1.2)

    def rev_cymbal(sec, bar_end, beats=2.0):
        n = song.samples(beats)
        song.add(sec, bar_end * 4 - beats, "fx", ("revcym", n), lambda: fx_reverse_cymbal(n) * 0.3)

    def riser(sec, bar0, bars, gain=0.35):
        # built bar by bar so an intro that shares the last bars gets the
        # very same pieces
        total = bars * 4 * song.spb / SR
        for k in range(bars):
            n = song.samples(4) + 64
            t0 = k * 4 * song.spb / SR
            song.add(sec, (bar0 + k) * 4, "fx", ("riser", k, bars, n),
                     lambda t0=t0, n=n: fx_riser(n, 250.0, 9000.0, t0, total, seed=k + 1) * gain
                     * np.concatenate([np.ones(n - 64), np.zeros(64)]))

    def ending(sec, bar0, chords):
        """Four closing bars (Dm F G E), shared by the intro and the body."""
        for k in range(4):
            bar = bar0 + k
            pad(sec, bar, chords, 0.65)
            arp(sec, bar, chords, 0.45 + 0.1 * k)
            bass(sec, bar, chords, "drive" if k < 2 else "bounce")
        drums(sec, bar0, "build8")
        drums(sec, bar0 + 1, "build8")
        drums(sec, bar0 + 2, "build16")
        for s in range(12):
            at = (bar0 + 3) * 4 + s / 4
            if s % 4 == 0:
                song.drum(sec, at, kick, 0.95)
            song.drum(sec, at, snare, 0.35 + 0.3 * s / 12, 0.05, seed=s % 4)
        drums(sec, bar0 + 3, "none", fill=True)
        crash(sec, bar0)
        riser(sec, bar0, 4)
        melody(sec, bar0 + 2, "d5:1 e5:1 f5:1 g5:1 a5:1 b5:1 c6:1 d6:1 | e6:3 d6:1 b5:1 g#5:1 e5:1 r:1",
               i_lead, 0.75)

    # ---- intro: rise (0-3), groove (4-11), fanfare (12-19), ending (20-23)
    ic = intro_chords
    # open on a hit so the battle starts with a bang, then build
    song.drum("intro", 0, kick, 1.0)
    crash("intro", 0, 0.4)
    song.play("intro", 0, 1.5, "pad", i_stab, tuple(chord_tones("Am", 57, 4)), 0.9)
    song.play("intro", 0, 1.5, "bass", i_bass, 33, 1.0)
    for bar in range(4):
        pad("intro", bar, ic, 0.4 + 0.12 * bar, cut=900.0 + 400 * bar)
        arp("intro", bar, ic, 0.3 + 0.08 * bar, bright=800.0 + 900 * bar)
    bass("intro", 2, ic, "long", 0.6)
    bass("intro", 3, ic, "long", 0.8)
    riser("intro", 0, 4, 0.3)
    for s in range(8):
        song.drum("intro", 12 + s / 2, tom, 0.25 + 0.05 * s, 0.4 - 0.1 * s, seed=s,
                  f_hi=200.0 - 10 * s, f_lo=120.0 - 6 * s)
    rev_cymbal("intro", 4)
    for bar in range(4, 12):
        pad("intro", bar, ic, 0.45)
        arp("intro", bar, ic, 0.5)
        bass("intro", bar, ic, "bounce")
        stabs("intro", bar, ic, 0.55)
        drums("intro", bar, "full", fill=(bar == 11))
    crash("intro", 4)
    rev_cymbal("intro", 12)
    fanfare = ("c5:2 f5:2 a5:4 | g5:2 f5:2 d5:4 | e5:2 a5:2 c6:4 | b5:4 a5:2 e5:2"
               " | f5:2 a5:2 c6:4 | d6:2 c6:2 b5:4 | g#5:4 b5:2 d6:2 | b5:6 r:2")
    for bar in range(12, 20):
        pad("intro", bar, ic, 0.7, cut=2400.0)
        bass("intro", bar, ic, "drive")
        drums("intro", bar, "half", fill=(bar in (15, 19)))
    crash("intro", 12)
    crash("intro", 16, 0.25)
    melody("intro", 12, fanfare, i_lead, 0.8)
    melody("intro", 12, fanfare, i_brass, 0.7, octave=-12)
    ending("intro", 20, ic)

    # ---- body: A (0-7), B (8-15), C hook (16-23), breakdown + ending (24-31)
    bc = body_chords
    a_mel = ("a4:1 c5:1 e5:2 d5:1 c5:1 d5:1 e5:1 | c5:3 a4:1 f4:2 a4:1 c5:1"
             " | d5:1 b4:1 g4:2 a4:1 b4:1 d5:2 | e5:6 r:2"
             " | a4:1 c5:1 e5:2 d5:1 c5:1 d5:1 e5:1 | f5:3 e5:1 c5:2 a4:1 c5:1"
             " | d5:2 b4:2 g5:2 f5:1 d5:1 | e5:1 g#5:1 b5:2 g#5:1 e5:1 d5:1 b4:1")
    b_mel = ("a5:4 g5:2 f5:2 | g5:3 f5:1 e5:2 d5:2 | b4:2 e5:2 g5:2 b5:2 | a5:4 e5:2 c5:2"
             " | d5:3 f5:1 a5:2 f5:2 | g5:3 f5:1 d5:2 b4:2 | c5:2 e5:2 g5:2 c6:2"
             " | b5:3 g#5:1 e5:2 b4:2")
    c_mel = ("a5:2 e5:1 a5:1 r:1 g5:1 a5:1 b5:1 | c6:3 b5:1 a5:2 f5:2"
             " | g5:2 e5:1 g5:1 r:1 c6:1 b5:1 g5:1 | b5:3 a5:1 g5:2 d5:2"
             " | a5:2 e5:1 a5:1 r:1 g5:1 a5:1 b5:1 | c6:3 d6:1 c6:2 a5:2"
             " | e6:2 d6:1 c6:1 r:1 b5:1 c6:1 d6:1 | b5:3 g#5:1 b5:2 e6:2")
    for bar in range(0, 24):
        pad("body", bar, bc, 0.5 if bar < 16 else 0.6, cut=1800.0 if bar < 16 else 2300.0)
        bass("body", bar, bc, "bounce")
        drums("body", bar, "full", fill=(bar in (7, 15, 23)))
        if bar < 8 or bar >= 16:
            stabs("body", bar, bc, 0.5)
        if bar < 16:
            arp("body", bar, bc, 0.42)
    melody("body", 0, a_mel, i_lead, 0.85)
    melody("body", 8, b_mel, i_lead, 0.85)
    melody("body", 8, b_mel, i_pluck, 0.35, octave=12, p=0.4, decay=0.3, bright=2500.0)
    melody("body", 16, c_mel, i_lead, 0.85)
    melody("body", 16, c_mel, i_lead, 0.45, octave=-12, p=-0.3, bright=0.6)
    for bar in (0, 8, 16, 24):
        crash("body", bar)
    rev_cymbal("body", 16)
    for bar in range(24, 28):
        pad("body", bar, bc, 0.7, cut=1200.0)
        arp("body", bar, bc, 0.4, bright=2500.0)
        bass("body", bar, bc, "long")
        drums("body", bar, "break")
    melody("body", 24, "a4:1 c5:1 e5:2 d5:1 c5:1 d5:1 e5:1 | c5:3 a4:1 f4:2 a4:1 c5:1"
           " | d5:1 b4:1 g4:2 a4:1 b4:1 d5:2 | e5:6 r:2", i_pluck, 0.6, octave=12, p=0.2,
           decay=0.35, bright=3000.0)
    ending("body", 28, bc)
    return song


# -------------------------------------------------------------- pandora

def pandora():
    """Battle theme for the other modes: D minor, tense, ~132 BPM, with a
    restless sixteenth ostinato and half-time drums opening into a gallop."""
    beat_s = 3.635 / 8                         # a two-bar intro ends on the loop point
    song = Song("pandora", beat_s, 8, 128, 3635,
                buses={"drums": dict(gain=0.7, rev=0.07), "bass": dict(duck=True, rev=0.03),
                       "pad": dict(duck=True, rev=0.4), "arp": dict(gain=1.8, rev=0.25, dly=0.45),
                       "lead": dict(rev=0.3, dly=0.12), "fx": dict(rev=0.35)},
                ir=reverb_ir(2.8, 2.1, seed=31, tone=0.8), delay_beats=0.75, delay_fb=0.35,
                duck_depth=0.3)
    bc = parse_chords(
        "Dm | Dm | Bb | A | Dm | Dm | Gm | A | Gm | Eb | Dm | Bb | Gm | Eb | A | A"
        " | Dm | Dm | Bb | A | Dm | Dm | Gm | A | Dm | Eb | Dm | Eb | Gm | Bb | A | A")
    ic = parse_chords("A | A")

    def ostinato(sec, bar, chords, vel=0.5, octave=0):
        order = (0, 2, 1, 2, 0, 2, 1, 2, 3, 2, 1, 2, 0, 2, 1, 2)
        c = chords[bar][0][2]
        r, iv = chord_parts(c)
        base = 60 + (r - 60) % 12 + octave
        tones = [base, base + iv[1], base + iv[2], base + 12]
        for s in range(16):
            song.play(sec, bar * 4 + s / 4, 0.2, "arp", i_pluck, tones[order[s]],
                      vel * (1.0 if s % 4 == 0 else 0.7), 0.35 if s % 2 else -0.2,
                      shape="pulse", decay=0.12, bright=3000.0)

    def strings(sec, bar, chords, vel=0.6, trem=0.0):
        c = chords[bar][0][2]
        song.play(sec, bar * 4, 3.98, "pad", i_pad, tuple(chord_tones(c, 50, 4)), vel,
                  cut=1400.0, attack=0.35, release=0.9, trem=trem)

    def bass(sec, bar, chords, kind, vel=0.9):
        r = bass_note(chords[bar][0][2], 31)
        b0 = bar * 4
        if kind == "eighths":
            for s in range(8):
                song.play(sec, b0 + s / 2, 0.4, "bass", i_bass, r + (12 if s in (3, 6) else 0),
                          vel * (1.0 if s % 2 == 0 else 0.8), bright=0.7)
        elif kind == "gallop":
            for q in range(4):
                for at, d in ((0.0, 0.45), (0.5, 0.22), (0.75, 0.22)):
                    song.play(sec, b0 + q + at, d, "bass", i_bass, r, vel * (1.0 if at == 0 else 0.75),
                              bright=0.8)
        elif kind == "long":
            song.play(sec, b0, 3.9, "bass", i_bass, r, vel * 0.8, bright=0.3, sub=0.9)

    def drums(sec, bar, kind):
        b0 = bar * 4
        pats = {
            "a": dict(k=(0, 3, 6, 10), s=(8,), h=range(16), o=()),
            "b": dict(k=(0, 6, 10), s=(4, 12), h=range(0, 16, 2), o=(14,)),
            "c": dict(k=(0, 2, 4, 6, 8, 10, 12, 14), s=(4, 12), h=range(16), o=(6, 14)),
        }
        if kind in pats:
            pt = pats[kind]
            for s in range(16):
                at = b0 + s / 4
                if s in pt["k"]:
                    song.drum(sec, at, kick, 0.9 if s % 4 == 0 else 0.7, f_hi=150.0, f_lo=45.0)
                if s in pt["s"]:
                    song.drum(sec, at, snare, 0.55, 0.05, seed=s, tone=175.0)
                if s in pt["o"]:
                    song.drum(sec, at, hat, 0.14, 0.3, seed=s + 60, decay=0.18)
                elif s in pt["h"]:
                    song.drum(sec, at, hat, 0.13 if s % 4 == 2 else 0.07, 0.3, seed=s, decay=0.035)
        elif kind == "taiko":
            for s in (0, 6, 12):
                song.drum(sec, b0 + s / 4, tom, 0.7, 0.0, seed=s, f_hi=110.0, f_lo=62.0, decay=0.35,
                          noise_amt=0.4)
            for s in range(2, 16, 4):
                song.drum(sec, b0 + s / 4, hat, 0.05, 0.4, seed=s, decay=0.03)
        elif kind == "taiko8":
            song.drum(sec, b0, kick, 0.8, f_hi=150.0, f_lo=45.0)
            for s in range(0, 16, 2):
                song.drum(sec, b0 + s / 4, tom, 0.35 + 0.4 * s / 16, 0.0, seed=s, f_hi=120.0,
                          f_lo=66.0, decay=0.3, noise_amt=0.4)

    def melody(sec, bar0, text, inst, vel, octave=0, p=0.0, **kw):
        for b, d, m in parse_melody(text):
            song.play(sec, bar0 * 4 + b, d * 0.95, "lead", inst, m + octave, vel, p, **kw)

    def crash(sec, bar, gain=0.3):
        song.drum(sec, bar * 4, cymbal, gain, -0.2, seed=2, decay=1.4)

    def closing(sec, bar0, chords):
        """Two bars on A, shared by the intro and the end of the body:
        a tom and snare surge into the downbeat."""
        for k in range(2):
            bar = bar0 + k
            strings(sec, bar, chords, 0.7, trem=0.6)
            ostinato(sec, bar, chords, 0.45 + 0.1 * k)
            bass(sec, bar, chords, "eighths", 0.8 + 0.1 * k)
        tones = tuple(chord_tones("A", 57, 4))
        for at, d in ((0.0, 1.2), (1.5, 0.8), (3.0, 0.8)):
            song.play(sec, bar0 * 4 + at, d, "lead", i_brass, tones, 0.7)
        song.play(sec, bar0 * 4 + 4, 2.0, "lead", i_brass, tones, 0.8)
        for s in range(0, 16, 2):
            song.drum(sec, bar0 * 4 + s / 4, tom, 0.35 + 0.3 * s / 16, 0.3 - 0.04 * s, seed=s,
                      f_hi=170.0 - 4 * s, f_lo=100.0 - 2 * s, decay=0.25)
            song.drum(sec, bar0 * 4 + s / 4, snare, 0.15 + 0.15 * s / 16, 0.05, seed=s % 4, tone=175.0)
        song.drum(sec, bar0 * 4, kick, 0.9, f_hi=150.0, f_lo=45.0)
        song.drum(sec, bar0 * 4 + 4, kick, 0.9, f_hi=150.0, f_lo=45.0)
        for s in range(16):
            song.drum(sec, (bar0 + 1) * 4 + s / 4, snare, 0.25 + 0.4 * s / 15, 0.05, seed=s % 4,
                      tone=175.0)
        for k in range(3):
            song.drum(sec, (bar0 + 1) * 4 + 3 + k / 3, tom, 0.6, 0.4 - 0.4 * k, seed=k + 20,
                      f_hi=200.0 - 40 * k, f_lo=120.0 - 25 * k, decay=0.2)
        n = song.samples(8) + 64
        song.add(sec, bar0 * 4, "fx", ("riser", n),
                 lambda: fx_riser(n, 200.0, 7000.0, seed=9) * 0.3
                 * np.concatenate([np.ones(n - 64), np.zeros(64)]))

    closing("intro", 0, ic)

    a_mel = ("d5:3 e5:1 f5:2 e5:1 d5:1 | a4:6 r:2 | bb4:3 c5:1 d5:2 f5:2 | e5:4 c#5:2 a4:2"
             " | d5:3 e5:1 f5:2 g5:1 a5:1 | bb5:3 a5:1 f5:2 d5:2 | g5:3 f5:1 d5:2 bb4:2"
             " | c#5:4 e5:2 a5:2")
    b_mel = ("d6:4 c6:2 bb5:2 | bb5:4 g5:2 eb5:2 | a5:3 g5:1 f5:2 d5:2 | f5:3 g5:1 a5:2 bb5:2"
             " | d6:4 c6:2 bb5:2 | eb6:4 d6:2 bb5:2 | c#6:4 a5:2 e5:2 | a5:4 e5:2 c#5:2")
    for bar in range(24):
        strings("body", bar, bc, 0.55 if bar < 16 else 0.65)
        ostinato("body", bar, bc, 0.45, octave=12 if 8 <= bar < 16 else 0)
        bass("body", bar, bc, "gallop" if bar >= 16 else "eighths")
        drums("body", bar, "a" if bar < 8 else ("b" if bar < 16 else "c"))
    melody("body", 0, a_mel, i_brass, 0.8, octave=-12)
    melody("body", 8, b_mel, i_strings, 0.75)
    melody("body", 8, b_mel, i_brass, 0.4, octave=-12)
    melody("body", 16, a_mel, i_brass, 0.85, octave=-12)
    melody("body", 16, a_mel, i_strings, 0.65)
    for bar in (0, 8, 16, 20):
        crash("body", bar)
    for bar in range(24, 28):
        strings("body", bar, bc, 0.75, trem=0.5)
        ostinato("body", bar, bc, 0.5)
        bass("body", bar, bc, "long")
        drums("body", bar, "taiko")
    for bar in (28, 29):
        strings("body", bar, bc, 0.7, trem=0.5)
        ostinato("body", bar, bc, 0.5)
        bass("body", bar, bc, "eighths", 0.8)
        drums("body", bar, "taiko8")
    melody("body", 24, "a5:8 | bb5:8 | a5:8 | bb5:8 | bb5:8 | d6:8", i_strings, 0.55, attack=0.4)
    closing("body", 30, bc)
    return song


# ---------------------------------------------------------------- title

def title():
    """Title theme: D major at 90 BPM, warm electric piano, flute melody
    and light percussion; it loops from its very first sample."""
    song = Song("タイトル", 60.0 / 90.0, 0, 96, 0,
                buses={"drums": dict(rev=0.12), "bass": dict(rev=0.03), "pad": dict(rev=0.4),
                       "arp": dict(rev=0.35, dly=0.3), "lead": dict(gain=1.3, rev=0.3, dly=0.18),
                       "fx": dict(rev=0.4)},
                ir=reverb_ir(3.0, 2.3, seed=41, tone=0.9), delay_beats=1.0, delay_fb=0.33,
                rms_dbfs=-17.5)
    a_ch = "Dmaj7 | Bm7 | Gmaj7 | A7sus4 A7 | Dmaj7 | F#m7 | Gmaj7 | Em7 A7"
    b_ch = "Gmaj7 | A | F#m7 | Bm7 | Em7 | F#m7 | G | A7sus4 A7"
    bc = parse_chords(" | ".join([a_ch, b_ch, a_ch]))
    sec = "body"

    def ep(bar, vel=0.55):
        hits = ((0, 1.5), (1.5, 1.5), (3, 1.0)) if len(bc[bar]) == 1 else ((0, 1.5), (1.5, 0.5), (2, 2.0))
        for at, d in hits:
            c = chord_at(bc, bar, at)
            tones = chord_tones(c, 57, 4)
            for k, m in enumerate(tones):
                song.play(sec, bar * 4 + at + 0.012 * k, d - 0.05, "pad", i_ep, m,
                          vel * (1.0 if at == 0 else 0.8), -0.3 + 0.2 * k)

    def bass(bar, simple=False):
        b0 = bar * 4
        if len(bc[bar]) > 1:
            for at, d, c in bc[bar]:
                song.play(sec, b0 + at, d - 0.1, "bass", i_softbass, bass_note(c, 38), 0.85)
            return
        c = bc[bar][0][2]
        r = bass_note(c, 38)
        if simple:
            song.play(sec, b0, 3.9, "bass", i_softbass, r, 0.85)
        else:
            for at, d, m in ((0, 2.4, r), (2.5, 0.45, r), (3, 0.9, fifth_of(c, r))):
                song.play(sec, b0 + at, d, "bass", i_softbass, m, 0.85 if at == 0 else 0.7)

    def strings(bar, vel):
        for at, d, c in bc[bar]:
            song.play(sec, bar * 4 + at, d - 0.02, "pad", i_pad, tuple(chord_tones(c, 62, 3)), vel,
                      cut=1100.0, attack=0.7, release=1.2, detune=9.0)

    def bells(bar, vel=0.3):
        order = (0, 1, 2, 3, 2, 1, 2, 3)
        for s in range(8):
            c = chord_at(bc, bar, s / 2)
            tones = chord_tones(c, 74, 4)
            song.play(sec, bar * 4 + s / 2, 0.45, "arp", i_bell, tones[order[s]], vel,
                      0.5 if s % 2 else -0.5)

    def drums(bar, kind):
        b0 = bar * 4
        for s in range(16):
            at = b0 + s / 4
            if s % 2 == 0:
                song.drum(sec, at, shaker, 0.12 if s % 4 == 2 else 0.07, 0.35, seed=s)
            if kind == "light":
                if s in (4, 12):
                    song.drum(sec, at, rim, 0.12, -0.2, seed=s)
            if kind in ("kick", "groove", "full"):
                if s in ((0, 10) if kind == "kick" else (0, 7, 10) if kind == "groove" else (0, 6, 10)):
                    song.drum(sec, at, kick, 0.55, f_hi=120.0, f_lo=50.0, click=0.1, decay=0.25, drive=1.0)
            if kind == "kick" and s in (4, 12):
                song.drum(sec, at, rim, 0.12, -0.2, seed=s)
            if kind in ("groove", "full") and s in (4, 12):
                song.drum(sec, at, snare, 0.22, 0.1, seed=s, tone=210.0, decay_noise=0.2,
                          bright=6000.0, noise_amt=1.0)
            if kind == "full" and s % 4 == 2:
                song.drum(sec, at, hat, 0.07, 0.3, seed=s, decay=0.05)

    a_mel = ("a4:2 d5:2 f#5:3 e5:1 | d5:4 r:2 b4:1 c#5:1 | b4:2 d5:2 g5:3 f#5:1 | d5:2 e5:2 c#5:4"
             " | a4:2 d5:2 f#5:3 a5:1 | a5:3 f#5:1 e5:2 c#5:2 | b4:2 d5:2 f#5:4 | e5:3 d5:1 c#5:2 a4:2")
    a2_mel = ("a4:2 d5:2 f#5:3 e5:1 | d5:4 r:2 b4:1 c#5:1 | b4:2 d5:2 g5:3 f#5:1 | d5:2 e5:2 c#5:4"
              " | a4:2 d5:2 f#5:3 a5:1 | a5:3 f#5:1 e5:2 c#5:2 | b4:2 d5:2 f#5:4 | g5:3 f#5:1 e5:2 c#5:2")
    b_mel = ("b5:3 a5:1 f#5:2 d5:2 | a5:4 e5:2 c#5:2 | f#5:4 a5:2 c#6:2 | d6:4 b5:2 f#5:2"
             " | g5:3 f#5:1 e5:2 b4:2 | a5:3 f#5:1 c#5:2 e5:2 | d5:2 g5:2 b5:3 a5:1 | a5:4 g5:2 e5:2")

    def melody(bar0, text, inst, vel, octave=0, p=0.0):
        for b, d, m in parse_melody(text):
            song.play(sec, bar0 * 4 + b, d * 0.92, "lead", inst, m + octave, vel, p)

    for bar in range(24):
        ep(bar, 0.5 if bar < 8 else 0.55)
        bass(bar, simple=bar < 4)
        if bar >= 8:
            strings(bar, 0.45 if bar < 16 else 0.38)
        if 8 <= bar < 16:
            bells(bar, 0.22)
        drums(bar, "light" if bar < 4 else "kick" if bar < 8 else "groove" if bar < 16 else "full")
    melody(0, a_mel, i_flute, 0.8)
    melody(8, b_mel, i_flute, 0.8)
    melody(16, a2_mel, i_flute, 0.8)
    melody(16, a2_mel, i_bell, 0.35, octave=12, p=0.3)
    for s in range(4):
        song.drum(sec, 23 * 4 + 3 + s / 4, tom, 0.12 + 0.04 * s, 0.3 - 0.2 * s, seed=s,
                  f_hi=190.0 - 20 * s, f_lo=130.0 - 12 * s, decay=0.2)
    song.drum(sec, 8 * 4, cymbal, 0.16, 0.3, seed=4, decay=1.6)
    song.drum(sec, 16 * 4, cymbal, 0.16, 0.3, seed=4, decay=1.6)
    n = song.samples(4)
    song.add(sec, 23 * 4, "fx", ("revcym", n), lambda: fx_reverse_cymbal(n, seed=6) * 0.15)
    return song


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: music.py OUTDIR [track ...]")
    outdir = sys.argv[1]
    wanted = set(sys.argv[2:])
    for make in (luv2, pandora, title):
        if wanted and make.__name__ not in wanted:
            continue
        make().finish(outdir)


if __name__ == "__main__":
    main()
