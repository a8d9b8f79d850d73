// What the fuzz targets share: stopping on a broken promise, and the kit
// started the way a machine with no display or sound card allows.
#pragma once

#include <errno.h>

#include <cstdio>
#include <cstdlib>

#include "kit/kit.h"
#include "sdl_testing.h"

// Stops the run, so that libFuzzer keeps the input, when the code under test
// breaks a promise without crashing.
inline void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
    std::abort();
}

// For LLVMFuzzerInitialize of a target that draws through the kit.
inline void start_kit() {
    // These are the drivers kit_init accepts without a display or sound card.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    require(kit_init() == 0, "kit_init failed");
    require(kit_set_draw_target_back() == 0, "no back buffer");
    // The game shuts the kit down before it returns, and so must a target:
    // the dummy audio device's thread keeps mixing until then, and at exit it
    // would mix into the kit's mixer after its destructor ran. The mixer is
    // made first (asking it about no sound does that) so that its destructor
    // comes after this handler.
    kit_stop_sound(-1);
    std::atexit([] { kit_shutdown(); });
    // Frames as fast as they come: a 60 Hz wait per input would be all the
    // fuzzer ever measured.
    sdl_set_pacing(false);
}
