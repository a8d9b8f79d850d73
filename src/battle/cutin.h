// The ability cut-in: the user's portrait unrolls across the band y 140..299
// from its side of the screen, holds, and fades, on one fixed timeline that
// every check shares. cutin_timer after a frame call is that frame's t.
#pragma once

#include "../roster/roster.h"

#include "battle_state.h"

void cutin_reset();
// One frame of `user`'s cut-in, showing `character`'s portrait.
void cutin_frame(Side user, CharacterId character);
inline void cutin_frame_1p(CharacterId character) { cutin_frame(side_1p, character); }
inline void cutin_frame_2p(CharacterId character) { cutin_frame(side_2p, character); }

// The frame on which an ability's effect lands.
enum : int32_t { cutin_effect_frame = 120 };
