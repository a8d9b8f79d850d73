#include "keymap.h"

#include <cstring>

namespace {

struct KeyPair {
    SDL_Scancode sc;
    unsigned char dik;
};

// Listed by scancode rather than written as a 512-entry literal so that each
// pairing can be read and checked on its own line.
constexpr KeyPair kKeyPairs[] = {
    // Letters and digits.
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},

    // Main block, by physical position. On a Japanese keyboard the same
    // positions carry other legends (^ on EQUALS, @ on LEFTBRACKET, : on
    // APOSTROPHE, Hankaku/Zenkaku on GRAVE) but send the same codes.
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},

    // Function keys. F11/F12 and F13 on were added to the set after the
    // original block, hence the jumps.
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_F16, 0x67}, {SDL_SCANCODE_F17, 0x68}, {SDL_SCANCODE_F18, 0x69},
    {SDL_SCANCODE_F19, 0x6A}, {SDL_SCANCODE_F20, 0x6B}, {SDL_SCANCODE_F21, 0x6C},
    {SDL_SCANCODE_F22, 0x6D}, {SDL_SCANCODE_F23, 0x6E}, {SDL_SCANCODE_F24, 0x76},

    // Editing and navigation block (all E0-prefixed but the locks).
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_SYSREQ, 0x54},

    // Keypad. Its digits reuse the codes of the old cursor pad they doubled
    // as, which is why they are not in order.
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_KP_COMMA, 0xB3},

    // Modifiers and the Windows keys.
    {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},

    // Japanese and Korean keys.
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},  // Ro
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},  // Katakana/Hiragana
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // Yen
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},  // Henkan
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // Muhenkan
    {SDL_SCANCODE_LANG1, 0x72}, {SDL_SCANCODE_LANG2, 0x71},
    {SDL_SCANCODE_LANG3, 0x78}, {SDL_SCANCODE_LANG4, 0x77},

    // Media and system keys.
    {SDL_SCANCODE_MUTE, 0xA0}, {SDL_SCANCODE_AUDIOMUTE, 0xA0},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE}, {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_AUDIOPREV, 0x90}, {SDL_SCANCODE_AUDIONEXT, 0x99},
    {SDL_SCANCODE_AUDIOPLAY, 0xA2}, {SDL_SCANCODE_AUDIOSTOP, 0xA4},
    {SDL_SCANCODE_CALCULATOR, 0xA1}, {SDL_SCANCODE_AC_HOME, 0xB2},
    {SDL_SCANCODE_POWER, 0xDE}, {SDL_SCANCODE_SLEEP, 0xDF},
    {SDL_SCANCODE_AC_SEARCH, 0xE5}, {SDL_SCANCODE_AC_BOOKMARKS, 0xE6},
    {SDL_SCANCODE_AC_REFRESH, 0xE7}, {SDL_SCANCODE_AC_STOP, 0xE8},
    {SDL_SCANCODE_AC_FORWARD, 0xE9}, {SDL_SCANCODE_AC_BACK, 0xEA},
    {SDL_SCANCODE_COMPUTER, 0xEB}, {SDL_SCANCODE_MAIL, 0xEC},
    {SDL_SCANCODE_MEDIASELECT, 0xED},
};

struct KeyTable {
    unsigned char dik[SDL_NUM_SCANCODES];
};

constexpr KeyTable make_key_table() {
    KeyTable t{};
    for (const KeyPair& p : kKeyPairs) t.dik[p.sc] = p.dik;
    return t;
}

// Built at compile time so a lookup is one bounds check and one load, and
// nothing is allocated or initialised at start-up.
constexpr KeyTable kKeyTable = make_key_table();

// Half of full scale: a stick resting slightly off centre must not walk the
// cursor, and a deliberate push gets there well before the rim.
constexpr int kAxisThreshold = 16384;

uint32_t directions_from_axes(int x, int y) {
    uint32_t bits = 0;
    if (x < -kAxisThreshold) bits |= pad_bit_left;
    if (x > kAxisThreshold) bits |= pad_bit_right;
    // SDL reports up as negative Y.
    if (y < -kAxisThreshold) bits |= pad_bit_up;
    if (y > kAxisThreshold) bits |= pad_bit_down;
    return bits;
}

}  // namespace

int dik_from_scancode(SDL_Scancode sc) {
    // Through unsigned so a negative value lands past the end and is refused
    // by the same comparison.
    const unsigned i = static_cast<unsigned>(sc);
    if (i >= static_cast<unsigned>(SDL_NUM_SCANCODES)) return 0;
    return kKeyTable.dik[i];
}

void keyboard_to_dik(const Uint8* sdl_state, int numkeys, char out[256]) {
    if (!out) return;
    std::memset(out, 0, 256);
    if (!sdl_state) return;
    const int n = numkeys < SDL_NUM_SCANCODES ? numkeys : SDL_NUM_SCANCODES;
    for (int i = 0; i < n; ++i) {
        if (!sdl_state[i]) continue;
        const unsigned char code = kKeyTable.dik[i];
        if (code) out[code] = 1;
    }
}

uint32_t pad_bits_from_controller(SDL_GameController* gc) {
    if (!gc) return 0;

    uint32_t bits = directions_from_axes(
        SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTX),
        SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTY));
    if (SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) bits |= pad_bit_down;
    if (SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) bits |= pad_bit_left;
    if (SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) bits |= pad_bit_right;
    if (SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_DPAD_UP)) bits |= pad_bit_up;

    // Face buttons first so that buttons 1..4 are the ones every pad has.
    // SDL_CONTROLLER_BUTTON_INVALID holds a slot SDL is too old to fill.
    static constexpr SDL_GameControllerButton kOrder[] = {
        SDL_CONTROLLER_BUTTON_A,
        SDL_CONTROLLER_BUTTON_B,
        SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y,
        SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
        SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
        SDL_CONTROLLER_BUTTON_BACK,
        SDL_CONTROLLER_BUTTON_START,
        SDL_CONTROLLER_BUTTON_LEFTSTICK,
        SDL_CONTROLLER_BUTTON_RIGHTSTICK,
        SDL_CONTROLLER_BUTTON_GUIDE,
#if SDL_VERSION_ATLEAST(2, 0, 14)
        SDL_CONTROLLER_BUTTON_MISC1,
        SDL_CONTROLLER_BUTTON_PADDLE1,
        SDL_CONTROLLER_BUTTON_PADDLE2,
        SDL_CONTROLLER_BUTTON_PADDLE3,
        SDL_CONTROLLER_BUTTON_PADDLE4,
        SDL_CONTROLLER_BUTTON_TOUCHPAD,
#else
        SDL_CONTROLLER_BUTTON_INVALID,
        SDL_CONTROLLER_BUTTON_INVALID,
        SDL_CONTROLLER_BUTTON_INVALID,
        SDL_CONTROLLER_BUTTON_INVALID,
        SDL_CONTROLLER_BUTTON_INVALID,
        SDL_CONTROLLER_BUTTON_INVALID,
#endif
    };
    int n = 1;
    for (SDL_GameControllerButton b : kOrder) {
        if (b != SDL_CONTROLLER_BUTTON_INVALID && SDL_GameControllerGetButton(gc, b))
            bits |= pad_bit_button(n);
        ++n;
    }
    if (SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > kAxisThreshold)
        bits |= pad_bit_button(n);
    if (SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > kAxisThreshold)
        bits |= pad_bit_button(n + 1);
    return bits;
}

uint32_t pad_bits_from_joystick(SDL_Joystick* js) {
    if (!js) return 0;

    const int axes = SDL_JoystickNumAxes(js);
    uint32_t bits = directions_from_axes(axes > 0 ? SDL_JoystickGetAxis(js, 0) : 0,
                                         axes > 1 ? SDL_JoystickGetAxis(js, 1) : 0);
    if (SDL_JoystickNumHats(js) > 0) {
        const Uint8 hat = SDL_JoystickGetHat(js, 0);
        if (hat & SDL_HAT_DOWN) bits |= pad_bit_down;
        if (hat & SDL_HAT_LEFT) bits |= pad_bit_left;
        if (hat & SDL_HAT_RIGHT) bits |= pad_bit_right;
        if (hat & SDL_HAT_UP) bits |= pad_bit_up;
    }

    int buttons = SDL_JoystickNumButtons(js);
    if (buttons > pad_max_buttons) buttons = pad_max_buttons;
    for (int i = 0; i < buttons; ++i)
        if (SDL_JoystickGetButton(js, i)) bits |= pad_bit_button(i + 1);
    return bits;
}
