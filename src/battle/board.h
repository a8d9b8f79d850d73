// The battle board: background, message window, both fighters and their hit
// points; and each side's dice.
#pragma once

#include "../roster/roster.h"

#include "battle_state.h"

void draw_board(CharacterId character_1p, CharacterId character_2p);
void draw_dice(Side s);
inline void draw_dice_1p() { draw_dice(side_1p); }
inline void draw_dice_2p() { draw_dice(side_2p); }
