// The battle record: both sides' hit points, dice, roll and acknowledgement
// state, poses and cut-in edges, and the step of every check.
#pragma once

#include <cstdint>

struct DicePair {
    int32_t first;   // 1..6 once rolled, 0 after a check cleared it
    int32_t second;
};

struct BattleState {
    int32_t battle_phase;  // one of the phases below
    int32_t round_no;      // number in the turn banner
    int32_t attacker_is_2p;
    int32_t evaded;
    int32_t winner_is_2p;
    int32_t hp_1p, hp_max_1p, hp_2p, hp_max_2p;
    DicePair dice_1p, dice_2p;
    int32_t rolled_1p, rolled_2p;  // 0 not rolled, 1 rolled, 2 rolled again by a re-roll
    int32_t ack_1p, ack_2p;
    int32_t cpu_timer;             // paces the computer side
    int32_t initiative_step;
    int32_t hit_step_1p;
    int32_t hit_step_2p;
    int32_t damage_step;
    int32_t cutin_x_1p, cutin_x_2p;
    int32_t cutin_timer;
    int32_t fade_started;
    int32_t fade_level;
    int32_t pose_1p, pose_2p;      // sprite cell shown for each side
};

// The driver's phases: the values of battle_phase.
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

extern BattleState battle;

enum Side : int32_t { side_1p = 0, side_2p = 1 };
inline Side other_side(Side s) { return s == side_1p ? side_2p : side_1p; }

// One side's half of the battle record, by reference, so that a step
// written once serves either side.
struct SideState {
    int32_t& hp;
    int32_t& hp_max;
    DicePair& dice;
    int32_t& rolled;
    int32_t& ack;
    int32_t& pose;
    int32_t& cutin_x;
};

SideState side_state(Side s);

// Poses: cells of the character's sheet.
enum : int32_t { pose_stance = 0, pose_ability = 1, pose_defeated = 2, pose_hurt = 3, pose_victory = 4 };

void reset_battle_state();
