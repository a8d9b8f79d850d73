// The kit's sound mixer: 44.1 kHz stereo 16-bit, any number of sounds with a
// few voices each. WAV files are decoded once into memory; Ogg Vorbis files
// are streamed, each playing voice decoding its own copy of the file, so a
// three-minute track costs a decoder's state rather than 30 MB of samples.
//
// Looping goes back to a loop point given in milliseconds at run time, with
// sample accuracy: the samples after the end are the samples at the loop
// point, in the same buffer, with nothing between.
//
// Threads: render() runs on the audio thread; every other member runs on the
// game thread and takes `lock` around anything render() reads. File opening
// and decoder setup happen outside the lock, so the audio thread never waits
// on the disk for the game.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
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

    // A handle, or -1 with the reason in *error when the file is missing or
    // not a decodable WAV or Ogg Vorbis file.
    int load(const std::string& utf8_path, int voices, std::string* error);
    int load_memory(const std::string& name, const std::vector<uint8_t>& bytes, int voices, std::string* error);
    int release(int handle);
    int set_loop_ms(int handle, int ms);
    // Takes the sound's next voice in turn; a voice still sounding restarts.
    int play(int handle, int play_type, int from_top);
    int stop(int handle);
    // Mixes every sounding voice into `frames` stereo frames (audio thread).
    void render(int16_t* out, int frames);

    bool is_playing(int handle) const;
    int voices_playing(int handle) const;
    // Length in frames at the mixer's rate, or -1.
    int64_t length_frames(int handle) const;
    int live_sounds() const { return static_cast<int>(sounds_.size()); }
    void release_all();

    struct Sound;
    struct Voice;

private:
    int add(std::unique_ptr<Sound> s, int voices, std::string* error);
    void locked(const std::function<void()>& f);
    void render_voice(Sound& s, Voice& v, int n);
    Sound* find(int handle) const;

    LockFn lock_;
    std::map<int, std::unique_ptr<Sound>> sounds_;
    int next_handle_ = 1;
    std::vector<int32_t> accum_;
    std::vector<int32_t> scratch_;
};

}  // namespace kit
