// One grid of frame ticks, 60 a second, for both ways the game's loop is
// paced: the desktop's loop waits for the next tick after each flip, and the
// page's loop, run from the browser's animation frames, runs the passes
// whose ticks have come. Either way vsync is never trusted: it may be
// refused (Xvfb, offscreen renderers, where SDL simulates it at 62.5 Hz),
// run at 120 or 144 Hz, or the callbacks come late or not at all for a
// while. The game still runs 60 frames a second, one pass each, catches up
// a short lag and never sprints after a long one.
#pragma once

#include <cstdint>
#include <functional>

namespace kit {

class FrameGrid {
public:
    // Where a new grid puts its first tick. A loop that waits shows the frame
    // that starts the grid at once, so the grid runs from that moment.
    // Callbacks of a display at the game's own rate wobble by a millisecond
    // or two either way; with the ticks half a period before them, no wobble
    // moves a tick across a callback, so they run one pass each, never none
    // then two.
    enum class FirstTick { at_start, half_period_before };

    explicit FrameGrid(uint64_t ticks_per_second, FirstTick first = FirstTick::at_start, int frames_per_second = 60);

    // Takes the next frame if its tick has come by `now` (on a steady clock
    // counting ticks_per_second): true; else false, with *wait (when given)
    // the ticks until it comes. The first call after construction or reset()
    // starts a grid and takes its first frame.
    bool take(uint64_t now, uint64_t* wait = nullptr);
    // Takes every frame whose tick has come: the passes a callback runs now.
    int take_due(uint64_t now);
    // Returns once the next frame's tick has come, sleeping meanwhile: the
    // desktop's pacing after each flip.
    void wait(const std::function<uint64_t()>& clock, const std::function<void(uint64_t ticks)>& sleep);
    // After a pause (an unfocused window, a hidden page, a long load) the next
    // call starts a new grid, so the game neither sprints to catch up nor
    // stalls.
    void reset() { started_ = false; }

    // A frame at most this many periods late is still run, and so are those
    // that fell due after it; later than that, the lag is given up and a new
    // grid starts from now.
    static constexpr int max_behind = 4;

private:
    void start(uint64_t now);
    // The grid is origin + frame * ticks_per_second / fps, computed from the
    // frame count so that rounding never accumulates.
    uint64_t tick_of(uint64_t frame) const;

    uint64_t freq_;
    uint64_t lead_;  // how far before the starting moment the first tick lies
    int fps_;
    bool started_ = false;
    uint64_t origin_ = 0;
    uint64_t next_ = 0;  // the frame to take next
};

}  // namespace kit
