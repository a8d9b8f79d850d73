// What tells two builds of the game apart online, and the session's code:
// the same on the desktop and on the page, so the two play each other.
#pragma once

#include <cstdint>

#include "messages.h"

namespace net {

// This build's fingerprint: two builds with the same one play alike.
uint64_t build_fingerprint();
// A new session code from the system's entropy source.
Code new_code();

}  // namespace net
