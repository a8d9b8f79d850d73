#include "wav.h"

#include <algorithm>
#include <cstring>

#include "../common/platform.h"
#include "mixer.h"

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
};

// The fields of a "fmt " chunk that the claim needs.
struct WavFormat {
    uint32_t tag = 0, rate = 0, channels = 0, block_align = 0, samples_per_block = 0;
};

// Reads a "fmt " chunk's body of `length` bytes; false when it is too short.
bool read_format(SDL_RWops* rw, uint32_t length, WavFormat* fmt) {
    uint8_t f[20] = {};
    const size_t got = SDL_RWread(rw, f, 1, std::min<uint32_t>(length, sizeof f));
    if (got < 16) return false;
    fmt->tag = le16(f);
    fmt->channels = le16(f + 2);
    fmt->rate = le32(f + 4);
    fmt->block_align = le16(f + 12);
    if (got >= 20 && le16(f + 16) >= 2) fmt->samples_per_block = le16(f + 18);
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
std::string claim_refusal(SDL_RWops* rw) {
    const WavClaim claim = wav_claim(rw);
    if (claim.seconds > max_effect_seconds)
        return "holds " + std::to_string(static_cast<int64_t>(claim.seconds)) + " seconds of sound; an effect is short";
    if (claim.decoded_bytes > static_cast<uint64_t>(max_wav_bytes))
        return "decodes to " + std::to_string(claim.decoded_bytes >> 20) + " MB; an effect is small";
    if (SDL_RWseek(rw, 0, RW_SEEK_SET) != 0) return SDL_GetError();
    return std::string();
}

// Puts the decoded samples through the conversion stream in pieces, then
// flushes it; false when SDL fails.
bool pour(SDL_AudioStream* stream, const SDL_AudioSpec& format, const Uint8* buf, Uint32 len, int in_frame,
          std::vector<int16_t>& out) {
    // Converted in pieces through a stream that carries the resampler's
    // state across them: memory stays the size of the result, not a multiple
    // of the file.
    const Uint32 piece = static_cast<Uint32>(in_frame) * 4096;
    bool ok = true;
    for (Uint32 at = 0; ok && at < len; at += piece) {
        ok = SDL_AudioStreamPut(stream, buf + at, static_cast<int>(std::min(piece, len - at))) == 0;
        drain(stream, out);
    }
    // SDL's flush leaves the resampler's last samples behind when the input
    // ended on one of its packet boundaries: a little silence after the
    // sound pushes them out, and the result is cut to the sound's length.
    const std::vector<Uint8> silence(static_cast<size_t>(in_frame) * 1024, format.format == AUDIO_U8 ? 0x80 : 0);
    ok = ok && SDL_AudioStreamPut(stream, silence.data(), static_cast<int>(silence.size())) == 0;
    ok = ok && SDL_AudioStreamFlush(stream) == 0;
    drain(stream, out);
    return ok;
}

// Converts what SDL decoded to the mixer's format into out.
bool convert(const SDL_AudioSpec& format, const Uint8* buf, Uint32 len, std::vector<int16_t>& out,
             std::string* error) {
    // Effects last a second or two. What would take more than a minute at
    // 44.1 kHz stereo is refused before any of it is converted: an 8-bit mono
    // file at 8 kHz grows 22 times, so a 16 MB one would need 350 MB.
    const int in_frame = SDL_AUDIO_BITSIZE(format.format) / 8 * format.channels;
    const uint64_t in_frames = in_frame > 0 ? len / static_cast<uint64_t>(in_frame) : 0;
    const uint64_t out_frames = format.freq > 0 ? in_frames * Mixer::rate / static_cast<uint64_t>(format.freq) : 0;
    if (out_frames > static_cast<uint64_t>(max_effect_seconds) * Mixer::rate) {
        if (error) *error = "holds " + std::to_string(out_frames / Mixer::rate) + " seconds of sound; an effect is short";
        return false;
    }
    SDL_AudioStream* stream = SDL_NewAudioStream(format.format, format.channels, format.freq, AUDIO_S16SYS,
                                                 Mixer::channels, Mixer::rate);
    if (!stream) {
        if (error) *error = SDL_GetError();
        return false;
    }
    out.clear();
    out.reserve(static_cast<size_t>(out_frames + 64) * Mixer::channels);
    const bool ok = pour(stream, format, buf, len, in_frame, out);
    if (!ok && error) *error = SDL_GetError();
    SDL_FreeAudioStream(stream);
    const uint64_t frames = (in_frames * Mixer::rate + static_cast<uint64_t>(format.freq) / 2) / format.freq;
    out.resize(std::min<size_t>(out.size(), static_cast<size_t>(frames) * Mixer::channels));
    return ok;
}

}  // namespace

void drain(SDL_AudioStream* stream, std::vector<int16_t>& out) {
    int16_t piece[8192];
    int got;
    while ((got = SDL_AudioStreamGet(stream, piece, sizeof piece)) > 0)
        out.insert(out.end(), piece, piece + got / static_cast<int>(sizeof(int16_t)));
}

bool decode_wav(SDL_RWops* rw, std::vector<int16_t>& out, std::string* error) {
    if (!rw) {
        if (error) *error = SDL_GetError();
        return false;
    }
    const std::string refusal = claim_refusal(rw);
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
    const bool ok = convert(format, buf, len, out, error);
    SDL_FreeWAV(buf);
    return ok;
}

}  // namespace audio

}  // namespace kit
