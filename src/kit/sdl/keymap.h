// Translation from SDL's input state to the codes the game was written
// against: DirectInput key codes for the keyboard and a joypad bit set.
//
// Keys are matched by physical position (SDL scancodes), never by the
// character they type, so the game's Z/X/N/M and arrow keys stay where the
// player's hands expect them on any layout, Japanese included.
#pragma once

#include <SDL.h>
#include <cstdint>

// DirectInput key code (0..255) for an SDL scancode, 0 when the key has none.
// DirectInput codes are PC set-1 scan codes, with 0x80 added for keys that
// carry the E0 prefix (Up = 0xC8, right Ctrl = 0x9D, keypad Enter = 0x9C).
//
// Choices where no single answer exists:
// - LANG1 (Korean Hangul/English) = 0x72 and LANG2 (Hanja) = 0x71: those
//   keys send the bare bytes 0xF2/0xF1, which Windows reads as the release of
//   0x72/0x71 and reports under those codes.
// - LANG3 (Katakana) = 0x78, LANG4 (Hiragana) = 0x77; LANG5 (Zenkaku/Hankaku)
//   = 0 because its scan code 0x76 is F24's. A Japanese keyboard's
//   Hankaku/Zenkaku key arrives as GRAVE (0x29) anyway.
// - NONUSHASH shares 0x2B with BACKSLASH: they are the one key beside Enter,
//   reported under one name or the other depending on the keyboard, never
//   both. AUDIOMUTE shares 0xA0 with MUTE for the same reason.
int dik_from_scancode(SDL_Scancode sc);

// Fills out[256] (1 = down, 0 = up) from an SDL_GetKeyboardState-style array
// of numkeys entries. Reads no more than numkeys entries (and no more than
// SDL_NUM_SCANCODES); a null sdl_state leaves every key up.
void keyboard_to_dik(const Uint8* sdl_state, int numkeys, char out[256]);

// Joypad bit set shared by both readers below.
enum : uint32_t {
    pad_bit_down = 1u << 0,
    pad_bit_left = 1u << 1,
    pad_bit_right = 1u << 2,
    pad_bit_up = 1u << 3,
};
// Bit for button n (1-based); only buttons 1..24 exist.
constexpr uint32_t pad_bit_button(int n) { return 1u << (3 + n); }
enum : int { pad_max_buttons = 24 };

// Directions from the D-pad OR the left stick pushed past half travel.
// Buttons 1..17 are, in order: A, B, X, Y, LEFTSHOULDER, RIGHTSHOULDER, BACK,
// START, LEFTSTICK, RIGHTSTICK, GUIDE, MISC1, PADDLE1..4, TOUCHPAD; the slots
// stay fixed even where SDL lacks the later ones, so a saved configuration
// means the same on every build. Buttons 18 and 19 are the left and right
// triggers pulled past half travel. 0 for a null controller.
uint32_t pad_bits_from_controller(SDL_GameController* gc);

// For joysticks SDL has no controller mapping for: hat 0 and axes 0/1 (past
// half travel) give the directions, button i gives bit 4 + i for i < 24; any
// buttons past 24 are ignored. 0 for a null joystick.
uint32_t pad_bits_from_joystick(SDL_Joystick* js);
