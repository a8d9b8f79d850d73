#include "pass_clock.h"

#include <cmath>

namespace kit {

int PassClock::due(double now_ms) {
    const double period = 1000.0 / per_second_;
    if (!started_) {
        // The grid's ticks sit half a period before the callbacks of a
        // display at the game's own rate, so their jitter (a millisecond or
        // two either way) never moves a tick across a callback: one pass
        // each, never none then two.
        started_ = true;
        origin_ms_ = now_ms - period / 2;
        done_ = 1;
        return 1;
    }
    const int64_t ticks = static_cast<int64_t>(std::floor((now_ms - origin_ms_) / period)) + 1;
    int64_t n = ticks - done_;
    if (n <= 0) return 0;
    if (n > max_passes_per_call) {
        // A long stall (a load, a busy machine): start again from here.
        origin_ms_ = now_ms - period / 2;
        done_ = 1;
        return 1;
    }
    done_ = ticks;
    return static_cast<int>(n);
}

}  // namespace kit
