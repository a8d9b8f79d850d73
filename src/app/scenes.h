// The scene dispatch: one table from scene number to handler.
#pragma once

#include <cstdint>

// Runs the handler of `scene`; a number without one adds a line to the
// on-screen log and leaves func_state as it is.
void run_scene(int32_t scene);
