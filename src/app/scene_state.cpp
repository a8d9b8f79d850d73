/*
 * Holds the values shared between scenes; the reset selects scene 0.
 */
#include "scene_state.h"

int32_t func_state;
int32_t quit_requested;
int32_t arcade_mode;
int32_t char_1p;
int32_t char_2p;

void reset_scene_state() {
    func_state = 0;
    quit_requested = 0;
    arcade_mode = 0;
    char_1p = 0;
    char_2p = 0;
}
