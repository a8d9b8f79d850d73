// The title menu, the help notice, the congratulation screens and quit,
// played through the main loop with scripted keys.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/scene_state.h"
#include "assets/assets.h"
#include "assets/palette.h"
#include "input/input.h"
#include "menu/character_select.h"
#include "menu/title_menu.h"
#include "support/data_fixture.h"
#include "support/game_run.h"

using headless::OpKind;

namespace {

constexpr uint32_t pad_button2 = 1u << 5;
constexpr int first_title_frame = 3;

// Presses a key on a frame (down for that frame only).
void tap(int key, int frame) { headless::hold_key(key, frame, 1); }

}  // namespace

TEST(TitleScreen, DrawsBackgroundLogoCreditAndLabelsInOrder) {
    DataFixture fx;
    fresh_game();
    run_game(first_title_frame);
    headless::Frame f = headless::frame(first_title_frame);
    // Only what is drawn; the title music starts on this frame as well.
    f.ops.erase(std::remove_if(f.ops.begin(), f.ops.end(),
                               [](const headless::Op& op) {
                                   return op.kind != OpKind::picture && op.kind != OpKind::text;
                               }),
                f.ops.end());
    ASSERT_EQ(f.ops.size(), 2u + 1u + 5u);
    EXPECT_EQ(f.ops[0].kind, OpKind::picture);
    EXPECT_EQ(f.ops[0].handle, assets.img_background4);
    EXPECT_FALSE(f.ops[0].transparent);
    EXPECT_EQ(f.ops[1].handle, assets.img_title_logo);
    EXPECT_TRUE(f.ops[1].transparent);
    EXPECT_EQ(f.ops[1].x, 0);
    EXPECT_EQ(f.ops[1].y, 0);
    struct Line {
        int x, y;
        const char* text;
    } lines[] = {{360, 110, "製作　ーOBU　ーNIMBRO"}, {20, 150, "アーケードモード"}, {40, 200, "対人戦モード"},
                 {40, 250, "対ＣＰＵモード"},        {40, 300, "ヘルプ"},           {40, 350, "ゲーム終了"}};
    for (int i = 0; i < 6; ++i) {
        const headless::Op& op = f.ops[2 + i];
        EXPECT_EQ(op.kind, OpKind::text);
        EXPECT_EQ(op.text, lines[i].text);
        EXPECT_EQ(op.x, lines[i].x);
        EXPECT_EQ(op.y, lines[i].y);
        EXPECT_EQ(op.colour, 0xFFFFFFu);
    }
    EXPECT_EQ(colour_red, 0xCC0000u);
    EXPECT_EQ(colour_green, 0x33CC00u);
}

TEST(TitleScreen, XMovesTheCursorForwardAndWraps) {
    for (int presses = 0; presses <= 6; ++presses) {
        SCOPED_TRACE(presses);
        fresh_game();
        for (int p = 0; p < presses; ++p) tap(key_x, first_title_frame + 2 * p);
        run_game(first_title_frame + 2 * presses);
        EXPECT_EQ(menu_cursor, presses % 5);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(menu_items[i].x, i == presses % 5 ? 20 : 40);
        // The label moves on the frame of the press.
        if (presses > 0) {
            const headless::Op* marked =
                headless::frame(first_title_frame + 2 * (presses - 1)).find_text(
                    presses % 5 == 0 ? "アーケードモード" : presses % 5 == 1 ? "対人戦モード"
                                                    : presses % 5 == 2 ? "対ＣＰＵモード"
                                                    : presses % 5 == 3 ? "ヘルプ"
                                                                       : "ゲーム終了");
            ASSERT_NE(marked, nullptr);
            EXPECT_EQ(marked->x, 20);
        }
    }
}

TEST(TitleScreen, Confirmation) {
    const int f = 6;  // a title frame
    struct Case {
        const char* name;
        std::function<void()> script;
        int expect_next;  // scene of frame f + 1
    } cases[] = {
        {"Z confirms the entry under the cursor", [] { tap(key_z, f); }, 200},
        {"X and Z on one frame confirm the next entry",
         [] {
             tap(key_x, f);
             tap(key_z, f);
         },
         300},
        {"pad button 2 confirms like Z", [] { headless::hold_pad(pad_button2, f); }, 200},
        {"Z and button 2 together confirm", [] {
             tap(key_z, f);
             headless::hold_pad(pad_button2, f);
         },
         200},
        {"button 2 going down while Z is held does not", [] {
             headless::hold_key(key_z, 1, f + 2);
             headless::hold_pad(pad_button2, f);
         },
         -1},
        {"Z going down while button 2 is held does not", [] {
             headless::hold_pad(pad_button2, 1, f + 2);
             tap(key_z, f);
         },
         -1},
        {"M and N do nothing on the title", [] {
             tap(key_m, f);
             tap(key_n, f);
         },
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_game();
        c.script();
        run_game(f + 1);
        if (c.expect_next == -1) {
            // Held from before the title, it confirmed nothing since.
            for (size_t i = first_title_frame - 1; i < scenes_seen().size(); ++i) EXPECT_EQ(scenes_seen()[i], 100);
        } else {
            EXPECT_EQ(scenes_seen()[f], c.expect_next);
        }
    }
}

// A key that went down in one scene and is still held acts in no later one:
// only a key going down counts, whichever scene reads it.
TEST(SceneChange, AKeyHeldAcrossItDoesNotActInTheNewScene) {
    {
        SCOPED_TRACE("Z held from the start-up into the title");
        fresh_game();
        headless::hold_key(key_z, 2, 12);  // down in scene 50, held to frame 13
        run_game(14);
        ASSERT_EQ(scenes_seen()[1], 50);
        for (int frame = first_title_frame; frame <= 14; ++frame) EXPECT_EQ(scenes_seen()[frame - 1], 100) << frame;
        EXPECT_EQ(menu_cursor, 0);
    }
    {
        SCOPED_TRACE("Z held from the title into the select");
        DataFixture fx;
        fresh_game();
        tap(key_x, 5);                     // cursor on 対人戦モード
        headless::hold_key(key_z, 7, 10);  // confirms on 7, held to frame 16
        tap(key_z, 19);                    // a new press does confirm
        run_game(20);  // the select draws before it reads keys: the panel shows a frame later
        ASSERT_EQ(scenes_seen()[7], 300);
        for (int frame = 10; frame <= 17; ++frame) {
            EXPECT_EQ(scenes_seen()[frame - 1], 310) << frame;
            EXPECT_TRUE(headless::frame(frame).find_text("1P select") != nullptr) << frame;
        }
        EXPECT_TRUE(headless::frame(19).find_text("1P ヨルネ") == nullptr);
        EXPECT_EQ(confirmed_1p, 1);
        EXPECT_TRUE(headless::frame(20).find_text("1P ヨルネ") != nullptr);
    }
}

TEST(HelpNotice, OnlyANewZLeavesAndTheTitleKeepsItsCursor) {
    fresh_game();
    for (int p = 0; p < 3; ++p) tap(key_x, 4 + 2 * p);  // cursor on ヘルプ
    headless::hold_key(key_z, 10, 4);                      // confirms, held on into the notice
    headless::hold_pad(pad_button2, 14);                   // the pad does not leave the notice
    tap(key_z, 16);
    run_game(18);
    for (int frame = 11; frame <= 16; ++frame) EXPECT_EQ(scenes_seen()[frame - 1], 500) << frame;
    EXPECT_EQ(scenes_seen()[16], 100);
    const headless::Op* notice = headless::frame(11).find_text(
        "まだこの項目は未実装です。説明書を参照してください。Ｚキーで戻りま"
        "す。");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->x, 10);
    EXPECT_EQ(notice->y, 10);
    EXPECT_EQ(headless::frame(11).texts().size(), 1u);
    EXPECT_TRUE(headless::frame(11).of(OpKind::picture).empty());
    // Back on the title the cursor is where it was confirmed.
    EXPECT_EQ(headless::frame(17).find_text("ヘルプ")->x, 20);
    EXPECT_EQ(headless::frame(17).find_text("アーケードモード")->x, 40);
}

TEST(Congratulations, OneZPassesOneScreenAndTheSecondReturnsToTheTitleWithItsMusic) {
    DataFixture fx;
    fresh_game();
    on_frame(5, [] { func_state = 260; });
    headless::hold_key(key_z, 6, 3);  // passes 260 only
    headless::hold_pad(pad_button2, 10);
    tap(key_z, 12);
    run_game(14);
    EXPECT_EQ(scenes_seen()[4], 260);
    EXPECT_EQ(scenes_seen()[5], 260);
    for (int frame = 7; frame <= 12; ++frame) EXPECT_EQ(scenes_seen()[frame - 1], 270) << frame;
    EXPECT_EQ(scenes_seen()[12], 100);

    EXPECT_EQ(headless::frame(5).texts(), std::vector<std::string>{"Congraturations!!"});
    const headless::Frame& second = headless::frame(7);
    struct Line {
        int y;
        const char* text;
    } lines[] = {{10, "Congraturations!!"},
                 {50, "ハルモアをプレイしていただき、ありがとうございました！！"},
                 {90, "もういちどＺキーを押すとタイトルに戻ります。"},
                 {130, "製作　－OBU　－NIMBRO"}};
    ASSERT_EQ(second.texts().size(), 4u);
    for (const Line& l : lines) {
        const headless::Op* op = second.find_text(l.text);
        ASSERT_NE(op, nullptr) << l.text;
        EXPECT_EQ(op->x, 10);
        EXPECT_EQ(op->y, l.y);
        EXPECT_EQ(op->colour, 0xFFFFFFu);
    }
    // The Z that leaves asks for the title track again, from its beginning.
    EXPECT_EQ(bgm_controller.bgm_track, track_title);
    EXPECT_EQ(bgm_controller.bgm_loop_ms, 0);
    auto stops = headless::frame(13).of(OpKind::stop);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0]->handle, assets.bgm[track_title]);
    auto plays = headless::frame(14).of(OpKind::play);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0]->handle, assets.bgm[track_title]);
}

TEST(Quit, TheLastEntryEndsTheProgramWithZero) {
    fresh_game();
    for (int p = 0; p < 4; ++p) tap(key_x, 4 + 2 * p);
    tap(key_z, 12);
    EXPECT_EQ(run_game(50), 0);
    EXPECT_EQ(headless::current_frame(), 13);
    EXPECT_EQ(quit_requested, 1);
    EXPECT_EQ(headless::flip_count(), 12);
    EXPECT_EQ(headless::shutdown_count(), 1);
}
