// Which scene the next pass runs, and the few values that outlive a scene.
#pragma once

#include <cstdint>

extern int32_t func_state;      // scene number of the next pass
extern int32_t quit_requested;  // 1 once the quit scene has run
extern int32_t arcade_mode;     // 1 while the arcade ladder runs
extern int32_t char_1p;         // characters chosen at the last select
extern int32_t char_2p;

void reset_scene_state();
