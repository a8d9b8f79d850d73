// The hit check, frame by frame, in both directions and with both kinds of 2P.
#include <gtest/gtest.h>

#include "assets/assets.h"
#include "battle/battle_state.h"
#include "battle/hit_check.h"
#include "input/input.h"
#include "kit/common/kit_common.h"
#include "roster/abilities.h"
#include "support/battle_rig.h"

namespace {

struct Hit {
    CharacterId c1, c2;
    Side attacker;
    bool cpu;
    void operator()() const {
        if (attacker == side_1p)
            (cpu ? hit_check_1p_attacks_cpu : hit_check_1p_attacks)(c1, c2);
        else
            (cpu ? hit_check_2p_attacks_cpu : hit_check_2p_attacks)(c1, c2);
    }
    int32_t& step() const { return attacker == side_1p ? battle.hit_step_1p : battle.hit_step_2p; }
};

// Reset, then 1P rolls; a human 2P rolls on the next frame, the computer on
// its 60th. Ends with the check in its result step, on a frame with no key.
void roll_both(BattleRig& rig, const Hit& h, std::initializer_list<int> dice) {
    headless::push_dice(dice);
    rig.frame({}, h);
    rig.frame({key_z}, h);
    if (h.cpu)
        rig.run_until(h, [&] { return h.step() == 2; });
    else
        rig.frame({key_m}, h);
    ASSERT_EQ(h.step(), 2);
}

const int line_cmp = 375, line_out = 395;

}  // namespace

TEST(HitCheck, RollLinesOutcomesAndEvadedByDirection) {
    struct Case {
        Side attacker;
        std::initializer_list<int> dice;  // 1P's pair, then 2P's
        const char* line_1p;
        const char* line_2p;
        const char* comparison;
        const char* outcome;
        int evaded;  // -1: unchanged
    } cases[] = {
        {side_1p, {5, 4, 2, 2}, "ヨルネ→(5,4)＝命中力", "シグ→(2,2)＝回避力", "ヨルネ→(5,4)＝ 9 ＞ 4 ＝(2,2)←シグ",
         "ヨルネの攻撃が命中！！", 0},
        {side_1p, {1, 2, 2, 2}, "ヨルネ→(1,2)＝命中力", "シグ→(2,2)＝回避力", "ヨルネ→(1,2)＝ 3 ＜ 4 ＝(2,2)←シグ",
         "シグは攻撃を回避！！", 1},
        {side_2p, {1, 2, 2, 2}, "ヨルネ→(1,2)＝回避力", "シグ→(2,2)＝命中力", "ヨルネ→(1,2)＝ 3 ＜ 4 ＝(2,2)←シグ",
         "シグの攻撃が命中！！", 0},
        {side_2p, {6, 2, 2, 2}, "ヨルネ→(6,2)＝回避力", "シグ→(2,2)＝命中力", "ヨルネ→(6,2)＝ 8 ＞ 4 ＝(2,2)←シグ",
         "ヨルネは攻撃を回避！！", 1},
        {side_2p, {3, 1, 2, 2}, "ヨルネ→(3,1)＝回避力", "シグ→(2,2)＝命中力", "ヨルネ→(3,1)＝ 4 ＝ 4 ＝(2,2)←シグ",
         "同値により振り直し！！", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        BattleRig rig;
        battle.evaded = 7;
        const Hit h{0, 3, c.attacker, false};
        roll_both(rig, h, c.dice);
        const headless::Frame& f = rig.frame({}, h);
        EXPECT_EQ(text_at(f, 15, 315), "{命中判定}");
        EXPECT_EQ(text_at(f, 20, 335), c.line_1p);
        EXPECT_EQ(text_at(f, 340, 335), c.line_2p);
        EXPECT_EQ(text_at(f, 20, line_cmp), c.comparison);
        EXPECT_EQ(text_at(f, 20, line_out), c.outcome);
        EXPECT_EQ(battle.evaded, c.evaded < 0 ? 7 : c.evaded);
    }
}

TEST(HitCheck, OutcomesAfterAnAbility) {
    struct Case {
        const char* name;
        Side attacker;
        CharacterId c1, c2;
        std::initializer_list<int> dice;
        int fire_key;
        const char* outcome;
        int evaded;
    } cases[] = {
        {"attacker's ability hits", side_1p, 0, 3, {4, 4, 5, 4}, key_x, "ヨルネの攻撃が命中！！", 0},
        {"attacker's ability still evaded", side_1p, 4, 3, {6, 6, 3, 3}, key_x, "だがシグに回避された…", 1},
        {"defender's ability evades", side_2p, 0, 3, {4, 4, 5, 4}, key_x, "ヨルネは攻撃を回避！！", 1},
        {"2P defends and is hit anyway", side_1p, 3, 0, {5, 4, 3, 3}, key_n, "だがシグの攻撃が命中！！", 0},
        {"1P defends and is hit anyway", side_2p, 0, 3, {3, 3, 5, 4}, key_x, "だがシグの攻撃が命中…", 0},
        {"a tie keeps what the result step set", side_1p, 0, 3, {3, 4, 5, 4}, key_x, "同値により振り直し！！", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BattleRig rig;
        battle.evaded = 7;
        const Hit h{c.c1, c.c2, c.attacker, false};
        roll_both(rig, h, c.dice);
        rig.frame({c.fire_key}, h);
        rig.run_until(h, [] { return battle.cutin_timer == 120; });
        EXPECT_EQ(text_at(rig.last(), 20, line_out), c.outcome);
        EXPECT_EQ(battle.evaded, c.evaded < 0 ? 7 : c.evaded);
        // Neither roll line is drawn during an ability.
        EXPECT_EQ(text_at(rig.last(), 340, 335), "");
    }
}

TEST(HitCheck, FinishesHandingBackPhase30) {
    BattleRig rig;
    const Hit h{0, 3, side_1p, false};
    roll_both(rig, h, {6, 6, 1, 1});
    battle.pose_2p = 1;
    rig.frame({}, h);
    rig.frame({key_z, key_m}, h);
    EXPECT_EQ(h.step(), 10);
    rig.frame({}, h);
    EXPECT_EQ(battle.battle_phase, 30);
    EXPECT_EQ(battle.pose_2p, 0);
    EXPECT_EQ(battle.evaded, 0);
}

TEST(HitCheck, BothHumansFireOnOneFrame2PsRuns) {
    BattleRig rig;
    const Hit h{4, 1, side_2p, false};
    roll_both(rig, h, {2, 2, 3, 3});
    const headless::Frame& f = rig.frame({key_x, key_n}, h);
    int sounds = 0;
    for (int s : f.sounds_played()) sounds += s == assets.se_ability;
    EXPECT_EQ(sounds, 2);
    EXPECT_EQ(h.step(), 4);
}

TEST(HitCheck, ComputerDecisionsByDirectionAndOutcome) {
    struct Case {
        Side attacker;
        CharacterId cpu_char;
        std::initializer_list<int> dice;  // 1P's pair, then the computer's
        int fires_on;                     // cpu_timer of the frame it fires on, 0 never
    } cases[] = {
        // The computer defends (1P attacks): losing means hit.
        {side_1p, 0, {4, 4, 3, 3}, 50},  // behind by 2
        {side_1p, 0, {4, 4, 2, 3}, 0},   // behind by 3
        {side_1p, 0, {3, 3, 2, 4}, 1},   // a tie: at once
        {side_1p, 1, {3, 3, 2, 4}, 0},   // never re-rolls a tie
        {side_1p, 1, {6, 6, 1, 1}, 50},
        {side_1p, 4, {3, 4, 2, 5}, 1},   // tie at 7: 14 - 7 = 7 ≥ 7
        {side_1p, 4, {4, 4, 4, 4}, 0},   // tie at 8: turned over it is 6
        {side_1p, 4, {5, 4, 2, 2}, 50},  // 9 < 14 - 4
        {side_1p, 4, {5, 5, 2, 2}, 0},   // 10 is not below 10
        {side_1p, 0, {1, 1, 6, 6}, 0},   // winning: never
        {side_1p, 3, {6, 6, 1, 1}, 0},
        // The computer attacks: losing means evaded; a tie waits for 50.
        {side_2p, 0, {3, 3, 2, 4}, 50},
        {side_2p, 4, {3, 4, 2, 5}, 50},
        {side_2p, 1, {5, 4, 3, 3}, 50},
        {side_2p, 2, {6, 6, 1, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "attacker " << c.attacker << " char " << c.cpu_char << " fires_on "
                                          << c.fires_on);
        BattleRig rig;
        const Hit h{3, c.cpu_char, c.attacker, true};
        roll_both(rig, h, c.dice);
        int fired_at = 0;
        for (int i = 0; i < 60 && !fired_at; ++i)
            if (played(rig.frame({}, h), assets.se_ability)) fired_at = battle.cpu_timer;
        EXPECT_EQ(fired_at, c.fires_on);
        if (c.fires_on) {
            EXPECT_EQ(h.step(), 4);
        }
    }
}

TEST(HitCheck, ComputerEndsItsAbilityAt240Or180ForARerollWhenAttacking) {
    struct Case {
        Side attacker;
        CharacterId cpu_char;
        std::initializer_list<int> dice;
        int ends_at;
    } cases[] = {
        {side_2p, 1, {5, 4, 3, 3, 6, 6}, 180},
        {side_1p, 1, {5, 4, 3, 3, 6, 6}, 240},
        {side_2p, 0, {3, 3, 2, 3}, 240},
        {side_1p, 4, {5, 4, 2, 2}, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ends_at);
        BattleRig rig;
        const Hit h{3, c.cpu_char, c.attacker, true};
        roll_both(rig, h, c.dice);
        rig.run_until(h, [&] { return h.step() == 4; });
        rig.run_until(h, [&] { return h.step() != 4; });
        EXPECT_EQ(battle.cutin_timer, c.ends_at);
        EXPECT_EQ(battle.pose_2p, 1);
        rig.frame({}, h);
        if (battle.battle_phase == 30) {
            EXPECT_EQ(battle.cpu_timer, 0);
        }
    }
}

// Each character on either side, attacking and defending, against one whose
// ability never acts here: its ability fires where its catalogue row says
// (its ability key in the result after the roll, or not at all), and the
// cut-in that follows is the character's own. As the computer it takes
// nothing before the roll.
TEST(HitCheck, EachCharacterFiresWhereItsCatalogueRowSays) {
    const CharacterId quiet = 3;
    ASSERT_EQ(ability_rule(quiet).fires[check_hit], fires_never);
    BattleRig rig;
    for (CharacterId c = 0; c < character_count; ++c) {
        const AbilityMoment row = ability_rule(c).fires[check_hit];
        for (Side attacker : {side_1p, side_2p}) {
            for (Side user : {side_1p, side_2p}) {
                SCOPED_TRACE(::testing::Message() << "character " << c << " side " << user << " attacker " << attacker);
                const Hit h{user == side_1p ? c : quiet, user == side_1p ? quiet : c, attacker, false};
                const AbilityTry t = try_ability(rig, h, h.step(), user);
                EXPECT_EQ(t.fired, row);
                EXPECT_EQ(t.step, t.fired == fires_never ? 2 : user == side_1p ? 3 : 4);
                if (t.fired == fires_never) continue;
                EXPECT_EQ(text_at(rig.frame({}, h), 20, 335), kit::cp932_to_utf8(abilities[c].announce));
            }
            SCOPED_TRACE(::testing::Message() << "computer, character " << c << " attacker " << attacker);
            const Hit h{quiet, c, attacker, true};
            h.step() = 0;
            rig.frame({}, h);
            EXPECT_EQ(played(rig.frame({}, h), assets.se_ability), row == fires_instead_of_roll);
        }
    }
}

// Every pair of plain totals, for every character as the computer (1P with
// the same one), in both directions. Only while losing or tied: with the +2
// when it would tie or win, a re-roll only from behind, its dice turned over
// (14 minus its total) from behind when they would win and on a tie when
// they would not lose; characters 2 and 3 never. It weighs a tie at once when
// 1P attacks, everything else on the 50th frame of the result.
TEST(HitCheck, ComputerDecisionOverEveryPairOfTotals) {
    const std::function<bool(int own, int opp)> fires[character_count] = {
        [](int own, int opp) { return opp - own <= 2; },
        [](int own, int opp) { return opp > own; },
        [](int, int) { return false; },
        [](int, int) { return false; },
        [](int own, int opp) { return own == opp ? own <= 7 : opp < 14 - own; },
    };
    BattleRig rig;
    headless::set_history_limit(4);
    for (Side attacker : {side_1p, side_2p})
        for (CharacterId c = 0; c < character_count; ++c)
            for (int own = 2; own <= 12; ++own)
                for (int opp = 2; opp <= 12; ++opp) {
                    SCOPED_TRACE(::testing::Message()
                                 << "attacker " << attacker << " char " << c << " own " << own << " opp " << opp);
                    const Hit h{c, c, attacker, true};
                    const int expected = own > opp || !fires[c](own, opp)        ? 0
                                         : own == opp && attacker == side_1p ? 1
                                                                             : 50;
                    EXPECT_EQ(computer_fires_on(rig, h, h.step(), opp, own), expected);
                }
}
