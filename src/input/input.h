// Hold counters for every key and pad slot, advanced once per frame. Every
// action of the game fires when a counter is exactly 1.
#pragma once

#include <cstdint>

// DirectInput key codes the game reads.
enum : int32_t {
    key_escape = 0x01,
    key_z = 0x2C,
    key_x = 0x2D,
    key_n = 0x31,
    key_m = 0x32,
    key_up = 0xC8,
    key_left = 0xCB,
    key_right = 0xCD,
    key_down = 0xD0,
};

enum : int32_t { key_slots = 256, pad_slots = 16 };

struct InputState {
    int32_t key_hold[key_slots];
    int32_t pad_hold[pad_slots];
};

// The pad slot into which each of seven keys is merged.
struct PadConfig {
    int32_t slot_down;
    int32_t slot_left;
    int32_t slot_right;
    int32_t slot_up;
    int32_t slot_x;
    int32_t slot_confirm;
    int32_t slot_escape;
};

extern InputState input;
extern PadConfig pad_config;

// The key went down on this frame (its counter is exactly 1).
inline bool key_pressed(int32_t key) { return input.key_hold[key] == 1; }

void update_key_state();
void update_pad_state();
// Frames the pad slot has been active; a bad slot logs and reads no press.
int32_t CheckStatePad(int32_t slot);
// The fixed slots, filled by the loading scene.
void fill_pad_config();
void reset_input_state();
