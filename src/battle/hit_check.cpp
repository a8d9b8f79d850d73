/*
 * Supplies the hit check's wording, rules and computer timing to contest_frame, which the four
 * entries reach through run(). The attacker has to beat the defender's total outright. The result
 * is left in battle.evaded, which the driver reads at the start of the damage phase.
 */
#include "hit_check.h"

#include "battle_state.h"
#include "contest.h"

namespace {

Side defender(const ContestCall& call) { return other_side(call.attacker); }

const char* roll_label(const ContestCall& call, Side side) { return side == call.attacker ? "命中力" : "回避力"; }

bool is_hit(const ContestCall& call, const Judgement& j) {
    return j.total(call.attacker) > j.total(defender(call));
}

// A tie leaves battle.evaded as it was, since neither side has won yet.
void set_evaded(const ContestCall& call, const Judgement& j) {
    if (!j.tie()) battle.evaded = is_hit(call, j) ? 0 : 1;
}

void show_outcome(const ContestCall& call, const Judgement& j) {
    if (j.tie())
        draw_tie_outcome();
    else if (is_hit(call, j))
        draw_outcome("%sの攻撃が命中！！", call.name(call.attacker));
    else
        draw_outcome("%sは攻撃を回避！！", call.name(defender(call)));
    // Taken from the same judgement as the message, so the text and battle.evaded agree.
    set_evaded(call, j);
}

// "だが" marks that the ability's user still lost; a 1P defender who is hit
// anyway hears it with "…" rather than "！！".
void show_ability_outcome(const ContestCall& call, const Judgement& j, Side user) {
    // Also false on a tie, which is why the tie is tested before `hit` is used.
    const bool hit = is_hit(call, j);
    if (j.tie())
        draw_tie_outcome();
    else if (user == call.attacker)
        draw_outcome(hit ? "%sの攻撃が命中！！" : "だが%sに回避された…", call.name(hit ? call.attacker : defender(call)));
    else if (!hit)
        draw_outcome("%sは攻撃を回避！！", call.name(defender(call)));
    else
        draw_outcome(user == side_2p ? "だが%sの攻撃が命中！！" : "だが%sの攻撃が命中…", call.name(call.attacker));
    set_evaded(call, j);
}

// Only while losing or tied. A tie when 1P attacks is weighed on every frame
// of the result, from the first; everything else on the 50th.
bool computer_weighs(const ContestCall& call, int32_t own, int32_t opp) {
    if (own > opp) return false;
    // With 1P attacking, 7 against 7 is weighed at once, but 7 against 9 waits for frame 50.
    return (own == opp && call.attacker == side_1p) || battle.cpu_timer == 50;
}

int32_t computer_done_at(const ContestCall& call) {
    // When attacking, the computer takes its frame from its own character's ability rule; when
    // defending, it uses the common one.
    return call.attacker == side_2p ? ability_rule(call.of(side_2p)).computer_attack_done_at : computer_ability_done;
}

const ContestKind hit_kind = {
    "{命中判定}", check_hit, phase_damage, roll_label, show_outcome, show_ability_outcome, computer_weighs,
    computer_done_at,
};

void run(CharacterId c1, CharacterId c2, Side attacker, bool computer) {
    // Each attacking side has its own step counter, and the driver's prepare phase sets both to 0
    // before a check begins.
    int32_t* step = attacker == side_1p ? &battle.hit_step_1p : &battle.hit_step_2p;
    contest_frame({&hit_kind, step, attacker, computer, {c1, c2}});
}

}  // namespace

void hit_check_1p_attacks(CharacterId c1, CharacterId c2) { run(c1, c2, side_1p, false); }
void hit_check_1p_attacks_cpu(CharacterId c1, CharacterId c2) { run(c1, c2, side_1p, true); }
void hit_check_2p_attacks(CharacterId c1, CharacterId c2) { run(c1, c2, side_2p, false); }
void hit_check_2p_attacks_cpu(CharacterId c1, CharacterId c2) { run(c1, c2, side_2p, true); }
