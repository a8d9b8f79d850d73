/*
 * Works out from the battle state and the held keys whose die comes next, changing neither.
 */
#include "roller.h"

#include "battle/driver.h"
#include "input/input.h"

Side side_rolling() {
    if (battle.battle_phase == phase_damage) return battle.attacker_is_2p ? side_2p : side_1p;
    const int32_t step = battle.battle_phase == phase_initiative ? battle.initiative_step
                         : battle.attacker_is_2p                 ? battle.hit_step_2p
                                                                  : battle.hit_step_1p;
    if (step == 3) return side_1p;
    if (step == 4) return side_2p;
    // Once 1P has rolled, or its key is not at a hold count of 1, 2P rolls.
    return input.key_hold[key_z] == 1 && battle.rolled_1p == 0 ? side_1p : side_2p;
}
