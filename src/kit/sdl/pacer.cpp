#include "pacer.h"

#include <utility>

FramePacer::FramePacer(uint64_t ticks_per_second, Clock clock, Sleep sleep, int fps)
    : freq_(ticks_per_second), clock_(std::move(clock)), sleep_(std::move(sleep)), fps_(fps) {}

// The grid is origin + frame * freq / fps, computed from the frame count so
// that rounding never accumulates.
uint64_t FramePacer::tick_of(uint64_t frame) const {
    return origin_ + frame * freq_ / static_cast<uint64_t>(fps_);
}

void FramePacer::wait() {
    uint64_t now = clock_();
    if (!started_) {
        // The first frame of a grid is shown at once; the grid runs from it.
        started_ = true;
        origin_ = now;
        frame_ = 0;
        return;
    }
    ++frame_;
    uint64_t due = tick_of(frame_);
    if (now > due && now - due > static_cast<uint64_t>(max_lag_frames) * freq_ / fps_) {
        origin_ = now;
        frame_ = 0;
        return;
    }
    while (now < due) {
        sleep_(due - now);
        now = clock_();
    }
}
