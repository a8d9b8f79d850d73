// The damage calculation: the attacker rolls pairs, each critical earning
// another pair up to five; the defender loses the sum, and an attacker whose
// ability fires on a hit drains it.
#pragma once

#include <cstdint>

#include "../roster/roster.h"
#include "battle_state.h"

struct DamageWork {
    int32_t pairs_rolled;
    DicePair critical_pairs[4];  // the criticals, in the order rolled
    int32_t damage_total;
    int32_t result_timer;        // frames in the result step, 1 on its first
    int32_t hp_before_target;
    int32_t hp_before_drainer;
};

extern DamageWork damage_work;

enum : int32_t { damage_reset = 0, damage_rolling = 1, damage_result = 2 };

void damage_calc_1p_attacks(CharacterId character_1p, CharacterId character_2p);
void damage_calc_2p_attacks(CharacterId character_1p, CharacterId character_2p);
void damage_calc_2p_attacks_cpu(CharacterId character_1p, CharacterId character_2p);

void reset_damage_work();
