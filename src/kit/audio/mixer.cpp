#include "mixer.h"

#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "../common/platform.h"

namespace kit {

namespace {

// 64-bit file positions on every platform (Windows' long is 32 bits).
int seek64(FILE* f, int64_t off, int whence) {
#ifdef _WIN32
    return _fseeki64(f, off, whence);
#else
    return fseeko(f, static_cast<off_t>(off), whence);
#endif
}

int64_t tell64(FILE* f) {
#ifdef _WIN32
    return _ftelli64(f);
#else
    return ftello(f);
#endif
}

// Where a decoder reads its Ogg bytes: a file of its own or a shared buffer.
struct Source {
    FILE* file = nullptr;
    std::shared_ptr<const std::vector<uint8_t>> mem;
    size_t pos = 0;
    int64_t end = -1;  // where the stream seems to end (-1: at its real end)

    static size_t read(void* ptr, size_t size, size_t n, void* self) {
        auto* s = static_cast<Source*>(self);
        if (size == 0) return 0;
        if (s->file) {
            if (s->end >= 0) {
                const int64_t at = tell64(s->file);
                n = at >= s->end ? 0 : std::min<size_t>(n, static_cast<size_t>(s->end - at) / size);
            }
            return std::fread(ptr, size, n, s->file);
        }
        const size_t limit = s->end >= 0 ? std::min<size_t>(s->mem->size(), static_cast<size_t>(s->end)) : s->mem->size();
        if (s->pos >= limit) return 0;
        const size_t avail = (limit - s->pos) / size;
        const size_t take = std::min(n, avail);
        std::memcpy(ptr, s->mem->data() + s->pos, take * size);
        s->pos += take * size;
        return take;
    }
    static int seek(void* self, ogg_int64_t off, int whence) {
        auto* s = static_cast<Source*>(self);
        if (s->file) {
            if (whence == SEEK_END && s->end >= 0) return seek64(s->file, s->end + off, SEEK_SET);
            return seek64(s->file, off, whence);
        }
        const int64_t size = s->end >= 0 ? std::min<int64_t>(s->end, static_cast<int64_t>(s->mem->size()))
                                         : static_cast<int64_t>(s->mem->size());
        int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(s->pos) : size;
        int64_t to = base + off;
        if (to < 0 || to > size) return -1;
        s->pos = static_cast<size_t>(to);
        return 0;
    }
    static long tell(void* self) {
        auto* s = static_cast<Source*>(self);
        return s->file ? static_cast<long>(tell64(s->file)) : static_cast<long>(s->pos);
    }
};

// Drains what a conversion stream holds into out.
void drain(SDL_AudioStream* stream, std::vector<int16_t>& out) {
    int16_t piece[8192];
    int got;
    while ((got = SDL_AudioStreamGet(stream, piece, sizeof piece)) > 0)
        out.insert(out.end(), piece, piece + got / static_cast<int>(sizeof(int16_t)));
}

struct Decoder {
    Source src;
    OggVorbis_File vf;
    bool open = false;
    SDL_AudioStream* conv = nullptr;  // only while a link is not 44.1 kHz stereo
    long link_rate = Mixer::rate;     // the format of the link being read
    int link_channels = Mixer::channels;
    std::vector<int16_t> pending;     // converted output of the link before
    size_t pending_at = 0;

    // Reads the links of a chained stream each in its own format: what the
    // conversion of the link before still holds is kept to be heard first.
    bool set_format(const vorbis_info* vi) {
        if (!vi || vi->channels < 1 || vi->rate < 1000 || vi->rate > 384000) return false;
        if (vi->rate == link_rate && vi->channels == link_channels) return true;
        if (conv) {
            SDL_AudioStreamFlush(conv);
            drain(conv, pending);
            SDL_FreeAudioStream(conv);
            conv = nullptr;
        }
        if (vi->rate != Mixer::rate || vi->channels != Mixer::channels) {
            conv = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(vi->channels), static_cast<int>(vi->rate),
                                      AUDIO_S16SYS, Mixer::channels, Mixer::rate);
            if (!conv) return false;
        }
        link_rate = vi->rate;
        link_channels = vi->channels;
        return true;
    }

    ~Decoder() {
        if (open) ov_clear(&vf);
        if (src.file) std::fclose(src.file);
        if (conv) SDL_FreeAudioStream(conv);
    }
};

}  // namespace

// Music decoded ahead of the audio thread: a ring with one writer (the
// feeder) and one reader (render). Frame counts only grow; their difference
// is what waits to be heard.
struct Mixer::Stream {
    std::unique_ptr<Decoder> dec;  // the feeder's alone once the stream is published
    std::atomic<bool> loop{false};
    std::atomic<int64_t> loop_frame{0};  // in the sound's own frames
    bool draining = false;               // the decoder reached the end; the converter still holds samples
    std::atomic<bool> ended{false};      // everything the decoder will give is in the ring
    std::vector<int16_t> ring = std::vector<int16_t>(static_cast<size_t>(Mixer::ahead_frames) * Mixer::channels);
    std::atomic<uint64_t> written{0};
    std::atomic<uint64_t> read{0};

    uint64_t room() const { return Mixer::ahead_frames - (written.load(std::memory_order_relaxed) - read.load(std::memory_order_acquire)); }
};

struct Mixer::Voice {
    bool active = false;
    bool loop = false;
    int64_t pos = 0;            // in-memory sounds: next frame to play
    int64_t loop_frame = 0;     // where a loop goes on, in the sound's own frames
    int fade = 0;               // frames left of a fade-out (stopped or replaced), 0 while it plays on
    std::shared_ptr<Stream> stream;  // streamed sounds
};

struct Mixer::Sound {
    std::string name;
    bool streamed = false;
    std::vector<int16_t> pcm;  // in-memory sounds: interleaved stereo at the mixer's rate
    std::string path;          // streamed sounds read from a file ...
    std::shared_ptr<const std::vector<uint8_t>> bytes;  // ... or from memory
    int64_t ogg_end = -1;      // where its Ogg pages stop (see ogg_pages_end)
    long src_rate = rate;
    int src_channels = channels;
    int64_t src_frames = 0;
    int64_t mixed_frames = 0;  // its length at the mixer's rate, every link counted at its own
    int loop_ms = 0;
    std::vector<Voice> voices;
    std::vector<Voice> tails;  // replaced voices fading out under their successors
    int next_voice = 0;
    std::unique_ptr<Decoder> spare;  // the decoder that proved the file at load, used by the first play
};

namespace {

constexpr int chunk_frames = 2048;
constexpr int64_t max_stream_seconds = 24 * 60 * 60;
constexpr int max_effect_seconds = 60;
// A voice stopped or replaced mid-sound fades out over this many frames
// (3 ms) rather than stepping to silence, which is heard as a click.
constexpr int fade_frames = 128;

std::unique_ptr<Decoder> open_decoder(const Mixer::Sound& s, std::string* error) {
    auto d = std::make_unique<Decoder>();
    if (s.bytes) {
        d->src.mem = s.bytes;
    } else {
        // Checked again at every open: the file may have been swapped for a
        // FIFO since it was loaded, and this open must never block.
        const std::string problem = data_file_problem(s.path, max_ogg_bytes);
        if (!problem.empty()) {
            if (error) *error = problem;
            return nullptr;
        }
        d->src.file = kit::open_file(s.path, "rb");
        if (!d->src.file) {
            if (error) *error = "cannot open the file";
            return nullptr;
        }
    }
    d->src.end = s.ogg_end;
    ov_callbacks cb{Source::read, Source::seek, nullptr, Source::tell};
    if (ov_open_callbacks(&d->src, &d->vf, nullptr, 0, cb) != 0) {
        if (error) *error = "not an Ogg Vorbis file";
        return nullptr;
    }
    d->open = true;
    vorbis_info* vi = ov_info(&d->vf, -1);
    if (!vi || vi->channels < 1 || vi->rate < 1000 || vi->rate > 384000) {
        if (error) *error = "unusable Vorbis stream";
        return nullptr;
    }
    if (!d->set_format(vi)) {
        if (error) *error = "cannot convert its channel layout";
        return nullptr;
    }
    return d;
}


// The Ogg page checksum (CRC-32, polynomial 0x04C11DB7, not reflected) of
// page bytes, with the page's own checksum field counted as zero.
uint32_t ogg_page_crc(const uint8_t* page, size_t size) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i << 24;
            for (int b = 0; b < 8; ++b) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = i >= 22 && i < 26 ? 0 : page[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

// What a first pass over an Ogg file found.
struct OggLayout {
    int64_t end = 0;  // after the last good page
    int links = 0;    // pages that begin a stream: the links of a chain
};

// Where the good Ogg pages of a stream stop, and how many streams begin in
// them. After the end of a stream a page is good when its checksum holds;
// bytes that are not a good
// page (junk appended to a file, a damaged page) are stepped over to the
// next capture pattern. Whatever follows the last good page is hidden from
// the decoder, whose search for the last page reads it again for every step
// back: minutes for tens of megabytes. This pass reads each byte once, in
// order, a window at a time, however the junk is made (a run of "OggS" too).
// `fetch(at, need, &avail)` gives the bytes from `at`: at least `need` of
// them where the stream holds that many, `avail` in all.
template <typename Fetch>
OggLayout ogg_layout(int64_t size, Fetch fetch) {
    OggLayout out;
    int64_t at = 0;
    size_t avail = 0;
    bool after_end = false;  // the last good page ended a stream
    while (at + 27 <= size) {
        const uint8_t* h = fetch(at, 27 + 255, &avail);
        if (!h) break;
        bool page = avail >= 27 && std::memcmp(h, "OggS", 4) == 0 && h[4] == 0 && avail >= 27u + h[26];
        int64_t next = 0;
        if (page) {
            const int segments = h[26];
            const uint8_t flags = h[5];  // before a fetch below moves the window
            int64_t body = 0;
            for (int k = 0; k < segments; ++k) body += h[27 + k];
            const int64_t length = 27 + segments + body;
            next = at + length;
            if (next > size) {
                // A last page cut short: the decoder judges it.
                out.end = size;
                return out;
            }
            // Pages up to a stream's end are the decoder's to judge as it
            // reads them; after an end-of-stream page only a page whose
            // checksum holds is taken (the next link of a chain), so that
            // junk made of page-shaped bytes is not.
            if (after_end) {
                const uint8_t* whole = fetch(at, static_cast<size_t>(length), &avail);
                page = whole && avail >= static_cast<size_t>(length) &&
                       ogg_page_crc(whole, static_cast<size_t>(length)) ==
                           (whole[22] | whole[23] << 8 | whole[24] << 16 | static_cast<uint32_t>(whole[25]) << 24);
            }
            if (page && (flags & 0x02)) ++out.links;
            if (page) after_end = (flags & 0x04) != 0;
        }
        if (page) {
            at = out.end = next;
            continue;
        }
        // Not a good page here: on to the next capture pattern.
        int64_t found = -1;
        for (int64_t from = at + 1; found < 0 && from + 4 <= size;) {
            const uint8_t* p = fetch(from, 4, &avail);
            if (!p || avail < 4) break;
            const uint8_t* hit = nullptr;
            for (const uint8_t* q = p; q + 4 <= p + avail; ++q) {
                q = static_cast<const uint8_t*>(std::memchr(q, 'O', static_cast<size_t>(p + avail - q)));
                if (!q || q + 4 > p + avail) break;
                if (std::memcmp(q, "OggS", 4) == 0) {
                    hit = q;
                    break;
                }
            }
            if (hit) found = from + (hit - p);
            else from += static_cast<int64_t>(avail) - 3;
        }
        if (found < 0) break;
        at = found;
    }
    if (out.end == 0) out.end = size;
    return out;
}

OggLayout ogg_layout(const std::vector<uint8_t>& bytes) {
    const int64_t size = static_cast<int64_t>(bytes.size());
    return ogg_layout(size, [&](int64_t at, size_t, size_t* avail) -> const uint8_t* {
        if (at < 0 || at >= size) return nullptr;
        *avail = static_cast<size_t>(size - at);
        return bytes.data() + at;
    });
}

OggLayout ogg_layout(FILE* f) {
    OggLayout none;
    if (seek64(f, 0, SEEK_END) != 0) return none;
    const int64_t size = tell64(f);
    // A window of the file, read afresh only when a request runs past it, so
    // the pass reads the file once from start to end.
    std::vector<uint8_t> window;
    int64_t window_at = 0;
    return ogg_layout(size, [&](int64_t at, size_t need, size_t* avail) -> const uint8_t* {
        if (at < 0 || at >= size) return nullptr;
        const int64_t held_end = window_at + static_cast<int64_t>(window.size());
        const int64_t want_end = std::min<int64_t>(size, at + static_cast<int64_t>(need));
        if (at < window_at || want_end > held_end) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(size - at, std::max<int64_t>(need, 1 << 20)));
            window.resize(n);
            if (seek64(f, at, SEEK_SET) != 0 || std::fread(window.data(), 1, n, f) != n) {
                window.clear();
                return nullptr;
            }
            window_at = at;
        }
        *avail = static_cast<size_t>(window_at + static_cast<int64_t>(window.size()) - at);
        return window.data() + (at - window_at);
    });
}

// A track is one stream, rarely a short chain of them. The decoder sets up
// every link when the file opens: tens of thousands of tiny links (a crafted
// file) took seconds and hundreds of megabytes there.
constexpr int max_links = 64;

bool links_ok(const OggLayout& layout, std::string* error) {
    if (layout.links <= max_links) return true;
    if (error) *error = "chains " + std::to_string(layout.links) + " streams; a track is one or a few";
    return false;
}

uint32_t le16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

// What a WAV's header promises, read from its chunks before any of it is
// decoded: SDL decodes a compressed file whole before the kit sees its
// length, and an ADPCM file grows four times as it does.
struct WavClaim {
    double seconds = -1;         // -1: the header does not tell; judged after decoding
    uint64_t decoded_bytes = 0;  // what SDL's decoding of a compressed file holds
};

WavClaim wav_claim(SDL_RWops* rw) {
    WavClaim claim;
    uint8_t riff[12];
    if (SDL_RWread(rw, riff, 1, sizeof riff) != sizeof riff) return claim;
    uint32_t tag = 0, rate = 0, channels = 0, block_align = 0, samples_per_block = 0;
    bool have_format = false;
    for (int chunk = 0; chunk < 4096; ++chunk) {
        uint8_t h[8];
        if (SDL_RWread(rw, h, 1, sizeof h) != sizeof h) return claim;
        const uint32_t length = le32(h + 4);
        const Sint64 body = SDL_RWtell(rw);
        if (std::memcmp(h, "fmt ", 4) == 0) {
            uint8_t f[20] = {};
            const size_t got = SDL_RWread(rw, f, 1, std::min<uint32_t>(length, sizeof f));
            if (got < 16) return claim;
            tag = le16(f);
            channels = le16(f + 2);
            rate = le32(f + 4);
            block_align = le16(f + 12);
            if (got >= 20 && le16(f + 16) >= 2) samples_per_block = le16(f + 18);
            have_format = true;
        } else if (std::memcmp(h, "data", 4) == 0) {
            if (!have_format || rate == 0 || block_align == 0) return claim;
            const uint64_t blocks = length / block_align;
            // MS and IMA ADPCM: a block holds samples_per_block frames,
            // decoded to 16 bits a sample.
            const bool adpcm = tag == 0x0002 || tag == 0x0011;
            const uint64_t frames = adpcm ? blocks * std::max<uint32_t>(samples_per_block, 1) : blocks;
            claim.seconds = static_cast<double>(frames) / rate;
            if (adpcm) claim.decoded_bytes = frames * channels * 2;
            return claim;
        }
        if (body < 0 || SDL_RWseek(rw, body + length + (length & 1), RW_SEEK_SET) < 0) return claim;
    }
    return claim;
}

bool decode_wav(SDL_RWops* rw, std::vector<int16_t>& out, std::string* error) {
    if (!rw) {
        if (error) *error = SDL_GetError();
        return false;
    }
    const WavClaim claim = wav_claim(rw);
    std::string refusal;
    if (claim.seconds > max_effect_seconds)
        refusal = "holds " + std::to_string(static_cast<int64_t>(claim.seconds)) + " seconds of sound; an effect is short";
    else if (claim.decoded_bytes > static_cast<uint64_t>(max_wav_bytes))
        refusal = "decodes to " + std::to_string(claim.decoded_bytes >> 20) + " MB; an effect is small";
    else if (SDL_RWseek(rw, 0, RW_SEEK_SET) != 0)
        refusal = SDL_GetError();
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
    // Effects last a second or two. What would take more than a minute at
    // 44.1 kHz stereo is refused before any of it is converted: an 8-bit mono
    // file at 8 kHz grows 22 times, so a 16 MB one would need 350 MB.
    const int in_frame = SDL_AUDIO_BITSIZE(format.format) / 8 * format.channels;
    const uint64_t in_frames = in_frame > 0 ? len / static_cast<uint64_t>(in_frame) : 0;
    const uint64_t out_frames = format.freq > 0 ? in_frames * Mixer::rate / static_cast<uint64_t>(format.freq) : 0;
    if (out_frames > static_cast<uint64_t>(max_effect_seconds) * Mixer::rate) {
        if (error) *error = "holds " + std::to_string(out_frames / Mixer::rate) + " seconds of sound; an effect is short";
        SDL_FreeWAV(buf);
        return false;
    }
    SDL_AudioStream* stream = SDL_NewAudioStream(format.format, format.channels, format.freq, AUDIO_S16SYS,
                                                 Mixer::channels, Mixer::rate);
    if (!stream) {
        if (error) *error = SDL_GetError();
        SDL_FreeWAV(buf);
        return false;
    }
    // Converted in pieces through a stream that carries the resampler's
    // state across them: memory stays the size of the result, not a multiple
    // of the file.
    out.clear();
    out.reserve(static_cast<size_t>(out_frames + 64) * Mixer::channels);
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
    if (!ok && error) *error = SDL_GetError();
    SDL_FreeAudioStream(stream);
    SDL_FreeWAV(buf);
    const uint64_t frames = (in_frames * Mixer::rate + static_cast<uint64_t>(format.freq) / 2) / format.freq;
    out.resize(std::min<size_t>(out.size(), static_cast<size_t>(frames) * Mixer::channels));
    return ok;
}

bool has_prefix(const uint8_t* p, size_t n, const char* magic, size_t at = 0) {
    const size_t m = std::strlen(magic);
    return n >= at + m && std::memcmp(p + at, magic, m) == 0;
}

// The sum of the voices to one sample. Up to three quarters of full scale it
// is left exactly as it is (one track or effect never reaches it, and the
// loop seam stays bit for bit); above, a knee bends it towards full scale,
// which it nears but never reaches, so seven effects and the music at once
// neither wrap nor flatten into a hard clip.
int16_t soft_limit(int32_t x) {
    constexpr int32_t knee = 24576;
    constexpr double room = 32767.0 - knee;
    const int32_t mag = x < 0 ? -x : x;
    if (mag <= knee) return static_cast<int16_t>(x);
    const double over = (mag - knee) / room;
    const double bent = knee + room * over / (1.0 + over);
    const int32_t y = static_cast<int32_t>(bent);
    return static_cast<int16_t>(x < 0 ? -y : y);
}

void add_samples(int32_t* acc, const int16_t* src, int samples) {
    for (int i = 0; i < samples; ++i) acc[i] += src[i];
}

// Mixes an in-memory voice; false once it has finished.
bool render_pcm(Mixer::Voice& v, const Mixer::Sound& s, int32_t* acc, int frames) {
    const int64_t total = static_cast<int64_t>(s.pcm.size() / Mixer::channels);
    int done = 0;
    while (done < frames) {
        if (v.pos >= total) {
            if (!v.loop || total == 0 || v.loop_frame >= total) return false;
            v.pos = v.loop_frame;
        }
        const int take = static_cast<int>(std::min<int64_t>(frames - done, total - v.pos));
        add_samples(acc + done * Mixer::channels, s.pcm.data() + v.pos * Mixer::channels, take * Mixer::channels);
        v.pos += take;
        done += take;
    }
    return true;
}

// Decodes up to `frames` frames of a stream into out; fewer only when the
// stream has finished (*finished is then set). Runs on the feeder, never on
// the audio thread.
int decode(Mixer::Stream& st, int16_t* out, int frames, bool* finished) {
    Decoder* d = st.dec.get();
    *finished = true;
    if (!d) return 0;
    const int big_endian = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0;
    const bool loop = st.loop.load(std::memory_order_relaxed);
    int16_t buf[chunk_frames * 8];
    int done = 0;
    int empty_turns = 0;  // a loop that yields nothing must not spin forever
    int wraps = 0;
    auto put = [&](const int16_t* from, int samples) {
        std::memcpy(out + done * Mixer::channels, from, static_cast<size_t>(samples) * sizeof(int16_t));
        done += samples / Mixer::channels;
    };
    while (done < frames) {
        if (d->pending_at < d->pending.size()) {
            const size_t take = std::min(static_cast<size_t>(frames - done) * Mixer::channels,
                                         d->pending.size() - d->pending_at);
            put(d->pending.data() + d->pending_at, static_cast<int>(take));
            d->pending_at += take;
            if (d->pending_at == d->pending.size()) {
                d->pending.clear();
                d->pending_at = 0;
            }
            continue;
        }
        if (d->conv) {
            const int avail = SDL_AudioStreamAvailable(d->conv) / static_cast<int>(sizeof(int16_t) * Mixer::channels);
            if (avail > 0) {
                const int want = std::min({avail, frames - done, chunk_frames});
                const int got = SDL_AudioStreamGet(d->conv, buf, want * static_cast<int>(sizeof(int16_t)) * Mixer::channels);
                if (got <= 0) return done;
                const int got_frames = got / static_cast<int>(sizeof(int16_t) * Mixer::channels);
                put(buf, got_frames * Mixer::channels);
                if (got_frames > 0) empty_turns = 0;
                continue;
            }
            if (st.draining) return done;
        }
        // Turns that yield no frame (an end, a hole, a link too short to make
        // one frame) are counted: a loop over such a stretch ends the voice
        // rather than spinning here forever.
        if (++empty_turns > 64) return done;
        const int room_bytes = d->conv ? static_cast<int>(sizeof buf)
                                       : (frames - done) * static_cast<int>(sizeof(int16_t)) * Mixer::channels;
        int bitstream = 0;
        const long n = ov_read(&d->vf, reinterpret_cast<char*>(buf), std::min(room_bytes, static_cast<int>(sizeof buf)),
                               big_endian, 2, 1, &bitstream);
        if (n == 0) {
            if (loop) {
                // A real loop comes round once in a call, rarely twice; one
                // that comes round again and again loops over a stretch of a
                // few samples (a fuzzed file's one-sample link) and ends.
                if (++wraps > 8 || ov_pcm_seek(&d->vf, st.loop_frame.load(std::memory_order_relaxed)) != 0) return done;
                continue;
            }
            if (!d->conv) return done;
            SDL_AudioStreamFlush(d->conv);
            st.draining = true;
            continue;
        }
        if (n < 0) continue;  // a hole in the stream: skip it
        // A chained stream's links may differ in rate and channels.
        if (!d->set_format(ov_info(&d->vf, bitstream))) return done;
        if (d->conv) {
            SDL_AudioStreamPut(d->conv, buf, static_cast<int>(n));
        } else {
            // The read may have been sized for a converted link before this
            // one: what does not fit this call waits in pending.
            const int got_frames = static_cast<int>(n) / static_cast<int>(sizeof(int16_t) * Mixer::channels);
            const int fit = std::min(got_frames, frames - done);
            put(buf, fit * Mixer::channels);
            d->pending.insert(d->pending.end(), buf + fit * Mixer::channels, buf + got_frames * Mixer::channels);
            if (got_frames > 0) empty_turns = 0;
        }
    }
    *finished = false;
    return done;
}

// Decodes into a stream's ring until it is full, or `limit` frames were
// added, or the stream has ended; the frames added.
int64_t fill(Mixer::Stream& st, int64_t limit) {
    int16_t piece[chunk_frames * Mixer::channels];
    int64_t added = 0;
    while (added < limit && !st.ended.load(std::memory_order_relaxed)) {
        const int want = static_cast<int>(std::min<int64_t>({static_cast<int64_t>(st.room()), chunk_frames, limit - added}));
        if (want <= 0) break;
        bool finished = false;
        const int got = decode(st, piece, want, &finished);
        const uint64_t w = st.written.load(std::memory_order_relaxed);
        for (int i = 0; i < got;) {
            const size_t at = static_cast<size_t>((w + static_cast<uint64_t>(i)) % Mixer::ahead_frames);
            const int run = std::min(got - i, Mixer::ahead_frames - static_cast<int>(at));
            std::memcpy(&st.ring[at * Mixer::channels], piece + i * Mixer::channels,
                        static_cast<size_t>(run) * Mixer::channels * sizeof(int16_t));
            i += run;
        }
        st.written.store(w + static_cast<uint64_t>(got), std::memory_order_release);
        added += got;
        // Only after its last frames are in, so render() never ends a voice
        // with frames still to hear.
        if (finished) st.ended.store(true, std::memory_order_release);
    }
    return added;
}

// Mixes a streamed voice from what was decoded ahead: a copy, never a read
// or a decode. False once it has finished; a buffer found short of a stream
// still decoding is a gap, counted, and the voice plays on.
bool render_stream(Mixer::Stream& st, int32_t* acc, int frames, std::atomic<int64_t>& underruns) {
    const bool ended = st.ended.load(std::memory_order_acquire);
    const uint64_t w = st.written.load(std::memory_order_acquire);
    const uint64_t r = st.read.load(std::memory_order_relaxed);
    const int take = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(frames), w - r));
    for (int i = 0; i < take;) {
        const size_t at = static_cast<size_t>((r + static_cast<uint64_t>(i)) % Mixer::ahead_frames);
        const int run = std::min(take - i, Mixer::ahead_frames - static_cast<int>(at));
        add_samples(acc + i * Mixer::channels, &st.ring[at * Mixer::channels], run * Mixer::channels);
        i += run;
    }
    st.read.store(r + static_cast<uint64_t>(take), std::memory_order_release);
    if (take == frames) return true;
    if (ended) return false;
    underruns.fetch_add(1, std::memory_order_relaxed);
    return true;
}

}  // namespace

Mixer::Mixer(LockFn lock) : lock_(std::move(lock)), accum_(static_cast<size_t>(chunk_frames) * channels) {}

Mixer::~Mixer() {
    stop_feeding();
    release_all();
}

void Mixer::locked(const std::function<void()>& f) {
    if (lock_) lock_(true);
    f();
    if (lock_) lock_(false);
}

Mixer::Sound* Mixer::find(int handle) const {
    auto it = sounds_.find(handle);
    return it == sounds_.end() ? nullptr : it->second.get();
}

int Mixer::load(const std::string& path, int voices, std::string* error) {
    const std::string problem = data_file_problem(path, max_ogg_bytes);
    if (!problem.empty()) {
        if (error) *error = problem;
        return -1;
    }
    FILE* f = kit::open_file(path, "rb");
    if (!f) {
        if (error) *error = "cannot open the file";
        return -1;
    }
    uint8_t head[12] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    const OggLayout layout = has_prefix(head, n, "OggS") ? ogg_layout(f) : OggLayout{};
    std::fclose(f);

    auto s = std::make_unique<Sound>();
    s->name = path;
    if (voices < 1) voices = 1;
    if (has_prefix(head, n, "OggS")) {
        if (!links_ok(layout, error)) return -1;
        s->streamed = true;
        s->path = path;
        s->ogg_end = layout.end;
    } else if (has_prefix(head, n, "RIFF") && has_prefix(head, n, "WAVE", 8)) {
        const std::string too_large = data_file_problem(path, max_wav_bytes);
        if (!too_large.empty()) {
            if (error) *error = too_large;
            return -1;
        }
        if (!decode_wav(SDL_RWFromFile(path.c_str(), "rb"), s->pcm, error)) return -1;
    } else {
        if (error) *error = "neither a WAV nor an Ogg Vorbis file";
        return -1;
    }
    return add(std::move(s), voices, error);
}

int Mixer::load_memory(const std::string& name, const std::vector<uint8_t>& bytes, int voices, std::string* error) {
    auto s = std::make_unique<Sound>();
    s->name = name;
    if (voices < 1) voices = 1;
    if (has_prefix(bytes.data(), bytes.size(), "OggS")) {
        const OggLayout layout = ogg_layout(bytes);
        if (!links_ok(layout, error)) return -1;
        s->streamed = true;
        s->bytes = std::make_shared<const std::vector<uint8_t>>(bytes);
        s->ogg_end = layout.end;
    } else if (has_prefix(bytes.data(), bytes.size(), "RIFF") && has_prefix(bytes.data(), bytes.size(), "WAVE", 8)) {
        if (!decode_wav(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), s->pcm, error)) return -1;
    } else {
        if (error) *error = "neither a WAV nor an Ogg Vorbis file";
        return -1;
    }
    return add(std::move(s), voices, error);
}

int Mixer::add(std::unique_ptr<Sound> s, int voices, std::string* error) {
    if (s->streamed) {
        s->spare = open_decoder(*s, error);
        if (!s->spare) return -1;
        vorbis_info* vi = ov_info(&s->spare->vf, -1);
        s->src_rate = vi->rate;
        s->src_channels = vi->channels;
        const ogg_int64_t total = ov_pcm_total(&s->spare->vf, -1);
        s->src_frames = total > 0 ? total : 0;
        if (s->src_frames == 0) {
            if (error) *error = "no samples";
            return -1;
        }
        // The length is what the last page claims. A claim beyond a day of
        // sound is no music of this game's (its files hold minutes), and
        // would overflow the frame arithmetic (2^62 samples was found by
        // fuzzing), so it is refused here once and for all.
        if (s->src_frames / s->src_rate > max_stream_seconds) {
            if (error) *error = "claims " + std::to_string(s->src_frames / s->src_rate) + " seconds of sound";
            return -1;
        }
        // Links of a chained stream may differ in rate: each is counted at
        // its own (each was checked above, within the whole's claim).
        for (int link = 0; link < ov_streams(&s->spare->vf); ++link) {
            const vorbis_info* li = ov_info(&s->spare->vf, link);
            const ogg_int64_t frames = ov_pcm_total(&s->spare->vf, link);
            if (!li || li->rate < 1000 || frames < 0 || frames / li->rate > max_stream_seconds) {
                if (error) *error = "a link of the stream is unusable";
                return -1;
            }
            s->mixed_frames += frames * rate / li->rate;
        }
    } else {
        s->src_frames = static_cast<int64_t>(s->pcm.size() / channels);
        s->mixed_frames = s->src_frames;
    }
    s->voices.resize(static_cast<size_t>(voices));
    const int h = next_handle_++;
    locked([&] { sounds_.emplace(h, std::move(s)); });
    return h;
}

int Mixer::release(int handle) {
    std::unique_ptr<Sound> gone;
    locked([&] {
        auto it = sounds_.find(handle);
        if (it == sounds_.end()) return;
        gone = std::move(it->second);
        sounds_.erase(it);
    });
    return gone ? 0 : -1;  // `gone` is freed here, outside the lock
}

void Mixer::release_all() {
    std::map<int, std::unique_ptr<Sound>> gone;
    locked([&] { gone.swap(sounds_); });
}

int Mixer::set_loop_ms(int handle, int ms) {
    Sound* s = find(handle);
    if (!s) return -1;
    s->loop_ms = ms;  // read only by play(), on this thread
    return 0;
}

// Frames a new stream decodes before it is handed over, so that its first
// moment never waits on the feeder's next turn (93 ms at 44.1 kHz).
constexpr int64_t primed_frames = 2 * chunk_frames;

std::shared_ptr<Mixer::Stream> Mixer::start_stream(Sound& s, bool loop, int64_t loop_frame) {
    auto st = std::make_shared<Stream>();
    st->dec = s.spare ? std::move(s.spare) : open_decoder(s, nullptr);
    if (!st->dec) return nullptr;
    st->loop = loop;
    st->loop_frame = loop_frame;
    fill(*st, primed_frames);
    std::vector<std::shared_ptr<Stream>> gone;
    {
        std::lock_guard<std::mutex> g(streams_mutex_);
        prune(gone);
        streams_.push_back(st);
    }
    wake_.notify_one();
    return st;  // `gone` closes its decoders here, on this thread
}

// Moves out the streams no voice holds any more, to be freed by the caller
// outside the lock. Called with streams_mutex_ held.
void Mixer::prune(std::vector<std::shared_ptr<Stream>>& gone) {
    std::vector<std::shared_ptr<Stream>> kept;
    for (auto& st : streams_) (st.use_count() == 1 ? gone : kept).push_back(std::move(st));
    streams_.swap(kept);
}

int64_t Mixer::feed() {
    std::lock_guard<std::mutex> one(feed_mutex_);
    std::vector<std::shared_ptr<Stream>> live, gone;
    {
        std::lock_guard<std::mutex> g(streams_mutex_);
        prune(gone);
        live = streams_;
    }
    gone.clear();
    int64_t added = 0;
    for (const auto& st : live) added += fill(*st, ahead_frames);
    return added;
}

void Mixer::start_feeding() {
    if (feeder_.joinable()) return;
    {
        std::lock_guard<std::mutex> g(streams_mutex_);
        stopping_ = false;
    }
    feeder_ = std::thread([this] { feeder_loop(); });
}

void Mixer::stop_feeding() {
    if (!feeder_.joinable()) return;
    {
        std::lock_guard<std::mutex> g(streams_mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    feeder_.join();
}

// A device asks for 1024 frames every 23 ms; a buffer a third of a second
// long, topped up every 8 ms, leaves a slow read 300 ms before it is heard.
void Mixer::feeder_loop() {
    std::unique_lock<std::mutex> lk(streams_mutex_);
    while (!stopping_) {
        lk.unlock();
        feed();
        lk.lock();
        if (!stopping_) wake_.wait_for(lk, std::chrono::milliseconds(8));
    }
}

int Mixer::play(int handle, int play_type, int from_top) {
    Sound* s = find(handle);
    if (!s) return -1;
    const size_t index = static_cast<size_t>(s->next_voice);
    s->next_voice = (s->next_voice + 1) % static_cast<int>(s->voices.size());
    const bool loop = play_type == play_loop;
    int64_t loop_frame = static_cast<int64_t>(s->loop_ms) * s->src_rate / 1000;
    if (loop_frame < 0 || loop_frame >= s->src_frames) loop_frame = 0;

    // A streamed voice restarts on a fresh stream, opened and primed here,
    // outside the lock; the audio thread only ever sees the swap.
    std::shared_ptr<Stream> fresh;
    Voice& v = s->voices[index];
    if (s->streamed) {
        std::shared_ptr<Stream> current;
        locked([&] { current = v.stream; });
        if (from_top || !current || current->ended.load(std::memory_order_acquire)) {
            fresh = start_stream(*s, loop, loop_frame);
            if (!fresh) return -1;
        } else {
            // Played on where it is: only how it ends changes.
            current->loop.store(loop, std::memory_order_relaxed);
            current->loop_frame.store(loop_frame, std::memory_order_relaxed);
        }
    }
    std::vector<Voice> dropped;
    locked([&] {
        // What the voice was still sounding fades out under the new start.
        if (v.active && v.fade == 0 && (from_top || fresh)) {
            Voice tail;
            tail.active = true;
            tail.loop = v.loop;
            tail.pos = v.pos;
            tail.loop_frame = v.loop_frame;
            tail.fade = fade_frames;
            tail.stream = v.stream;
            s->tails.push_back(std::move(tail));
            // A fade lasts 3 ms; more tails than voices means nothing is
            // rendering (no device), and they would pile up play after play.
            if (s->tails.size() > s->voices.size()) {
                dropped.push_back(std::move(s->tails.front()));
                s->tails.erase(s->tails.begin());
            }
        }
        if (fresh) std::swap(v.stream, fresh);
        v.fade = 0;
        if (from_top || (!s->streamed && v.pos >= s->src_frames)) v.pos = 0;
        v.loop = loop;
        v.loop_frame = loop_frame;
        v.active = true;
    });
    return 0;  // the replaced stream, if any, is let go here
}

int Mixer::stop(int handle) {
    Sound* s = find(handle);
    if (!s) return -1;
    locked([&] {
        for (Voice& v : s->voices)
            if (v.active && v.fade == 0) v.fade = fade_frames;
    });
    return 0;
}

// Mixes one voice into n frames of the sum; a fading one through a scratch
// buffer, scaled down to silence over its last frames.
void Mixer::render_voice(Sound& s, Voice& v, int n) {
    if (!v.active) return;
    if (s.streamed && !v.stream) {
        v.active = false;
        return;
    }
    if (v.fade == 0) {
        const bool more = s.streamed ? render_stream(*v.stream, accum_.data(), n, underruns_)
                                     : render_pcm(v, s, accum_.data(), n);
        if (!more) v.active = false;
        return;
    }
    const int frames = std::min(n, v.fade);
    scratch_.assign(static_cast<size_t>(frames) * channels, 0);
    const bool more = s.streamed ? render_stream(*v.stream, scratch_.data(), frames, underruns_)
                                 : render_pcm(v, s, scratch_.data(), frames);
    for (int i = 0; i < frames; ++i) {
        const int64_t gain = v.fade - i - 1;  // fade_frames - 1 down to 0
        for (int c = 0; c < channels; ++c) {
            const size_t k = static_cast<size_t>(i) * channels + static_cast<size_t>(c);
            accum_[k] += static_cast<int32_t>(scratch_[k] * gain / fade_frames);
        }
    }
    v.fade -= frames;
    if (!more || v.fade == 0) {
        v.active = false;
        v.fade = 0;
    }
}

void Mixer::render(int16_t* out, int frames) {
    while (frames > 0) {
        const int n = std::min(frames, static_cast<int>(chunk_frames));
        std::fill(accum_.begin(), accum_.begin() + n * channels, 0);
        for (auto& kv : sounds_) {
            Sound& s = *kv.second;
            for (Voice& v : s.voices) render_voice(s, v, n);
            for (Voice& t : s.tails) render_voice(s, t, n);
            s.tails.erase(std::remove_if(s.tails.begin(), s.tails.end(), [](const Voice& t) { return !t.active; }),
                          s.tails.end());
        }
        for (int i = 0; i < n * channels; ++i)
            out[i] = soft_limit(accum_[static_cast<size_t>(i)]);
        out += n * channels;
        frames -= n;
    }
}

bool Mixer::is_playing(int handle) const { return voices_playing(handle) > 0; }

int Mixer::voices_playing(int handle) const {
    Sound* s = find(handle);
    if (!s) return 0;
    int n = 0;
    const_cast<Mixer*>(this)->locked([&] {
        for (const Voice& v : s->voices) n += v.active && v.fade == 0;
    });
    return n;
}

int64_t Mixer::frames_ahead(int handle) const {
    Sound* s = find(handle);
    if (!s) return 0;
    int64_t n = 0;
    const_cast<Mixer*>(this)->locked([&] {
        for (const Voice& v : s->voices)
            if (v.active && v.stream)
                n += static_cast<int64_t>(v.stream->written.load(std::memory_order_acquire) -
                                          v.stream->read.load(std::memory_order_acquire));
    });
    return n;
}

int64_t Mixer::underruns() const { return underruns_.load(std::memory_order_relaxed); }

int64_t Mixer::length_frames(int handle) const {
    Sound* s = find(handle);
    if (!s) return -1;
    return s->mixed_frames;
}

}  // namespace kit
