// Sound at other rates and in other channel layouts, rendered offline through
// the mixer: tones measured against the sine they should be (noise, phase,
// period), and each channel of a multichannel file found on the side and at
// the level its format's order puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kit/audio/mixer.h"
#include "support/audio_fixtures.h"
#include "support/mixer_render.h"

namespace {

constexpr int out_rate = kit::Mixer::rate;

// Interleaved stereo 16-bit samples at a rate.
struct Pcm {
    const std::vector<int16_t>& samples;
    long rate;
};

// The sine of `hz` that best fits one side of frames [from, to): its
// amplitude and phase (against time 0), and what is left over (noise) as RMS.
struct Fit {
    double amplitude = 0, phase = 0, residual = 0;
};

Fit fit_sine(const Pcm& pcm, int side, long from, long to, double hz) {
    // Least squares over cos, sin and a constant: the 3x3 normal equations.
    double a[3][4] = {};
    auto at = [&](long i) { return static_cast<double>(pcm.samples[2 * static_cast<size_t>(i) + static_cast<size_t>(side)]); };
    for (long i = from; i < to; ++i) {
        const double w = 2 * M_PI * hz * static_cast<double>(i) / static_cast<double>(pcm.rate);
        const double b[3] = {std::cos(w), std::sin(w), 1};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) a[r][c] += b[r] * b[c];
            a[r][3] += b[r] * at(i);
        }
    }
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < 3; ++r) {
            if (r == p) continue;
            const double f = a[r][p] / a[p][p];
            for (int c = 0; c < 4; ++c) a[r][c] -= f * a[p][c];
        }
    const double cc = a[0][3] / a[0][0], ss = a[1][3] / a[1][1], dc = a[2][3] / a[2][2];
    double err = 0;
    for (long i = from; i < to; ++i) {
        const double w = 2 * M_PI * hz * static_cast<double>(i) / static_cast<double>(pcm.rate);
        const double e = at(i) - (cc * std::cos(w) + ss * std::sin(w) + dc);
        err += e * e;
    }
    Fit f;
    f.amplitude = std::hypot(cc, ss);
    f.phase = std::atan2(ss, cc);
    f.residual = std::sqrt(err / static_cast<double>(to - from));
    return f;
}

Fit fit_sine(const std::vector<int16_t>& out, int side, int from, int to, double hz) {
    return fit_sine(Pcm{out, out_rate}, side, from, to, hz);
}

// How far below the tone the rest lies, in dB.
double noise_db(const Fit& f) { return 20 * std::log10(f.amplitude / std::sqrt(2.0) / f.residual); }

// The largest shift, in output frames, of the output's phase against the
// source's over 10 ms windows of the stretch from `from_s` to `to_s`
// seconds, beyond their difference over the whole stretch: a jump at a
// piece boundary, or a drift, shows here; what the source itself does (a
// codec's own wobble) is in both and does not.
double largest_phase_shift(const Pcm& out, const Pcm& src, int side, double from_s, double to_s, double hz) {
    auto phase_gap = [&](double a, double b) {
        const double o = fit_sine(out, side, std::lround(a * out.rate), std::lround(b * out.rate), hz).phase;
        const double s = fit_sine(src, side, std::lround(a * src.rate), std::lround(b * src.rate), hz).phase;
        return std::remainder(o - s, 2 * M_PI);
    };
    const double whole = phase_gap(from_s, to_s);
    double worst = 0;
    for (double t = from_s; t + 0.01 <= to_s + 1e-9; t += 0.01) {
        const double d = std::remainder(phase_gap(t, t + 0.01) - whole, 2 * M_PI);
        worst = std::max(worst, std::fabs(d) / (2 * M_PI * hz) * out.rate);
    }
    return worst;
}

// One second of a 1 kHz tone at half scale on both sides (the right side
// inverted), then one second of silence, at `rate`.
std::vector<float> tone_then_silence(int rate) {
    std::vector<float> v(static_cast<size_t>(rate) * 4, 0.0f);
    for (int i = 0; i < rate; ++i) {
        const float s = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000.0 * i / rate));
        v[2 * static_cast<size_t>(i)] = s;
        v[2 * static_cast<size_t>(i) + 1] = -s;
    }
    return v;
}

std::vector<int16_t> to_pcm16(const std::vector<float>& v) {
    std::vector<int16_t> out;
    for (float f : v) out.push_back(static_cast<int16_t>(std::lrint(f * 32767.0f)));
    return out;
}

}  // namespace

// A 1 kHz tone made at each rate, as a streamed Ogg track and as a WAV
// effect, looped: the two-second loop comes round every 88,200 output
// frames exactly, every cycle the same; no 10 ms window's phase strays from
// the source's (the old conversion jumped at every piece of its input); and
// the conversion adds no noise to speak of: a WAV's lies more than 80 dB
// below the tone, an Ogg track's no more than 0.5 dB above what the codec
// left in the file (libvorbis at its best quality: 38 dB at 22.05 kHz, 52 to
// 54 dB at the others). 44,056 Hz needs more sub-sample positions than the
// filter stores (the nearest is taken); its period is as exact. 192 kHz
// takes more taps than an output frame may cost (its transition widens).
TEST(MixerRates, TonesAtOtherRatesLoopExactlyWithoutNoiseOrPhaseJumps) {
    constexpr int period = 2 * out_rate;
    for (int rate : {22050, 32000, 48000, 96000, 44056, 192000}) {
        for (bool ogg : {true, false}) {
            SCOPED_TRACE(std::to_string(rate) + (ogg ? " Hz Ogg" : " Hz WAV"));
            const std::vector<float> source = tone_then_silence(rate);
            const std::vector<uint8_t> file = ogg ? make_ogg(source, rate, 2, 1.0f) : make_wav(to_pcm16(source), rate, 2);
            std::vector<int16_t> held = to_pcm16(source);  // what the file holds, at its own rate
            if (ogg) {
                int channels = 0;
                long file_rate = 0;
                held = decode_ogg(file, &channels, &file_rate);
            }
            kit::Mixer m;
            std::string why;
            const int h = m.load_memory(ogg ? "tone.ogg" : "tone.wav", file, 1, &why);
            ASSERT_GT(h, 0) << why;
            EXPECT_EQ(m.length_frames(h), period);
            ASSERT_EQ(m.set_loop_ms(h, 0), 0);
            ASSERT_EQ(m.play(h, kit::Mixer::play_loop, 1), 0);
            const std::vector<int16_t> out = render(m, 4 * period);
            EXPECT_EQ(m.underruns(), 0);

            // Every cycle as the first, to the last bit but one.
            int worst = 0;
            for (int i = 0; i < 3 * period; ++i)
                for (int side = 0; side < 2; ++side)
                    worst = std::max(worst, std::abs(out[2 * static_cast<size_t>(i) + side] -
                                                     out[2 * static_cast<size_t>(i + period) + side]));
            EXPECT_LE(worst, 1);
            // The tone starts where a cycle starts and lasts a second.
            for (int cycle = 0; cycle < 4; ++cycle) {
                int first = -1, last = -1;
                for (int i = cycle * period; i < (cycle + 1) * period; ++i)
                    if (std::abs(out[2 * static_cast<size_t>(i)]) > 4000) {
                        if (first < 0) first = i;
                        last = i;
                    }
                EXPECT_NEAR(first - cycle * period, 0, 12) << "cycle " << cycle;
                EXPECT_NEAR(last - first, out_rate, 24) << "cycle " << cycle;
            }
            // The steady tone of the second cycle against the file's own.
            const Pcm heard{out, out_rate}, own{held, rate};
            const std::vector<int16_t> second(out.begin() + 2 * period, out.begin() + 2 * period + 2 * out_rate);
            const Pcm cycle2{second, out_rate};
            for (int side = 0; side < 2; ++side) {
                const Fit f = fit_sine(cycle2, side, out_rate / 20, out_rate - out_rate / 20, 1000.0);
                const Fit g = fit_sine(own, side, rate / 20, rate - rate / 20, 1000.0);
                EXPECT_NEAR(f.amplitude, g.amplitude, 0.002 * 32767);
                EXPECT_GE(noise_db(f), ogg ? noise_db(g) - 0.5 : 80.0);
                const double shift = largest_phase_shift(heard, own, side, 0.05, 0.95, 1000.0);
                EXPECT_LE(shift, 0.01);
                std::printf("%s %6d Hz side %d: noise %.1f dB below the tone (the file's own %.1f dB), "
                            "largest phase shift %.4f frames, cycles differ by at most %d\n",
                            ogg ? "Ogg" : "WAV", rate, side, noise_db(f), noise_db(g), shift, worst);
            }
        }
    }
}

// A 44.1 kHz stereo WAV is not converted at all: what comes out is its own
// samples, bit for bit (a 44.1 kHz mono one on both sides alike).
TEST(MixerRates, StereoAndMonoAtTheMixersRatePassBitForBit) {
    std::vector<int16_t> stereo, mono;
    for (int i = 0; i < 3000; ++i) {
        stereo.push_back(static_cast<int16_t>((i * 7919) % 65536 - 32768));
        stereo.push_back(static_cast<int16_t>((i * 104729) % 65536 - 32768));
        mono.push_back(static_cast<int16_t>((i * 7919) % 65536 - 32768));
    }
    kit::Mixer m;
    std::string why;
    const int s = m.load_memory("stereo", make_wav(stereo, out_rate, 2), 1, &why);
    const int o = m.load_memory("mono", make_wav(mono, out_rate, 1), 1, &why);
    ASSERT_GT(s, 0);
    ASSERT_GT(o, 0);
    // Played at a quarter of the knee so the mix passes them unchanged.
    for (auto& v : stereo) v = static_cast<int16_t>(v / 4);
    for (auto& v : mono) v = static_cast<int16_t>(v / 4);
    const int q = m.load_memory("quiet stereo", make_wav(stereo, out_rate, 2), 1, &why);
    const int p = m.load_memory("quiet mono", make_wav(mono, out_rate, 1), 1, &why);
    ASSERT_EQ(m.length_frames(q), 3000);
    ASSERT_EQ(m.play(q, kit::Mixer::play_once, 1), 0);
    EXPECT_EQ(render(m, 3000), stereo);
    ASSERT_EQ(m.play(p, kit::Mixer::play_once, 1), 0);
    const std::vector<int16_t> both = render(m, 3000);
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(both[2 * static_cast<size_t>(i)], mono[static_cast<size_t>(i)]) << i;
        ASSERT_EQ(both[2 * static_cast<size_t>(i) + 1], mono[static_cast<size_t>(i)]) << i;
    }
}

namespace {

// Speakers as the tests name them, and where a stereo mix puts each: the
// fronts at full level, the centre and the surrounds 3 dB down (a centre
// behind split from there), the low-frequency channel left out.
enum Spk { FL, FR, FC, LFE, BL, BR, BC, SL, SR };
struct Side {
    double left, right;
};
Side share(Spk s) {
    const double h = std::sqrt(0.5);
    switch (s) {
    case FL: return {1, 0};
    case FR: return {0, 1};
    case FC: return {h, h};
    case LFE: return {0, 0};
    case BL: case SL: return {h, 0};
    case BR: case SR: return {0, h};
    case BC: return {0.5, 0.5};
    }
    return {0, 0};
}

// Vorbis order and the WAV format's usual order, by channel count.
const std::vector<std::vector<Spk>> vorbis_order = {
    {}, {FC}, {FL, FR}, {FL, FC, FR}, {FL, FR, BL, BR}, {FL, FC, FR, BL, BR}, {FL, FC, FR, BL, BR, LFE},
    {FL, FC, FR, SL, SR, BC, LFE}, {FL, FC, FR, SL, SR, BL, BR, LFE},
};
const std::vector<std::vector<Spk>> wav_order = {
    {}, {FC}, {FL, FR}, {FL, FR, FC}, {FL, FR, BL, BR}, {FL, FR, FC, BL, BR}, {FL, FR, FC, LFE, BL, BR},
    {FL, FR, FC, LFE, BC, SL, SR}, {FL, FR, FC, LFE, BL, BR, SL, SR},
};

// A WAV in the extensible format naming its speakers in `mask`.
std::vector<uint8_t> make_wav_extensible(const std::vector<int16_t>& samples, int rate, int channels, uint32_t mask) {
    std::vector<uint8_t> v;
    auto put = [&](uint32_t x, int bytes) {
        for (int k = 0; k < bytes; ++k) v.push_back(static_cast<uint8_t>(x >> (8 * k)));
    };
    auto tag = [&](const char* t) { v.insert(v.end(), t, t + 4); };
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    tag("RIFF");
    put(4 + 8 + 40 + 8 + data, 4);
    tag("WAVE");
    tag("fmt ");
    put(40, 4);
    put(0xFFFE, 2);
    put(static_cast<uint32_t>(channels), 2);
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint32_t>(rate * channels * 2), 4);
    put(static_cast<uint32_t>(channels * 2), 2);
    put(16, 2);
    put(22, 2);
    put(16, 2);
    put(mask, 4);
    // KSDATAFORMAT_SUBTYPE_PCM
    const uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    v.insert(v.end(), pcm, pcm + 16);
    tag("data");
    put(data, 4);
    for (int16_t s : samples) put(static_cast<uint16_t>(s), 2);
    return v;
}

// Channel c carries a sine of its own frequency, so each can be found in the
// mix: a whole number of cycles a second, none a multiple of another's.
double channel_hz(int c) { return 210.0 + 170.0 * c; }

std::vector<float> channel_tones(int channels, int frames) {
    std::vector<float> v(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[static_cast<size_t>(i) * channels + c] = static_cast<float>(0.15 * std::sin(2 * M_PI * channel_hz(c) * i / out_rate));
    return v;
}

}  // namespace

// Every channel count from one to eight, as Ogg (Vorbis order) and as WAV
// (its usual order, or the speakers its mask names): each channel's tone is
// heard on the side and at the level its speaker has in a stereo mix, and
// nowhere else. (A six-channel Ogg once played its fronts at 0.29 and 0.21
// of their level, the right front on the left; six- and eight-channel WAVs at
// 0.295 and 0.212.)
TEST(MixerChannels, EachChannelLandsWhereItsFormatsOrderPutsIt) {
    struct Case {
        const char* what;
        int channels;
        bool ogg;
        uint32_t mask;             // WAV only; 0: the plain format
        std::vector<Spk> speakers;  // what the test expects, channel by channel
    };
    std::vector<Case> cases;
    for (int n = 1; n <= 8; ++n) {
        cases.push_back({"Ogg", n, true, 0, vorbis_order[static_cast<size_t>(n)]});
        cases.push_back({"WAV", n, false, 0, wav_order[static_cast<size_t>(n)]});
    }
    // A mask picks the speakers, lowest bit first; a channel it does not
    // name is left out (here the fourth, of a mask naming three).
    cases.push_back({"WAV masked FL FR FC LFE", 4, false, 0x0F, {FL, FR, FC, LFE}});
    cases.push_back({"WAV masked FL FR BC SL SR", 5, false, 0x001 | 0x002 | 0x100 | 0x200 | 0x400, {FL, FR, BC, SL, SR}});
    cases.push_back({"WAV masked FC BL BR, four channels", 4, false, 0x04 | 0x10 | 0x20, {FC, BL, BR, LFE}});

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.channels) + " channels");
        const std::vector<float> tones = channel_tones(c.channels, out_rate);
        std::vector<uint8_t> file;
        if (c.ogg) {
            file = make_ogg(tones, out_rate, c.channels, 1.0f);
        } else {
            std::vector<int16_t> pcm = to_pcm16(tones);
            file = c.mask ? make_wav_extensible(pcm, out_rate, c.channels, c.mask) : make_wav(pcm, out_rate, c.channels);
        }
        kit::Mixer m;
        std::string why;
        const int h = m.load_memory("channels", file, 1, &why);
        ASSERT_GT(h, 0) << why;
        ASSERT_EQ(m.play(h, kit::Mixer::play_once, 1), 0);
        const std::vector<int16_t> out = render(m, out_rate);
        for (int ch = 0; ch < c.channels; ++ch) {
            // One channel alone is heard on both sides at full level.
            const Side want = c.channels == 1 ? Side{1, 1} : share(c.speakers[static_cast<size_t>(ch)]);
            const double full = 0.15 * 32767;
            // Over the whole second, where every tone makes whole cycles and
            // none leaks into another's fit.
            const double left = fit_sine(out, 0, 0, out_rate, channel_hz(ch)).amplitude / full;
            const double right = fit_sine(out, 1, 0, out_rate, channel_hz(ch)).amplitude / full;
            // The codec's own level error is up to 1.5%.
            const double within = c.ogg ? 0.03 : 0.002;
            EXPECT_NEAR(left, want.left, within) << "channel " << ch;
            EXPECT_NEAR(right, want.right, within) << "channel " << ch;
        }
    }
}

// The small cases exactly: a six-channel WAV with only its front pair filled
// plays those two samples unchanged; one with only its centre filled is heard
// on both sides alike, 3 dB down; a sum beyond full scale is held at full
// scale, never wrapped round.
TEST(MixerChannels, FrontPairAtUnityCentreOnBothSidesLoudSumsHeld) {
    const int frames = 2000;
    auto six = [&](auto fill) {
        std::vector<int16_t> v(static_cast<size_t>(frames) * 6, 0);
        for (int i = 0; i < frames; ++i) fill(&v[static_cast<size_t>(i) * 6], i);
        return v;
    };
    const auto level = [](int i) { return static_cast<int16_t>((i * 37) % 20000 - 10000); };
    kit::Mixer m;
    std::string why;
    const int fronts = m.load_memory("fronts", make_wav(six([&](int16_t* f, int i) {
                                                            f[0] = level(i);
                                                            f[1] = static_cast<int16_t>(-level(i) / 2);
                                                        }),
                                                        out_rate, 6),
                                     1, &why);
    const int centre = m.load_memory("centre", make_wav(six([&](int16_t* f, int i) { f[2] = level(i); }), out_rate, 6), 1, &why);
    const int loud = m.load_memory("loud", make_wav(six([&](int16_t* f, int) { f[0] = f[2] = f[4] = 30000; }), out_rate, 6), 1, &why);
    ASSERT_GT(fronts, 0) << why;
    ASSERT_GT(centre, 0) << why;
    ASSERT_GT(loud, 0) << why;

    ASSERT_EQ(m.play(fronts, kit::Mixer::play_once, 1), 0);
    std::vector<int16_t> out = render(m, frames);
    for (int i = 0; i < frames; ++i) {
        ASSERT_EQ(out[2 * static_cast<size_t>(i)], level(i)) << i;
        ASSERT_EQ(out[2 * static_cast<size_t>(i) + 1], static_cast<int16_t>(-level(i) / 2)) << i;
    }
    ASSERT_EQ(m.play(centre, kit::Mixer::play_once, 1), 0);
    out = render(m, frames);
    for (int i = 0; i < frames; ++i) {
        ASSERT_EQ(out[2 * static_cast<size_t>(i)], out[2 * static_cast<size_t>(i) + 1]) << i;
        ASSERT_NEAR(out[2 * static_cast<size_t>(i)], level(i) * std::sqrt(0.5), 1) << i;
    }
    // Left: 30000 (1 + 2 x 0.707) is far beyond full scale: held there, as a
    // stereo file at full scale is (the mix then bends both alike); right:
    // 0.707 of it.
    const int full = m.load_memory("full", make_wav(std::vector<int16_t>(static_cast<size_t>(frames) * 2, 32767), out_rate, 2), 1, &why);
    ASSERT_EQ(m.play(full, kit::Mixer::play_once, 1), 0);
    const int16_t held = render(m, frames)[2 * 100];
    ASSERT_EQ(m.play(loud, kit::Mixer::play_once, 1), 0);
    out = render(m, frames);
    EXPECT_EQ(out[2 * 100], held);
    EXPECT_NEAR(out[2 * 100 + 1], 30000 * std::sqrt(0.5), 1);
}

// More channels than either format gives an order for are refused with the
// reason (the kit's one line for a file it cannot use).
TEST(MixerChannels, MoreThanEightChannelsAreRefused) {
    const std::vector<float> tones = channel_tones(9, 4410);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"Ogg", make_ogg(tones, out_rate, 9)},
        {"WAV", make_wav(to_pcm16(tones), out_rate, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit::Mixer m;
        std::string why;
        EXPECT_EQ(m.load_memory("nine", c.bytes, 1, &why), -1);
        EXPECT_NE(why.find("9 channels"), std::string::npos) << why;
    }
}
