/*
 * Holds the battle record and picks out one side's fields.
 */
#include "battle_state.h"

BattleState battle;

// Initialisers bind by position, so their order must match SideState's.
SideState side_state(Side s) {
    if (s == side_1p)
        return {battle.hp_1p, battle.hp_max_1p, battle.dice_1p, battle.rolled_1p,
                battle.ack_1p, battle.pose_1p,   battle.cutin_x_1p};
    return {battle.hp_2p, battle.hp_max_2p, battle.dice_2p, battle.rolled_2p,
            battle.ack_2p, battle.pose_2p,   battle.cutin_x_2p};
}

void reset_battle_state() { battle = BattleState{}; }
