// The battle board, the dice display and the ability cut-in.
#include <gtest/gtest.h>

#include "assets/assets.h"
#include "battle/battle_state.h"
#include "battle/board.h"
#include "battle/cutin.h"
#include "kit/kit.h"
#include "support/battle_rig.h"

using headless::OpKind;

namespace {

std::vector<int> rect(const headless::Op* op) { return {op->x, op->y, op->x2, op->y2}; }

}  // namespace

// The pictures must come in the order background, window, 1P, 2P, since later ones cover earlier
// ones. The arguments 2 and 3 pick the character and the pose picks the cell. The two places
// mirror each other across the 640 wide screen: 1P spans 90 to 186, and 640 - 186 = 454 and 640 -
// 90 = 550 give 2P's edges.
TEST(Board, DrawOrderPlacesAndMirroring) {
    BattleRig rig;
    battle.hp_1p = -4;  // shown as they are: below zero and above the maximum
    battle.hp_max_1p = 30;
    battle.hp_2p = 58;
    battle.hp_max_2p = 50;
    battle.pose_1p = 3;
    battle.pose_2p = 4;
    const headless::Frame& f = rig.frame({}, [] { draw_board(2, 3); });
    auto pics = f.of(OpKind::picture);
    ASSERT_EQ(pics.size(), 4u);
    EXPECT_EQ(pics[0]->handle, assets.img_background5);
    EXPECT_EQ(rect(pics[0]), (std::vector<int>{0, 0, 640, 480}));
    EXPECT_FALSE(pics[0]->transparent);
    EXPECT_EQ(pics[1]->handle, assets.img_window);
    EXPECT_EQ(rect(pics[1]), (std::vector<int>{10, 308, 630, 472}));
    EXPECT_TRUE(pics[1]->transparent);
    EXPECT_EQ(pics[2]->handle, assets.img_char_cells[2][3]);
    EXPECT_EQ(rect(pics[2]), (std::vector<int>{90, 26, 186, 122}));
    EXPECT_TRUE(pics[2]->mirrored);
    EXPECT_EQ(pics[3]->handle, assets.img_char_cells[3][4]);
    EXPECT_EQ(rect(pics[3]), (std::vector<int>{454, 26, 550, 122}));
    EXPECT_FALSE(pics[3]->mirrored);
    EXPECT_EQ(text_at(f, 90, 13), "HP -4/30");
    EXPECT_EQ(text_at(f, 454, 13), "HP 58/50");
    for (const headless::Op& op : f.ops) EXPECT_EQ(op.opacity, 255);
}

TEST(Board, FadesOnlyOnceStartedAndLeavesBlendingAtNone) {
    // Once started, the opacity is 255 minus the level, held at 0 from below: 10 gives 245, 200
    // gives 55, 400 gives 0. Until then the level is ignored, so 300 still gives 255.
    struct Case {
        int started, level, expect;
    } cases[] = {{0, 300, 255}, {1, 0, 255}, {1, 10, 245}, {1, 200, 55}, {1, 255, 0}, {1, 400, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        BattleRig rig;
        battle.fade_started = c.started;
        battle.fade_level = c.level;
        const headless::Frame& f = rig.frame({}, [] {
            draw_board(0, 1);
            kit_draw_text(0, 0, 0, "after");
        });
        for (const headless::Op& op : f.ops) {
            // The text drawn after the board must be opaque at any level, which shows that the
            // fade does not leak into later drawing.
            const bool after = op.kind == OpKind::text && op.text == "after";
            if (op.kind == OpKind::picture || op.kind == OpKind::text) {
                EXPECT_EQ(op.opacity, after ? 255 : c.expect);
            }
        }
    }
}

// With no fade started the board must not touch the blend mode, so a caller can draw it under
// blending of its own: the 100 set before the call still holds for its pictures.
TEST(Board, WithoutAFadeTheBoardKeepsTheBlendingItFinds) {
    BattleRig rig;
    const headless::Frame& f = rig.frame({}, [] {
        kit_set_blend(kit_blend_alpha, 100);
        draw_board(0, 1);
    });
    for (const headless::Op* op : f.of(OpKind::picture)) EXPECT_EQ(op->opacity, 100);
}

// The first value of a pair is the die nearer the screen's edge. 1P goes from x 10 to 154 and 2P
// from 470 to 326, each 144 towards the middle.
TEST(Board, DiceOuterFirstInnerSecondAndMirroredFor1P) {
    BattleRig rig;
    battle.dice_1p = {1, 6};
    battle.dice_2p = {3, 4};
    const headless::Frame& f = rig.frame({}, [] {
        draw_dice_1p();
        draw_dice_2p();
    });
    auto pics = f.of(OpKind::picture);
    ASSERT_EQ(pics.size(), 4u);
    struct Want {
        int handle, x;
        bool mirrored;
    } want[] = {{assets.img_die[1], 10, true},
                {assets.img_die[6], 154, true},
                {assets.img_die[3], 470, false},
                {assets.img_die[4], 326, false}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pics[i]->handle, want[i].handle) << i;
        EXPECT_EQ(pics[i]->x, want[i].x) << i;
        EXPECT_EQ(pics[i]->y, 140) << i;
        EXPECT_EQ(pics[i]->mirrored, want[i].mirrored) << i;
        EXPECT_TRUE(pics[i]->transparent) << i;
    }
}

TEST(CutIn, UnrollsFromEachSideHoldsAndFades) {
    // The portrait unrolls 80 pixels a frame, 1P's right edge at 80 * t and 2P's left edge at 640
    // - 80 * t, so it is full at t 8. It holds through t 90, then loses 8 of opacity a frame: 255
    // - 8 * 30 = 15 at t 120, 7 at 121, and 0 from 122 on.
    struct Expect {
        int t;
        int right_1p;  // 1P rectangle (0,140)-(right,299)
        int left_2p;   // 2P rectangle (left,140)-(640,299)
        int opacity;
    } timeline[] = {{1, 80, 560, 255},    {2, 160, 480, 255},  {7, 560, 80, 255},  {8, 640, 0, 255},
                    {89, 640, 0, 255},    {90, 640, 0, 255},   {91, 640, 0, 247},  {120, 640, 0, 15},
                    {121, 640, 0, 7},     {122, 640, 0, 0},    {500, 640, 0, 0}};
    for (Side side : {side_1p, side_2p}) {
        BattleRig rig;
        // A leftover value, so that the check for 0 below proves the reset clears the timer.
        battle.cutin_timer = 55;
        cutin_reset();
        EXPECT_EQ(battle.cutin_x_1p, 0);
        EXPECT_EQ(battle.cutin_x_2p, 640);
        EXPECT_EQ(battle.cutin_timer, 0);
        size_t next = 0;
        // Runs far past the end of the fade to show that the timer keeps counting and the opacity
        // stays at 0 without wrapping round.
        for (int t = 1; t <= 500; ++t) {
            const headless::Frame& f = rig.frame({}, [side] {
                if (side == side_1p)
                    cutin_frame_1p(3);
                else
                    cutin_frame_2p(4);
                kit_draw_text(0, 0, 0, "line after the portrait");
            });
            ASSERT_EQ(battle.cutin_timer, t);
            // The rows are met in one pass, so they must stay in rising order of t; a row out of
            // order would never match, and the count after the loop would fail.
            if (next < std::size(timeline) && timeline[next].t == t) {
                const Expect& e = timeline[next++];
                auto pics = f.of(OpKind::picture);
                // The picture is still drawn once it is fully faded, at opacity 0, so one is
                // expected at t 122 and 500 too.
                ASSERT_EQ(pics.size(), 1u);
                EXPECT_EQ(pics[0]->handle, assets.img_cutin[side == side_1p ? 3 : 4]);
                EXPECT_TRUE(pics[0]->transparent);
                const std::vector<int> want = side == side_1p ? std::vector<int>{0, 140, e.right_1p, 299}
                                                              : std::vector<int>{e.left_2p, 140, 640, 299};
                EXPECT_EQ(rect(pics[0]), want) << "t " << t;
                EXPECT_EQ(pics[0]->opacity, e.opacity) << "t " << t;
                EXPECT_EQ(f.of(OpKind::text)[0]->opacity, 255) << "t " << t;
            }
        }
        EXPECT_EQ(next, std::size(timeline));
    }
}
