// The five playable characters. Row order is used: the select shows them
// left to right in id order and the arcade ladder fights ids 1 to 4 in turn.
#pragma once

#include <cstdint>

typedef int32_t CharacterId;

enum : int32_t { character_count = 5, name_field = 20 };

struct CharacterProfile {
    char name[name_field];
    int32_t max_hp;
    int32_t crit_threshold;
    char ability_name[name_field];
    const char* sprite_sheet_file;
    const char* cutin_file;
};

// Display copy of the names: read only by the character select.
extern const CharacterProfile roster[character_count];
// Battle copy of the names: every battle message that names a character.
extern const char battle_name[character_count][name_field];
