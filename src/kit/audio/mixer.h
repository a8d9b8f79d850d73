// The kit's sound mixer: 44.1 kHz stereo 16-bit, any number of sounds with a
// few voices each. Files of other rates and channel layouts are converted as
// they are decoded (see resampler.h and mixdown.h). WAV files are decoded once into memory; Ogg Vorbis files
// are streamed, each playing voice decoding its own copy of the file, so a
// three-minute track costs a decoder's state rather than 30 MB of samples.
//
// Looping goes back to a loop point given in milliseconds at run time, with
// sample accuracy: the samples after the end are the samples at the loop
// point, in the same buffer, with nothing between.
//
// Threads: render() runs on the audio thread and only copies: it never reads
// a file, seeks or decodes. Streamed music is decoded ahead, a third of a
// second per voice, by feed(): on a thread of the mixer's own once
// start_feeding() was called, or by whoever calls feed() (offline rendering,
// a build without threads). Every other member runs on the game thread and
// takes `lock` around anything render() reads; file opening and decoder setup
// happen outside the lock, so the audio thread never waits on the disk, and
// the game waits on it only to open a file and decode a play's first moment.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kit {

class Mixer {
public:
    enum : int { rate = 44100, channels = 2 };
    enum : int { play_once = 1, play_loop = 3 };

    using LockFn = std::function<void(bool lock)>;
    explicit Mixer(LockFn lock = nullptr);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // A handle, or -1 with the reason in *error when the file is missing,
    // not a decodable WAV or Ogg Vorbis file, or there is not the memory to
    // hold it.
    int load(const std::string& utf8_path, int voices, std::string* error);
    int load_memory(const std::string& name, const std::vector<uint8_t>& bytes, int voices, std::string* error);
    int release(int handle);
    int set_loop_ms(int handle, int ms);
    // Takes the sound's next voice in turn; a voice still sounding restarts.
    // -1 when a streamed sound's file cannot be opened again (gone since it
    // was loaded) or memory runs out: the reason goes to *error the first
    // time in a row only, so a caller that logs it names the file once.
    int play(int handle, int play_type, int from_top, std::string* error = nullptr);
    int stop(int handle);
    // Mixes every sounding voice into `frames` stereo frames (audio thread).
    // Music not yet decoded is silence, never a wait.
    void render(int16_t* out, int frames);
    // Decodes every playing stream ahead until its buffer is full; the number
    // of frames decoded. Safe from any thread but the audio thread.
    int64_t feed();
    // Runs feed() on a thread of the mixer's own until the mixer goes; false,
    // with the reason in `error`, when no thread can be started.
    bool start_feeding(std::string* error = nullptr);
    void stop_feeding();
    // How far a stream may run ahead of what is heard, in frames.
    enum : int { ahead_frames = 16384 };
    // Frames of decoded music waiting for render(), over every voice.
    int64_t frames_ahead(int handle) const;
    // Pieces of the mix (2048 frames at most) that found a playing stream's
    // buffer short (the feeder fell behind): each is a gap in the music.
    int64_t underruns() const;

    bool is_playing(int handle) const;
    int voices_playing(int handle) const;
    // The name it was loaded by (its path), or empty.
    std::string name(int handle) const;
    // Length in frames at the mixer's rate, or -1.
    int64_t length_frames(int handle) const;
    int live_sounds() const { return static_cast<int>(sounds_.size()); }
    void release_all();

    struct Sound;
    struct Voice;
    struct Stream;

private:
    int load_file(const std::string& utf8_path, int voices, std::string* error);
    int load_bytes(const std::string& name, const std::vector<uint8_t>& bytes, int voices, std::string* error);
    int add(std::unique_ptr<Sound> s, int voices, std::string* error);
    int play_voice(Sound& s, int play_type, int from_top, std::string* error);
    void locked(const std::function<void()>& f);
    void render_voice(Sound& s, Voice& v, int n);
    Sound* find(int handle) const;

    LockFn lock_;
    std::map<int, std::unique_ptr<Sound>> sounds_;
    int next_handle_ = 1;
    std::shared_ptr<Stream> start_stream(Sound& s, bool loop, int64_t loop_frame, std::string* error);
    void feeder_loop();
    void prune(std::vector<std::shared_ptr<Stream>>& gone);

    std::vector<int32_t> accum_;
    std::vector<int32_t> scratch_;

    // Every stream a voice may still read, so that the last reference (and
    // the decoder's file) is dropped by the feeder, never the audio thread.
    mutable std::mutex streams_mutex_;
    std::vector<std::shared_ptr<Stream>> streams_;
    std::mutex feed_mutex_;  // one feed() at a time
    std::condition_variable wake_;
    bool stopping_ = false;  // under streams_mutex_
    std::thread feeder_;
    std::atomic<int64_t> underruns_{0};
};

}  // namespace kit
