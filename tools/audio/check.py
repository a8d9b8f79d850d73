"""Measures the generated sounds and fails if one would misbehave in game.

    /usr/bin/python3 tools/audio/check.py OUTDIR

For each music track it decodes the Ogg file exactly as a player would and
looks at the place the game jumps from (the last sample) to (the loop point):
the step across that jump should look like any other step between adjacent
samples, and the level on both sides should match.  For each effect it
checks format, length, headroom and that it fades out instead of stopping.
"""
import os
import subprocess
import sys
import wave

import numpy as np

SR = 44100

# loop point in milliseconds, as the game sets it, and the bar length in
# seconds the track was composed on (the loop body must be whole bars)
TRACKS = {"LUV_2": (38074, 38.074 / 24), "pandora": (3635, 3.635 / 2), "タイトル": (0, 4 * 60.0 / 90.0)}
EFFECTS = ["サイコロ", "ピシャン", "カキーン", "爆発", "変転", "命中", "バタッ"]

MIN_BODY_S = 45.0
MAX_OGG_BYTES = 1_600_000
PEAK_LIMIT_DBFS = -1.0
RMS_RANGE_DBFS = (-19.0, -15.0)
MAX_EFFECT_S = 1.6


def dbfs(x):
    return 20.0 * np.log10(max(float(x), 1e-12))


def decode_ogg(path):
    raw = subprocess.run(["oggdec", "-Q", "-R", "-b", "16", "-e", "0", "-s", "1", "-o", "-", path],
                         check=True, stdout=subprocess.PIPE).stdout
    x = np.frombuffer(raw, dtype="<i2").astype(float) / 32768.0
    return x.reshape(-1, 2).T


def sox_stat(path):
    r = subprocess.run(["sox", path, "-n", "stat"], stderr=subprocess.PIPE, text=True)
    out = {}
    for line in r.stderr.splitlines():
        if ":" in line:
            k, v = line.split(":", 1)
            try:
                out[k.strip()] = float(v.split()[0])
            except (ValueError, IndexError):
                pass
    return out


def check_track(path, loop_ms, bar_s, problems):
    name = os.path.basename(path)
    x = decode_ogg(path)
    total = x.shape[1]
    loop = loop_ms * SR // 1000
    body = total - loop
    steps = np.abs(np.diff(x, axis=1))
    typical = float(np.percentile(steps, 99.9))
    median = float(np.median(steps))
    seam = float(np.max(np.abs(x[:, -1] - x[:, loop])))
    # curvature across the seam against its usual size: catches a kink
    # even where the jump itself happens to be small
    curv = np.abs(x[:, 2:] - 2 * x[:, 1:-1] + x[:, :-2])
    seam_curv = float(np.max(np.abs(x[:, loop] - 2 * x[:, -1] + x[:, -2])))
    typical_curv = float(np.percentile(curv, 99.9))
    w = int(0.1 * SR)
    before = np.sqrt(np.mean(x[:, -w:] ** 2))
    after = np.sqrt(np.mean(x[:, loop:loop + w] ** 2))
    # half-second levels: the end must not fade or fall silent before the
    # jump, nor the loop point start from silence
    h = SR // 2
    halves = np.sqrt(np.mean(x[:, :total // h * h].reshape(2, -1, h) ** 2, axis=(0, 2)))
    typical_level = float(np.median(halves))
    end_level = np.sqrt(np.mean(x[:, -h:] ** 2))
    start_level = np.sqrt(np.mean(x[:, loop:loop + h] ** 2))
    peak = float(np.max(np.abs(x)))
    rms = float(np.sqrt(np.mean(x ** 2)))
    # the quietest second, to catch unintended silence
    sec = x[:, :total // SR * SR].reshape(2, -1, SR)
    quietest = float(np.min(np.sqrt(np.mean(sec ** 2, axis=(0, 2)))))
    size = os.path.getsize(path)
    print(f"{name}: {total / SR:.3f} s ({total} frames), loop {loop_ms / 1000:.3f} s (frame {loop}), "
          f"body {body / SR:.3f} s ({body} frames), {size / 1e6:.2f} MB")
    bars = body / (bar_s * SR)
    print(f"    body = {bars:.5f} bars of {bar_s:.6f} s ({60 * 4 / bar_s:.3f} BPM in 4/4)")
    if abs(bars - round(bars)) * bar_s * SR > 1.0:
        problems.append(f"{name}: loop body is not a whole number of bars")
    print(f"    peak {dbfs(peak):.2f} dBFS, rms {dbfs(rms):.2f} dBFS, quietest second {dbfs(quietest):.1f} dBFS")
    print(f"    seam step {seam:.5f} vs adjacent steps p99.9 {typical:.5f} (median {median:.5f}); "
          f"curvature {seam_curv:.5f} vs p99.9 {typical_curv:.5f}; "
          f"level 100 ms before/after {dbfs(before):.1f}/{dbfs(after):.1f} dBFS")
    print(f"    last / first-after-loop half second {dbfs(end_level):.1f}/{dbfs(start_level):.1f} dBFS "
          f"(median half second {dbfs(typical_level):.1f})")
    if loop:
        intro_step = float(np.max(np.abs(x[:, loop] - x[:, loop - 1])))
        intro_end = np.sqrt(np.mean(x[:, loop - w:loop] ** 2))
        print(f"    intro->body step {intro_step:.5f}; last 100 ms of intro {dbfs(intro_end):.1f} dBFS "
              f"vs of body {dbfs(before):.1f} dBFS (both lead into the loop point)")
    if body / SR < MIN_BODY_S:
        problems.append(f"{name}: loop body only {body / SR:.1f} s")
    if seam > typical:
        problems.append(f"{name}: seam step {seam:.5f} above p99.9 {typical:.5f}")
    if seam_curv > typical_curv:
        problems.append(f"{name}: seam curvature {seam_curv:.5f} above p99.9 {typical_curv:.5f}")
    if min(end_level, start_level) < typical_level * 10 ** (-12 / 20):
        problems.append(f"{name}: level drops at the seam")
    if dbfs(peak) > PEAK_LIMIT_DBFS:
        problems.append(f"{name}: peak {dbfs(peak):.2f} dBFS")
    if not RMS_RANGE_DBFS[0] <= dbfs(rms) <= RMS_RANGE_DBFS[1]:
        problems.append(f"{name}: rms {dbfs(rms):.2f} dBFS out of range")
    if dbfs(quietest) < -45:
        problems.append(f"{name}: a second of near silence")
    if size > MAX_OGG_BYTES:
        problems.append(f"{name}: {size} bytes")


def check_effect(path, problems):
    name = os.path.basename(path)
    with wave.open(path, "rb") as w:
        rate, width, ch, frames = w.getframerate(), w.getsampwidth(), w.getnchannels(), w.getnframes()
        x = np.frombuffer(w.readframes(frames), dtype="<i2").astype(float) / 32768.0
    x = x.reshape(-1, ch).T
    st = sox_stat(path)
    peak = max(abs(st.get("Maximum amplitude", 0.0)), abs(st.get("Minimum amplitude", 0.0)))
    tail = float(np.max(np.abs(x[:, -int(0.005 * SR):])))
    print(f"{name}: {st.get('Length (seconds)', frames / rate):.3f} s, {rate} Hz, {8 * width} bit, "
          f"{ch} ch, peak {dbfs(peak):.2f} dBFS, rms {dbfs(st.get('RMS     amplitude', 0.0)):.1f} dBFS, "
          f"last 5 ms peak {dbfs(tail):.1f} dBFS")
    if rate != SR or width != 2:
        problems.append(f"{name}: {rate} Hz {8 * width} bit")
    if frames / rate > MAX_EFFECT_S:
        problems.append(f"{name}: {frames / rate:.2f} s long")
    if dbfs(peak) > PEAK_LIMIT_DBFS:
        problems.append(f"{name}: peak {dbfs(peak):.2f} dBFS")
    if dbfs(tail) > -50:
        problems.append(f"{name}: does not fade out")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check.py OUTDIR")
    out = sys.argv[1]
    problems = []
    for t, (ms, bar_s) in TRACKS.items():
        p = os.path.join(out, "music", t + ".ogg")
        if os.path.exists(p):
            check_track(p, ms, bar_s, problems)
        else:
            problems.append(f"missing {p}")
    for e in EFFECTS:
        p = os.path.join(out, "se", e + ".wav")
        if os.path.exists(p):
            check_effect(p, problems)
        else:
            problems.append(f"missing {p}")
    for p in problems:
        print("FAIL", p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
