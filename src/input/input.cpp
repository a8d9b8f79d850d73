#include "input.h"

#include "../kit/kit.h"

InputState input;
PadConfig pad_config;

void update_key_state() {
    char keys[kit_key_count] = {};
    kit_read_keyboard(keys);
    for (int32_t k = 0; k < key_slots; ++k) input.key_hold[k] = keys[k] == 1 ? input.key_hold[k] + 1 : 0;
}

namespace {

// Larger count wins: a slot reads 1 only when one source went down now and
// the other is not already held, so two sources never double-fire.
void merge_key(int32_t slot, int32_t key) {
    // The configured slots are fixed and in range; the mask keeps a zeroed
    // or stray value from indexing outside the array.
    int32_t& held = input.pad_hold[static_cast<uint32_t>(slot) % pad_slots];
    if (input.key_hold[key] > held) held = input.key_hold[key];
}

}  // namespace

void update_pad_state() {
    const uint32_t bits = static_cast<uint32_t>(kit_read_joypad(1));
    for (int32_t s = 0; s < pad_slots; ++s) input.pad_hold[s] = (bits >> s) & 1u ? input.pad_hold[s] + 1 : 0;
    merge_key(pad_config.slot_left, key_left);
    merge_key(pad_config.slot_up, key_up);
    merge_key(pad_config.slot_right, key_right);
    merge_key(pad_config.slot_down, key_down);
    merge_key(pad_config.slot_confirm, key_z);
    merge_key(pad_config.slot_x, key_x);
    merge_key(pad_config.slot_escape, key_escape);
}

int32_t CheckStatePad(int32_t slot) {
    if (static_cast<uint32_t>(slot) >= pad_slots) {
        kit_debug_print("CheckStatePadに渡した値が不正です\n");
        return 0;
    }
    return input.pad_hold[slot];
}

void fill_pad_config() {
    pad_config = PadConfig{0, 1, 2, 3, 4, 5, 13};
}

void reset_input_state() {
    input = InputState{};
    pad_config = PadConfig{};
}
