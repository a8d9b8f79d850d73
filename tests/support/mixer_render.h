// The mixer rendered as a device would ask for it, with the feeder's turn
// before each piece, so that music is always decoded ahead.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kit/audio/mixer.h"

inline std::vector<int16_t> render(kit::Mixer& m, int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 7);
    for (int at = 0; at < frames; at += 4096) {
        m.feed();
        m.render(out.data() + 2 * at, std::min(4096, frames - at));
    }
    return out;
}
