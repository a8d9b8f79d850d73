// The two-dice contest shared by the initiative check and the hit check:
// both sides roll, the totals are compared, a side whose ability fires after
// the roll may fire it and the result is judged again, and a tie starts over.
// What differs between the checks (texts, what the result sets, when the
// computer weighs its ability) is a ContestKind; what differs between the
// entry points of one check (which step field, who attacks, a human or the
// computer as 2P) is a ContestCall. What differs between the abilities is
// the abilities catalogue at the end of this header.
#pragma once

#include <cstdint>

#include "../roster/abilities.h"
#include "../roster/roster.h"
#include "battle_state.h"

// The steps of a contest.
enum : int32_t {
    contest_reset = 0,
    contest_rolling = 1,
    contest_result = 2,
    contest_ability_1p = 3,
    contest_ability_2p = 4,
    contest_finished = 10,
};

// The checks of a battle, as far as abilities go.
enum BattleCheck : int32_t { check_initiative, check_hit, check_damage, check_count };

// The cut-in frame on which the computer acknowledges its own ability's
// result, unless its row says otherwise.
enum : int32_t { computer_ability_done = 240 };

// Both totals as compared, 1P's first, each with its +2 if it is in effect.
struct Judgement {
    int32_t total_1p;
    int32_t total_2p;
    int32_t plus_side;  // -1 none, else the Side whose total holds a +2

    int32_t total(Side s) const { return s == side_1p ? total_1p : total_2p; }
    bool tie() const { return total_1p == total_2p; }
    Side leader() const { return total_1p > total_2p ? side_1p : side_2p; }
};

struct ContestCall;

struct ContestKind {
    const char* header;
    BattleCheck check;     // which column of the abilities catalogue applies
    int32_t finish_phase;  // battle_phase handed back on the finishing step
    // The label at the end of a side's roll line ("%s→(%d,%d)＝<label>").
    const char* (*roll_label)(const ContestCall& call, Side side);
    // The outcome message of the result step, and the result it sets.
    void (*show_outcome)(const ContestCall& call, const Judgement& j);
    // The same after `user`'s ability.
    void (*show_ability_outcome)(const ContestCall& call, const Judgement& j, Side user);
    // Whether the computer (2P) weighs firing its ability on this frame of
    // the result step, given both plain totals; its row then chooses.
    bool (*computer_weighs)(const ContestCall& call, int32_t own, int32_t opp);
    // The cut-in frame on which the computer acknowledges its own ability.
    int32_t (*computer_done_at)(const ContestCall& call);
};

struct ContestCall {
    const ContestKind* kind;
    int32_t* step;
    Side attacker;  // the hit check's attacker; unused by the initiative
    bool computer;  // 2P is the computer
    CharacterId character[2];

    CharacterId of(Side s) const { return character[s]; }
    const char* name(Side s) const { return battle_name[character[s]]; }
};

// One frame of the contest.
void contest_frame(const ContestCall& call);

// Shared by the kinds: the outcome message line.
void draw_outcome(const char* format, const char* name);
void draw_tie_outcome();

// ---- The abilities catalogue -------------------------------------------------
// One row per AbilityKind, in the kinds' order (checked when the game is
// compiled): when the ability fires in each check, what it does on each
// frame of its cut-in in a contest, and how the computer chooses to fire it.
// A new kind is its row in contest.cpp and its step.

// When an ability fires in a check.
enum AbilityMoment : int32_t {
    fires_never,
    fires_after_roll,       // its side's ability key, or the computer's choice, while the result shows
    fires_instead_of_roll,  // its side's roll key, or at once for the computer, unless both sides have it
    fires_on_hit,           // by itself, when its side attacks and hits
};

// What an ability step shows on a frame: nothing while the frame ends early
// (before the effect, or while a re-roll is awaited); otherwise `j` is
// filled unless `judged` is false (nothing is compared).
struct AbilityView {
    bool shown;
    bool judged;
    Judgement j;
};

// The user's ability on cut-in frame `t` of its ability step.
using AbilityStep = AbilityView (*)(const ContestCall& call, Side user, int32_t t);
// Whether the computer, behind or tied, fires its ability, given its own
// plain total and 1P's.
using ComputerChoice = bool (*)(int32_t own, int32_t opp);

struct AbilityRule {
    AbilityKind kind;                   // the row's own kind
    AbilityMoment fires[check_count];   // by BattleCheck
    AbilityStep step;                   // in a contest; null when it fires in none
    // By BattleCheck, where it fires after the roll; null elsewhere.
    ComputerChoice computer_choice[check_count];
    // The cut-in frame on which the computer acknowledges its result after
    // firing it as the attacker of a hit check.
    int32_t computer_attack_done_at;
};

const AbilityRule& ability_rule(CharacterId c);
