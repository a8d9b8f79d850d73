#include "contest.h"

#include <initializer_list>

#include "../assets/assets.h"
#include "../input/input.h"
#include "../kit/kit.h"
#include "../assets/palette.h"
#include "../roster/abilities.h"
#include "board.h"
#include "cutin.h"
#include "side.h"

namespace {

constexpr int32_t text_x = 20, header_x = 15, header_y = 315, roll_y = 335, roll_x_2p = 340;
constexpr int32_t line1_y = 335, line2_y = 355, comparison_y = 375, outcome_y = 395;

void write_header(const ContestCall& call) {
    kit_draw_text(header_x, header_y, colour_white, "%s", call.kind->header);
}

void draw_roll_line(const ContestCall& call, Side s) {
    const DicePair& d = side_state(s).dice;
    kit_draw_text(s == side_1p ? text_x : roll_x_2p, roll_y, colour_white, "%s→(%d,%d)＝%s", call.name(s), d.first,
                  d.second, call.kind->roll_label(call, s));
}

int32_t dice_total(Side s) {
    const DicePair& d = side_state(s).dice;
    return d.first + d.second;
}

Judgement plain_judgement() { return {dice_total(side_1p), dice_total(side_2p), -1}; }

// [sign][where the +2 stands]: the comparison line always shows 1P on the left.
const char* const comparison_formats[3][3] = {
    {"%s→(%d,%d)＝ %d ＞ %d ＝(%d,%d)←%s", "%s→(%d,%d)＋2＝ %d ＞ %d ＝(%d,%d)←%s",
     "%s→(%d,%d)＝ %d ＞ %d ＝2＋(%d,%d)←%s"},
    {"%s→(%d,%d)＝ %d ＜ %d ＝(%d,%d)←%s", "%s→(%d,%d)＋2＝ %d ＜ %d ＝(%d,%d)←%s",
     "%s→(%d,%d)＝ %d ＜ %d ＝2＋(%d,%d)←%s"},
    {"%s→(%d,%d)＝ %d ＝ %d ＝(%d,%d)←%s", "%s→(%d,%d)＋2＝ %d ＝ %d ＝(%d,%d)←%s",
     "%s→(%d,%d)＝ %d ＝ %d ＝2＋(%d,%d)←%s"},
};

void draw_comparison(const ContestCall& call, const Judgement& j) {
    const int sign = j.total_1p > j.total_2p ? 0 : j.total_1p < j.total_2p ? 1 : 2;
    const int plus = j.plus_side < 0 ? 0 : j.plus_side + 1;
    const DicePair& d1 = battle.dice_1p;
    const DicePair& d2 = battle.dice_2p;
    kit_draw_text(text_x, comparison_y, colour_white, comparison_formats[sign][plus], call.name(side_1p), d1.first,
                  d1.second, j.total_1p, j.total_2p, d2.first, d2.second, call.name(side_2p));
}

void set_step(const ContestCall& call, int32_t step) { *call.step = step; }

// A confirm from the side: the person's key, or the computer's frame.
bool confirms(const ContestCall& call, Side s, bool computer_moment) {
    return side_confirms(s, call.computer, computer_moment);
}

void fire(const ContestCall& call, Side user) {
    kit_play_sound(assets.se_ability, kit_play_once, 1);
    set_step(call, user == side_1p ? contest_ability_1p : contest_ability_2p);
}

const AbilityView not_yet = {false, false, {}};

void play_effect_sound(const Ability& a) {
    if (a.sound) kit_play_sound(assets.*a.sound, kit_play_once, 1);
}

// ---- ability steps, one per kind ---------------------------------------------

AbilityView plus_two_step(const ContestCall& call, Side user, int32_t t) {
    const Ability& a = abilities[call.of(user)];
    window_line(line1_y, a.announce);
    if (t == cutin_effect_frame) play_effect_sound(a);
    if (t < cutin_effect_frame) return not_yet;
    window_line(line2_y, a.effect_line);
    Judgement j = plain_judgement();
    (user == side_1p ? j.total_1p : j.total_2p) += 2;
    j.plus_side = user;
    return {true, true, j};
}

// The user confirms the re-roll from the effect frame on (the computer on
// that very frame); the result shows once the dice are new.
AbilityView reroll_step(const ContestCall& call, Side user, int32_t t) {
    const Ability& a = abilities[call.of(user)];
    SideState u = side_state(user);
    window_line(line1_y, a.announce);
    if (t < cutin_effect_frame) return not_yet;
    window_line(line2_y, a.effect_line);
    if (u.rolled == 1 && confirms(call, user, t == cutin_effect_frame)) {
        roll_dice(user);
        u.rolled = 2;
        return not_yet;
    }
    if (u.rolled != 2) return not_yet;
    draw_dice(user);
    return {true, true, plain_judgement()};
}

AbilityView first_move_step(const ContestCall& call, Side user, int32_t t) {
    const Ability& a = abilities[call.of(user)];
    window_line(line1_y, a.announce);
    if (t == cutin_effect_frame) {
        battle.attacker_is_2p = user == side_2p ? 1 : 0;
        play_effect_sound(a);
    }
    if (t < cutin_effect_frame) return not_yet;
    window_line(comparison_y, a.effect_line);
    return {true, false, {}};
}

AbilityView turn_dice_step(const ContestCall& call, Side user, int32_t t) {
    const Ability& a = abilities[call.of(user)];
    SideState u = side_state(user);
    window_line(line1_y, a.announce);
    if (t == cutin_effect_frame) {
        play_effect_sound(a);
        u.dice.first = 7 - u.dice.first;
        u.dice.second = 7 - u.dice.second;
    }
    if (t < cutin_effect_frame) return not_yet;
    window_line(line2_y, a.effect_line);
    draw_dice(user);
    return {true, true, plain_judgement()};
}

// ---- the computer's choices: `own` its plain total, `opp` 1P's, own <= opp ----

// The +2 would tie or win.
bool plus_two_reaches(int32_t own, int32_t opp) { return opp - own <= 2; }
// Only from behind: a re-roll never risks a tie.
bool reroll_when_behind(int32_t own, int32_t opp) { return opp > own; }
// Turned over, its total is 14 - own: fire when that would tie or win.
bool turned_dice_reach(int32_t own, int32_t opp) { return opp <= 14 - own; }
// From behind only when the turned dice win; on a tie when they would not lose.
bool turned_dice_win_from_behind(int32_t own, int32_t opp) { return own == opp ? opp <= 14 - own : opp < 14 - own; }

// By AbilityKind. Columns: the kind; when it fires in the initiative, the
// hit check and the damage calculation; its step; the computer's choice in
// each check; when the computer, attacking in a hit check, acknowledges it.
constexpr AbilityRule ability_catalogue[] = {
    {ability_plus_two, {fires_after_roll, fires_after_roll, fires_never}, plus_two_step,
     {plus_two_reaches, plus_two_reaches, nullptr}, computer_ability_done},
    // Attacking, the computer shows its re-rolled result for 60 frames only.
    {ability_reroll, {fires_after_roll, fires_after_roll, fires_never}, reroll_step,
     {reroll_when_behind, reroll_when_behind, nullptr}, cutin_effect_frame + 60},
    {ability_first_move, {fires_instead_of_roll, fires_never, fires_never}, first_move_step,
     {nullptr, nullptr, nullptr}, computer_ability_done},
    // Its work is the damage calculation's; no contest step.
    {ability_drain, {fires_never, fires_never, fires_on_hit}, nullptr, {nullptr, nullptr, nullptr},
     computer_ability_done},
    {ability_turn_dice, {fires_after_roll, fires_after_roll, fires_never}, turn_dice_step,
     {turned_dice_reach, turned_dice_win_from_behind, nullptr}, computer_ability_done},
};

static_assert(sizeof ability_catalogue / sizeof ability_catalogue[0] == ability_kind_count,
              "one catalogue row per AbilityKind");

// Every row stands at its kind; a kind that fires in a contest has a step
// there, and one that fires after the roll gives the computer a choice.
constexpr bool catalogue_is_whole() {
    for (int32_t k = 0; k < ability_kind_count; ++k) {
        const AbilityRule& r = ability_catalogue[k];
        if (r.kind != k) return false;
        const bool in_contest = r.fires[check_initiative] != fires_never || r.fires[check_hit] != fires_never;
        if (in_contest != (r.step != nullptr)) return false;
        for (int32_t c = 0; c < check_count; ++c)
            if ((r.fires[c] == fires_after_roll) != (r.computer_choice[c] != nullptr)) return false;
    }
    return true;
}
static_assert(catalogue_is_whole(), "catalogue rows out of order or missing a step or a choice");

AbilityMoment moment_of(const ContestCall& call, Side s) { return ability_rule(call.of(s)).fires[call.kind->check]; }

// ---- steps -----------------------------------------------------------------

void step_reset(const ContestCall& call) {
    cutin_reset();
    battle.rolled_1p = battle.rolled_2p = 0;
    battle.ack_1p = battle.ack_2p = 0;
    restart_computer_count(call.computer);
    set_step(call, contest_rolling);
}

// An ability that fires instead of the roll takes the first move, unless
// both sides have it: a person on its roll key, the computer at once. True
// when it fired (the frame ends).
bool first_move_fires(const ContestCall& call) {
    const bool first_1p = moment_of(call, side_1p) == fires_instead_of_roll;
    const bool first_2p = moment_of(call, side_2p) == fires_instead_of_roll;
    if (first_1p && !first_2p && key_pressed(key_z)) {
        fire(call, side_1p);
        return true;
    }
    if (first_2p && !first_1p && confirms(call, side_2p, true)) {
        fire(call, side_2p);
        return true;
    }
    return false;
}

void step_rolling(const ContestCall& call) {
    count_computer_frame(call.computer);
    if (first_move_fires(call)) return;
    write_header(call);
    if (key_pressed(key_z) && battle.rolled_1p == 0) {
        roll_dice(side_1p);
        battle.rolled_1p = 1;
    }
    if (confirms(call, side_2p, at_computer_tick()) && battle.rolled_2p == 0) {
        roll_dice(side_2p);
        battle.rolled_2p = 1;
    }
    for (Side s : {side_1p, side_2p}) {
        if (side_state(s).rolled != 1) continue;
        draw_dice(s);
        draw_roll_line(call, s);
    }
    if (battle.rolled_1p == 1 && battle.rolled_2p == 1) {
        set_step(call, contest_result);
        restart_computer_count(call.computer);
    }
}

void judge(const ContestCall& call, const Judgement& j) {
    draw_comparison(call, j);
    call.kind->show_outcome(call, j);
}

// A side fires its ability after the roll on its ability key; the computer
// weighs it at the check's own moments and its row chooses by both plain
// totals.
bool fires_after_the_roll(const ContestCall& call, Side s, const Judgement& j) {
    if (moment_of(call, s) != fires_after_roll) return false;
    if (s == side_1p || !call.computer) return key_pressed(ability_key(s));
    const int32_t own = j.total_2p, opp = j.total_1p;
    return call.kind->computer_weighs(call, own, opp) &&
           ability_rule(call.of(side_2p)).computer_choice[call.kind->check](own, opp);
}

void step_result(const ContestCall& call) {
    count_computer_frame(call.computer);
    write_header(call);
    draw_roll_line(call, side_1p);
    draw_roll_line(call, side_2p);
    draw_dice(side_1p);
    draw_dice(side_2p);
    const Judgement j = plain_judgement();
    judge(call, j);

    if (key_pressed(key_z)) battle.ack_1p = 1;
    if (confirms(call, side_2p, at_computer_tick())) battle.ack_2p = 1;
    if (battle.ack_1p == 1 && battle.ack_2p == 1) set_step(call, j.tie() ? contest_reset : contest_finished);

    // After the acknowledgements, so a trigger on the same frame wins; 2P's
    // after 1P's, so when both fire 2P's ability runs.
    for (Side s : {side_1p, side_2p})
        if (fires_after_the_roll(call, s, j)) fire(call, s);
}

void step_ability(const ContestCall& call, Side user) {
    side_state(user).pose = pose_ability;
    write_header(call);
    cutin_frame(user, call.of(user));
    const int32_t t = battle.cutin_timer;
    // Only a trigger of this check's leads here; anything else shows its
    // portrait and no more.
    if (moment_of(call, user) == fires_never) return;
    const AbilityView v = ability_rule(call.of(user)).step(call, user, t);
    if (!v.shown) return;
    if (v.judged) {
        draw_comparison(call, v.j);
        call.kind->show_ability_outcome(call, v.j, user);
    }
    if (confirms(call, user, t == call.kind->computer_done_at(call)))
        set_step(call, v.judged && v.j.tie() ? contest_reset : contest_finished);
}

void step_finished(const ContestCall& call) {
    battle.pose_1p = battle.pose_2p = pose_stance;
    battle.battle_phase = call.kind->finish_phase;
    restart_computer_count(call.computer);
}

}  // namespace

const AbilityRule& ability_rule(CharacterId c) { return ability_catalogue[ability_kind(c)]; }

void draw_outcome(const char* format, const char* name) { kit_draw_text(text_x, outcome_y, colour_white, format, name); }

void draw_tie_outcome() { window_line(outcome_y, "同値により振り直し！！"); }

void contest_frame(const ContestCall& call) {
    switch (*call.step) {
        case contest_reset: step_reset(call); break;
        case contest_rolling: step_rolling(call); break;
        case contest_result: step_result(call); break;
        case contest_ability_1p: step_ability(call, side_1p); break;
        case contest_ability_2p: step_ability(call, side_2p); break;
        case contest_finished: step_finished(call); break;
        default: break;  // no such step: the frame does nothing
    }
}
