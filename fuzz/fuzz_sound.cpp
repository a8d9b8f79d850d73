// Arbitrary bytes as a sound file for the kit's mixer: WAV decoded into
// memory or Ogg Vorbis streamed, then looped, played over itself, stopped.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kit/audio/mixer.h"

namespace {

// Chunk sizes that never line up with the mixer's own 2048-frame chunks or a
// decoder's packets, the way an audio device asks for whatever it needs.
const int chunks[] = {1, 7, 127, 509, 1021, 2047, 2049, 3, 4099};

void render(kit::Mixer& m, int frames, std::vector<int16_t>& out) {
    for (int i = 0; frames > 0; ++i) {
        const int n = std::min(frames, chunks[i % (sizeof chunks / sizeof chunks[0])]);
        out.assign(static_cast<size_t>(n) * kit::Mixer::channels, 0x5A5A);
        m.feed();  // the feeder's turn, as its thread would take it
        m.render(out.data(), n);
        frames -= n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without a device nothing else runs render() or feed(), so no lock is
    // needed.
    static kit::Mixer mixer;
    const std::vector<uint8_t> bytes(data, data + size);
    std::string why;
    const int h = mixer.load_memory("fuzz", bytes, 3, &why);
    if (h < 0) {
        require(!why.empty(), "a refused sound gave no reason");
        require(mixer.live_sounds() == 0, "a refused sound was kept");
        return 0;
    }
    require(mixer.length_frames(h) >= 0, "a loaded sound has no length");

    // The first bytes are the format's magic and never vary, so the loop
    // point comes from the last two: before the start, inside, past the end.
    const int tail = size >= 2 ? data[size - 1] | (data[size - 2] << 8) : 0;
    require(mixer.set_loop_ms(h, tail % 3000 - 500) == 0, "loop point refused");

    std::vector<int16_t> out;
    // Bytes that opened once open again, so no play of them may fail.
    require(mixer.play(h, kit::Mixer::play_loop, 1) == 0, "loop play refused");
    render(mixer, 8192, out);
    require(mixer.play(h, kit::Mixer::play_once, 1) == 0, "second voice refused");
    render(mixer, 6000, out);
    // The third voice, not restarted: a fresh one all the same.
    require(mixer.play(h, kit::Mixer::play_loop, 0) == 0, "third voice refused");
    render(mixer, 3000, out);
    // The first voice again, not restarted, while it may still be sounding.
    require(mixer.play(h, kit::Mixer::play_once, 0) == 0, "first voice refused on its second turn");
    render(mixer, 2500, out);

    require(mixer.stop(h) == 0, "stop refused a live handle");
    require(mixer.voices_playing(h) == 0, "a voice sounds after stop");
    // A stopped voice fades out over 128 frames (no click), then is silent.
    out.assign(1000 * kit::Mixer::channels, 0x5A5A);
    mixer.render(out.data(), 1000);
    for (size_t i = 128 * kit::Mixer::channels; i < out.size(); ++i)
        require(out[i] == 0, "stopped sound still heard after its fade");

    require(mixer.release(h) == 0, "release refused a live handle");
    require(mixer.live_sounds() == 0, "a released sound is still held");
    require(mixer.release(h) == -1, "a sound was released twice");
    return 0;
}
