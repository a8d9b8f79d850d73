// What one frame drew and played, as the game asked for it, folded into 64
// bits. Both backends fold the same calls in the same way, so two machines
// running the same frames (or a machine and a recorded game played back on
// the recording backend) agree on every frame's digest, and the first frame
// where they differ is known. What the machine itself decides (the window's
// size, whether a sound device is there) is left out: the calls' arguments
// and the handles the game gets back are what count.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace kit {

enum class DigestOp : uint8_t {
    clear = 1,
    flip,
    text,
    debug_print,
    load_picture,
    load_picture_cells,
    release_picture,
    draw_picture,
    draw_picture_stretched,
    draw_picture_mirrored,
    set_blend,
    load_sound,
    release_sound,
    set_sound_loop,
    play_sound,
    stop_sound,
};

class FrameDigest {
public:
    // A new frame begins (the kit's message pump, first thing in a pass);
    // the one before is kept whole.
    void begin() {
        previous_ = hash_;
        hash_ = basis;
    }
    void add(DigestOp op, std::initializer_list<int64_t> values, const char* text = nullptr);
    // A file loaded: its path as the game gave it and what came back.
    void add_load(DigestOp op, const char* path, std::initializer_list<int64_t> values) {
        add(op, values, path ? path : "");
    }
    // A sheet cut into cells: its shape and result, then each cell's handle.
    void add_cells(const char* path, int count, int across, int down, int w, int h, int result,
                   const int* handles);
    uint64_t value() const { return hash_; }
    uint64_t previous() const { return previous_; }

private:
    static constexpr uint64_t basis = 1469598103934665603ull;
    void bytes(const void* p, unsigned long n);
    uint64_t hash_ = basis;
    uint64_t previous_ = basis;
};

// The kit's own, folded by whichever backend is linked.
FrameDigest& frame_digest();

}  // namespace kit
