// One side of a battle as every check sees it: its keys, its confirmation (a
// person's key going down, or the computer's moment when it plays 2P), its
// roll of two dice, and the message window's lines.
#pragma once

#include <cstdint>

#include "battle_state.h"

// The computer's ordinary moment: the 60th frame it has counted.
enum : int32_t { computer_tick = 60 };

// Z for 1P, M for 2P.
int32_t confirm_key(Side s);
// X for 1P, N for 2P.
int32_t ability_key(Side s);
// A go-ahead from the side: the computer's `moment` when `computer` plays
// 2P and the side is 2P, otherwise the side's confirm key going down.
bool side_confirms(Side s, bool computer, bool moment);
// The computer counts its frames in cpu_timer; a person's do not count.
void count_computer_frame(bool computer);
// The count starts again from 0 (when the computer plays 2P).
void restart_computer_count(bool computer);
bool at_computer_tick();
// Two dice of 1..6 for the side, with the dice sound.
void roll_dice(Side s);
// A line of the message window, at its left margin.
void window_line(int32_t y, const char* text);
