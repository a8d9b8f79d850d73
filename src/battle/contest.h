// The two-dice contest shared by the initiative check and the hit check:
// both sides roll, the totals are compared, characters 0, 1 and 4 may fire
// their ability and the result is judged again, and a tie starts over.
// What differs between the checks (texts, what the result sets, when the
// computer fires) is a ContestKind; what differs between the entry points of
// one check (which step field, who attacks, a human or the computer as 2P)
// is a ContestCall.
#pragma once

#include <cstdint>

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
    int32_t finish_phase;     // battle_phase handed back on the finishing step
    bool first_move_ability;  // character 2 takes the first move instead of rolling
    // The label at the end of a side's roll line ("%s→(%d,%d)＝<label>").
    const char* (*roll_label)(const ContestCall& call, Side side);
    // The outcome message of the result step, and the result it sets.
    void (*show_outcome)(const ContestCall& call, const Judgement& j);
    // The same after `user`'s ability.
    void (*show_ability_outcome)(const ContestCall& call, const Judgement& j, Side user);
    // Whether the computer (2P) fires its ability on this frame of the result
    // step, given both plain totals.
    bool (*computer_fires)(const ContestCall& call, int32_t own, int32_t opp);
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
