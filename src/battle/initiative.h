// The initiative check: which side attacks in the first turn.
#pragma once

#include "../roster/roster.h"

void initiative_check(CharacterId character_1p, CharacterId character_2p);
void initiative_check_cpu(CharacterId character_1p, CharacterId character_2p);
