// The ability cut-in: the user's portrait unrolls across the band y 140..299
// from its side of the screen, holds, and fades, on one fixed timeline that
// every check shares. cutin_timer after a frame call is that frame's t.
#pragma once

#include "../roster/roster.h"

void cutin_reset();
void cutin_frame_1p(CharacterId character);
void cutin_frame_2p(CharacterId character);

// The frame on which an ability's effect lands.
enum : int32_t { cutin_effect_frame = 120 };
