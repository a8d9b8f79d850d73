/*
 * Maps a side to its keys, confirmations and dice, and keeps the computer's frame count in
 * battle.cpu_timer, which callers restart and advance themselves.
 */
#include "side.h"

#include "../assets/assets.h"
#include "../input/input.h"
#include "../kit/kit.h"
#include "../assets/palette.h"

namespace {

constexpr int32_t window_x = 20;

}  // namespace

int32_t confirm_key(Side s) { return s == side_1p ? key_z : key_m; }

int32_t ability_key(Side s) { return s == side_1p ? key_x : key_n; }

bool side_confirms(Side s, bool computer, bool moment) {
    if (s == side_2p && computer) return moment;
    return key_pressed(confirm_key(s));
}

void count_computer_frame(bool computer) {
    if (computer) ++battle.cpu_timer;
}

void restart_computer_count(bool computer) {
    if (computer) battle.cpu_timer = 0;
}

// Equality holds for one frame per count, so a wait must begin below the tick.
bool at_computer_tick() { return battle.cpu_timer == computer_tick; }

void roll_dice(Side s) {
    DicePair& d = side_state(s).dice;
    // kit_random(5) gives 0 to 5, its argument included, hence the + 1.
    d.first = kit_random(5) + 1;
    d.second = kit_random(5) + 1;
    kit_play_sound(assets.se_dice, kit_play_once, 1);
}

void window_line(int32_t y, const char* text) { kit_draw_text(window_x, y, colour_white, "%s", text); }
