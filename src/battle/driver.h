// The battle driver: one frame of a battle per call, phase by phase.
#pragma once

#include <cstdint>

#include "../roster/roster.h"

// Driver phases.
enum : int32_t {
    phase_setup = 0,
    phase_initiative = 5,
    phase_banner = 10,
    phase_prepare = 15,
    phase_hit = 20,
    phase_damage = 30,
    phase_switch = 40,
    phase_victory = 50,
    phase_leave = 60,
};

// Between two people: the characters come from char_1p and char_2p.
void battle_frame_vs_human();
// Against the computer, which plays 2P.
void battle_frame_vs_cpu(CharacterId character_1p, CharacterId character_2p);
