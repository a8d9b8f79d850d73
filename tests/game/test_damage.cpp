// The damage calculation: chains of criticals, hit points, drain, knockout.
#include <gtest/gtest.h>

#include "assets/assets.h"
#include "battle/battle_state.h"
#include "battle/contest.h"
#include "battle/damage.h"
#include "input/input.h"
#include "support/battle_rig.h"

namespace {

// A callable that runs one frame of the damage calculation, so that the rig can step it. c1 is
// 1P's character and c2 is 2P's, whoever attacks; cpu matters only when 2P attacks.
struct Damage {
    CharacterId c1, c2;
    Side attacker;
    bool cpu;
    void operator()() const {
        if (attacker == side_1p)
            damage_calc_1p_attacks(c1, c2);
        else
            (cpu ? damage_calc_2p_attacks_cpu : damage_calc_2p_attacks)(c1, c2);
    }
    // The attacker's own key both rolls the dice and confirms the result.
    int key() const { return attacker == side_1p ? key_z : key_m; }
};

// Step 0 prepares the calculation and takes one frame without a key, leaving step 1, where the
// attacker rolls. The hit points are set directly, so a test can choose values that no character
// starts with.
void start(BattleRig& rig, const Damage& d, int hp_1p, int hp_2p) {
    battle.hp_1p = hp_1p;
    battle.hp_2p = hp_2p;
    battle.damage_step = 0;
    rig.frame({}, d);
    ASSERT_EQ(battle.damage_step, 1);
}

}  // namespace

TEST(Damage, PairBelowThresholdGoesStraightToTheResult) {
    BattleRig rig;
    const Damage d{0, 1, side_1p, false};
    start(rig, d, 30, 30);
    // Character 0 needs 10 for a critical, so 5 + 4 = 9 just misses. The dice are queued before
    // the frame whose key press rolls them.
    headless::push_dice({5, 4});
    const headless::Frame& rolled = rig.frame({key_z}, d);
    EXPECT_TRUE(played(rolled, assets.se_dice));
    EXPECT_EQ(text_at(rolled, 15, 315), "{ダメージ計算}");
    EXPECT_TRUE(rolled.of(headless::OpKind::picture).empty());  // pairs are text only
    // The pair is judged on the frame after the roll, and the result begins counting on the frame
    // after that.
    rig.frame({}, d);
    EXPECT_EQ(battle.damage_step, 2);
    const headless::Frame& r1 = rig.frame({}, d);
    EXPECT_EQ(damage_work.result_timer, 1);
    EXPECT_EQ(text_at(r1, 20, 335), "算出ダメージ→(5,4)＝9");
    EXPECT_EQ(text_at(r1, 20, 355), "");
    rig.frame({key_z}, d);  // too early: nothing
    // Stops one frame short of 60 to show that the hit points are still whole; the next frame
    // takes the 9 off, plays the hit and changes the defender's pose.
    rig.run_until(d, [] { return damage_work.result_timer == 59; });
    EXPECT_EQ(battle.hp_2p, 30);
    const headless::Frame& r60 = rig.frame({}, d);
    EXPECT_TRUE(played(r60, assets.se_hit));
    EXPECT_EQ(text_at(r60, 20, 355), "タルカのHP　→30-9＝21");
    EXPECT_EQ(battle.pose_2p, 3);
    rig.frame({key_z}, d);
    EXPECT_EQ(battle.battle_phase, 40);
    EXPECT_EQ(battle.pose_2p, 0);
}

// A pair is critical when its sum reaches the attacker's threshold. The cases pin both sides of it
// for character 2 (8 is critical, 7 is not) and for character 0 (10 is, 9 is not).
TEST(Damage, ThresholdBoundary) {
    struct Case {
        CharacterId attacker_char;
        int a, b;
        bool critical;
    } cases[] = {{2, 5, 4, true}, {2, 4, 4, true}, {2, 4, 3, false}, {0, 5, 5, true},
                 {0, 5, 4, false}, {3, 6, 4, true}, {1, 6, 3, false}, {4, 6, 6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.attacker_char << ": " << c.a << "," << c.b);
        BattleRig rig;
        const Damage d{c.attacker_char, 0, side_1p, false};
        start(rig, d, 30, 30);
        headless::push_dice({c.a, c.b});
        rig.frame({key_z}, d);
        const headless::Frame& f = rig.frame({}, d);
        EXPECT_EQ(text_at(f, 20, 355) == "クリティカル！！", c.critical);
        // A critical stays on step 1, waiting for the key that rolls again; any other pair moves
        // on to the result.
        EXPECT_EQ(battle.damage_step, c.critical ? 1 : 2);
        if (c.critical) {
            // No total follows the pair, because the chain is still open.
            const std::string line = "算出ダメージ→(" + std::to_string(c.a) + "," + std::to_string(c.b) + ")";
            EXPECT_EQ(text_at(f, 20, 335), line);
        }
    }
}

TEST(Damage, FourCriticalsBringAFifthPairThatIsNeverJudged) {
    BattleRig rig;
    // Character 2 turns critical at 8, so the first four pairs, 12, 10, 10 and 10, all chain.
    const Damage d{2, 0, side_1p, false};
    start(rig, d, 30, 99);
    headless::push_dice({6, 6, 5, 5, 6, 4, 4, 6, 1, 2});
    rig.frame({key_z}, d);
    const char* lines[] = {"算出ダメージ→(6,6)", "算出ダメージ→(6,6) (5,5)", "算出ダメージ→(6,6) (5,5) (6,4)",
                           "算出ダメージ→(6,6) (5,5) (6,4) (4,6)"};
    for (const char* line : lines) {
        const headless::Frame& f = rig.frame({}, d);
        EXPECT_EQ(text_at(f, 20, 335), line);
        EXPECT_EQ(text_at(f, 20, 355), "クリティカル！！");
        rig.frame({key_z}, d);  // sets the pair aside and rolls the next, on this frame
    }
    EXPECT_EQ(damage_work.pairs_rolled, 5);
    // Step 2 is reached on the very frame that rolls the fifth pair. An ordinary pair needs one
    // more frame, in which it is judged.
    EXPECT_EQ(battle.damage_step, 2);
    const headless::Frame& r = rig.frame({}, d);
    EXPECT_EQ(text_at(r, 20, 335), "算出ダメージ→(6,6) (5,5) (6,4) (4,6) (1,2)＝45");
    // 12 + 10 + 10 + 10 + 3 = 45: the fifth pair counts towards the total although it is not
    // judged.
    EXPECT_EQ(damage_work.damage_total, 45);
}

TEST(Damage, KnockoutShowsNegativeHitPointsAndZeroIsOut) {
    struct Case {
        int hp, a, b;
        const char* hp_line;
    } cases[] = {{7, 5, 4, "タルカのHP　→7-9＝-2"}, {9, 5, 4, "タルカのHP　→9-9＝0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hp_line);
        BattleRig rig;
        const Damage d{0, 1, side_1p, false};
        start(rig, d, 30, c.hp);
        headless::push_dice({c.a, c.b});
        rig.frame({key_z}, d);
        rig.run_until(d, [] { return damage_work.result_timer == 60; });
        EXPECT_EQ(text_at(rig.last(), 20, 355), c.hp_line);
        // On an ordinary turn this key, right after frame 60, would end the calculation.
        rig.frame({key_z}, d);  // a knockout waits for 120
        EXPECT_EQ(battle.battle_phase, 0);
        rig.run_until(d, [] { return damage_work.result_timer == 119; });
        EXPECT_EQ(text_at(rig.last(), 20, 395), "");
        const headless::Frame& ko = rig.frame({}, d);
        EXPECT_TRUE(played(ko, assets.se_down));
        EXPECT_EQ(text_at(ko, 20, 395), "タルカは気絶した！！");
        rig.frame({key_z}, d);
        EXPECT_EQ(battle.battle_phase, 50);
        EXPECT_EQ(battle.winner_is_2p, 0);
        EXPECT_EQ(battle.pose_2p, 3);  // left as it is
        // The stored value goes below zero as well as the displayed one: 7 - 9 = -2.
        EXPECT_EQ(battle.hp_2p, c.hp - 9);
    }
}

TEST(Damage, DrainRaisesTheDrainerPastItsMaximum) {
    BattleRig rig;
    const Damage d{3, 1, side_1p, false};
    // 45 + 9 = 54 passes the 50 that character 3 starts a battle with, so a cap on the drain would
    // show here.
    start(rig, d, 45, 30);
    headless::push_dice({5, 4});
    rig.frame({key_z}, d);
    rig.frame({}, d);  // to the result
    const headless::Frame& first = rig.frame({}, d);
    EXPECT_TRUE(played(first, assets.se_ability));
    EXPECT_EQ(battle.cutin_timer, 1);
    EXPECT_EQ(battle.pose_1p, 1);
    EXPECT_EQ(text_at(first, 20, 355), "");  // the announcement waits for the effect frame
    // With a drain both hit point changes wait for frame 120, where an ordinary hit lands on 60.
    rig.run_until(d, [] { return battle.cutin_timer == 120; });
    const headless::Frame& t120 = rig.last();
    EXPECT_TRUE(played(t120, assets.se_hit));
    EXPECT_EQ(text_at(t120, 20, 335), "算出ダメージ→(5,4)＝9");
    EXPECT_EQ(text_at(t120, 20, 355), "シグのドレインが発動！！");
    EXPECT_EQ(text_at(t120, 20, 375), "タルカのHP　→30-9＝21");
    EXPECT_EQ(text_at(t120, 20, 395), "シグのHP　→45+9＝54");
    EXPECT_EQ(battle.hp_1p, 54);
    rig.frame({key_z}, d);
    EXPECT_EQ(battle.battle_phase, 40);
    EXPECT_EQ(battle.pose_1p, 0);
    EXPECT_EQ(battle.pose_2p, 0);
}

// No key is pressed in any case: the computer rolls, waits and hands over by its timers alone. The
// roll of 2 + 2 = 4 is below every threshold; it leaves 26 of 30 hit points, or knocks out a 1P
// who has 3.
TEST(Damage, ComputerTimings) {
    struct Case {
        const char* name;
        CharacterId cpu_char;
        int hp_1p;
        std::initializer_list<int> dice;
        int phase;
        int timer_at_end;  // result_timer (ordinary) or cutin_timer (drain) on the hand-over frame
        bool drain;
        // The value left in cpu_timer at the hand-over. It is not always cleared, so a later phase
        // that counts on it may start from 2.
        int cpu_timer_after;
    } cases[] = {
        {"ordinary turn", 0, 30, {2, 2}, 40, 120, false, 2},
        {"ordinary knockout", 0, 3, {2, 2}, 50, 160, false, 0},
        {"drain turn", 3, 30, {2, 2}, 40, 300, true, 2},
        {"drain knockout", 3, 3, {2, 2}, 50, 240, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BattleRig rig;
        const Damage d{0, c.cpu_char, side_2p, true};
        start(rig, d, c.hp_1p, 30);
        headless::push_dice(c.dice);
        // The phase stays 0 for as long as the calculation runs, so any other value marks the
        // hand-over.
        rig.run_until(d, [] { return battle.battle_phase != 0; });
        EXPECT_EQ(battle.battle_phase, c.phase);
        EXPECT_EQ(c.drain ? battle.cutin_timer : damage_work.result_timer, c.timer_at_end);
        EXPECT_EQ(battle.cpu_timer, c.cpu_timer_after);
        if (c.phase == 50) {
            EXPECT_EQ(battle.winner_is_2p, 1);
        }
    }
}

TEST(Damage, ComputerChainShowsEachCriticalUntilSixty) {
    BattleRig rig;
    const Damage d{0, 2, side_2p, true};
    start(rig, d, 99, 30);
    // 4 + 4 = 8 just reaches character 2's threshold and chains; 1 + 1 ends the chain.
    headless::push_dice({4, 4, 1, 1});
    rig.frame({}, d);  // cpu_timer 1: the first pair
    EXPECT_EQ(damage_work.pairs_rolled, 1);
    const int frames = rig.run_until(d, [] { return damage_work.pairs_rolled == 2; });
    // The first pair came at cpu_timer 1. Counting on to 60 takes 59 frames, and the 60th frame
    // starts again at 1 with the second pair.
    EXPECT_EQ(frames, 60);  // set aside at 60, the next pair at 1 again
    EXPECT_EQ(battle.cpu_timer, 1);
}

TEST(Damage, TheDefendersKeyDoesNothing) {
    BattleRig rig;
    const Damage d{0, 1, side_2p, false};
    start(rig, d, 30, 30);
    rig.frame({key_z}, d);
    EXPECT_EQ(damage_work.pairs_rolled, 0);
    // The dice are queued only now, after 1P's key has been shown to roll nothing.
    headless::push_dice({1, 1});
    rig.frame({key_m}, d);
    EXPECT_EQ(damage_work.pairs_rolled, 1);
}

// Each character attacking and defending, from every entry point, against
// one whose ability never acts here: the attack is a drain (its cut-in from
// the result's first frame, the attacker gaining what the defender loses)
// exactly when the attacker's catalogue row says its ability fires on a hit.
TEST(Damage, EachAttackerDrainsWhereItsCatalogueRowSays) {
    const CharacterId quiet = 0;
    // Guards the premise of the test: if character 0's row ever changes, it stops here rather than
    // failing in the cases below.
    ASSERT_EQ(ability_rule(quiet).fires[check_damage], fires_never);
    // Only the attacker and cpu fields matter here, as the loop replaces both characters. There is
    // no entry for 1P attacking with cpu set, because Damage ignores cpu then.
    const Damage entry_points[] = {{0, 0, side_1p, false}, {0, 0, side_2p, false}, {0, 0, side_2p, true}};
    BattleRig rig;
    for (CharacterId c = 0; c < character_count; ++c)
        for (const Damage& base : entry_points)
            for (bool c_attacks : {true, false}) {
                SCOPED_TRACE(::testing::Message() << "character " << c << " attacker " << base.attacker << " cpu "
                                                  << base.cpu << " attacks " << c_attacks);
                Damage d = base;
                const Side c_side = c_attacks ? d.attacker : other_side(d.attacker);
                (c_side == side_1p ? d.c1 : d.c2) = c;
                (c_side == side_1p ? d.c2 : d.c1) = quiet;
                // A defender never drains, whatever its row says.
                const bool drains = c_attacks && ability_rule(c).fires[check_damage] == fires_on_hit;
                battle.pose_1p = battle.pose_2p = pose_stance;  // the last case left its defender hurt
                start(rig, d, 30, 30);
                headless::push_dice({1, 2});  // below every threshold
                rig.frame({d.key()}, d);      // the computer rolls by itself
                rig.frame({}, d);
                ASSERT_EQ(battle.damage_step, 2);
                const headless::Frame& first = rig.frame({}, d);
                EXPECT_EQ(played(first, assets.se_ability), drains);
                EXPECT_EQ(side_state(d.attacker).pose, drains ? 1 : 0);
                // By 120 both kinds of result have taken effect, the ordinary hit at 60 and the
                // drain at 120. The roll of 1 + 2 = 3 leaves the defender 27 and lifts a draining
                // attacker to 33.
                rig.run_until(d, [] { return damage_work.result_timer == 120; });
                EXPECT_EQ(side_state(d.attacker).hp, drains ? 33 : 30);
                EXPECT_EQ(side_state(other_side(d.attacker)).hp, 27);
            }
}
