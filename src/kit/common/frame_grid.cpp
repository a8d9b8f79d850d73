#include "frame_grid.h"

namespace kit {

FrameGrid::FrameGrid(uint64_t ticks_per_second, FirstTick first, int frames_per_second)
    : freq_(ticks_per_second),
      lead_(first == FirstTick::half_period_before ? ticks_per_second / (2 * static_cast<uint64_t>(frames_per_second))
                                                   : 0),
      fps_(frames_per_second) {}

uint64_t FrameGrid::tick_of(uint64_t frame) const { return origin_ + frame * freq_ / static_cast<uint64_t>(fps_); }

void FrameGrid::start(uint64_t now) {
    started_ = true;
    origin_ = now > lead_ ? now - lead_ : 0;
    next_ = 1;  // the first frame is taken by the call that starts the grid
}

bool FrameGrid::take(uint64_t now, uint64_t* wait) {
    if (!started_) {
        start(now);
        return true;
    }
    const uint64_t due = tick_of(next_);
    if (now < due) {
        if (wait) *wait = due - now;
        return false;
    }
    if (now - due > static_cast<uint64_t>(max_behind) * freq_ / static_cast<uint64_t>(fps_)) {
        // A long stall (a load, a busy machine): start again from here.
        start(now);
        return true;
    }
    ++next_;
    return true;
}

int FrameGrid::take_due(uint64_t now) {
    // Only the first take can start a new grid: the frames after it are
    // less late. So this ends within max_behind + 1 frames.
    int n = 0;
    while (take(now)) ++n;
    return n;
}

void FrameGrid::wait(const std::function<uint64_t()>& clock, const std::function<void(uint64_t)>& sleep) {
    uint64_t ticks = 0;
    while (!take(clock(), &ticks)) sleep(ticks);
}

}  // namespace kit
