// How many passes of the game loop are due at a moment, for a loop that is
// run from someone else's callbacks (a browser's animation frames) instead
// of waiting on its own. The callbacks may come at 60, 120 or 144 a second,
// late, or not at all for a while; the game still runs 60 passes a second,
// one frame each, and never sprints to catch up after a pause.
#pragma once

#include <cstdint>

namespace kit {

class PassClock {
public:
    explicit PassClock(int passes_per_second = 60) : per_second_(passes_per_second) {}

    // Passes to run now, at `now_ms` on a steady millisecond clock. The
    // first call after construction or reset() starts the grid and runs one.
    int due(double now_ms);
    // After a pause (a hidden page) the next call starts a new grid.
    void reset() { started_ = false; }

    // Further behind than this, the lag is dropped instead of run.
    static constexpr int max_passes_per_call = 4;

private:
    int per_second_;
    bool started_ = false;
    double origin_ms_ = 0;
    int64_t done_ = 0;
};

}  // namespace kit
