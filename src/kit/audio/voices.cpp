// Voices: a play takes the sound's next voice in turn, and whatever a voice
// was still sounding when it is stopped or replaced fades out.
#include <new>
#include <string>
#include <utility>

#include "mixer_parts.h"

namespace kit {

using audio::fade_frames;

namespace {

// Where a play of the sound loops back to, in its own frames: its loop
// point, or its start when the point lies outside it.
int64_t loop_point(const Mixer::Sound& s) {
    const int64_t frame = static_cast<int64_t>(s.loop_ms) * s.src_rate / 1000;
    return frame < 0 || frame >= s.src_frames ? 0 : frame;
}

// What the voice was still sounding fades out under its new start, as a tail
// of the sound. Called under the mixer's lock; a tail pushed out of the list
// goes to `dropped`, to be let go outside it.
void fade_under(Mixer::Sound& s, const Mixer::Voice& v, std::vector<Mixer::Voice>& dropped) {
    Mixer::Voice tail;
    tail.active = true;
    tail.loop = v.loop;
    tail.pos = v.pos;
    tail.loop_frame = v.loop_frame;
    tail.fade = fade_frames;
    tail.stream = v.stream;
    s.tails.push_back(std::move(tail));
    // A fade lasts 3 ms; more tails than voices means nothing is rendering
    // (no device), and they would pile up play after play.
    if (s.tails.size() > s.voices.size()) {
        dropped.push_back(std::move(s.tails.front()));
        s.tails.erase(s.tails.begin());
    }
}

}  // namespace

int Mixer::play(int handle, int play_type, int from_top, std::string* error) {
    Sound* s = find(handle);
    if (!s) return -1;
    std::string why;
    int result = -1;
    try {
        result = play_voice(*s, play_type, from_top, &why);
    } catch (const std::bad_alloc&) {
        why = audio::out_of_memory;
    }
    // A track whose file went away is asked for again and again (each time
    // the game comes back to it); its reason is given the first time only.
    if (result == 0) {
        s->unplayable = false;
    } else {
        if (error && !s->unplayable) *error = why;
        s->unplayable = true;
    }
    return result;
}

int Mixer::play_voice(Sound& sound, int play_type, int from_top, std::string* error) {
    Sound* s = &sound;
    const size_t index = static_cast<size_t>(s->next_voice);
    s->next_voice = (s->next_voice + 1) % static_cast<int>(s->voices.size());
    const bool loop = play_type == play_loop;
    const int64_t loop_frame = loop_point(*s);

    // A streamed voice restarts on a fresh stream, opened and primed here,
    // outside the lock; the audio thread only ever sees the swap.
    std::shared_ptr<Stream> fresh;
    Voice& v = s->voices[index];
    if (s->streamed) {
        std::shared_ptr<Stream> current;
        locked([&] { current = v.stream; });
        if (from_top || !current || current->ended.load(std::memory_order_acquire)) {
            fresh = start_stream(*s, loop, loop_frame, error);
            if (!fresh) return -1;
        } else {
            // Played on where it is: only how it ends changes.
            current->loop.store(loop, std::memory_order_relaxed);
            current->loop_frame.store(loop_frame, std::memory_order_relaxed);
        }
    }
    std::vector<Voice> dropped;
    locked([&] {
        if (v.active && v.fade == 0 && (from_top || fresh)) fade_under(*s, v, dropped);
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

}  // namespace kit
