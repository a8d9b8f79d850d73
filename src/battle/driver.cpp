/*
 * Runs a battle as a chain of phases: a frame call draws the board, then runs the phase_table
 * entry that matches battle.battle_phase. Setup leads through initiative to the banner; prepare,
 * hit, damage and switch then lead back to the banner until a knockout brings victory and leave. A
 * phase moves on by writing battle_phase, here or in the check it calls, and the new phase gets
 * its first run on the next frame. Driver is rebuilt for each call, so whatever must last is kept
 * in battle.
 */
#include "driver.h"

#include "../app/scene_state.h"
#include "../assets/assets.h"
#include "../kit/kit.h"
#include "../assets/palette.h"
#include "battle_state.h"
#include "board.h"
#include "damage.h"
#include "hit_check.h"
#include "initiative.h"
#include "side.h"

namespace {

// One battle frame's view: who fights, and whether 2P is the computer.
struct Driver {
    bool computer;
    CharacterId c1, c2;

    Side attacker() const { return battle.attacker_is_2p ? side_2p : side_1p; }
    CharacterId character(Side s) const { return s == side_1p ? c1 : c2; }
};

constexpr int32_t fade_step = 10, fade_end = 400;

// A side's go-ahead: 1P's Z; 2P's M, or the computer's 60th frame.
bool side_goes_on(const Driver& d, Side s) { return side_confirms(s, d.computer, at_computer_tick()); }

// An id outside the roster gives -1 instead of an index past the table.
int32_t max_hp_of(CharacterId c) { return c >= 0 && c < character_count ? roster[c].max_hp : -1; }

void phase_setup_frame(const Driver& d) {
    battle.fade_started = 0;
    battle.initiative_step = 0;
    battle.fade_level = 0;
    battle.hp_1p = battle.hp_max_1p = max_hp_of(d.c1);
    battle.hp_2p = battle.hp_max_2p = max_hp_of(d.c2);
    battle.round_no = 1;
    battle.battle_phase = phase_initiative;
}

void phase_initiative_frame(const Driver& d) {
    (d.computer ? initiative_check_cpu : initiative_check)(d.c1, d.c2);
}

void phase_banner_frame(const Driver& d) {
    count_computer_frame(d.computer);
    kit_draw_text(20, 315, colour_white, "%dラウンド目　%sのターン", battle.round_no,
                  battle_name[d.character(d.attacker())]);
    if (side_goes_on(d, d.attacker())) {
        // Raised after the banner is drawn and once per turn, so the first attack shows round 1
        // and the other side's reply round 2.
        ++battle.round_no;
        battle.battle_phase = phase_prepare;
    }
}

void phase_prepare_frame(const Driver& d) {
    // Step 0 is damage_reset, so the damage phase clears its work from the last turn before it
    // rolls.
    battle.hit_step_1p = battle.hit_step_2p = battle.damage_step = 0;
    restart_computer_count(d.computer);
    battle.battle_phase = phase_hit;
}

void phase_hit_frame(const Driver& d) {
    if (d.attacker() == side_1p)
        (d.computer ? hit_check_1p_attacks_cpu : hit_check_1p_attacks)(d.c1, d.c2);
    else
        (d.computer ? hit_check_2p_attacks_cpu : hit_check_2p_attacks)(d.c1, d.c2);
}

void phase_damage_frame(const Driver& d) {
    // A miss passes through this phase too, and leaves before any damage step has run.
    if (battle.evaded != 0) {
        battle.battle_phase = phase_switch;
        return;
    }
    // The computer plays 2P, so an attack by 1P needs no computer variant: the attacker alone
    // confirms here.
    if (d.attacker() == side_1p)
        damage_calc_1p_attacks(d.c1, d.c2);
    else
        (d.computer ? damage_calc_2p_attacks_cpu : damage_calc_2p_attacks)(d.c1, d.c2);
}

void phase_switch_frame(const Driver&) {
    battle.attacker_is_2p = battle.attacker_is_2p == 0 ? 1 : 0;
    battle.battle_phase = phase_banner;
}

// The winner confirms its victory line; then board and line fade together
// over 40 frames, the confirming frame included.
void phase_victory_frame(const Driver& d) {
    count_computer_frame(d.computer);
    const Side winner = battle.winner_is_2p ? side_2p : side_1p;
    side_state(winner).pose = pose_victory;
    side_state(other_side(winner)).pose = pose_defeated;
    kit_set_blend(kit_blend_alpha, 255 - battle.fade_level);
    kit_draw_text(15, 315, colour_white, "%sの勝利！！", battle_name[d.character(winner)]);
    kit_set_blend(kit_blend_none, 0);
    // The computer's tick holds for one frame, so fade_started carries the fade on after it. A
    // further key press takes this branch again and adds the same step, so the pace stays at 10 a
    // frame.
    if (side_goes_on(d, winner)) {
        battle.fade_started = 1;
        battle.fade_level += fade_step;
    } else if (battle.fade_started == 1) {
        battle.fade_level += fade_step;
    }
    if (battle.fade_level >= fade_end) battle.battle_phase = phase_leave;
}

// The arcade climbs one rung after each 1P win, music playing on; every
// other end goes back to the title and its music.
void phase_leave_frame(const Driver& d) {
    if (d.computer && arcade_mode == 1 && battle.winner_is_2p == 0) {
        // Going back to setup refills both sides' HP and sets the round to 1 for the next
        // opponent.
        func_state += 10;
        battle.pose_1p = battle.pose_2p = pose_stance;
        battle.battle_phase = phase_setup;
        return;
    }
    request_title_music();
    func_state = 100;
}

struct PhaseEntry {
    int32_t phase;
    void (*run)(const Driver&);
};

const PhaseEntry phase_table[] = {
    {phase_setup, phase_setup_frame},     {phase_initiative, phase_initiative_frame},
    {phase_banner, phase_banner_frame},   {phase_prepare, phase_prepare_frame},
    {phase_hit, phase_hit_frame},         {phase_damage, phase_damage_frame},
    {phase_switch, phase_switch_frame},   {phase_victory, phase_victory_frame},
    {phase_leave, phase_leave_frame},
};

void battle_frame(const Driver& d) {
    draw_board(d.c1, d.c2);
    for (const PhaseEntry& e : phase_table)
        if (e.phase == battle.battle_phase) {
            e.run(d);
            // Without this return, a phase that hands over to a later table entry would have that
            // entry run in the same frame.
            return;
        }
}

}  // namespace

void battle_frame_vs_human() { battle_frame({false, char_1p, char_2p}); }

void battle_frame_vs_cpu(CharacterId c1, CharacterId c2) { battle_frame({true, c1, c2}); }
