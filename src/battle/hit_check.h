// The hit check: does the attack of the side whose turn it is land?
#pragma once

#include "../roster/roster.h"

void hit_check_1p_attacks(CharacterId character_1p, CharacterId character_2p);
void hit_check_1p_attacks_cpu(CharacterId character_1p, CharacterId character_2p);
void hit_check_2p_attacks(CharacterId character_1p, CharacterId character_2p);
void hit_check_2p_attacks_cpu(CharacterId character_1p, CharacterId character_2p);
