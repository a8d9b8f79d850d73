#include "wav.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "../common/platform.h"
#include "mixdown.h"
#include "mixer.h"
#include "resampler.h"

namespace kit {

namespace audio {

namespace {

constexpr int max_effect_seconds = 60;

uint32_t le16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

// What a WAV's header promises, read from its chunks before any of it is
// decoded: SDL decodes a compressed file whole before the kit sees its
// length, and an ADPCM file grows four times as it does.
struct WavClaim {
    double seconds = -1;         // -1: the header does not tell; judged after decoding
    uint64_t decoded_bytes = 0;  // what SDL's decoding of a compressed file holds
    uint32_t speaker_mask = 0;   // the extensible format's speakers, 0 when not named
};

// The fields of a "fmt " chunk that the claim needs.
struct WavFormat {
    uint32_t tag = 0, rate = 0, channels = 0, block_align = 0, samples_per_block = 0, speaker_mask = 0;
};

constexpr uint32_t extensible_format = 0xFFFE;

// Reads a "fmt " chunk's body of `length` bytes; false when it is too short.
bool read_format(SDL_RWops* rw, uint32_t length, WavFormat* fmt) {
    uint8_t f[24] = {};
    const size_t got = SDL_RWread(rw, f, 1, std::min<uint32_t>(length, sizeof f));
    if (got < 16) return false;
    fmt->tag = le16(f);
    fmt->channels = le16(f + 2);
    fmt->rate = le32(f + 4);
    fmt->block_align = le16(f + 12);
    if (got >= 20 && le16(f + 16) >= 2) fmt->samples_per_block = le16(f + 18);
    if (fmt->tag == extensible_format && got >= 24 && le16(f + 16) >= 22) fmt->speaker_mask = le32(f + 20);
    return true;
}

// What a "data" chunk of `length` bytes holds in the format given.
WavClaim data_claim(const WavFormat& fmt, uint32_t length) {
    WavClaim claim;
    const uint64_t blocks = length / fmt.block_align;
    // MS and IMA ADPCM: a block holds samples_per_block frames, decoded to
    // 16 bits a sample.
    const bool adpcm = fmt.tag == 0x0002 || fmt.tag == 0x0011;
    const uint64_t frames = adpcm ? blocks * std::max<uint32_t>(fmt.samples_per_block, 1) : blocks;
    claim.seconds = static_cast<double>(frames) / fmt.rate;
    if (adpcm) claim.decoded_bytes = frames * fmt.channels * 2;
    claim.speaker_mask = fmt.speaker_mask;
    return claim;
}

WavClaim wav_claim(SDL_RWops* rw) {
    const WavClaim unknown;
    uint8_t riff[12];
    if (SDL_RWread(rw, riff, 1, sizeof riff) != sizeof riff) return unknown;
    WavFormat fmt;
    bool have_format = false;
    for (int chunk = 0; chunk < 4096; ++chunk) {
        uint8_t h[8];
        if (SDL_RWread(rw, h, 1, sizeof h) != sizeof h) return unknown;
        const uint32_t length = le32(h + 4);
        const Sint64 body = SDL_RWtell(rw);
        if (std::memcmp(h, "fmt ", 4) == 0) {
            if (!read_format(rw, length, &fmt)) return unknown;
            have_format = true;
        } else if (std::memcmp(h, "data", 4) == 0) {
            if (!have_format || fmt.rate == 0 || fmt.block_align == 0) return unknown;
            return data_claim(fmt, length);
        }
        if (body < 0 || SDL_RWseek(rw, body + length + (length & 1), RW_SEEK_SET) < 0) return unknown;
    }
    return unknown;
}

// Why the header's promise is refused, or empty; rewinds rw to its start.
std::string claim_refusal(SDL_RWops* rw, uint32_t* speaker_mask) {
    const WavClaim claim = wav_claim(rw);
    *speaker_mask = claim.speaker_mask;
    if (claim.seconds > max_effect_seconds)
        return "holds " + std::to_string(static_cast<int64_t>(claim.seconds)) + " seconds of sound; an effect is short";
    if (claim.decoded_bytes > static_cast<uint64_t>(max_wav_bytes))
        return "decodes to " + std::to_string(claim.decoded_bytes >> 20) + " MB; an effect is small";
    if (SDL_RWseek(rw, 0, RW_SEEK_SET) != 0) return SDL_GetError();
    return std::string();
}

// One sample of SDL's decoded formats at full scale +-1.
float sample_at(SDL_AudioFormat format, const Uint8* p) {
    const bool big = SDL_AUDIO_ISBIGENDIAN(format);
    auto bytes = [&](int n) {
        uint32_t v = 0;
        for (int k = 0; k < n; ++k) v |= static_cast<uint32_t>(p[big ? n - 1 - k : k]) << (8 * k);
        return v;
    };
    switch (SDL_AUDIO_BITSIZE(format)) {
    case 8:
        return SDL_AUDIO_ISSIGNED(format) ? static_cast<int8_t>(p[0]) / 128.0f : (p[0] - 128) / 128.0f;
    case 16: {
        const uint32_t v = bytes(2);
        return SDL_AUDIO_ISSIGNED(format) ? static_cast<int16_t>(v) / 32768.0f : (static_cast<int>(v) - 32768) / 32768.0f;
    }
    case 32: {
        const uint32_t v = bytes(4);
        if (SDL_AUDIO_ISFLOAT(format)) {
            float f;
            std::memcpy(&f, &v, sizeof f);
            return f;
        }
        return static_cast<float>(static_cast<int32_t>(v) / 2147483648.0);
    }
    default:
        return 0;
    }
}

// Converts what SDL decoded to the mixer's format into out: a piece at a
// time through the channels' mixdown and one resampler for the whole sound,
// so memory stays the size of the result and no piece boundary is heard.
bool convert(const SDL_AudioSpec& format, uint32_t speaker_mask, const Uint8* buf, Uint32 len,
             std::vector<int16_t>& out, std::string* error) {
    const int sample_bytes = SDL_AUDIO_BITSIZE(format.format) / 8;
    if (sample_bytes != 1 && sample_bytes != 2 && sample_bytes != 4) {
        if (error) *error = "an unknown sample format";
        return false;
    }
    Mixdown mixdown;
    if (!wav_mixdown(format.channels, speaker_mask, &mixdown, error)) return false;
    if (format.freq < 1000 || format.freq > 384000) {
        if (error) *error = "an unusable rate of " + std::to_string(format.freq) + " Hz";
        return false;
    }
    // Effects last a second or two. What would take more than a minute at
    // 44.1 kHz stereo is refused before any of it is converted: an 8-bit mono
    // file at 8 kHz grows 22 times, so a 16 MB one would need 350 MB.
    const int in_frame = sample_bytes * format.channels;
    const int64_t in_frames = len / in_frame;
    const int64_t out_frames = resampled_frames(in_frames, format.freq, Mixer::rate);
    if (out_frames > static_cast<int64_t>(max_effect_seconds) * Mixer::rate) {
        if (error) *error = "holds " + std::to_string(out_frames / Mixer::rate) + " seconds of sound; an effect is short";
        return false;
    }
    out.clear();
    out.reserve(static_cast<size_t>(out_frames) * Mixer::channels);
    if (format.format == AUDIO_S16SYS && format.channels == Mixer::channels && format.freq == Mixer::rate) {
        const auto* s = reinterpret_cast<const int16_t*>(buf);
        out.assign(s, s + in_frames * Mixer::channels);
        return true;
    }
    std::unique_ptr<Resampler> resampler;
    if (format.freq != Mixer::rate) resampler = std::make_unique<Resampler>(format.freq, Mixer::rate);
    constexpr int piece = 4096;
    std::vector<float> wide(static_cast<size_t>(piece) * format.channels), stereo(static_cast<size_t>(piece) * 2);
    for (int64_t at = 0; at < in_frames; at += piece) {
        const int n = static_cast<int>(std::min<int64_t>(piece, in_frames - at));
        const Uint8* p = buf + at * in_frame;
        for (size_t i = 0; i < static_cast<size_t>(n) * format.channels; ++i, p += sample_bytes)
            wide[i] = sample_at(format.format, p);
        mixdown.interleaved(wide.data(), n, stereo.data());
        if (resampler) {
            resampler->put(stereo.data(), n, out);
        } else {
            for (int i = 0; i < 2 * n; ++i) out.push_back(to_sample(stereo[static_cast<size_t>(i)]));
        }
    }
    if (resampler) resampler->finish(out);
    return true;
}

}  // namespace

bool decode_wav(SDL_RWops* rw, std::vector<int16_t>& out, std::string* error) {
    if (!rw) {
        if (error) *error = SDL_GetError();
        return false;
    }
    uint32_t speaker_mask = 0;
    const std::string refusal = claim_refusal(rw, &speaker_mask);
    if (!refusal.empty()) {
        if (error) *error = refusal;
        SDL_RWclose(rw);
        return false;
    }
    // A file whose data stops short of what its header promises is spoilt,
    // not a shorter sound.
    SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "verystrict");
    SDL_AudioSpec format;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &format, &buf, &len)) {
        if (error) *error = SDL_GetError();
        return false;
    }
    bool ok = false;
    try {
        ok = convert(format, speaker_mask, buf, len, out, error);
    } catch (...) {
        SDL_FreeWAV(buf);
        throw;
    }
    SDL_FreeWAV(buf);
    return ok;
}

}  // namespace audio

}  // namespace kit
