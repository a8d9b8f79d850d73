// The initiative check, frame by frame, with scripted keys and dice.
#include <gtest/gtest.h>

#include "assets/assets.h"
#include "battle/battle_state.h"
#include "battle/initiative.h"
#include "input/input.h"
#include "kit/common/kit_common.h"
#include "roster/abilities.h"
#include "support/battle_rig.h"

namespace {

struct Check {
    CharacterId c1, c2;
    bool cpu;
    void operator()() const {
        if (cpu)
            initiative_check_cpu(c1, c2);
        else
            initiative_check(c1, c2);
    }
};

// Runs the reset frame and both human rolls (1P then 2P), ending in step 2.
void roll_both(BattleRig& rig, const Check& check, std::initializer_list<int> dice) {
    headless::push_dice(dice);
    rig.frame({}, check);          // step 0
    rig.frame({key_z}, check);     // 1P rolls
    rig.frame({key_m}, check);     // 2P rolls; step 2 from the next frame
    ASSERT_EQ(battle.initiative_step, 2);
}

const int line_roll = 335, line_two = 355, line_cmp = 375, line_out = 395;

}  // namespace

TEST(Initiative, RollsCompareAndHandBackTheFirstAttacker) {
    BattleRig rig;
    const Check check{3, 1, false};
    headless::push_dice({5, 6, 2, 3});
    rig.frame({}, check);
    EXPECT_EQ(battle.initiative_step, 1);
    EXPECT_TRUE(rig.last().ops.empty());  // the reset frame draws nothing
    const headless::Frame& r1 = rig.frame({key_z}, check);
    EXPECT_EQ(text_at(r1, 15, 315), "{先制判定}");
    EXPECT_EQ(text_at(r1, 20, line_roll), "シグ→(5,6)＝先制値");
    EXPECT_EQ(text_at(r1, 340, line_roll), "");
    EXPECT_TRUE(played(r1, assets.se_dice));
    const headless::Frame& r2 = rig.frame({key_m}, check);
    EXPECT_EQ(text_at(r2, 340, line_roll), "タルカ→(2,3)＝先制値");
    EXPECT_EQ(battle.initiative_step, 2);

    const headless::Frame& s2 = rig.frame({}, check);
    EXPECT_EQ(text_at(s2, 20, line_cmp), "シグ→(5,6)＝ 11 ＞ 5 ＝(2,3)←タルカ");
    EXPECT_EQ(text_at(s2, 20, line_out), "シグは先手を取った！！");
    EXPECT_EQ(s2.of(headless::OpKind::picture).size(), 4u);  // both pairs of dice
    rig.frame({key_m}, check);
    EXPECT_EQ(battle.initiative_step, 2);
    rig.frame({key_z}, check);
    EXPECT_EQ(battle.initiative_step, 10);
    battle.pose_1p = battle.pose_2p = 1;
    rig.frame({}, check);
    EXPECT_EQ(battle.attacker_is_2p, 0);
    EXPECT_EQ(battle.battle_phase, 10);
    EXPECT_EQ(battle.pose_1p, 0);
    EXPECT_EQ(battle.pose_2p, 0);
}

TEST(Initiative, ATieIsRolledAgain) {
    BattleRig rig;
    const Check check{0, 1, false};
    roll_both(rig, check, {3, 4, 2, 5});
    rig.frame({}, check);  // both keys up again
    const headless::Frame& f = rig.frame({key_z, key_m}, check);
    EXPECT_EQ(text_at(f, 20, line_cmp), "ヨルネ→(3,4)＝ 7 ＝ 7 ＝(2,5)←タルカ");
    EXPECT_EQ(text_at(f, 20, line_out), "同値により振り直し！！");
    EXPECT_EQ(battle.initiative_step, 0);
    rig.frame({}, check);
    EXPECT_EQ(battle.rolled_1p, 0);
    EXPECT_EQ(battle.ack_1p, 0);
    EXPECT_EQ(battle.initiative_step, 1);
}

TEST(Initiative, ComparisonFormatsBySignAndPlusSide) {
    struct Case {
        CharacterId c1, c2;
        std::initializer_list<int> dice;
        int fire_key;  // 0: none
        const char* comparison;
        const char* outcome;
    } cases[] = {
        {1, 3, {1, 2, 6, 6}, 0, "タルカ→(1,2)＝ 3 ＜ 12 ＝(6,6)←シグ", "シグは先手を取った！！"},
        {0, 1, {2, 4, 4, 4}, key_x, "ヨルネ→(2,4)＋2＝ 8 ＝ 8 ＝(4,4)←タルカ", "同値により振り直し！！"},
        {0, 1, {5, 4, 4, 4}, key_x, "ヨルネ→(5,4)＋2＝ 11 ＞ 8 ＝(4,4)←タルカ", "ヨルネは先手を取った！！"},
        {3, 0, {6, 6, 1, 1}, key_n, "シグ→(6,6)＝ 12 ＞ 4 ＝2＋(1,1)←ヨルネ", "だがシグに先手を取られた…"},
        {3, 0, {2, 1, 1, 1}, key_n, "シグ→(2,1)＝ 3 ＜ 4 ＝2＋(1,1)←ヨルネ", "ヨルネは先手を取った！！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comparison);
        BattleRig rig;
        const Check check{c.c1, c.c2, false};
        roll_both(rig, check, c.dice);
        if (c.fire_key) {
            rig.frame({c.fire_key}, check);
            rig.run_until(check, [] { return battle.cutin_timer == 120; });
        } else {
            rig.frame({}, check);
        }
        EXPECT_EQ(text_at(rig.last(), 20, line_cmp), c.comparison);
        EXPECT_EQ(text_at(rig.last(), 20, line_out), c.outcome);
    }
}

TEST(Initiative, PowerAbilityLandsOnFrame120AndATieRestartsWithThePoseKept) {
    BattleRig rig;
    const Check check{0, 1, false};
    roll_both(rig, check, {2, 4, 4, 4});  // 6 against 8
    const headless::Frame& trigger = rig.frame({key_x}, check);
    EXPECT_TRUE(played(trigger, assets.se_ability));
    EXPECT_EQ(battle.initiative_step, 3);
    const headless::Frame& t1 = rig.frame({}, check);
    EXPECT_EQ(battle.cutin_timer, 1);
    EXPECT_EQ(battle.pose_1p, 1);
    EXPECT_EQ(text_at(t1, 20, line_roll), "ヨルネの能力暴走が発動！！");
    EXPECT_EQ(text_at(t1, 20, line_two), "");
    // A key before the effect frame does nothing.
    rig.frame({key_z}, check);
    EXPECT_EQ(battle.initiative_step, 3);
    rig.run_until(check, [] { return battle.cutin_timer == 119; });
    EXPECT_EQ(text_at(rig.last(), 20, line_cmp), "");
    const headless::Frame& t120 = rig.frame({}, check);
    EXPECT_TRUE(played(t120, assets.se_explosion));
    EXPECT_EQ(text_at(t120, 20, line_two), "ヨルネの判定に+2！！");
    EXPECT_TRUE(t120.of(headless::OpKind::picture).size() == 1u);  // the portrait only, no dice
    EXPECT_EQ(battle.dice_1p.first + battle.dice_1p.second, 6);     // the +2 is never stored
    rig.frame({key_z}, check);
    EXPECT_EQ(battle.initiative_step, 0);
    rig.frame({}, check);
    EXPECT_EQ(battle.pose_1p, 1);  // kept through the repeated rolls
    EXPECT_EQ(battle.cutin_timer, 0);
}

TEST(Initiative, FateTurnsTheUsersDiceOver) {
    struct Case {
        std::initializer_list<int> dice;
        int first, second;
        const char* outcome;
    } cases[] = {
        {{1, 2, 5, 5}, 6, 5, "ガルネアは先手を取った！！"},
        {{3, 4, 5, 5}, 4, 3, "だがタルカに先手を取られた…"},  // a 3 and a 4 stay at 7
    };
    for (const Case& c : cases) {
        BattleRig rig;
        const Check check{4, 1, false};
        roll_both(rig, check, c.dice);
        rig.frame({key_x}, check);
        rig.run_until(check, [] { return battle.cutin_timer == 119; });
        EXPECT_EQ(rig.last().of(headless::OpKind::picture).size(), 1u);  // no dice before the effect
        const headless::Frame& f = rig.frame({}, check);
        EXPECT_TRUE(played(f, assets.se_flip));
        EXPECT_EQ(battle.dice_1p.first, c.first);
        EXPECT_EQ(battle.dice_1p.second, c.second);
        EXPECT_EQ(text_at(f, 20, line_two), "ダイスの運命が変化！！");
        EXPECT_EQ(text_at(f, 20, line_out), c.outcome);
        rig.frame({}, check);  // turned once only
        EXPECT_EQ(battle.dice_1p.first, c.first);
    }
}

TEST(Initiative, LuckRerollsOnTheConfirmKeyAndMayLose) {
    BattleRig rig;
    const Check check{1, 3, false};
    roll_both(rig, check, {6, 5, 3, 3});  // already winning, 11 against 6
    rig.frame({key_x}, check);
    rig.run_until(check, [] { return battle.cutin_timer == 120; });
    EXPECT_EQ(text_at(rig.last(), 20, line_two), "タルカはダイスを振りなおせる！！");
    EXPECT_EQ(text_at(rig.last(), 20, line_cmp), "");  // waits for the re-roll
    headless::push_dice({1, 2});
    const headless::Frame& reroll = rig.frame({key_z}, check);
    EXPECT_TRUE(played(reroll, assets.se_dice));
    EXPECT_EQ(battle.rolled_1p, 2);
    EXPECT_EQ(battle.initiative_step, 3);  // the re-roll's key does not also acknowledge
    const headless::Frame& shown = rig.frame({}, check);
    EXPECT_EQ(text_at(shown, 20, line_cmp), "タルカ→(1,2)＝ 3 ＜ 6 ＝(3,3)←シグ");
    EXPECT_EQ(text_at(shown, 20, line_out), "だがシグに先手を取られた…");
    rig.frame({key_z}, check);
    rig.frame({}, check);
    EXPECT_EQ(battle.attacker_is_2p, 1);
    EXPECT_EQ(battle.battle_phase, 10);
}

TEST(Initiative, FirstMoveReplacesTheRoll) {
    // 1P with character 2: 2P may roll first, 1P's first Z fires.
    BattleRig rig;
    const Check check{2, 0, false};
    headless::push_dice({4, 4});
    rig.frame({}, check);
    rig.frame({key_m}, check);
    const int draws_before = headless::random_calls();
    const headless::Frame& fire = rig.frame({key_z}, check);
    EXPECT_TRUE(played(fire, assets.se_ability));
    EXPECT_TRUE(fire.texts().empty());  // nothing but the board on such a frame
    EXPECT_EQ(battle.initiative_step, 3);
    battle.attacker_is_2p = 1;
    rig.run_until(check, [] { return battle.cutin_timer == 119; });
    const headless::Frame& effect = rig.frame({}, check);
    EXPECT_TRUE(played(effect, assets.se_clang));
    EXPECT_EQ(battle.attacker_is_2p, 0);
    EXPECT_EQ(text_at(effect, 20, line_roll), "ソウビの絶対先制が発動！！");
    EXPECT_EQ(text_at(effect, 20, line_cmp), "ソウビは先手を取った！！");
    EXPECT_EQ(text_at(effect, 20, line_out), "");
    rig.frame({key_z}, check);
    rig.frame({}, check);
    EXPECT_EQ(battle.battle_phase, 10);
    EXPECT_EQ(headless::random_calls(), draws_before);  // 1P never rolled
}

TEST(Initiative, BothCharacterTwoRollAsUsual) {
    BattleRig rig;
    const Check check{2, 2, false};
    roll_both(rig, check, {1, 1, 2, 2});
    EXPECT_EQ(battle.rolled_1p, 1);
    EXPECT_EQ(battle.rolled_2p, 1);
}

TEST(Initiative, ComputerWithCharacterTwoFiresAtOnceAndFinishesAt240) {
    BattleRig rig;
    const Check check{0, 2, true};
    rig.frame({}, check);                        // step 0
    const headless::Frame& second = rig.frame({}, check);  // fires
    EXPECT_TRUE(played(second, assets.se_ability));
    EXPECT_EQ(battle.initiative_step, 4);
    rig.frame({}, check);
    EXPECT_EQ(battle.cutin_timer, 1);  // the portrait starts on the third frame
    rig.run_until(check, [] { return battle.cutin_timer == 120; });
    EXPECT_EQ(battle.attacker_is_2p, 1);
    const int frames = rig.run_until(check, [] { return battle.initiative_step == 10; });
    EXPECT_EQ(battle.cutin_timer, 240);
    EXPECT_EQ(frames, 120);
    rig.frame({}, check);
    EXPECT_EQ(battle.battle_phase, 10);
    EXPECT_EQ(battle.cpu_timer, 0);
}

TEST(Initiative, BothTriggersOnOneFrameRun2PsAbility) {
    BattleRig rig;
    const Check check{0, 4, false};
    roll_both(rig, check, {1, 1, 1, 1});
    const headless::Frame& f = rig.frame({key_x, key_n}, check);
    int abilities = 0;
    for (int h : f.sounds_played()) abilities += h == assets.se_ability;
    EXPECT_EQ(abilities, 2);
    EXPECT_EQ(battle.initiative_step, 4);
}

TEST(Initiative, AnAbilityOnTheSecondAcknowledgementRunsInsteadOfTheFinish) {
    BattleRig rig;
    const Check check{4, 3, false};
    roll_both(rig, check, {6, 6, 1, 1});
    rig.frame({key_m}, check);
    rig.frame({key_z, key_x}, check);
    EXPECT_EQ(battle.initiative_step, 3);
}

TEST(Initiative, AbilityKeysOfCharactersTwoAndThreeDoNothingInTheResult) {
    for (CharacterId c : {2, 3}) {
        BattleRig rig;
        const Check check{c, c, false};
        roll_both(rig, check, {1, 1, 6, 6});
        const headless::Frame& f = rig.frame({key_x, key_n}, check);
        EXPECT_FALSE(played(f, assets.se_ability));
        EXPECT_EQ(battle.initiative_step, 2);
    }
}

TEST(Initiative, ComputerDecisionOnFrame50ByCharacter) {
    struct Case {
        CharacterId cpu_char;
        int own, opp;  // totals, built from dice below
        bool fires;
    } cases[] = {
        {0, 7, 7, true},   {0, 6, 8, true},  {0, 5, 8, false}, {0, 8, 7, false},
        {1, 6, 7, true},   {1, 7, 7, false}, {1, 8, 7, false},
        {4, 7, 7, true},   {4, 8, 8, false}, {4, 4, 10, true}, {4, 4, 11, false}, {4, 9, 3, false},
        {3, 2, 12, false}, {2, 2, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "char " << c.cpu_char << " own " << c.own << " opp " << c.opp);
        BattleRig rig;
        const Check check{c.cpu_char == 2 ? 2 : 1, c.cpu_char, true};
        if (c.cpu_char == 2) continue;  // both 2: no first move; character 2 has no result-step ability
        const int o1 = c.opp / 2, o2 = c.opp - c.opp / 2, w1 = c.own / 2, w2 = c.own - c.own / 2;
        headless::push_dice({o1, o2, w1, w2});
        rig.frame({}, check);
        rig.frame({key_z}, check);
        rig.run_until(check, [] { return battle.initiative_step == 2; });
        rig.run_until(check, [] { return battle.cpu_timer == 49; });
        EXPECT_EQ(battle.initiative_step, 2);
        const headless::Frame& f = rig.frame({}, check);
        EXPECT_EQ(played(f, assets.se_ability), c.fires);
        EXPECT_EQ(battle.initiative_step, c.fires ? 4 : 2);
    }
}

TEST(Initiative, ComputerRollsAndAcknowledgesOnItsSixtiethFrame) {
    BattleRig rig;
    const Check check{3, 3, true};
    headless::push_dice({6, 6, 1, 1});
    rig.frame({}, check);
    rig.run_until(check, [] { return battle.cpu_timer == 59; });
    EXPECT_EQ(battle.rolled_2p, 0);
    rig.frame({}, check);
    EXPECT_EQ(battle.rolled_2p, 1);  // rolled whether or not 1P has
    EXPECT_EQ(battle.initiative_step, 1);
    rig.frame({key_z}, check);
    EXPECT_EQ(battle.initiative_step, 2);
    EXPECT_EQ(battle.cpu_timer, 0);
    rig.frame({}, check);
    rig.frame({key_z}, check);  // 1P acknowledges at once; the computer at 60
    const int frames = rig.run_until(check, [] { return battle.initiative_step == 10; });
    EXPECT_EQ(battle.cpu_timer, 60);
    EXPECT_EQ(frames, 58);
}

TEST(Initiative, ComputerLuckFiresOnFrame50EvenAfter1PAcknowledged) {
    BattleRig rig;
    const Check check{3, 1, true};
    headless::push_dice({4, 4, 3, 4});  // 1P leads by one
    rig.frame({}, check);
    rig.frame({key_z}, check);
    rig.run_until(check, [] { return battle.initiative_step == 2; });
    rig.frame({key_z}, check);
    EXPECT_EQ(battle.ack_1p, 1);
    rig.run_until(check, [] { return battle.initiative_step != 2; });
    EXPECT_EQ(battle.initiative_step, 4);
    EXPECT_EQ(battle.cpu_timer, 50);
    // Its re-roll comes on the effect frame, its acknowledgement at 240.
    headless::push_dice({6, 6});
    rig.run_until(check, [] { return battle.cutin_timer == 120; });
    EXPECT_EQ(battle.rolled_2p, 2);
    EXPECT_EQ(battle.dice_2p.first, 6);
    rig.run_until(check, [] { return battle.initiative_step == 10; });
    EXPECT_EQ(battle.cutin_timer, 240);
}

// Each character on either side against one whose ability never acts here:
// its ability fires where its catalogue row says (its roll key for a first
// move, its ability key in the result after the roll, or not at all), and
// the cut-in that follows is the character's own. The computer takes a first
// move at once, on the check's second frame.
TEST(Initiative, EachCharacterFiresWhereItsCatalogueRowSays) {
    const CharacterId quiet = 3;
    ASSERT_EQ(ability_rule(quiet).fires[check_initiative], fires_never);
    BattleRig rig;
    for (CharacterId c = 0; c < character_count; ++c) {
        const AbilityMoment row = ability_rule(c).fires[check_initiative];
        for (Side user : {side_1p, side_2p}) {
            SCOPED_TRACE(::testing::Message() << "character " << c << " side " << user);
            const Check check{user == side_1p ? c : quiet, user == side_1p ? quiet : c, false};
            const AbilityTry t = try_ability(rig, check, battle.initiative_step, user);
            EXPECT_EQ(t.fired, row);
            const int32_t ability_step = user == side_1p ? 3 : 4;
            EXPECT_EQ(t.step, t.fired == fires_never ? 2 : ability_step);
            if (t.fired == fires_never) continue;
            EXPECT_EQ(text_at(rig.frame({}, check), 20, line_roll), kit::cp932_to_utf8(abilities[c].announce));
        }
        SCOPED_TRACE(::testing::Message() << "computer, character " << c);
        const Check check{quiet, c, true};
        battle.initiative_step = 0;
        rig.frame({}, check);
        EXPECT_EQ(played(rig.frame({}, check), assets.se_ability), row == fires_instead_of_roll);
    }
}

// Every pair of plain totals, for every character as the computer (1P with
// the same one, so no first move is taken): it fires on the 50th frame of the
// result, only while behind or tied, when the +2 would tie or win, when a
// re-roll can help from behind (never on a tie), or when its dice turned over
// (14 minus its total) would tie or win; characters 2 and 3 never do.
TEST(Initiative, ComputerDecisionOverEveryPairOfTotals) {
    const std::function<bool(int own, int opp)> fires[character_count] = {
        [](int own, int opp) { return opp >= own && opp - own <= 2; },
        [](int own, int opp) { return opp > own; },
        [](int, int) { return false; },
        [](int, int) { return false; },
        [](int own, int opp) { return opp >= own && opp <= 14 - own; },
    };
    BattleRig rig;
    headless::set_history_limit(4);
    for (CharacterId c = 0; c < character_count; ++c)
        for (int own = 2; own <= 12; ++own)
            for (int opp = 2; opp <= 12; ++opp) {
                SCOPED_TRACE(::testing::Message() << "char " << c << " own " << own << " opp " << opp);
                const int fired_on = computer_fires_on(rig, Check{c, c, true}, battle.initiative_step, opp, own);
                EXPECT_EQ(fired_on, fires[c](own, opp) ? 50 : 0);
            }
}
