// Each character's ability as the roster holds it: its kind, the line that
// announces it, the line that shows its effect, and the sound its effect
// lands with. When a kind fires and what it does is the battle's abilities
// catalogue (battle/contest.h), one row per kind; the checks look a side's
// ability up there by its kind, never by a character id.
#pragma once

#include <cstdint>

#include "roster.h"

struct AssetCatalog;

enum AbilityKind : int32_t {
    ability_plus_two,    // +2 on its own sum in an initiative or hit comparison
    ability_reroll,      // its own two dice rolled again in an initiative or hit check
    ability_first_move,  // the first move without any roll, in the initiative only
    ability_drain,       // the damage dealt is also gained, when it attacks and hits
    ability_turn_dice,   // each of its own dice turned to 7 minus its face, in an initiative or hit check
    ability_kind_count,
};

struct Ability {
    AbilityKind kind;
    const char* announce;            // on the cut-in, from its first frame
    const char* effect_line;         // once the effect has landed; null where other lines say it
    int32_t AssetCatalog::*sound;    // heard as the effect lands; null for none
};

// By CharacterId, the roster's order.
extern const Ability abilities[character_count];

inline AbilityKind ability_kind(CharacterId c) { return abilities[c].kind; }
