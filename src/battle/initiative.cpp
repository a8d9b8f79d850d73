/*
 * Decides who attacks first by giving contest_frame the texts, the result rule and the computer's
 * timing for this check. The leader of the judgement is stored in battle.attacker_is_2p, which the
 * driver then flips after every turn.
 */
#include "initiative.h"

#include "battle_state.h"
#include "contest.h"

namespace {

const char* roll_label(const ContestCall&, Side) { return "先制値"; }

// On a tie the stored attacker stays untouched until a judgement has a leader.
void take_lead(const Judgement& j) {
    if (!j.tie()) battle.attacker_is_2p = j.leader() == side_2p ? 1 : 0;
}

// The winner is named.
void show_outcome(const ContestCall& call, const Judgement& j) {
    if (j.tie())
        draw_tie_outcome();
    else
        draw_outcome("%sは先手を取った！！", call.name(j.leader()));
    take_lead(j);
}

// Told from the ability user's view.
void show_ability_outcome(const ContestCall& call, const Judgement& j, Side user) {
    if (j.tie())
        draw_tie_outcome();
    else if (j.leader() == user)
        draw_outcome("%sは先手を取った！！", call.name(user));
    else
        draw_outcome("だが%sに先手を取られた…", call.name(other_side(user)));
    take_lead(j);
}

// Only while behind or tied, on the 50th frame of the result.
bool computer_weighs(const ContestCall&, int32_t own, int32_t opp) { return battle.cpu_timer == 50 && opp >= own; }

int32_t computer_done_at(const ContestCall&) { return computer_ability_done; }

const ContestKind initiative_kind = {
    "{先制判定}", check_initiative, phase_banner, roll_label, show_outcome, show_ability_outcome, computer_weighs,
    computer_done_at,
};

void run(CharacterId c1, CharacterId c2, bool computer) {
    // Nobody attacks yet, so side_1p just fills the attacker's place; the callbacks above go by
    // leader and user instead.
    contest_frame({&initiative_kind, &battle.initiative_step, side_1p, computer, {c1, c2}});
}

}  // namespace

void initiative_check(CharacterId c1, CharacterId c2) { run(c1, c2, false); }
void initiative_check_cpu(CharacterId c1, CharacterId c2) { run(c1, c2, true); }
