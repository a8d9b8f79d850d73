// The kit's mixer rendered offline: the same code the audio thread runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include "kit/audio/mixer.h"
#include "support/audio_fixtures.h"
#include "support/mixer_render.h"

namespace {

// A stereo ramp: frame i holds i on the left and -i on the right.
std::vector<int16_t> ramp(int frames) {
    std::vector<int16_t> v;
    for (int i = 0; i < frames; ++i) {
        v.push_back(static_cast<int16_t>(i));
        v.push_back(static_cast<int16_t>(-i));
    }
    return v;
}

// The Ogg page checksum of page bytes whose checksum field is zero.
uint32_t ogg_crc(const uint8_t* page, size_t size) {
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint32_t>(page[i]) << 24;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Gives every page of an Ogg stream another serial number (the fixtures all
// use one), so two streams can be chained.
void set_serial(std::vector<uint8_t>& ogg, uint32_t serial) {
    size_t at = 0;
    while (at + 27 <= ogg.size()) {
        size_t size = 27 + ogg[at + 26];
        for (size_t k = 0; k < ogg[at + 26]; ++k) size += ogg[at + 27 + k];
        for (int k = 0; k < 4; ++k) ogg[at + 14 + k] = static_cast<uint8_t>(serial >> (8 * k));
        for (int k = 0; k < 4; ++k) ogg[at + 22 + k] = 0;
        const uint32_t crc = ogg_crc(&ogg[at], size);
        for (int k = 0; k < 4; ++k) ogg[at + 22 + k] = static_cast<uint8_t>(crc >> (8 * k));
        at += size;
    }
}

// Sets the granule position (the claimed sample count) of the last page of
// an Ogg stream and mends the page's checksum.
void set_last_granule(std::vector<uint8_t>& ogg, int64_t granule) {
    size_t last = 0;
    for (size_t i = 0; i + 4 <= ogg.size(); ++i)
        if (ogg[i] == 'O' && ogg[i + 1] == 'g' && ogg[i + 2] == 'g' && ogg[i + 3] == 'S') last = i;
    for (int k = 0; k < 8; ++k) ogg[last + 6 + k] = static_cast<uint8_t>(static_cast<uint64_t>(granule) >> (8 * k));
    const size_t segments = ogg[last + 26];
    size_t size = 27 + segments;
    for (size_t k = 0; k < segments; ++k) size += ogg[last + 27 + k];
    for (int k = 0; k < 4; ++k) ogg[last + 22 + k] = 0;
    const uint32_t crc = ogg_crc(&ogg[last], size);
    for (int k = 0; k < 4; ++k) ogg[last + 22 + k] = static_cast<uint8_t>(crc >> (8 * k));
}

int load(kit::Mixer& m, const std::vector<uint8_t>& bytes, int voices = 3) {
    std::string why;
    return m.load_memory("fixture", bytes, voices, &why);
}

}  // namespace

TEST(Mixer, FourthPlayRestartsTheFirstVoice) {
    kit::Mixer m;
    const int h = load(m, make_wav(ramp(5000), 44100, 2));
    ASSERT_GT(h, 0);
    m.play(h, kit::Mixer::play_once, 1);  // voice 0
    render(m, 100);
    m.play(h, kit::Mixer::play_once, 1);  // voice 1
    render(m, 100);
    m.play(h, kit::Mixer::play_once, 1);  // voice 2
    render(m, 100);
    EXPECT_EQ(m.voices_playing(h), 3);
    // Voices now stand at 300, 200 and 100.
    EXPECT_EQ(render(m, 1)[0], 300 + 200 + 100);
    m.play(h, kit::Mixer::play_once, 1);  // voice 0 again, from the top
    EXPECT_EQ(m.voices_playing(h), 3);
    // What voice 0 was sounding fades out over 128 frames under its new
    // start (no click); then the three voices sound on their own.
    const auto after = render(m, 200);
    EXPECT_EQ(after[0], 0 + 201 + 101 + 301 * 127 / 128);
    EXPECT_EQ(after[2 * 150], 150 + 351 + 251);
}

TEST(Mixer, PlayOnceEndsLoopGoesBackToItsPointStopSilences) {
    kit::Mixer m;
    const int h = load(m, make_wav(ramp(1000), 44100, 2));
    ASSERT_GT(h, 0);
    EXPECT_EQ(m.length_frames(h), 1000);

    m.play(h, kit::Mixer::play_once, 1);
    auto once = render(m, 1200);
    EXPECT_EQ(once[2 * 999], 999);
    EXPECT_EQ(once[2 * 999 + 1], -999);
    EXPECT_EQ(once[2 * 1000], 0);
    EXPECT_FALSE(m.is_playing(h));

    m.set_loop_ms(h, 10);  // 441 frames at 44.1 kHz
    m.play(h, kit::Mixer::play_loop, 1);
    auto looped = render(m, 2200);
    for (int i = 0; i < 2200; ++i) {
        const int expect = i < 1000 ? i : 441 + (i - 1000) % (1000 - 441);
        ASSERT_EQ(looped[2 * i], expect) << "frame " << i;
    }
    m.stop(h);
    EXPECT_FALSE(m.is_playing(h));
    // Stopped mid-sound, the voice fades out over 128 frames, then is silent.
    auto quiet = render(m, 300);
    for (int i = 128; i < 300; ++i) ASSERT_EQ(quiet[2 * i], 0) << "frame " << i;
}

// Stopping or replacing a sounding voice never steps: from one frame to the
// next the output moves no more than the sound itself does plus a 128th of
// its level, where a cut would drop it to silence in one frame (a click).
TEST(Mixer, StopAndReplaceFadeInsteadOfStepping) {
    kit::Mixer m;
    std::vector<int16_t> loud(2 * 4000, 20000);  // a steady level, both sides
    const int h = load(m, make_wav(loud, 44100, 2), 1);
    ASSERT_GT(h, 0);
    auto largest_step = [](const std::vector<int16_t>& a, int16_t before) {
        int step = std::abs(a[0] - before);
        for (size_t i = 2; i < a.size(); i += 2) step = std::max(step, std::abs(a[i] - a[i - 2]));
        return step;
    };
    m.play(h, kit::Mixer::play_once, 1);
    const int16_t playing = render(m, 1000)[2 * 999];
    ASSERT_EQ(playing, 20000);
    m.stop(h);
    const auto stopped = render(m, 200);
    EXPECT_LE(largest_step(stopped, playing), 20000 / 128 + 1);
    EXPECT_EQ(stopped[2 * 199], 0);

    // A one-voice sound played again mid-sound: the old start fades under
    // the new one, which starts from the top of a sound that starts at 0.
    std::vector<int16_t> ramp_in;
    for (int i = 0; i < 4000; ++i) {
        const int16_t v = static_cast<int16_t>(std::min(i * 100, 20000));
        ramp_in.push_back(v);
        ramp_in.push_back(v);
    }
    const int r = load(m, make_wav(ramp_in, 44100, 2), 1);
    m.play(r, kit::Mixer::play_once, 1);
    const int16_t before = render(m, 1000)[2 * 999];
    m.play(r, kit::Mixer::play_once, 1);
    const auto replaced = render(m, 300);
    EXPECT_LE(largest_step(replaced, before), 20000 / 128 + 100 + 1);
    EXPECT_EQ(replaced[2 * 150], 150 * 100);  // only the new start by then
}

TEST(Mixer, StreamedOggLoopsBackSampleAccuratelyWithNoGap) {
    const int frames = 44100;
    const auto ogg = make_ogg(tone(frames, 44100), 44100, 2);
    int ch = 0;
    long rate = 0;
    const auto ref = decode_ogg(ogg, &ch, &rate);
    ASSERT_EQ(ch, 2);
    ASSERT_EQ(static_cast<int>(ref.size()), frames * 2);

    kit::Mixer m;
    const int h = load(m, ogg);
    ASSERT_GT(h, 0);
    m.set_loop_ms(h, 500);  // frame 22050
    m.play(h, kit::Mixer::play_loop, 1);
    // Odd buffer sizes, as a device asks for, so the end lands mid-buffer.
    std::vector<int16_t> out;
    while (out.size() < static_cast<size_t>(frames + 3 * 22050) * 2) {
        auto part = render(m, 733);
        out.insert(out.end(), part.begin(), part.end());
    }
    for (int i = 0; i < frames + 3 * 22050; ++i) {
        const int src = i < frames ? i : 22050 + (i - frames) % 22050;
        ASSERT_EQ(out[2 * i], ref[2 * src]) << "frame " << i;
        ASSERT_EQ(out[2 * i + 1], ref[2 * src + 1]) << "frame " << i;
    }
}

// The audio thread's render() only copies music decoded ahead: with no feeder
// it plays what the play decoded to start with, then silence (a counted gap),
// and once fed it goes on from the exact frame where it stopped.
TEST(Mixer, RenderNeverDecodesMusicItOnlyCopiesWhatWasDecodedAhead) {
    const int frames = 3 * 44100;
    const auto ogg = make_ogg(tone(frames, 44100), 44100, 2);
    int ch = 0;
    long rate = 0;
    const auto ref = decode_ogg(ogg, &ch, &rate);
    ASSERT_EQ(static_cast<int>(ref.size()), frames * 2);

    kit::Mixer m;
    const int h = load(m, ogg);
    ASSERT_GT(h, 0);
    m.play(h, kit::Mixer::play_once, 1);
    const int64_t primed = m.frames_ahead(h);
    ASSERT_GT(primed, 0);
    ASSERT_LT(primed, 20000);  // a moment, not the track

    std::vector<int16_t> starved(20000 * 2, 7);
    m.render(starved.data(), 20000);
    for (int64_t i = 0; i < 20000; ++i) {
        const int16_t want_l = i < primed ? ref[2 * i] : 0;
        ASSERT_EQ(starved[2 * i], want_l) << "frame " << i;
    }
    EXPECT_GT(m.underruns(), 0);
    EXPECT_TRUE(m.is_playing(h));  // a gap, not an end

    EXPECT_GT(m.feed(), 0);
    EXPECT_EQ(m.frames_ahead(h), kit::Mixer::ahead_frames);
    const auto resumed = render(m, 44100);
    for (int i = 0; i < 44100; ++i)
        ASSERT_EQ(resumed[2 * i], ref[2 * (primed + i)]) << "frame " << i;
}

// The mixer's own feeder thread keeps every stream decoded ahead, so a device
// asking for its pieces finds them ready: the loop plays bit for bit with no
// gap. The test waits for the feeder rather than timing it.
TEST(Mixer, FeederThreadKeepsALoopingTrackAheadOfTheDevice) {
    const int frames = 44100;
    const auto ogg = make_ogg(tone(frames, 44100), 44100, 2);
    int ch = 0;
    long rate = 0;
    const auto ref = decode_ogg(ogg, &ch, &rate);
    kit::Mixer m;
    const int h = load(m, ogg);
    ASSERT_GT(h, 0);
    m.set_loop_ms(h, 250);  // frame 11025
    m.start_feeding();
    m.play(h, kit::Mixer::play_loop, 1);
    const int total = frames + 4 * (frames - 11025);
    std::vector<int16_t> out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (static_cast<int>(out.size()) < total * 2) {
        while (m.frames_ahead(h) < 1024 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::vector<int16_t> piece(1024 * 2);
        m.render(piece.data(), 1024);
        out.insert(out.end(), piece.begin(), piece.end());
    }
    m.stop_feeding();
    EXPECT_EQ(m.underruns(), 0);
    for (int i = 0; i < total; ++i) {
        const int src = i < frames ? i : 11025 + (i - frames) % (frames - 11025);
        ASSERT_EQ(out[2 * i], ref[2 * src]) << "frame " << i;
        ASSERT_EQ(out[2 * i + 1], ref[2 * src + 1]) << "frame " << i;
    }
}

// The three threads of the real backend at once: a device mixing under its
// lock, the mixer's feeder, and the game's thread playing, stopping, loading
// and releasing sounds all the while, a streamed one released while the
// feeder may still be decoding its streams. What is churned is silence, so
// the looping music must come out bit for bit. Under the sanitizers this is
// where a race on the voices or a stream freed under a reader would show.
// The device takes a piece only when the game's thread has seen the music
// decoded two pieces ahead: gaps are the subject of another test.
TEST(Mixer, MusicPlaysOnBitForBitWhileTheGameThreadChurnsOtherSounds) {
    const int frames = 44100;
    const auto music_ogg = make_ogg(tone(frames, 44100), 44100, 2);
    int ch = 0;
    long rate = 0;
    const auto ref = decode_ogg(music_ogg, &ch, &rate);
    ASSERT_EQ(static_cast<int>(ref.size()), frames * 2);
    const auto quiet_ogg = make_ogg(std::vector<float>(2 * 20000, 0.0f), 44100, 2);
    const auto quiet_decoded = decode_ogg(quiet_ogg, &ch, &rate);
    ASSERT_TRUE(std::all_of(quiet_decoded.begin(), quiet_decoded.end(), [](int16_t v) { return v == 0; }));
    const auto quiet_wav = make_wav(std::vector<int16_t>(2 * 3000, 0), 44100, 2);

    std::mutex device;
    kit::Mixer m([&](bool lock) { lock ? device.lock() : device.unlock(); });
    const int music = load(m, music_ogg);
    ASSERT_GT(music, 0);
    m.set_loop_ms(music, 250);  // frame 11025
    int quiet_stream = load(m, quiet_ogg);
    int quiet_effect = load(m, quiet_wav);
    ASSERT_GT(quiet_stream, 0);
    ASSERT_GT(quiet_effect, 0);
    m.start_feeding();
    m.play(music, kit::Mixer::play_loop, 1);

    const int total = frames + 3 * (frames - 11025);
    std::atomic<bool> granted{false}, churning{true};
    std::atomic<int> rendered{0};
    std::vector<int16_t> heard;
    std::thread device_thread([&] {
        std::vector<int16_t> piece(1024 * 2);
        while (churning.load()) {
            if (!granted.exchange(false)) {
                std::this_thread::yield();
                continue;
            }
            {
                std::lock_guard<std::mutex> g(device);
                m.render(piece.data(), 1024);
            }
            if (static_cast<int>(heard.size()) < total * 2) heard.insert(heard.end(), piece.begin(), piece.end());
            rendered.fetch_add(1024);
        }
    });
    std::mt19937 rng(20261217);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int turn = 0; (rendered.load() < total || turn < 2000) && std::chrono::steady_clock::now() < deadline; ++turn) {
        if (!granted.load() && m.frames_ahead(music) >= 2048) granted.store(true);
        switch (rng() % 7) {
            case 0: m.play(quiet_effect, kit::Mixer::play_once, 1); break;
            case 1: m.play(quiet_stream, kit::Mixer::play_once, 1); break;
            case 2: m.play(quiet_stream, kit::Mixer::play_loop, 0); break;
            case 3:
                m.stop(quiet_effect);
                m.stop(quiet_stream);
                break;
            case 4:
                m.release(quiet_stream);
                quiet_stream = load(m, quiet_ogg);
                break;
            case 5:
                m.release(quiet_effect);
                quiet_effect = load(m, quiet_wav);
                break;
            default: std::this_thread::yield(); break;
        }
    }
    churning.store(false);
    device_thread.join();
    m.stop_feeding();
    ASSERT_GE(static_cast<int>(heard.size()), total * 2) << "the device was not fed within two minutes";
    for (int i = 0; i < total; ++i) {
        const int src = i < frames ? i : 11025 + (i - frames) % (frames - 11025);
        ASSERT_EQ(heard[2 * i], ref[2 * src]) << "frame " << i;
        ASSERT_EQ(heard[2 * i + 1], ref[2 * src + 1]) << "frame " << i;
    }
}

TEST(Mixer, OggOfAnotherRateAndLayoutIsConverted) {
    std::vector<float> mono(22050);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = (i / 50) % 2 ? 0.5f : -0.5f;
    kit::Mixer m;
    const int h = load(m, make_ogg(mono, 22050, 1));
    ASSERT_GT(h, 0);
    EXPECT_EQ(m.length_frames(h), 44100);
    m.play(h, kit::Mixer::play_once, 1);
    auto out = render(m, 50000);
    int loud = 0, after = 0;
    for (int i = 0; i < 43000; ++i) loud += std::abs(out[2 * i]) > 8000 && out[2 * i] == out[2 * i + 1];
    for (int i = 44500; i < 50000; ++i) after += out[2 * i] != 0;
    EXPECT_GT(loud, 40000);
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(m.is_playing(h));
}

TEST(Mixer, BadFilesGiveMinusOne) {
    const auto ogg = make_ogg(tone(4410, 44100), 44100, 2);
    const auto wav = make_wav(ramp(100), 44100, 2);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"garbage", std::vector<uint8_t>(3000, 0x5A)},
        {"ogg cut inside its headers", std::vector<uint8_t>(ogg.begin(), ogg.begin() + 60)},
        {"wav cut inside its header", std::vector<uint8_t>(wav.begin(), wav.begin() + 30)},
        {"riff that is not wave", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}},
    };
    kit::Mixer m;
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(m.load_memory(c.name, c.bytes, 3, &why), -1) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
    std::string why;
    EXPECT_EQ(m.load("/nonexistent/sound.wav", 3, &why), -1);
    EXPECT_EQ(m.live_sounds(), 0);
    EXPECT_EQ(m.play(-1, 1, 1), -1);
    EXPECT_EQ(m.stop(-1), -1);
    EXPECT_EQ(m.set_loop_ms(-1, 0), -1);
    EXPECT_EQ(m.release(99), -1);
}

TEST(Mixer, OggCutShortStillPlaysWhatItHasAndEnds) {
    const auto ogg = make_ogg(tone(44100, 44100), 44100, 2);
    const std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + static_cast<long>(ogg.size() / 2));
    kit::Mixer m;
    const int h = load(m, cut);
    if (h < 0) return;  // refusing it outright is as good
    m.set_loop_ms(h, 100);
    m.play(h, kit::Mixer::play_loop, 1);
    auto out = render(m, 100000);  // loops over what is there, never hangs
    int nonzero = 0;
    for (int16_t s : out) nonzero += s != 0;
    EXPECT_GT(nonzero, 1000);
}

TEST(Mixer, FilesOnDiskLoadLikeMemory) {
    const std::string wav_path = "/tmp/harmoa_mixer_fixture.wav";
    const std::string ogg_path = "/tmp/harmoa_mixer_fixture.ogg";
    write_file(wav_path, make_wav(ramp(300), 22050, 2));  // resampled to 44.1 kHz on load
    write_file(ogg_path, make_ogg(tone(4410, 44100), 44100, 2));
    kit::Mixer m;
    std::string why;
    const int w = m.load(wav_path, 3, &why);
    const int o = m.load(ogg_path, 3, &why);
    ASSERT_GT(w, 0) << why;
    ASSERT_GT(o, 0) << why;
    EXPECT_NEAR(static_cast<double>(m.length_frames(w)), 600, 2);
    EXPECT_EQ(m.length_frames(o), 4410);
    EXPECT_EQ(m.release(w), 0);
    EXPECT_EQ(m.live_sounds(), 1);
    std::remove(wav_path.c_str());
    std::remove(ogg_path.c_str());
}

TEST(Mixer, ALoopOverAStretchThatYieldsNoFrameEndsTheVoice) {
    // Found by the fuzzer: a chained stream whose loop point falls in a mono
    // link of a single sample; looping there once spun forever.
    kit::Mixer m;
    std::string why;
    const int h = m.load("../fuzz/regressions/fuzz_sound/hang_chained_mono_link_loop_point.ogg", 3, &why);
    ASSERT_GT(h, 0) << why;
    for (int ms : {0, 1, 5, 50}) {
        SCOPED_TRACE(ms);
        m.set_loop_ms(h, ms);
        m.play(h, kit::Mixer::play_loop, 1);
        const auto out = render(m, 44100);  // returns: the point of the test
        // A voice that still sounds is one whose loop yields samples.
        if (m.is_playing(h)) {
            int sounding = 0;
            for (int16_t v : out) sounding += v != 0;
            EXPECT_GT(sounding, 0);
        }
        m.stop(h);
    }
}

// A stream whose last page claims 2^62 samples: its length in mixer frames
// would overflow (found by fuzzing). Such a claim is refused at load; the
// file is kept as a fuzzing regression.
TEST(Mixer, AStreamClaimingAnAbsurdLengthIsRefused) {
    std::vector<uint8_t> ogg = make_ogg(tone(3 * 44100, 44100), 44100, 2);
    {
        kit::Mixer m;
        const int h = load(m, ogg);
        ASSERT_GT(h, 0);
        EXPECT_NEAR(static_cast<double>(m.length_frames(h)), 3 * 44100, 2048);
    }
    set_last_granule(ogg, int64_t{1} << 62);
    kit::Mixer m;
    std::string why;
    EXPECT_EQ(m.load_memory("fixture", ogg, 3, &why), -1);
    EXPECT_NE(why.find("claims"), std::string::npos) << why;
    EXPECT_EQ(m.load("../fuzz/regressions/fuzz_sound/overflow_last_granule_2_62.ogg", 3, &why), -1);
}

// An 8-bit mono WAV of `frames` samples of one value at `rate`.
std::vector<uint8_t> wav_u8_mono(int frames, int rate, uint8_t value) {
    std::vector<uint8_t> v;
    auto put = [&](uint32_t x, int bytes) {
        for (int k = 0; k < bytes; ++k) v.push_back(static_cast<uint8_t>(x >> (8 * k)));
    };
    v.insert(v.end(), {'R', 'I', 'F', 'F'});
    put(36 + static_cast<uint32_t>(frames), 4);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint32_t>(rate), 4);  // bytes a second
    put(1, 2);  // bytes a frame
    put(8, 2);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    put(static_cast<uint32_t>(frames), 4);
    v.insert(v.end(), static_cast<size_t>(frames), value);
    return v;
}

// An effect in a small format grows many times when converted to 44.1 kHz
// stereo: it is converted in pieces (here over a dozen) to the right length
// and level, and one that would hold more than a minute is refused before
// any of it is converted.
TEST(Mixer, SmallFormatEffectsConvertInPiecesAndLongOnesAreRefused) {
    kit::Mixer m;
    const int h = load(m, wav_u8_mono(5 * 11025, 11025, 200));
    ASSERT_GT(h, 0);
    EXPECT_NEAR(static_cast<double>(m.length_frames(h)), 5 * 44100, 64);
    ASSERT_EQ(m.play(h, 1, 1), 0);
    render(m, 44100);  // into the steady middle
    const std::vector<int16_t> mid = render(m, 4);
    for (int16_t v : mid) EXPECT_NEAR(v, (200 - 128) * 256, 2 * 256);

    std::string why;
    EXPECT_EQ(m.load_memory("long", wav_u8_mono(61 * 8000, 8000, 128), 3, &why), -1);
    EXPECT_NE(why.find("seconds of sound"), std::string::npos) << why;

    // A compressed file is judged by what its header promises, before SDL
    // decodes it whole (IMA ADPCM grows four times): only its first blocks
    // are here, and the refusal names the length, not a short file.
    // Within a minute but at a rate so high that SDL's decoding would hold
    // more than a file may: refused for that.
    const struct {
        uint32_t rate;
        int seconds;
        const char* refusal;
    } adpcm_cases[] = {{8000, 70, "70 seconds of sound"}, {200000, 50, "decodes to 19 MB"}};
    for (const auto& c : adpcm_cases) {
        SCOPED_TRACE(c.refusal);
        std::vector<uint8_t> adpcm;
        auto put = [&](const void* p, size_t n) {
            const uint8_t* b = static_cast<const uint8_t*>(p);
            adpcm.insert(adpcm.end(), b, b + n);
        };
        auto u16 = [&](uint16_t v) { put(&v, 2); };
        auto u32 = [&](uint32_t v) { put(&v, 4); };
        const uint32_t block = 256, blocks = static_cast<uint32_t>(uint64_t{c.rate} * c.seconds / 505 + 1);
        put("RIFF", 4);
        u32(4 + 8 + 20 + 8 + blocks * block);
        put("WAVEfmt ", 8);
        u32(20);
        u16(0x11);    // IMA ADPCM
        u16(1);       // mono
        u32(c.rate);  // frames a second
        u32(c.rate * block / 505);
        u16(block);   // block size
        u16(4);       // bits a sample
        u16(2);       // extension size
        u16(505);     // frames a block
        put("data", 4);
        u32(blocks * block);
        adpcm.resize(adpcm.size() + 4 * block, 0);
        why.clear();
        EXPECT_EQ(m.load_memory("adpcm", adpcm, 3, &why), -1);
        EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    }
}

// Junk appended to an Ogg file is not music: the stream is the same length
// and sounds the same as without it, from memory and from disk, whatever the
// junk is made of: random bytes with a few capture patterns among them, a run
// of capture patterns, or copies of the last page with a byte spoilt (pages
// whose checksum fails).
TEST(Mixer, JunkAfterTheLastOggPageIsIgnored) {
    const std::vector<uint8_t> clean = make_ogg(tone(44100, 44100), 44100, 2);
    size_t last_page = 0;
    for (size_t i = 0; i + 4 <= clean.size(); ++i)
        if (std::memcmp(&clean[i], "OggS", 4) == 0) last_page = i;
    const std::vector<uint8_t> page(clean.begin() + static_cast<long>(last_page), clean.end());

    std::vector<uint8_t> random_junk = clean;
    uint32_t x = 12345;
    for (int i = 0; i < (4 << 20); ++i) {
        x = x * 1103515245u + 12345u;
        random_junk.push_back(static_cast<uint8_t>(x >> 24));
    }
    for (size_t at : {random_junk.size() / 3, random_junk.size() / 2}) std::memcpy(&random_junk[at], "OggS", 4);
    std::vector<uint8_t> capture_run = clean;
    for (int i = 0; i < (1 << 18); ++i) capture_run.insert(capture_run.end(), {'O', 'g', 'g', 'S'});
    std::vector<uint8_t> spoilt_pages = clean;
    for (int i = 0; i < 200; ++i) {
        std::vector<uint8_t> copy = page;
        copy[copy.size() / 2] ^= 0x5A;  // the checksum no longer holds
        spoilt_pages.insert(spoilt_pages.end(), copy.begin(), copy.end());
    }

    const struct {
        const char* name;
        const std::vector<uint8_t>& bytes;
    } cases[] = {{"random bytes", random_junk}, {"a run of OggS", capture_run}, {"spoilt pages", spoilt_pages}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/tmp/harmoa_ogg_with_junk.ogg";
        write_file(path, c.bytes);
        kit::Mixer m;
        std::string why;
        const int reference = load(m, clean);
        const int from_memory = load(m, c.bytes);
        const int from_disk = m.load(path, 3, &why);
        std::remove(path.c_str());
        ASSERT_GT(reference, 0);
        ASSERT_GT(from_memory, 0);
        ASSERT_GT(from_disk, 0) << why;
        EXPECT_EQ(m.length_frames(from_memory), m.length_frames(reference));
        EXPECT_EQ(m.length_frames(from_disk), m.length_frames(reference));
        std::vector<std::vector<int16_t>> heard;
        for (int h : {reference, from_memory, from_disk}) {
            ASSERT_EQ(m.play(h, 1, 1), 0);
            heard.push_back(render(m, 44100 + 512));
        }
        EXPECT_EQ(heard[1], heard[0]);
        EXPECT_EQ(heard[2], heard[0]);
    }
}

// A chain of more streams than any track holds is refused at load with its
// count: the decoder would set up every link (tens of thousands took seconds
// and hundreds of megabytes). A short chain still loads.
TEST(Mixer, AChainOfTooManyStreamsIsRefused) {
    const std::vector<uint8_t> link = make_ogg(tone(64, 44100), 44100, 1);
    auto chain = [&](int links) {
        std::vector<uint8_t> out;
        for (int i = 0; i < links; ++i) {
            std::vector<uint8_t> l = link;
            set_serial(l, 1000u + static_cast<uint32_t>(i));
            out.insert(out.end(), l.begin(), l.end());
        }
        return out;
    };
    kit::Mixer m;
    std::string why;
    EXPECT_GT(m.load_memory("short chain", chain(3), 3, &why), 0) << why;
    why.clear();
    EXPECT_EQ(m.load_memory("long chain", chain(65), 3, &why), -1);
    EXPECT_NE(why.find("chains 65 streams"), std::string::npos) << why;
}

// A chained stream whose links differ in rate and channels: every link
// plays at its own speed, one after the other, for as long as they last
// together (it once stopped after a fraction, playing the mono link as if
// it were the first link's format).
TEST(Mixer, ChainedLinksOfDifferentFormatsEachPlayRight) {
    std::vector<uint8_t> chain = make_ogg(tone(2 * 44100, 44100), 44100, 2);
    std::vector<float> mono;
    const std::vector<float> two = tone(5 * 22050, 22050);
    for (size_t i = 0; i < two.size(); i += 2) mono.push_back(two[i]);
    std::vector<uint8_t> second = make_ogg(mono, 22050, 1);
    set_serial(second, 4321);
    chain.insert(chain.end(), second.begin(), second.end());

    kit::Mixer m;
    const int h = load(m, chain);
    ASSERT_GT(h, 0);
    EXPECT_NEAR(static_cast<double>(m.length_frames(h)), 7 * 44100, 4096);
    ASSERT_EQ(m.play(h, 1, 1), 0);
    const std::vector<int16_t> out = render(m, 8 * 44100);
    size_t last_sound = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != 0) last_sound = i / 2;
    EXPECT_NEAR(static_cast<double>(last_sound), 7 * 44100, 4096);
    EXPECT_FALSE(m.is_playing(h));
    // The mono link is heard on both sides alike.
    const size_t at = static_cast<size_t>(4 * 44100) * 2;
    EXPECT_EQ(out[at], out[at + 1]);
    EXPECT_NE(out[at], 0);
}

// The worst the game can ask: seven effects at full scale and the music at
// once. The sum never wraps round and never sits flat at full scale: it bends
// smoothly, keeping every sign and the order of every pair of levels.
TEST(Mixer, MixBendsLoudSumsInsteadOfClippingOrWrapping) {
    kit::Mixer m;
    std::vector<int16_t> ramp_up;  // from silence to full scale and back down, both sides
    for (int i = 0; i <= 2 * 32767; i += 8) {
        const int v = i <= 32767 ? i : 2 * 32767 - i;
        ramp_up.push_back(static_cast<int16_t>(v));
        ramp_up.push_back(static_cast<int16_t>(-v));
    }
    std::vector<int> effects;
    for (int e = 0; e < 7; ++e) {
        effects.push_back(load(m, make_wav(ramp_up, 44100, 2)));
        ASSERT_GT(effects.back(), 0);
    }
    const int music = load(m, make_wav(ramp_up, 44100, 2));
    for (int h : effects) ASSERT_EQ(m.play(h, 1, 1), 0);
    ASSERT_EQ(m.play(music, 3, 1), 0);
    const int frames = static_cast<int>(ramp_up.size() / 2);
    const std::vector<int16_t> out = render(m, frames);
    int peak = 0, at_full = 0;
    for (int i = 0; i < frames; ++i) {
        const int left = out[2 * i], right = out[2 * i + 1];
        EXPECT_EQ(left, -right) << "frame " << i;
        EXPECT_GE(left, 0) << "wrapped round at frame " << i;
        if (i > 0 && i <= frames / 2) {
            EXPECT_GE(left, out[2 * (i - 1)]) << "frame " << i;
        }
        peak = std::max(peak, left);
        at_full += left >= 32767;
    }
    EXPECT_EQ(at_full, 0);
    EXPECT_GT(peak, 32000);  // still loud: bent, not quietened
    // A quiet sum passes exactly as it is.
    EXPECT_EQ(out[2], 8 * 8);
}

// A track whose file is deleted while the game runs: its first play still
// sounds (the decoder that proved it at load holds the file open); a later
// play cannot open it and gives the reason once, however often it is asked
// for again, while the track stopped before it stays stopped and the mix
// plays on in silence. Once the file is back it plays again.
TEST(Mixer, ATrackWhoseFileWentAwayIsNamedOnceAndTheMixPlaysOnInSilence) {
    const std::string battle = "/tmp/harmoa_gone_battle.ogg", title = "/tmp/harmoa_gone_title.ogg";
    const std::vector<uint8_t> title_ogg = make_ogg(tone(44100, 44100), 44100, 2);
    write_file(battle, make_ogg(tone(44100, 44100), 44100, 2));
    write_file(title, title_ogg);
    kit::Mixer m;
    std::string why;
    const int b = m.load(battle, 3, &why);
    const int t = m.load(title, 3, &why);
    ASSERT_GT(b, 0) << why;
    ASSERT_GT(t, 0) << why;
    ASSERT_EQ(m.play(t, kit::Mixer::play_loop, 1, &why), 0);
    render(m, 4410);
    m.stop(t);
    ASSERT_EQ(m.play(b, kit::Mixer::play_loop, 1, &why), 0);
    render(m, 4410);

    // Windows keeps a file the game holds open from being deleted, so
    // there a track cannot go away under the game.
    if (std::remove(title.c_str()) != 0) GTEST_SKIP() << "the open track cannot be deleted here";
    m.stop(b);  // the game's switch: the track before stops, then the next starts
    why.clear();
    EXPECT_EQ(m.play(t, kit::Mixer::play_loop, 1, &why), -1);
    EXPECT_EQ(why, std::string("cannot open the file: ") + std::strerror(ENOENT));
    for (int again = 0; again < 3; ++again) {
        std::string twice;
        EXPECT_EQ(m.play(t, kit::Mixer::play_loop, 1, &twice), -1);
        EXPECT_EQ(twice, "");
    }
    const std::vector<int16_t> after = render(m, 44100);
    for (size_t i = 2 * 128; i < after.size(); ++i) ASSERT_EQ(after[i], 0) << "frame " << i / 2;
    EXPECT_FALSE(m.is_playing(b));
    EXPECT_FALSE(m.is_playing(t));

    write_file(title, title_ogg);
    why.clear();
    EXPECT_EQ(m.play(t, kit::Mixer::play_loop, 1, &why), 0) << why;
    const std::vector<int16_t> back = render(m, 4410);
    EXPECT_NE(std::count(back.begin(), back.end(), 0), static_cast<long>(back.size()));
    std::remove(battle.c_str());
    std::remove(title.c_str());
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A field of /proc/self/status in kB, or -1.
long status_kb(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, std::strlen(field)) == 0) kb = std::atol(line + std::strlen(field));
    std::fclose(f);
    return kb;
}

// In a child process: holds the address space to what it has now and 6 MB
// more, loads `large` (expected to be refused for want of memory) and then
// `small` (expected to load and play); 0 when all went so.
int load_under_a_limit(const std::vector<uint8_t>& large, const std::vector<uint8_t>& small) {
    kit::Mixer m;
    std::string why;
    const long now_kb = status_kb("VmSize:");
    const rlim_t bytes = static_cast<rlim_t>(now_kb + 6 * 1024) * 1024;
    const rlimit limit{bytes, bytes};
    if (now_kb < 0 || setrlimit(RLIMIT_AS, &limit) != 0) return 2;
    if (m.load_memory("large", large, 1, &why) != -1) return 3;
    std::fprintf(stderr, "refused: %s\n", why.c_str());
    if (why.find("memory") == std::string::npos) return 4;
    const int h = m.load_memory("small", small, 1, &why);
    if (h <= 0 || m.play(h, kit::Mixer::play_once, 1) != 0) return 5;
    std::vector<int16_t> out(2 * 1024);
    m.render(out.data(), 1024);
    return out[0] == 1000 ? 0 : 6;
}

// Under a limit on the process's memory (ulimit -v), a sound that needs more
// than is left is refused with the reason, and the mixer goes on: a small
// sound loads and plays after it. Run in a child process whose address space
// is held to what it has now and a few megabytes more; the large sound (an
// 8-bit mono WAV at 8 kHz, 59 seconds) needs 10 MB once converted.
TEST(MixerDeathTest, AnAllocationThatFailsWhileLoadingRefusesTheSoundAndTheMixerGoesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<int16_t> small_pcm(2 * 4410, 1000);
    const std::vector<uint8_t> small = make_wav(small_pcm, 44100, 2);
    std::vector<uint8_t> large = make_wav({}, 8000, 1);
    {
        // The same header, 8 bits a sample, and 59 seconds of samples.
        const uint32_t frames = 59 * 8000;
        large[32] = 1;  // bytes a frame
        large[34] = 8;  // bits a sample
        for (int k = 0; k < 4; ++k) large[28 + k] = static_cast<uint8_t>(8000u >> (8 * k));
        for (int k = 0; k < 4; ++k) large[40 + k] = static_cast<uint8_t>(frames >> (8 * k));
        for (int k = 0; k < 4; ++k) large[4 + k] = static_cast<uint8_t>((36 + frames) >> (8 * k));
        large.resize(large.size() + frames, 0xC0);
    }
    {
        kit::Mixer roomy;  // the same file loads where memory is plentiful
        std::string why;
        ASSERT_GT(roomy.load_memory("large", large, 1, &why), 0) << why;
    }
    EXPECT_EXIT(std::exit(load_under_a_limit(large, small)),
        testing::ExitedWithCode(0), "refused: .*memory");
}

// In a child process held to its address space and 1 MB more: the decoding
// thread's stack cannot be had. 0 when start_feeding says so with a reason
// and the mixer still decodes and plays for whoever calls feed().
int feed_under_a_limit(const std::vector<uint8_t>& track) {
    kit::Mixer m;
    std::string why;
    const int h = m.load_memory("track", track, 1, &why);
    if (h <= 0) return 2;
    const long now_kb = status_kb("VmSize:");
    const rlim_t bytes = static_cast<rlim_t>(now_kb + 1024) * 1024;
    const rlimit limit{bytes, bytes};
    if (now_kb < 0 || setrlimit(RLIMIT_AS, &limit) != 0) return 3;
    if (m.start_feeding(&why)) return 4;
    std::fprintf(stderr, "no thread: %s\n", why.c_str());
    if (why.empty()) return 5;
    if (m.play(h, kit::Mixer::play_loop, 1) != 0) return 6;
    m.feed();
    std::vector<int16_t> out(2 * 1024);
    m.render(out.data(), 1024);
    return std::count(out.begin(), out.end(), 0) != static_cast<long>(out.size()) ? 0 : 7;
}

// A process held to little memory cannot start the thread that decodes music
// ahead (its stack alone is 8 MB of address space): once this ended the game
// on an uncaught exception at start.
TEST(MixerDeathTest, ADecodingThreadThatCannotStartIsAReasonNotAnEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(feed_under_a_limit(make_ogg(tone(44100, 44100), 44100, 2))), testing::ExitedWithCode(0), "no thread: .+");
}
#endif
