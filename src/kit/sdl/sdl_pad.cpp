// Joypad 1: a game controller where SDL knows the pad, else the raw joystick;
// opened and closed as pads come and go.
#include "keymap.h"
#include "sdl_internal.h"

namespace sdlkit {

void close_pads() {
    Backend& b = backend();
    // An open controller lends b.joystick its own handle, so closing the controller covers both;
    // only a joystick opened by itself is closed directly.
    if (b.controller) SDL_GameControllerClose(b.controller);
    else if (b.joystick) SDL_JoystickClose(b.joystick);
    b.controller = nullptr;
    b.joystick = nullptr;
}

void open_first_pad() {
    Backend& b = backend();
    if (b.controller || b.joystick) return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        // A controller that fails to open is tried as a raw joystick at the same index, then the
        // next index follows.
        if (SDL_IsGameController(i) && (b.controller = SDL_GameControllerOpen(i))) {
            b.joystick = SDL_GameControllerGetJoystick(b.controller);
            return;
        }
        if ((b.joystick = SDL_JoystickOpen(i))) return;
    }
}

void handle_pad_event(const SDL_Event& e) {
    Backend& b = backend();
    if (e.type == SDL_JOYDEVICEADDED) {
        open_first_pad();
    } else if (e.type == SDL_JOYDEVICEREMOVED) {
        // On removal `which` is an instance id, not a device index as on arrival; another pad's
        // removal changes nothing.
        if (b.joystick && SDL_JoystickInstanceID(b.joystick) == e.jdevice.which) {
            close_pads();
            open_first_pad();
        }
    }
}

uint32_t read_pad_bits() {
    Backend& b = backend();
    // Tested first, since b.joystick is set for a controller too.
    if (b.controller) return pad_bits_from_controller(b.controller);
    if (b.joystick) return pad_bits_from_joystick(b.joystick);
    return 0;
}

}  // namespace sdlkit
