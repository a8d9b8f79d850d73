// For scripts that choose the dice: whose die the game is about to roll.
#pragma once

#include "battle/battle_state.h"

// The attacker in the damage calculation; in a contest's rolling step 1P
// when its key rolls it now, else 2P; in an ability step its user.
Side side_rolling();
