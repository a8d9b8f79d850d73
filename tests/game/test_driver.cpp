// The battle driver, phase by phase, on the recording backend.
#include <gtest/gtest.h>

#include "app/scene_state.h"
#include "assets/assets.h"
#include "battle/battle_state.h"
#include "battle/driver.h"
#include "input/input.h"
#include "support/battle_rig.h"

namespace {

auto vs_human = [] { battle_frame_vs_human(); };
// Reads the characters at each call, so a test can set them after the rig has been made.
auto vs_cpu = [] { battle_frame_vs_cpu(char_1p, char_2p); };

}  // namespace

TEST(Driver, SetupGivesEachSideItsHitPoints) {
    BattleRig rig;
    char_1p = 3;
    char_2p = 1;
    // Leftovers of an earlier battle, set to nonzero values so that the checks below prove setup
    // clears them.
    battle.fade_started = 1;
    battle.fade_level = 400;
    battle.initiative_step = 10;
    rig.frame({}, vs_human);
    EXPECT_EQ(battle.hp_1p, 50);
    EXPECT_EQ(battle.hp_max_1p, 50);
    EXPECT_EQ(battle.hp_2p, 30);
    EXPECT_EQ(battle.round_no, 1);
    EXPECT_EQ(battle.fade_started, 0);
    EXPECT_EQ(battle.fade_level, 0);
    EXPECT_EQ(battle.initiative_step, 0);
    EXPECT_EQ(battle.battle_phase, phase_initiative);
}

TEST(Driver, BannersCountRoundsAndOnePressPassesOneBanner) {
    BattleRig rig;
    char_1p = 0;
    char_2p = 4;
    battle.round_no = 1;
    // Z goes down on the turn switch and stays down into the banner.
    battle.battle_phase = phase_switch;
    // The switch turns this to 0 on its frame, so the banner that follows is 1P's and waits for Z.
    battle.attacker_is_2p = 1;
    // hold_key takes absolute frames, so the hold starts with the next frame run. Its ten frames
    // are the switch, the first banner frame and the eight in the loop.
    headless::hold_key(key_z, headless::current_frame() + 1, 10);
    rig.frame({}, vs_human);
    const headless::Frame& f = rig.frame({}, vs_human);
    EXPECT_EQ(text_at(f, 20, 315), "1ラウンド目　ヨルネのターン");
    for (int i = 0; i < 8; ++i) rig.frame({}, vs_human);
    EXPECT_EQ(battle.battle_phase, phase_banner);
    // The key has to come up before it can count as a new press.
    rig.frame({}, vs_human);  // released
    rig.frame({key_z}, vs_human);
    EXPECT_EQ(battle.battle_phase, phase_prepare);
    EXPECT_EQ(battle.round_no, 2);
    // 2P's banner: M for a human, not Z.
    battle.battle_phase = phase_banner;
    battle.attacker_is_2p = 1;
    rig.frame({}, vs_human);
    const headless::Frame& g = rig.frame({key_z}, vs_human);
    EXPECT_EQ(text_at(g, 20, 315), "2ラウンド目　ガルネアのターン");
    EXPECT_EQ(battle.battle_phase, phase_banner);
    rig.frame({key_m}, vs_human);
    // Passing a banner adds one to the round number whichever side's turn it is, so it rises on
    // every turn and not once per pair of turns.
    EXPECT_EQ(battle.round_no, 3);
}

TEST(Driver, TheComputersBannerPassesOnItsSixtiethFrame) {
    BattleRig rig;
    battle.battle_phase = phase_banner;
    battle.attacker_is_2p = 1;
    battle.cpu_timer = 0;
    const int frames = rig.run_until(vs_cpu, [] { return battle.battle_phase != phase_banner; });
    // The timer starts at 0 and no key is needed; the frame on which it reaches 60 passes the
    // banner.
    EXPECT_EQ(frames, 60);
    rig.frame({}, vs_cpu);  // preparation clears the steps and the timer
    EXPECT_EQ(battle.cpu_timer, 0);
    EXPECT_EQ(battle.battle_phase, phase_hit);
}

TEST(Driver, AnEvadedAttackSkipsTheDamageAndTurnsStillAlternate) {
    BattleRig rig;
    battle.battle_phase = phase_damage;
    battle.evaded = 1;
    battle.attacker_is_2p = 0;
    // An arbitrary marker: had the damage calculation run, it would have changed the step.
    battle.damage_step = 7;  // untouched: no damage calculation runs
    rig.frame({}, vs_human);
    EXPECT_EQ(battle.battle_phase, phase_switch);
    EXPECT_EQ(battle.damage_step, 7);
    rig.frame({}, vs_human);
    EXPECT_EQ(battle.attacker_is_2p, 1);
    EXPECT_EQ(battle.battle_phase, phase_banner);
}

TEST(Driver, VictoryFadesForFortyFramesFromTheConfirmation) {
    BattleRig rig;
    char_1p = 2;
    char_2p = 0;
    battle.battle_phase = phase_victory;
    battle.winner_is_2p = 0;
    const headless::Frame& f = rig.frame({}, vs_human);
    EXPECT_EQ(text_at(f, 15, 315), "ソウビの勝利！！");
    EXPECT_EQ(battle.pose_1p, pose_victory);
    EXPECT_EQ(battle.pose_2p, pose_defeated);
    for (int i = 0; i < 20; ++i) rig.frame({}, vs_human);
    EXPECT_EQ(battle.fade_started, 0);  // waits for the winner
    rig.frame({key_m}, vs_human);       // the loser's key does nothing
    EXPECT_EQ(battle.fade_started, 0);
    rig.frame({}, vs_human);
    // The confirming frame already adds the first 10 to the fade, so the count below starts at 1,
    // and 40 frames of 10 make 400.
    rig.frame({key_z}, vs_human);
    int frames = 1;
    EXPECT_EQ(battle.fade_level, 10);
    while (battle.battle_phase == phase_victory) {
        // Pressing again during the fade does not speed it up.
        rig.frame({frames % 2 ? key_z : 0}, vs_human);
        ++frames;
        const headless::Op* line = rig.last().find_text("ソウビの勝利！！");
        ASSERT_NE(line, nullptr);
        // The line is drawn with the level from before this frame's step: at level 20 its opacity
        // is 255 - 10 = 245. The max is needed because the level runs on to 400, long after the
        // text has reached 0.
        EXPECT_EQ(line->opacity, std::max(0, 255 - (battle.fade_level - 10)));
    }
    EXPECT_EQ(frames, 40);
    EXPECT_EQ(battle.fade_level, 400);
}

TEST(Driver, TheComputerConfirmsItsVictoryAtSixty) {
    BattleRig rig;
    battle.battle_phase = phase_victory;
    battle.winner_is_2p = 1;
    // Starts from a leftover 2, as a finished damage calculation can leave it. The confirmation
    // depends on the timer reaching 60, not on how many frames this phase has run.
    battle.cpu_timer = 2;
    rig.run_until(vs_cpu, [] { return battle.fade_started == 1; });
    EXPECT_EQ(battle.cpu_timer, 60);
}

// Only an arcade win goes on to the next scene, 10 higher, and prepares a new battle by returning
// to setup with both poses cleared. Every other ending goes to scene 100 and asks for the title
// music.
TEST(Driver, LeavingTheBattle) {
    struct Case {
        const char* name;
        bool cpu;
        int arcade, winner_is_2p, scene;
        int expect_scene;
        bool title_music;
    } cases[] = {
        {"arcade win climbs the ladder", true, 1, 0, 230, 240, false},
        {"arcade win over the last opponent", true, 1, 0, 250, 260, false},
        {"arcade loss goes to the title", true, 1, 1, 230, 100, true},
        {"vs computer win goes to the title", true, 0, 0, 440, 100, true},
        {"vs human goes to the title", false, 0, 1, 340, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BattleRig rig;
        arcade_mode = c.arcade;
        func_state = c.scene;
        battle.battle_phase = phase_leave;
        battle.winner_is_2p = c.winner_is_2p;
        // Nonzero poses, so that the reset after an arcade win can be seen.
        battle.pose_1p = 4;
        battle.pose_2p = 2;
        bgm_controller.bgm_state = bgm_playing;
        // The two lambdas have different types, so both are wrapped in std::function to give the
        // conditional one common type.
        rig.frame({}, c.cpu ? std::function<void()>(vs_cpu) : std::function<void()>(vs_human));
        EXPECT_EQ(func_state, c.expect_scene);
        if (c.title_music) {
            EXPECT_EQ(bgm_controller.bgm_state, bgm_switch);
            EXPECT_EQ(bgm_controller.bgm_next, track_title);
            EXPECT_EQ(bgm_controller.bgm_loop_ms, 0);
            // On the way to the title the phase is left alone; clearing it is up to whatever
            // starts the next battle.
            EXPECT_EQ(battle.battle_phase, phase_leave);
        } else {
            EXPECT_EQ(bgm_controller.bgm_state, bgm_playing);
            EXPECT_EQ(battle.battle_phase, phase_setup);
            EXPECT_EQ(battle.pose_1p, 0);
            EXPECT_EQ(battle.pose_2p, 0);
        }
    }
}
