// The character select, played through the main loop with scripted keys.
#include <gtest/gtest.h>

#include "app/scene_state.h"
#include "assets/assets.h"
#include "input/input.h"
#include "menu/character_select.h"
#include "support/data_fixture.h"
#include "support/game_run.h"

using headless::OpKind;

namespace {

// Holds the key for that one frame only, so it reads as a single press. Frame numbers are
// absolute, and the tests script every tap before run_game plays the frames.
void tap(int key, int frame) { headless::hold_key(key, frame, 1); }

// Scene 310 (or 410) runs from frame 5 on.
constexpr int select_from = 5;

// Sets func_state at the start of frame 5, so the earliest key in these tests falls on frame 6,
// when the select is already running. The tests pass 300 to go through the entry scene, and 410
// for the second select scene.
void start_select(int scene = 310) {
    on_frame(select_from, [scene] { func_state = scene; });
}

}  // namespace

TEST(CharacterSelect, CursorsConfirmationsAndWrapping) {
    struct Case {
        const char* name;
        // Kept as a function because each case must script its keys after its own fresh_game.
        std::function<void()> keys;
        int start_1p, start_2p;
        int expect_1p, expect_2p, confirmed_1p, confirmed_2p;
    } cases[] = {
        {"X moves 1P right, N moves 2P left", [] {
             tap(key_x, 6);
             tap(key_n, 6);
         },
         1, 3, 2, 2, 0, 0},
        {"X wraps 4 to 0, N wraps 0 to 4", [] {
             tap(key_x, 6);
             tap(key_n, 6);
         },
         4, 0, 0, 4, 0, 0},
        {"X and Z on one frame confirm the new character", [] {
             // The cursor must move before the confirmation is read: 0 becomes 1, then 1 is
             // confirmed. In the opposite order the side would lock first and stay on 0.
             tap(key_x, 6);
             tap(key_z, 6);
         },
         0, 0, 1, 0, 1, 0},
        {"N and M on one frame confirm the new character", [] {
             tap(key_n, 6);
             tap(key_m, 6);
         },
         0, 0, 0, 4, 0, 1},
        {"a confirmed side ignores its cursor key", [] {
             tap(key_z, 6);
             tap(key_x, 7);
             // A second press on a confirmed side must not undo the confirmation, so confirmed_1p
             // is still 1 at the end.
             tap(key_z, 8);
             tap(key_m, 6);
             tap(key_n, 7);
         },
         2, 2, 2, 2, 1, 1},
        {"holding X moves once", [] { headless::hold_key(key_x, 6, 20); }, 0, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_game();
        char_1p = c.start_1p;
        char_2p = c.start_2p;
        start_select();
        c.keys();
        // Frame 9 lies past the last tap, on frame 8. In the held-key case X has then been down
        // for four frames, 6 to 9, yet the cursor has moved one step.
        run_game(9);
        EXPECT_EQ(char_1p, c.expect_1p);
        EXPECT_EQ(char_2p, c.expect_2p);
        EXPECT_EQ(confirmed_1p, c.confirmed_1p);
        EXPECT_EQ(confirmed_2p, c.confirmed_2p);
    }
}

TEST(CharacterSelect, ScreenAndPanels) {
    DataFixture fx;
    fresh_game();
    char_1p = 1;
    char_2p = 1;  // both may pick the same character
    start_select(300);  // through the entry scene, which loads the sheets
    // The entry scene comes first, so this key lands one frame later than the first key of the
    // tests that open on the select directly.
    tap(key_z, 7);
    run_game(8);
    const headless::Frame& f = headless::frame(8);
    auto pictures = f.of(OpKind::picture);
    // Background and window, five character cells, and one panel picture, since only 1P has
    // confirmed. It is an ASSERT because the checks below index up to pictures[7].
    ASSERT_EQ(pictures.size(), 2u + 5u + 1u);
    EXPECT_EQ(pictures[0]->handle, assets.img_background4);
    EXPECT_FALSE(pictures[0]->transparent);
    EXPECT_EQ(pictures[1]->handle, assets.img_window);
    EXPECT_EQ(std::vector<int>({pictures[1]->x, pictures[1]->y, pictures[1]->x2, pictures[1]->y2}),
              std::vector<int>({0, 320, 640, 480}));
    EXPECT_FALSE(pictures[1]->transparent);
    // The cells are drawn in character order, 126 apart: character 4 stands at 20 + 126 * 4 = 524.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pictures[2 + i]->handle, assets.img_char_cells[i][0]);
        EXPECT_EQ(pictures[2 + i]->x, 20 + 126 * i);
        EXPECT_EQ(pictures[2 + i]->y, 50);
        EXPECT_TRUE(pictures[2 + i]->transparent);
    }
    EXPECT_EQ(pictures[7]->handle, assets.img_char_cells[1][4]);
    EXPECT_EQ(pictures[7]->x, 124);
    EXPECT_EQ(pictures[7]->y, 352);

    // The 1P marker follows its cursor: 10 + 126 * 1 = 136. Both markers point at character 1
    // here, and their different heights, 35 and 141, keep them apart.
    struct Line {
        int x, y;
        uint32_t colour;
        const char* text;
    } lines[] = {{10, 10, 0xFFFFFF, "{キャラクターセレクト}"},
                 {136, 35, 0xCC0000, "1P select"},
                 {176, 141, 0x33CC00, "2P select"},
                 {20, 340, 0xFFFFFF, "1P タルカ"},
                 {20, 360, 0xFFFFFF, "HP 30"},
                 {20, 380, 0xFFFFFF, "特殊能力"},
                 {40, 400, 0xFFFFFF, "ラック"}};
    // The count catches extra lines, such as a panel for the unconfirmed 2P, which the lookups
    // below would not notice.
    ASSERT_EQ(f.texts().size(), 7u);
    for (const Line& l : lines) {
        const headless::Op* op = f.find_text(l.text);
        ASSERT_NE(op, nullptr) << l.text;
        EXPECT_EQ(op->x, l.x) << l.text;
        EXPECT_EQ(op->y, l.y) << l.text;
        EXPECT_EQ(op->colour, l.colour) << l.text;
    }
}

// The 2P panel has the layout of the 1P panel moved 520 to the right: 20 becomes 540 and the
// indented 40 becomes 560, at the same heights.
TEST(CharacterSelect, TwoPanelShowsTheBigOne) {
    fresh_game();
    char_2p = 3;
    start_select();
    tap(key_m, 6);
    run_game(7);
    const headless::Frame& f = headless::frame(7);
    for (auto [x, y, text] : std::vector<std::tuple<int, int, std::string>>{
             {540, 340, "2P シグ"}, {540, 360, "HP 50"}, {540, 380, "特殊能力"}, {560, 400, "ドレイン"}}) {
        const headless::Op* op = f.find_text(text);
        ASSERT_NE(op, nullptr) << text;
        EXPECT_EQ(op->x, x);
        EXPECT_EQ(op->y, y);
    }
}

TEST(CharacterSelect, OneSideConfirmedNeverCountsDown) {
    fresh_game();
    start_select();
    tap(key_z, 6);
    // 400 frames is well beyond the 231 that a full countdown takes.
    run_game(400);
    EXPECT_EQ(ready_timer, 0);
    EXPECT_EQ(func_state, 310);
    for (int frame = 6; frame <= 400; ++frame)
        for (const std::string& t : headless::frame(frame).texts()) ASSERT_EQ(t.find("READY"), std::string::npos);
}

TEST(CharacterSelect, CountdownFadeAndHandOver) {
    for (int scene : {310, 410}) {
        SCOPED_TRACE(scene);
        fresh_game();
        start_select(scene);
        const int both = 6;  // the frame the second confirmation registers
        tap(key_z, both);
        tap(key_m, both);
        // Runs past the hand-over at both + 232, then reads the recorded frames back.
        run_game(both + 240);

        struct Step {
            int from, to;
            const char* text;
        } steps[] = {{1, 30, "READY"},      {31, 60, "READY."},     {61, 90, "READY.."},
                     {91, 120, "READY..."}, {121, 150, "READY...."}, {151, 231, "GO!!"}};
        // The confirming frame itself shows no countdown; k = 1 is the frame after it.
        EXPECT_EQ(headless::frame(both).find_text("READY"), nullptr);
        for (const Step& s : steps)
            for (int k = s.from; k <= s.to; ++k) {
                const headless::Op* op = headless::frame(both + k).find_text(s.text);
                ASSERT_NE(op, nullptr) << "frame " << k << " wants " << s.text;
                EXPECT_EQ(op->x, 290);
                EXPECT_EQ(op->y, 340);
            }
        // Opaque through frame 181, then 250 down to 5 by steps of 5.
        for (int k = 1; k <= 231; ++k) {
            // For example, k = 200 gives 250 - 5 * 18 = 160.
            const int expect = k < 182 ? 255 : 250 - 5 * (k - 182);
            for (const headless::Op& op : headless::frame(both + k).ops) {
                if (op.kind == OpKind::text || op.kind == OpKind::picture) {
                    ASSERT_EQ(op.opacity, expect) << k;
                }
            }
        }
        // Frame 231 ends the select; the next frame is the battle's music scene.
        EXPECT_EQ(scenes_seen()[both + 231 - 1], scene);
        // scenes_seen() starts at index 0 for frame 1, hence the - 1. Scene 310 leads to 320 and
        // 410 to 420.
        EXPECT_EQ(scenes_seen()[both + 232 - 1], scene + 10);
        EXPECT_EQ(confirmed_1p, 0);
        EXPECT_EQ(confirmed_2p, 0);
        EXPECT_EQ(ready_timer, 0);
        EXPECT_EQ(select_done, 0);
    }
}

TEST(CharacterSelect, ASecondSelectOpensOnThePreviousCharactersUnconfirmed) {
    fresh_game();
    start_select();
    // X is up on frame 7, so frames 6 and 8 are two presses and 1P goes from 0 to 2. The last
    // confirmation is on frame 9, so the first select ends on frame 240, before scene 410 is
    // forced on 260.
    tap(key_x, 6);
    tap(key_x, 8);
    tap(key_z, 9);
    tap(key_n, 6);
    tap(key_m, 7);
    on_frame(260, [] { func_state = 410; });
    run_game(262);
    EXPECT_EQ(scenes_seen()[259], 410);
    EXPECT_EQ(char_1p, 2);
    EXPECT_EQ(char_2p, 4);
    EXPECT_EQ(confirmed_1p, 0);
    EXPECT_EQ(confirmed_2p, 0);
    const headless::Op* marker = headless::frame(261).find_text("1P select");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->x, 10 + 126 * 2);
    // This is the panel name of character 2, which would appear if 1P's confirmation had survived.
    EXPECT_EQ(headless::frame(261).find_text("1P ソウビ"), nullptr);
}
