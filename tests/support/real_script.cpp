#include "real_script.h"

#include <SDL.h>

#include "kit/sdl/keymap.h"
#include "kit/sdl/sdl_testing.h"

namespace {

// The SDL key that the kit reads as this DirectInput code, by the kit's own
// table.
SDL_Scancode scancode_of(int dik) {
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
        if (dik_from_scancode(static_cast<SDL_Scancode>(sc)) == dik) return static_cast<SDL_Scancode>(sc);
    return SDL_SCANCODE_UNKNOWN;
}

}  // namespace

void queue_script_dice(const Script& s) {
    for (int v : s.dice) sdl_push_random(v);
}

void tap_script_keys(const Script& s, int frame) {
    for (int k : s.keys_on(frame))
        if (const SDL_Scancode sc = scancode_of(k); sc != SDL_SCANCODE_UNKNOWN) sdl_tap_key(sc);
}
