// The battle driver: one frame of a battle per call, phase by phase.
#pragma once

#include <cstdint>

#include "../roster/roster.h"
#include "battle_state.h"


// Between two people: the characters come from char_1p and char_2p.
void battle_frame_vs_human();
// Against the computer, which plays 2P.
void battle_frame_vs_cpu(CharacterId character_1p, CharacterId character_2p);
