// Each character's ability as data beside the roster: what kind of ability
// it is, the line that announces it, the line that shows its effect, and the
// sound its effect lands with. The checks switch on the kind, never on an id.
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

// The kinds a player fires after the roll of an initiative or hit check.
inline bool fires_after_the_roll(AbilityKind k) {
    return k == ability_plus_two || k == ability_reroll || k == ability_turn_dice;
}
