"""Synthesis helpers shared by effects.py and music.py.

Every sound in the game is built here from oscillators and seeded noise:
nothing is recorded or sampled, and the same seeds give the same samples.
Only NumPy is used, so filters are done in the frequency domain or as
convolutions rather than sample-by-sample loops, which keeps generation fast.
"""
import os
import subprocess
import tempfile
import wave
import zlib

import numpy as np

SR = 44100
TAU = 2.0 * np.pi


# ----------------------------------------------------------------- pitches

_PITCH_CLASS = {"c": 0, "d": 2, "e": 4, "f": 5, "g": 7, "a": 9, "b": 11}


def midi_hz(m):
    return 440.0 * 2.0 ** ((np.asarray(m, dtype=float) - 69.0) / 12.0)


def note(name):
    """'c#5', 'bb4', 'eb3' -> MIDI number (C4 = 60)."""
    name = name.strip().lower()
    value = _PITCH_CLASS[name[0]]
    i = 1
    while i < len(name) and name[i] in "#b":
        value += 1 if name[i] == "#" else -1
        i += 1
    return 12 * (int(name[i:]) + 1) + value


def db(x):
    return 20.0 * np.log10(np.maximum(np.abs(x), 1e-12))


def times(n):
    return np.arange(n) / SR


# ----------------------------------------------------------------- filters

def next_fast_len(n):
    """Smallest 2^a 3^b 5^c >= n; pocketfft is quick on such sizes."""
    best = 1 << (int(n - 1).bit_length())
    p5 = 1
    while p5 < best:
        p35 = p5
        while p35 < best:
            m = p35
            while m < n:
                m *= 2
            best = min(best, m)
            p35 *= 3
        p5 *= 5
    return best


def fft_filter(x, response, pad=8192):
    """Zero-phase filtering by a magnitude response(freqs_hz).

    Padding keeps the circular wrap of the transform out of the signal.
    """
    x = np.asarray(x, dtype=float)
    n = x.shape[-1]
    size = next_fast_len(n + pad)
    bins = np.fft.rfft(x, size, axis=-1)
    freqs = np.fft.rfftfreq(size, 1.0 / SR)
    return np.fft.irfft(bins * response(freqs), size, axis=-1)[..., :n]


def lp_resp(fc, order=2):
    return lambda f: 1.0 / np.sqrt(1.0 + (f / fc) ** (2 * order))


def hp_resp(fc, order=2):
    return lambda f: 1.0 / np.sqrt(1.0 + (fc / np.maximum(f, 1e-3)) ** (2 * order))


def bp_resp(lo, hi, order=2):
    lp, hp = lp_resp(hi, order), hp_resp(lo, order)
    return lambda f: lp(f) * hp(f)


def lowpass(x, fc, order=2):
    return fft_filter(x, lp_resp(fc, order))


def highpass(x, fc, order=2):
    return fft_filter(x, hp_resp(fc, order))


def bandpass(x, lo, hi, order=2):
    return fft_filter(x, bp_resp(lo, hi, order))


def fftconv(x, h):
    """Causal linear convolution along the last axis, cut to len(x)."""
    x = np.asarray(x, dtype=float)
    h = np.asarray(h, dtype=float)
    n = x.shape[-1]
    size = next_fast_len(n + h.shape[-1] - 1)
    out = np.fft.irfft(np.fft.rfft(x, size, axis=-1) * np.fft.rfft(h, size, axis=-1),
                       size, axis=-1)
    return out[..., :n]


def biquad_ir(kind, f, q, n=8192, gain_db=0.0):
    """Impulse response of an RBJ biquad, used through fftconv so that
    resonant filters stay causal (no pre-ring before a hit)."""
    w = TAU * f / SR
    alpha = np.sin(w) / (2.0 * q)
    c = np.cos(w)
    if kind == "lp":
        b = [(1 - c) / 2, 1 - c, (1 - c) / 2]
    elif kind == "hp":
        b = [(1 + c) / 2, -(1 + c), (1 + c) / 2]
    elif kind == "bp":
        b = [alpha, 0.0, -alpha]
    elif kind == "peak":
        a_lin = 10 ** (gain_db / 40)
        b = [1 + alpha * a_lin, -2 * c, 1 - alpha * a_lin]
        a = [1 + alpha / a_lin, -2 * c, 1 - alpha / a_lin]
    else:
        raise ValueError(kind)
    if kind != "peak":
        a = [1 + alpha, -2 * c, 1 - alpha]
    b = [v / a[0] for v in b]
    a1, a2 = a[1] / a[0], a[2] / a[0]
    h = np.zeros(n)
    x1 = x2 = y1 = y2 = 0.0
    for i in range(n):
        x0 = 1.0 if i == 0 else 0.0
        y0 = b[0] * x0 + b[1] * x1 + b[2] * x2 - a1 * y1 - a2 * y2
        h[i] = y0
        x2, x1, y2, y1 = x1, x0, y1, y0
    return h


def biquad(x, kind, f, q, n_ir=8192, gain_db=0.0):
    return fftconv(x, biquad_ir(kind, f, q, n_ir, gain_db))


def stft_filter(x, gain, nfft=1024):
    """Time-varying filter: gain(t_seconds[frames,1], f_hz[1,bins]) -> gains.

    sqrt-Hann windows at half overlap sum to one, so a gain of 1 gives the
    input back exactly.
    """
    x = np.asarray(x, dtype=float)
    hop = nfft // 2
    n = x.shape[-1]
    frames_n = -(-(n + hop) // hop) + 1
    total = frames_n * hop + hop
    xp = np.zeros(total)
    xp[hop:hop + n] = x
    win = np.sqrt(0.5 - 0.5 * np.cos(TAU * np.arange(nfft) / nfft))
    idx = np.arange(frames_n)[:, None] * hop + np.arange(nfft)[None, :]
    idx = np.minimum(idx, total - 1)
    frames = xp[idx] * win
    t_centres = ((np.arange(frames_n) * hop + nfft / 2 - hop) / SR)[:, None]
    freqs = np.fft.rfftfreq(nfft, 1.0 / SR)[None, :]
    y = np.fft.irfft(np.fft.rfft(frames, axis=1) * gain(t_centres, freqs), nfft, axis=1) * win
    out = np.zeros(total + nfft)
    even = y[0::2].reshape(-1)
    odd = y[1::2].reshape(-1)
    out[:even.size] += even
    out[hop:hop + odd.size] += odd
    return out[hop:hop + n]


# ------------------------------------------------------------- oscillators

TABLE_N = 2048
_LEVELS = 20                      # cutoff harmonic 2**(j/2): 1 .. ~600
_table_cache = {}


def _weights(shape, k):
    if shape == "saw":
        return 1.0 / k
    if shape == "square":
        return np.where(k % 2 == 1, 1.0 / k, 0.0)
    if shape == "pulse":          # 25 % duty: hollow, nasal
        return np.abs(np.sin(np.pi * k * 0.25)) / k
    if shape == "tri":
        return np.where(k % 2 == 1, 1.0 / (k * k), 0.0) * np.where((k // 2) % 2 == 0, 1.0, -1.0)
    raise ValueError(shape)


def _tables(shape, semitone, res):
    key = (shape, semitone, round(res, 3))
    if key in _table_cache:
        return _table_cache[key]
    f0 = 440.0 * 2.0 ** (semitone / 12.0)
    # Headroom of a semitone and a half above the nominal pitch lets vibrato
    # and glides stay below Nyquist.
    kmax = int(max(1, min(TABLE_N // 2 - 1, SR * 0.45 / (f0 * 1.09))))
    k = np.arange(1, kmax + 1, dtype=float)
    w = _weights(shape, k)
    rows = []
    for j in range(_LEVELS):
        c = 2.0 ** (j / 2.0)
        g = 1.0 / np.sqrt(1.0 + (k / c) ** 8)
        if res > 0:
            g = g * (1.0 + res * np.exp(-0.5 * (np.log2(k / c) / 0.3) ** 2))
        bins = np.zeros(TABLE_N // 2 + 1, dtype=complex)
        bins[1:kmax + 1] = -0.5j * TABLE_N * w * g
        rows.append(np.fft.irfft(bins, TABLE_N))
    tab = np.array(rows)
    tab = np.hstack([tab, tab[:, :1]])
    _table_cache[key] = tab
    return tab


def osc(shape, freq, cutoff, phase0=0.0, res=0.0):
    """Band-limited wavetable oscillator with a moving 24 dB/oct lowpass.

    freq and cutoff are Hz, scalars or per-sample arrays.  The filter is
    baked into tables of harmonic amplitudes and morphed between, which
    sounds like a swept analogue filter at a fraction of the cost.
    """
    freq = np.asarray(freq, dtype=float)
    cutoff = np.asarray(cutoff, dtype=float)
    n = max(freq.size, cutoff.size)
    freq = np.broadcast_to(freq, (n,))
    cutoff = np.broadcast_to(cutoff, (n,))
    semis = int(round(12 * np.log2(np.median(freq) / 440.0)))
    tab = _tables(shape, semis, res)
    ph = (phase0 + (np.cumsum(freq) - freq[0]) / SR) % 1.0 * TABLE_N
    i0 = ph.astype(np.int64)
    fr = ph - i0
    lvl = np.clip(2.0 * np.log2(np.maximum(cutoff, 1e-3) / freq), 0.0, _LEVELS - 1.0001)
    j0 = lvl.astype(np.int64)
    fj = lvl - j0
    a0 = tab[j0, i0] + (tab[j0, i0 + 1] - tab[j0, i0]) * fr
    a1 = tab[j0 + 1, i0] + (tab[j0 + 1, i0 + 1] - tab[j0 + 1, i0]) * fr
    return a0 + (a1 - a0) * fj


def sine(freq, n=None, phase0=0.0):
    freq = np.asarray(freq, dtype=float)
    if freq.ndim == 0:
        return np.sin(TAU * freq * times(n) + phase0)
    return np.sin(TAU * (np.cumsum(freq) - freq[0]) / SR + phase0)


def supersaw(freq, cutoff, voices=5, detune_cents=14.0, seed=0, width=0.8, res=0.0):
    """Detuned saw stack, voices spread across the stereo field."""
    rng = np.random.default_rng(seed)
    freq = np.asarray(freq, dtype=float)
    n = freq.size if freq.ndim else np.asarray(cutoff).size
    out = np.zeros((2, n))
    for v in range(voices):
        pos = (v / (voices - 1) * 2 - 1) if voices > 1 else 0.0
        cents = pos * detune_cents + rng.uniform(-1.5, 1.5)
        y = osc("saw", freq * 2 ** (cents / 1200.0), cutoff, phase0=rng.random(), res=res)
        out += pan(y, pos * width)
    return out / np.sqrt(voices)


def noise(n, seed):
    return np.random.default_rng(seed).standard_normal(n)


# --------------------------------------------------------------- envelopes

def adsr(n, gate, a, d, s, r):
    """Attack/decay/sustain then release from the gate; r is time to -60 dB.

    The last stretch is eased to exactly zero so a truncated note never clicks.
    """
    t = times(n)
    g = gate / SR
    a = max(a, 1e-4)

    def level(tt):
        att = np.clip(tt / a, 0.0, 1.0)
        dec = s + (1.0 - s) * np.exp(-np.maximum(tt - a, 0.0) / max(d, 1e-4))
        return np.where(tt < a, att, dec)

    e = level(t)
    at_gate = float(level(np.array([g]))[0])
    rel = at_gate * np.exp(-(t - g) * 6.9 / max(r, 1e-3))
    e = np.where(t < g, e, rel)
    return e * end_fade(n, min(n, max(32, int(0.25 * r * SR))))


def end_fade(n, m):
    f = np.ones(n)
    m = int(min(m, n))
    if m > 0:
        f[n - m:] = 0.5 + 0.5 * np.cos(np.pi * np.arange(1, m + 1) / m)
    return f


def start_fade(n, m):
    f = np.ones(n)
    m = int(min(m, n))
    if m > 0:
        f[:m] = 0.5 - 0.5 * np.cos(np.pi * np.arange(m) / m)
    return f


def exp_env(n, tau, attack=0.0):
    t = times(n)
    e = np.exp(-t / tau)
    if attack > 0:
        e = e * (1.0 - np.exp(-t / attack))
    return e


# ------------------------------------------------------------------ stereo

def pan(x, p):
    """Constant-power pan, p in [-1, 1]; the centre keeps unit gain."""
    th = (np.clip(p, -1, 1) + 1.0) * np.pi / 4.0
    return np.stack([x * np.cos(th), x * np.sin(th)]) * np.sqrt(2.0)


def as_stereo(x):
    x = np.asarray(x, dtype=float)
    return np.stack([x, x]) if x.ndim == 1 else x


# ------------------------------------------------------------------- drums

def kick(seed=0, f_hi=170.0, f_lo=48.0, pitch_tau=0.03, decay=0.28, click=0.35, drive=1.8):
    n = int((decay * 4.0 + 0.05) * SR)
    t = times(n)
    f = f_lo + (f_hi - f_lo) * np.exp(-t / pitch_tau)
    body = sine(f) * np.exp(-t / decay) * (1.0 - np.exp(-t / 0.0008))
    ck = highpass(noise(n, seed) * np.exp(-t / 0.0035), 1800.0) * click
    y = np.tanh(drive * (body + ck)) / np.tanh(drive)
    return y * end_fade(n, n // 4)


def snare(seed=0, tone=190.0, decay_tone=0.06, decay_noise=0.15, bright=9000.0,
          noise_amt=0.8):
    n = int((decay_noise * 5.0 + 0.02) * SR)
    t = times(n)
    drop = 1.0 + 0.35 * np.exp(-t / 0.012)
    body = (0.7 * sine(tone * drop) + 0.4 * sine(tone * 1.78 * drop)) * np.exp(-t / decay_tone)
    sn = bandpass(noise(n, seed), 900.0, bright) * np.exp(-t / decay_noise)
    sn /= np.max(np.abs(sn)) + 1e-9
    y = body * (1 - np.exp(-t / 0.0006)) + noise_amt * sn
    y = np.tanh(1.3 * y) / np.tanh(1.3)
    return y * end_fade(n, n // 4)


def hat(seed=0, decay=0.045, lo=7000.0):
    n = int((decay * 6.0 + 0.01) * SR)
    t = times(n)
    rng = np.random.default_rng(seed)
    metal = np.zeros(n)
    for fr in (3130.0, 4720.0, 5875.0, 7320.0, 8560.0, 10250.0):
        metal += np.sign(np.sin(TAU * fr * rng.uniform(0.99, 1.01) * t + rng.random() * TAU))
    y = highpass(noise(n, seed + 1) + 0.25 * metal, lo, order=3)
    y *= np.exp(-t / decay) * (1.0 - np.exp(-t / 0.0004))
    y /= np.max(np.abs(y)) + 1e-9
    return y * end_fade(n, n // 4)


def cymbal(seed=0, decay=1.3, lo=3500.0, partials=120):
    n = int((decay * 4.0) * SR)
    t = times(n)
    rng = np.random.default_rng(seed)
    y = highpass(noise(n, seed), lo, order=2) * np.exp(-t / decay)
    shimmer = np.zeros(n)
    for _ in range(partials):
        fr = rng.uniform(3000.0, 12000.0)
        shimmer += np.sin(TAU * fr * t + rng.random() * TAU) * np.exp(-t / (decay * rng.uniform(0.3, 1.0)))
    y = y / (np.max(np.abs(y)) + 1e-9) + 0.6 * shimmer / np.sqrt(partials)
    y *= 1.0 - np.exp(-t / 0.0015)
    y /= np.max(np.abs(y)) + 1e-9
    return y * end_fade(n, n // 3)


def tom(seed=0, f_hi=180.0, f_lo=110.0, decay=0.22, noise_amt=0.25):
    n = int((decay * 4.5) * SR)
    t = times(n)
    f = f_lo + (f_hi - f_lo) * np.exp(-t / 0.05)
    y = sine(f) * np.exp(-t / decay) + 0.3 * sine(f * 1.5) * np.exp(-t / (decay * 0.4))
    y += noise_amt * lowpass(noise(n, seed), 3000.0) * np.exp(-t / 0.03)
    y *= 1.0 - np.exp(-t / 0.001)
    y = np.tanh(1.5 * y) / np.tanh(1.5)
    return y * end_fade(n, n // 4)


def clap(seed=0, decay=0.13):
    n = int((decay * 5 + 0.04) * SR)
    t = times(n)
    env = np.zeros(n)
    for k, off in enumerate((0.0, 0.011, 0.023, 0.034)):
        tt = t - off
        tail = decay if k == 3 else 0.006
        env += np.where(tt >= 0, np.exp(-np.maximum(tt, 0) / tail), 0.0)
    y = bandpass(noise(n, seed), 900.0, 4200.0) * env
    y /= np.max(np.abs(y)) + 1e-9
    return y * end_fade(n, n // 4)


def shaker(seed=0, decay=0.035, attack=0.008):
    n = int((decay * 6 + attack * 2) * SR)
    t = times(n)
    env = (1 - np.exp(-t / attack)) * np.exp(-t / decay)
    y = bandpass(noise(n, seed), 5500.0, 13000.0) * env
    y /= np.max(np.abs(y)) + 1e-9
    return y * end_fade(n, n // 4)


def rim(seed=0):
    n = int(0.12 * SR)
    t = times(n)
    y = (sine(1750.0, n) * 0.6 + sine(520.0, n) * 0.5) * np.exp(-t / 0.012)
    y += 0.5 * highpass(noise(n, seed), 2000.0) * np.exp(-t / 0.004)
    y /= np.max(np.abs(y)) + 1e-9
    return y * end_fade(n, n // 4)


# ----------------------------------------------------------------- effects

def reverb_ir(seconds=2.2, rt60=1.8, seed=11, predelay=0.015, tone=1.0, early=0.5):
    """Stereo room response: decorrelated noise whose highs die faster,
    plus a few early reflections.  Normalised to unit energy per channel."""
    n = int(seconds * SR)
    t = times(n)
    rng = np.random.default_rng(seed)
    raw = rng.standard_normal((2, n))
    bins = np.fft.rfft(raw, axis=1)
    freqs = np.fft.rfftfreq(n, 1.0 / SR)
    edges = [0.0, 250.0, 1000.0, 3000.0, 7000.0, SR / 2 + 1]
    scale = [1.15, 1.0, 0.8, 0.55 * tone, 0.35 * tone]
    ir = np.zeros((2, n))
    for lo, hi, k in zip(edges[:-1], edges[1:], scale):
        band = np.fft.irfft(bins * ((freqs >= lo) & (freqs < hi)), n, axis=1)
        ir += band * np.exp(-t * 6.9 / (rt60 * k))
    ir *= 1.0 - np.exp(-t / 0.025)
    if early > 0:
        for _ in range(10):
            d = int(rng.uniform(0.004, 0.06) * SR)
            g = early * rng.uniform(0.3, 1.0) * np.exp(-d / SR / 0.05) * rng.choice([-1, 1])
            ir[rng.integers(0, 2), d] += g * 6.0
    ir *= end_fade(n, n // 5)
    ir /= np.sqrt(np.sum(ir ** 2, axis=1, keepdims=True))
    pre = int(predelay * SR)
    return np.hstack([np.zeros((2, pre)), ir])


def reverb(x, ir, wet):
    """Convolve a (2, n) signal with a (2, m) response; output is n + m long."""
    x = as_stereo(x)
    n = x.shape[1] + ir.shape[1]
    xp = np.zeros((2, n))
    xp[:, :x.shape[1]] = x
    return fftconv(xp, ir) * wet


def pingpong(x, delay, fb, taps=6, damp=4000.0):
    """Echoes bouncing left/right; darkened so they sit behind the dry line."""
    x = as_stereo(x)
    n = x.shape[1]
    mono = 0.5 * (x[0] + x[1])
    out = np.zeros((2, n))
    for k in range(1, taps + 1):
        s = int(k * delay)
        if s >= n:
            break
        out[(k - 1) % 2, s:] += fb ** (k - 1) * mono[:n - s]
    return lowpass(out, damp, order=1)


def soft_limit(x, ceiling, knee=0.75):
    """Memoryless soft clip above knee*ceiling; never exceeds ceiling.

    Being memoryless it cannot break the continuity of a loop seam.
    """
    t = ceiling * knee
    a = np.abs(x)
    over = a > t
    y = x.copy()
    y[over] = np.sign(x[over]) * (t + (ceiling - t) * np.tanh((a[over] - t) / (ceiling - t)))
    return y


# --------------------------------------------------------------------- io

def to_int16(x, dither_seed=None):
    x = np.asarray(x, dtype=float) * 32767.0
    if dither_seed is not None:
        rng = np.random.default_rng(dither_seed)
        x = x + rng.random(x.shape) - rng.random(x.shape)
    return np.clip(np.round(x), -32768, 32767).astype("<i2")


def write_wav(path, x, dither_seed=None):
    x = np.asarray(x, dtype=float)
    ch = 1 if x.ndim == 1 else x.shape[0]
    data = to_int16(x if ch == 1 else x.T, dither_seed)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(ch)
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes(data.tobytes())


def write_ogg(path, x, quality=5, title=None, dither_seed=1):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    fd, tmp = tempfile.mkstemp(suffix=".wav")
    os.close(fd)
    try:
        write_wav(tmp, x, dither_seed)
        # a fixed stream serial (oggenc picks a random one) keeps re-runs
        # byte-identical
        serial = zlib.crc32(os.path.basename(path).encode("utf-8")) & 0x7FFFFFFF
        cmd = ["oggenc", "-Q", "-q", str(quality), "-s", str(serial), "-o", path]
        if title:
            cmd += ["-t", title]
        subprocess.run(cmd + [tmp], check=True)
    finally:
        os.unlink(tmp)
