// What tells two builds of the game apart online: the same on the desktop
// and on the page, so the two play each other.
#pragma once

#include <cstdint>

#include "messages.h"

namespace net {

// This build's fingerprint: two builds with the same one play alike.
uint64_t build_fingerprint();

}  // namespace net
