// Holds the game at exactly 60 frames per second whatever the display does.
// Vsync is never trusted: it may be refused (Xvfb, offscreen renderers, where
// SDL simulates it at 62.5 Hz) or run at 120/144 Hz. The pacer keeps a grid
// of 1/60 s ticks from the performance counter and waits for the next one.
#pragma once

#include <cstdint>
#include <functional>

class FramePacer {
public:
    using Clock = std::function<uint64_t()>;        // counter ticks
    using Sleep = std::function<void(uint64_t)>;    // wait about this many ticks

    FramePacer(uint64_t ticks_per_second, Clock clock, Sleep sleep, int fps = 60);

    // Called once per frame after presenting; returns when the frame's tick is due.
    void wait();
    // Starts a new grid at the next wait (after a pause or a long load), so
    // the game neither sprints to catch up nor stalls.
    void reset() { started_ = false; }

    // Frames this far behind the grid are given up rather than caught up.
    static constexpr int max_lag_frames = 4;

private:
    uint64_t tick_of(uint64_t frame) const;

    uint64_t freq_;
    Clock clock_;
    Sleep sleep_;
    int fps_;
    bool started_ = false;
    uint64_t origin_ = 0;
    uint64_t frame_ = 0;
};
