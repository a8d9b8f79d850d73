#include "ogg_decoder.h"

#include <SDL_endian.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "../common/platform.h"
#include "mixer_parts.h"
#include "ogg_pages.h"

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

bool Decoder::set_format(const vorbis_info* vi, std::string* error) {
    if (!vi || vi->rate < 1000 || vi->rate > 384000) {
        if (error) *error = "unusable Vorbis stream";
        return false;
    }
    if (vi->rate == link_rate && vi->channels == link_channels) return true;
    Mixdown layout;
    if (!vorbis_mixdown(vi->channels, &layout, error)) return false;
    if (resampler) resampler->finish(pending);
    resampler.reset();
    flushed = false;
    native = vi->rate == Mixer::rate && vi->channels == Mixer::channels;
    mixdown = std::move(layout);
    if (vi->rate != Mixer::rate) resampler = std::make_unique<Resampler>(vi->rate, Mixer::rate);
    link_rate = vi->rate;
    link_channels = vi->channels;
    return true;
}

void Decoder::convert(const float* stereo_frames, int frames) {
    if (resampler) {
        resampler->put(stereo_frames, frames, pending);
        return;
    }
    for (int i = 0; i < 2 * frames; ++i) pending.push_back(to_sample(stereo_frames[i]));
}

Decoder::~Decoder() {
    if (open) ov_clear(&vf);
    if (src.file) std::fclose(src.file);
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
        if (error) *error = kit::cannot_open(errno);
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
    if (!d->set_format(ov_info(&d->vf, -1), error)) return nullptr;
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

// The decoder is at the stream's end: a loop seeks back to its point, the
// resampler (if any) going on across the seam as if the sound went on; else
// the resampler gives its last frames, and the next time round it ends.
Step at_end(Decoding& c) {
    Decoder& d = c.d;
    if (c.loop) {
        // A real loop comes round once in a call, rarely twice; one that
        // comes round again and again loops over a stretch of a few samples
        // (a fuzzed file's one-sample link) and ends.
        if (++c.wraps > 8 || ov_pcm_seek(&d.vf, c.st.loop_frame.load(std::memory_order_relaxed)) != 0)
            return Step::stop;
        // Told to loop only after its end was flushed: a fresh start.
        if (d.flushed) {
            d.resampler = std::make_unique<Resampler>(d.link_rate, Mixer::rate);
            d.flushed = false;
        }
        return Step::turn;
    }
    if (!d.resampler || d.flushed) return Step::stop;
    d.resampler->finish(d.pending);
    d.flushed = true;
    return Step::turn;
}

// Hands on 16-bit samples of a 44.1 kHz stereo link: straight out, unless
// converted frames of the link before wait to be heard first; what does not
// fit this call waits in pending.
void take_native(Decoding& c, const int16_t* from, int frames) {
    Decoder& d = c.d;
    const int fit = d.pending.empty() ? std::min(frames, c.frames - c.done) : 0;
    c.put(from, fit * Mixer::channels);
    d.pending.insert(d.pending.end(), from + fit * Mixer::channels, from + frames * Mixer::channels);
}

// Reads the next piece as 16-bit samples (a 44.1 kHz stereo link, which
// passes bit for bit); the read may have crossed into a link of another
// format, whose samples are then converted from these.
Step read_native(Decoding& c) {
    Decoder& d = c.d;
    const int room_bytes = d.pending.empty() ? (c.frames - c.done) * frame_bytes : static_cast<int>(sizeof c.buf);
    const int big_endian = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0;
    int bitstream = 0;
    const long n = ov_read(&d.vf, reinterpret_cast<char*>(c.buf), std::min(room_bytes, static_cast<int>(sizeof c.buf)),
                           big_endian, 2, 1, &bitstream);
    if (n == 0) return at_end(c);
    if (n < 0) return Step::turn;  // a hole in the stream: skip it
    // A chained stream's links may differ in rate and channels.
    if (!d.set_format(ov_info(&d.vf, bitstream))) return Step::stop;
    const int frames = static_cast<int>(n) / (2 * d.link_channels);
    if (frames > 0) c.empty_turns = 0;
    if (d.native) {
        take_native(c, c.buf, frames);
        return Step::turn;
    }
    const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(d.link_channels);
    d.wide.resize(samples);
    for (size_t i = 0; i < samples; ++i) d.wide[i] = c.buf[i] / 32768.0f;
    d.stereo.resize(static_cast<size_t>(frames) * 2);
    d.mixdown.interleaved(d.wide.data(), frames, d.stereo.data());
    d.convert(d.stereo.data(), frames);
    return Step::turn;
}

// Reads the next piece as floating point (a link that is converted); a read
// that crossed into a 44.1 kHz stereo link is passed on as 16 bits.
Step read_converted(Decoding& c) {
    Decoder& d = c.d;
    float** pcm = nullptr;
    int bitstream = 0;
    const long n = ov_read_float(&d.vf, &pcm, chunk_frames, &bitstream);
    if (n == 0) return at_end(c);
    if (n < 0) return Step::turn;
    if (!d.set_format(ov_info(&d.vf, bitstream))) return Step::stop;
    const int frames = static_cast<int>(n);
    c.empty_turns = 0;
    if (d.native) {
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < Mixer::channels; ++ch)
                c.buf[i * Mixer::channels + ch] = to_sample(pcm[ch][i]);
        take_native(c, c.buf, frames);
        return Step::turn;
    }
    d.stereo.resize(static_cast<size_t>(frames) * 2);
    d.mixdown.planar(pcm, frames, d.stereo.data());
    d.convert(d.stereo.data(), frames);
    return Step::turn;
}

Step read_more(Decoding& c) {
    // Turns that yield no frame (an end, a hole, a link too short to make
    // one frame) are counted: a loop over such a stretch ends the voice
    // rather than spinning here forever.
    if (++c.empty_turns > 64) return Step::stop;
    return c.d.native ? read_native(c) : read_converted(c);
}

}  // namespace

int decode(Mixer::Stream& st, int16_t* out, int frames, bool* finished) {
    *finished = true;
    if (!st.dec) return 0;
    Decoding c(st, out, frames);
    try {
        while (c.done < frames) {
            Step step = take_pending(c);
            if (step == Step::skip) step = read_more(c);
            if (step == Step::stop) return c.done;
        }
    } catch (const std::bad_alloc&) {
        // Out of memory on the feeder: the music ends where it got to, and
        // the game plays on.
        return c.done;
    }
    *finished = false;
    return c.done;
}

}  // namespace audio

}  // namespace kit
