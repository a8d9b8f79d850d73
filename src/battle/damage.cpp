/*
 * Plays the damage phase one frame per call: a public entry packs the attacker, the computer flag
 * and both characters into a DamageCall, and damage_frame runs the step held in
 * battle.damage_step. The reset step clears the work, the rolling step gathers pairs until one
 * falls short of the attacker's crit_threshold or the fifth is in, and the result step sums them
 * and moves the HP. Progress is kept between frames in battle and damage_work, so a new attack has
 * to start at damage_reset. The result step ends the phase by setting battle_phase to phase_switch
 * or phase_victory.
 */
#include "damage.h"

#include <cstdio>

#include "../assets/assets.h"
#include "../kit/kit.h"
#include "../assets/palette.h"
#include "../roster/abilities.h"
#include "contest.h"
#include "cutin.h"
#include "side.h"

DamageWork damage_work;

namespace {

constexpr int32_t text_x = 20, max_pairs = 5;
constexpr int32_t hit_frame = 60, computer_turn_end = 120, knockout_sound_frame = 120, computer_knockout_end = 160;
// These are compared with cutin_timer, while hit_frame and the others above are compared with
// result_timer.
constexpr int32_t drain_knockout_frame = 180, computer_drain_end = 300, computer_drain_knockout_end = 240;

struct DamageCall {
    Side attacker;
    bool computer;  // the computer attacks
    // Indexed by Side, so the entries at the end of the file must pass 1P's character first.
    CharacterId character[2];

    Side defender() const { return other_side(attacker); }
    CharacterId attacking() const { return character[attacker]; }
    const char* name(Side s) const { return battle_name[character[s]]; }
};

void write_header() { kit_draw_text(15, 315, colour_white, "{ダメージ計算}"); }

void play(int32_t sound) { kit_play_sound(sound, kit_play_once, 1); }

// The attacker's confirmation: its key, or for the computer its moment.
bool confirms(const DamageCall& call, bool computer_moment) {
    return side_confirms(call.attacker, call.computer, computer_moment);
}

// The pairs in the order rolled: the set-aside criticals, then the current.
DicePair pair_at(const DamageCall& call, int32_t i) {
    // With pairs_rolled at 3, i = 0 and 1 read critical_pairs and i = 2 reads the dice the
    // attacker still holds.
    return i < damage_work.pairs_rolled - 1 ? damage_work.critical_pairs[i] : side_state(call.attacker).dice;
}

void draw_damage_line(const DamageCall& call, bool with_total) {
    char line[160];
    int at = std::snprintf(line, sizeof line, "算出ダメージ→");
    // snprintf returns the length it wanted to write, so `at` can pass the end of the buffer; this
    // test keeps `sizeof line - at` from wrapping to a huge size.
    for (int32_t i = 0; i < damage_work.pairs_rolled && at < static_cast<int>(sizeof line); ++i) {
        const DicePair p = pair_at(call, i);
        at += std::snprintf(line + at, sizeof line - at, i == 0 ? "(%d,%d)" : " (%d,%d)", p.first, p.second);
    }
    if (with_total && at < static_cast<int>(sizeof line))
        std::snprintf(line + at, sizeof line - at, "＝%d", damage_work.damage_total);
    window_line(335, line);
}

// A defender's loss, or with `gain` the drainer's gain.
void draw_hp_line(int32_t y, const char* name, int32_t before, int32_t after, bool gain) {
    kit_draw_text(text_x, y, colour_white, gain ? "%sのHP　→%d+%d＝%d" : "%sのHP　→%d-%d＝%d", name, before,
                  damage_work.damage_total, after);
}

// ---- steps -----------------------------------------------------------------

void step_reset(const DamageCall& call) {
    // drain() plays its opening sound while cutin_timer is 0 and lands its effect on frame 120, so
    // a timeline left from an earlier cut-in must be wound back first.
    cutin_reset();
    battle.rolled_1p = battle.rolled_2p = 0;
    battle.ack_1p = battle.ack_2p = 0;
    battle.dice_1p = battle.dice_2p = DicePair{};
    damage_work = DamageWork{};
    restart_computer_count(call.computer);
    battle.damage_step = damage_rolling;
}

// A critical is set aside on the attacker's confirmation; the fourth brings
// the fifth and last pair, which is never judged.
void set_aside_critical(const DamageCall& call) {
    SideState a = side_state(call.attacker);
    damage_work.critical_pairs[damage_work.pairs_rolled - 1] = a.dice;
    restart_computer_count(call.computer);
    // pairs_rolled still counts the pair just set aside. At 1 to 3, clearing `rolled` asks for
    // another pair; at 4, the fifth is rolled at once and the step moves on.
    if (damage_work.pairs_rolled < max_pairs - 1) {
        a.rolled = 0;
        return;
    }
    roll_dice(call.attacker);
    damage_work.pairs_rolled = max_pairs;
    battle.damage_step = damage_result;
}

void step_rolling(const DamageCall& call) {
    count_computer_frame(call.computer);
    write_header();
    SideState a = side_state(call.attacker);
    if (a.rolled == 1) {
        // A pair is judged on the frame after its roll, and reaching the threshold is enough: with
        // a threshold of 10, 4 and 5 end the rolling, 5 and 5 are critical.
        if (a.dice.first + a.dice.second < roster[call.attacking()].crit_threshold) {
            battle.damage_step = damage_result;
            return;
        }
        draw_damage_line(call, false);
        window_line(355, "クリティカル！！");
        if (confirms(call, at_computer_tick())) {
            set_aside_critical(call);
            if (battle.damage_step == damage_result) return;
        }
    }
    // Also reached on the frame that set a critical aside. A person's single key press then rolls
    // the next pair too, while the computer's count is back at 0 and it rolls one frame later, at
    // 1.
    if (a.rolled == 0 && confirms(call, battle.cpu_timer == 1)) {
        roll_dice(call.attacker);
        damage_work.pairs_rolled += 1;
        a.rolled = 1;
    }
}

void knock_out(const DamageCall& call) {
    battle.winner_is_2p = call.attacker == side_2p ? 1 : 0;
    battle.battle_phase = phase_victory;
}

void ordinary_attack(const DamageCall& call) {
    const int32_t r = damage_work.result_timer;
    SideState d = side_state(call.defender());
    // Equality makes the HP go down once; hp_before_target keeps the old value for the line
    // redrawn on the later frames.
    if (r == hit_frame) {
        play(assets.se_hit);
        damage_work.hp_before_target = d.hp;
        d.hp -= damage_work.damage_total;
    }
    if (r < hit_frame) return;
    draw_hp_line(355, call.name(call.defender()), damage_work.hp_before_target, d.hp, false);
    d.pose = pose_hurt;
    if (d.hp > 0) {
        // A person can confirm from frame 60 on, the computer does so on frame 120.
        if (confirms(call, r == computer_turn_end)) {
            d.pose = pose_stance;
            battle.battle_phase = phase_switch;
        }
        return;
    }
    if (r == knockout_sound_frame) play(assets.se_down);
    if (r < knockout_sound_frame) return;
    kit_draw_text(text_x, 395, colour_white, "%sは気絶した！！", call.name(call.defender()));
    if (confirms(call, r >= computer_knockout_end)) {
        // The victory phase waits for the computer's tick in this same count, so the wait for a
        // winning computer starts from 0.
        restart_computer_count(call.computer);
        knock_out(call);
    }
}

void drain(const DamageCall& call) {
    const Ability& ability = abilities[call.attacking()];
    SideState a = side_state(call.attacker);
    SideState d = side_state(call.defender());
    a.pose = pose_ability;
    // Must stay ahead of cutin_frame, which raises the timer to 1 on its first call; after it this
    // test would not hold.
    if (battle.cutin_timer == 0) play(assets.se_ability);
    cutin_frame(call.attacker, call.attacking());
    const int32_t t = battle.cutin_timer;
    if (t == cutin_effect_frame) {
        play(assets.*ability.sound);
        damage_work.hp_before_target = d.hp;
        damage_work.hp_before_drainer = a.hp;
        // Both sides move by the whole damage_total, the number draw_hp_line prints, so the sums
        // shown add up: for 9 damage, 30-9＝21 and 20+9＝29.
        d.hp -= damage_work.damage_total;
        a.hp += damage_work.damage_total;
    }
    if (t < cutin_effect_frame) return;
    d.pose = pose_hurt;
    window_line(355, ability.announce);
    draw_hp_line(375, call.name(call.defender()), damage_work.hp_before_target, d.hp, false);
    draw_hp_line(395, call.name(call.attacker), damage_work.hp_before_drainer, a.hp, true);
    if (d.hp > 0) {
        if (confirms(call, t == computer_drain_end)) {
            battle.pose_1p = battle.pose_2p = pose_stance;
            battle.battle_phase = phase_switch;
        }
        return;
    }
    // The fall is heard 60 frames after the HP moves; a person can confirm from this frame on, the
    // computer from 240.
    if (t == drain_knockout_frame) play(assets.se_down);
    if (t < drain_knockout_frame) return;
    kit_draw_text(text_x, 415, colour_white, "%sは気絶した！！", call.name(call.defender()));
    if (confirms(call, t >= computer_drain_knockout_end)) knock_out(call);
}

void step_result(const DamageCall& call) {
    damage_work.result_timer += 1;
    write_header();
    // Summed again from the pairs on every result frame, before the attack below reads
    // damage_total.
    int32_t total = 0;
    for (int32_t i = 0; i < damage_work.pairs_rolled; ++i) {
        const DicePair p = pair_at(call, i);
        total += p.first + p.second;
    }
    damage_work.damage_total = total;
    draw_damage_line(call, true);
    if (ability_rule(call.attacking()).fires[check_damage] == fires_on_hit)
        drain(call);
    else
        ordinary_attack(call);
}

void damage_frame(const DamageCall& call) {
    switch (battle.damage_step) {
        case damage_reset: step_reset(call); break;
        case damage_rolling: step_rolling(call); break;
        case damage_result: step_result(call); break;
        default: break;
    }
}

}  // namespace

void damage_calc_1p_attacks(CharacterId c1, CharacterId c2) { damage_frame({side_1p, false, {c1, c2}}); }
void damage_calc_2p_attacks(CharacterId c1, CharacterId c2) { damage_frame({side_2p, false, {c1, c2}}); }
void damage_calc_2p_attacks_cpu(CharacterId c1, CharacterId c2) { damage_frame({side_2p, true, {c1, c2}}); }

void reset_damage_work() { damage_work = DamageWork{}; }
