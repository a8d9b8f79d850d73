// The mixer's sounds: loaded from a file or from memory (a WAV decoded
// whole, an Ogg Vorbis file proved by a first decoder and then streamed),
// held by handle, and released. The other pieces of the mixer live beside
// this file: ogg_pages, ogg_decoder, wav, decode_ahead, voices and mix.
#include "mixer.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "../common/platform.h"
#include "mixdown.h"
#include "mixer_parts.h"
#include "resampler.h"
#include "ogg_pages.h"
#include "wav.h"

namespace kit {

namespace {

constexpr int64_t max_stream_seconds = 24 * 60 * 60;

bool has_prefix(const uint8_t* p, size_t n, const char* magic, size_t at = 0) {
    const size_t m = std::strlen(magic);
    return n >= at + m && std::memcmp(p + at, magic, m) == 0;
}

// A streamed sound's format and lengths, from the decoder that proved it;
// false with the reason in *error when they are no music of this game's.
bool measure_stream(Mixer::Sound& s, std::string* error) {
    OggVorbis_File* vf = &s.spare->vf;
    const vorbis_info* vi = ov_info(vf, -1);
    s.src_rate = vi->rate;
    s.src_channels = vi->channels;
    const ogg_int64_t total = ov_pcm_total(vf, -1);
    s.src_frames = total > 0 ? total : 0;
    if (s.src_frames == 0) {
        if (error) *error = "no samples";
        return false;
    }
    // The length is what the last page claims. A claim beyond a day of sound
    // is no music of this game's (its files hold minutes), and would overflow
    // the frame arithmetic (2^62 samples was found by fuzzing), so it is
    // refused here once and for all.
    if (s.src_frames / s.src_rate > max_stream_seconds) {
        if (error) *error = "claims " + std::to_string(s.src_frames / s.src_rate) + " seconds of sound";
        return false;
    }
    // Links of a chained stream may differ in rate: each is counted at its
    // own (each was checked above, within the whole's claim).
    for (int link = 0; link < ov_streams(vf); ++link) {
        const vorbis_info* li = ov_info(vf, link);
        const ogg_int64_t frames = ov_pcm_total(vf, link);
        if (!li || li->rate < 1000 || frames < 0 || frames / li->rate > max_stream_seconds) {
            if (error) *error = "a link of the stream is unusable";
            return false;
        }
        audio::Mixdown layout;
        if (!audio::vorbis_mixdown(li->channels, &layout, error)) return false;
        s.mixed_frames += audio::resampled_frames(frames, li->rate, Mixer::rate);
    }
    return true;
}

}  // namespace

Mixer::Mixer(LockFn lock) : lock_(std::move(lock)), accum_(static_cast<size_t>(audio::chunk_frames) * channels) {}

Mixer::~Mixer() {
    stop_feeding();
    release_all();
}

void Mixer::locked(const std::function<void()>& f) {
    // Released however f leaves (an allocation inside may fail), or the
    // audio thread would wait for ever.
    struct Hold {
        const LockFn& lock;
        explicit Hold(const LockFn& l) : lock(l) {
            if (lock) lock(true);
        }
        ~Hold() {
            if (lock) lock(false);
        }
    } hold(lock_);
    f();
}

Mixer::Sound* Mixer::find(int handle) const {
    auto it = sounds_.find(handle);
    return it == sounds_.end() ? nullptr : it->second.get();
}

// A load that runs out of memory (under a low limit on the process's
// memory, say) leaves the game as it was, without the sound, and says so.
int Mixer::load(const std::string& path, int voices, std::string* error) {
    try {
        return load_file(path, voices, error);
    } catch (const std::bad_alloc&) {
        if (error) *error = audio::out_of_memory;
        return -1;
    }
}

int Mixer::load_memory(const std::string& name, const std::vector<uint8_t>& bytes, int voices, std::string* error) {
    try {
        return load_bytes(name, bytes, voices, error);
    } catch (const std::bad_alloc&) {
        if (error) *error = audio::out_of_memory;
        return -1;
    }
}

int Mixer::load_file(const std::string& path, int voices, std::string* error) {
    const std::string problem = data_file_problem(path, max_ogg_bytes);
    if (!problem.empty()) {
        if (error) *error = problem;
        return -1;
    }
    FILE* f = kit::open_file(path, "rb");
    if (!f) {
        if (error) *error = kit::cannot_open(errno);
        return -1;
    }
    uint8_t head[12] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    const audio::OggLayout layout = has_prefix(head, n, "OggS") ? audio::ogg_layout(f) : audio::OggLayout{};
    std::fclose(f);

    auto s = std::make_unique<Sound>();
    s->name = path;
    if (voices < 1) voices = 1;
    if (has_prefix(head, n, "OggS")) {
        if (!audio::links_ok(layout, error)) return -1;
        s->streamed = true;
        s->path = path;
        s->ogg_end = layout.end;
    } else if (has_prefix(head, n, "RIFF") && has_prefix(head, n, "WAVE", 8)) {
        const std::string too_large = data_file_problem(path, max_wav_bytes);
        if (!too_large.empty()) {
            if (error) *error = too_large;
            return -1;
        }
        if (!audio::decode_wav(SDL_RWFromFile(path.c_str(), "rb"), s->pcm, error)) return -1;
    } else {
        if (error) *error = "neither a WAV nor an Ogg Vorbis file";
        return -1;
    }
    return add(std::move(s), voices, error);
}

int Mixer::load_bytes(const std::string& name, const std::vector<uint8_t>& bytes, int voices, std::string* error) {
    auto s = std::make_unique<Sound>();
    s->name = name;
    if (voices < 1) voices = 1;
    if (has_prefix(bytes.data(), bytes.size(), "OggS")) {
        const audio::OggLayout layout = audio::ogg_layout(bytes);
        if (!audio::links_ok(layout, error)) return -1;
        s->streamed = true;
        s->bytes = std::make_shared<const std::vector<uint8_t>>(bytes);
        s->ogg_end = layout.end;
    } else if (has_prefix(bytes.data(), bytes.size(), "RIFF") && has_prefix(bytes.data(), bytes.size(), "WAVE", 8)) {
        if (!audio::decode_wav(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), s->pcm, error))
            return -1;
    } else {
        if (error) *error = "neither a WAV nor an Ogg Vorbis file";
        return -1;
    }
    return add(std::move(s), voices, error);
}

int Mixer::add(std::unique_ptr<Sound> s, int voices, std::string* error) {
    if (s->streamed) {
        s->spare = audio::open_decoder(*s, error);
        if (!s->spare || !measure_stream(*s, error)) return -1;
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

std::string Mixer::name(int handle) const {
    const Sound* s = find(handle);
    return s ? s->name : std::string();
}

int64_t Mixer::length_frames(int handle) const {
    Sound* s = find(handle);
    if (!s) return -1;
    return s->mixed_frames;
}

}  // namespace kit
