// What the mixer's files share: the records behind Mixer's sounds, voices and
// streams, and the sizes they agree on. Only src/kit/audio includes it;
// mixer.h stays the mixer's public face.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mixer.h"
#include "ogg_decoder.h"

namespace kit {

namespace audio {

// The mix is made, and music decoded, this many frames at a time.
constexpr int chunk_frames = 2048;
// A voice stopped or replaced mid-sound fades out over this many frames
// (3 ms) rather than stepping to silence, which is heard as a click.
constexpr int fade_frames = 128;
// The reason given when an allocation fails while loading or starting a sound.
constexpr const char* out_of_memory = "not enough memory for it";

}  // namespace audio

// Music decoded ahead of the audio thread: a ring with one writer (the
// feeder) and one reader (render). Frame counts only grow; their difference
// is what waits to be heard.
struct Mixer::Stream {
    std::unique_ptr<audio::Decoder> dec;  // the feeder's alone once the stream is published
    std::atomic<bool> loop{false};
    std::atomic<int64_t> loop_frame{0};  // in the sound's own frames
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
    int64_t ogg_end = -1;      // where its Ogg pages stop (see ogg_layout)
    long src_rate = rate;
    int src_channels = channels;
    int64_t src_frames = 0;
    int64_t mixed_frames = 0;  // its length at the mixer's rate, every link counted at its own
    int loop_ms = 0;
    std::vector<Voice> voices;
    std::vector<Voice> tails;  // replaced voices fading out under their successors
    int next_voice = 0;
    bool unplayable = false;   // its last play could not start (its reason was given then)
    std::unique_ptr<audio::Decoder> spare;  // the decoder that proved the file at load, used by the first play
};

}  // namespace kit
