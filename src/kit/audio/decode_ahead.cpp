// Streamed music decoded ahead of the audio thread, into each stream's ring:
// by the mixer's own thread (start_feeding), or by whoever calls feed() (a
// build without threads, offline rendering).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

#include "mixer_parts.h"

namespace kit {

using audio::chunk_frames;

namespace {

// Frames a new stream decodes before it is handed over, so that its first
// moment never waits on the feeder's next turn (93 ms at 44.1 kHz).
constexpr int64_t primed_frames = 2 * chunk_frames;

// Decodes into a stream's ring until it is full, or `limit` frames were
// added, or the stream has ended; the frames added.
int64_t fill(Mixer::Stream& st, int64_t limit) {
    int16_t piece[chunk_frames * Mixer::channels];
    int64_t added = 0;
    while (added < limit && !st.ended.load(std::memory_order_relaxed)) {
        const int want = static_cast<int>(std::min<int64_t>({static_cast<int64_t>(st.room()), chunk_frames, limit - added}));
        if (want <= 0) break;
        bool finished = false;
        const int got = audio::decode(st, piece, want, &finished);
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

}  // namespace

std::shared_ptr<Mixer::Stream> Mixer::start_stream(Sound& s, bool loop, int64_t loop_frame, std::string* error) {
    auto st = std::make_shared<Stream>();
    st->dec = s.spare ? std::move(s.spare) : audio::open_decoder(s, error);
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

bool Mixer::start_feeding(std::string* error) {
    if (feeder_.joinable()) return true;
    {
        std::lock_guard<std::mutex> g(streams_mutex_);
        stopping_ = false;
    }
    // A thread cannot always be had (its stack is address space, and a
    // process may be held to little): the caller hears why instead of the
    // game ending on the exception.
    try {
        feeder_ = std::thread([this] { feeder_loop(); });
    } catch (const std::system_error& e) {
        if (error) *error = e.what();
        return false;
    }
    return true;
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

}  // namespace kit
