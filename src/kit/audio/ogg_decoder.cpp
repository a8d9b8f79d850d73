#include "ogg_decoder.h"

#include <algorithm>
#include <cstring>

#include "../common/platform.h"
#include "mixer_parts.h"
#include "ogg_pages.h"
#include "wav.h"

namespace kit {

namespace audio {

size_t Source::read(void* ptr, size_t size, size_t n, void* self) {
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

int Source::seek(void* self, ogg_int64_t off, int whence) {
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

long Source::tell(void* self) {
    auto* s = static_cast<Source*>(self);
    return s->file ? static_cast<long>(tell64(s->file)) : static_cast<long>(s->pos);
}

bool Decoder::set_format(const vorbis_info* vi) {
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

Decoder::~Decoder() {
    if (open) ov_clear(&vf);
    if (src.file) std::fclose(src.file);
    if (conv) SDL_FreeAudioStream(conv);
}

namespace {

// Points the decoder's source at the sound's bytes or opens its file.
bool open_source(Decoder& d, const Mixer::Sound& s, std::string* error) {
    if (s.bytes) {
        d.src.mem = s.bytes;
        return true;
    }
    // Checked again at every open: the file may have been swapped for a
    // FIFO since it was loaded, and this open must never block.
    const std::string problem = data_file_problem(s.path, max_ogg_bytes);
    if (!problem.empty()) {
        if (error) *error = problem;
        return false;
    }
    d.src.file = kit::open_file(s.path, "rb");
    if (!d.src.file) {
        if (error) *error = "cannot open the file";
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<Decoder> open_decoder(const Mixer::Sound& s, std::string* error) {
    auto d = std::make_unique<Decoder>();
    if (!open_source(*d, s, error)) return nullptr;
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

namespace {

constexpr int frame_bytes = static_cast<int>(sizeof(int16_t)) * Mixer::channels;

// One call of decode(): where its frames go, and what it has met so far.
struct Decoding {
    Decoding(Mixer::Stream& stream, int16_t* to, int wanted)
        : st(stream), d(*stream.dec), out(to), frames(wanted), loop(stream.loop.load(std::memory_order_relaxed)) {}

    Mixer::Stream& st;
    Decoder& d;
    int16_t* out;
    int frames;
    bool loop;
    int done = 0;
    int empty_turns = 0;  // a loop that yields nothing must not spin forever
    int wraps = 0;
    int16_t buf[chunk_frames * 8];  // left unset: every read fills what it uses

    void put(const int16_t* from, int samples) {
        std::memcpy(out + done * Mixer::channels, from, static_cast<size_t>(samples) * sizeof(int16_t));
        done += samples / Mixer::channels;
    }
};

// What a step of the call did: nothing (the next step is tried), a turn of
// its loop (it starts again from the first step), or the end of the call.
enum class Step { skip, turn, stop };

// Hands on what the link before left converted.
Step take_pending(Decoding& c) {
    Decoder& d = c.d;
    if (d.pending_at >= d.pending.size()) return Step::skip;
    const size_t take = std::min(static_cast<size_t>(c.frames - c.done) * Mixer::channels,
                                 d.pending.size() - d.pending_at);
    c.put(d.pending.data() + d.pending_at, static_cast<int>(take));
    d.pending_at += take;
    if (d.pending_at == d.pending.size()) {
        d.pending.clear();
        d.pending_at = 0;
    }
    return Step::turn;
}

// Hands on what the converter of a link not at the mixer's format holds.
Step take_converted(Decoding& c) {
    SDL_AudioStream* conv = c.d.conv;
    if (!conv) return Step::skip;
    const int avail = SDL_AudioStreamAvailable(conv) / frame_bytes;
    if (avail <= 0) return c.st.draining ? Step::stop : Step::skip;
    const int want = std::min({avail, c.frames - c.done, chunk_frames});
    const int got = SDL_AudioStreamGet(conv, c.buf, want * frame_bytes);
    if (got <= 0) return Step::stop;
    const int got_frames = got / frame_bytes;
    c.put(c.buf, got_frames * Mixer::channels);
    if (got_frames > 0) c.empty_turns = 0;
    return Step::turn;
}

// The decoder is at the stream's end: a loop seeks back to its point; else
// the converter is flushed, to be drained by the turns after.
Step at_end(Decoding& c) {
    if (c.loop) {
        // A real loop comes round once in a call, rarely twice; one that
        // comes round again and again loops over a stretch of a few samples
        // (a fuzzed file's one-sample link) and ends.
        if (++c.wraps > 8 || ov_pcm_seek(&c.d.vf, c.st.loop_frame.load(std::memory_order_relaxed)) != 0)
            return Step::stop;
        return Step::turn;
    }
    if (!c.d.conv) return Step::stop;
    SDL_AudioStreamFlush(c.d.conv);
    c.st.draining = true;
    return Step::turn;
}

// Hands on `bytes` just read: into the converter, or straight out.
void take_read(Decoding& c, long bytes) {
    if (c.d.conv) {
        SDL_AudioStreamPut(c.d.conv, c.buf, static_cast<int>(bytes));
        return;
    }
    // The read may have been sized for a converted link before this one:
    // what does not fit this call waits in pending.
    const int got_frames = static_cast<int>(bytes) / frame_bytes;
    const int fit = std::min(got_frames, c.frames - c.done);
    c.put(c.buf, fit * Mixer::channels);
    c.d.pending.insert(c.d.pending.end(), c.buf + fit * Mixer::channels, c.buf + got_frames * Mixer::channels);
    if (got_frames > 0) c.empty_turns = 0;
}

Step read_more(Decoding& c) {
    // Turns that yield no frame (an end, a hole, a link too short to make
    // one frame) are counted: a loop over such a stretch ends the voice
    // rather than spinning here forever.
    if (++c.empty_turns > 64) return Step::stop;
    const int room_bytes = c.d.conv ? static_cast<int>(sizeof c.buf) : (c.frames - c.done) * frame_bytes;
    const int big_endian = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0;
    int bitstream = 0;
    const long n = ov_read(&c.d.vf, reinterpret_cast<char*>(c.buf), std::min(room_bytes, static_cast<int>(sizeof c.buf)),
                           big_endian, 2, 1, &bitstream);
    if (n == 0) return at_end(c);
    if (n < 0) return Step::turn;  // a hole in the stream: skip it
    // A chained stream's links may differ in rate and channels.
    if (!c.d.set_format(ov_info(&c.d.vf, bitstream))) return Step::stop;
    take_read(c, n);
    return Step::turn;
}

}  // namespace

int decode(Mixer::Stream& st, int16_t* out, int frames, bool* finished) {
    *finished = true;
    if (!st.dec) return 0;
    Decoding c(st, out, frames);
    while (c.done < frames) {
        Step step = take_pending(c);
        if (step == Step::skip) step = take_converted(c);
        if (step == Step::skip) step = read_more(c);
        if (step == Step::stop) return c.done;
    }
    *finished = false;
    return c.done;
}

}  // namespace audio

}  // namespace kit
