// The mix itself, on the audio thread: every sounding voice summed, a piece
// at a time, from samples already in memory; never a read or a decode.
#include <algorithm>

#include "mixer_parts.h"

namespace kit {

using audio::chunk_frames;
using audio::fade_frames;

namespace {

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

int64_t Mixer::underruns() const { return underruns_.load(std::memory_order_relaxed); }

}  // namespace kit
