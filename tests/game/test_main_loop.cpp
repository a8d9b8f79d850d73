// The main loop: start-up, the order of a pass, and the four ways to end.
#include <gtest/gtest.h>

#include "app/game.h"
#include "app/scene_state.h"
#include "input/input.h"
#include "support/game_run.h"

using headless::OpKind;

// Three passes show one scene each: 0 loads, 50 starts up and 100 is the title.
TEST(MainLoop, StartsWindowedWithItsTitleAndRunsLoadingThenStartUp) {
    fresh_game();
    EXPECT_EQ(run_game(3), 0);
    EXPECT_EQ(headless::window_title(), "ハルモア");
    EXPECT_EQ(headless::windowed_mode(), 1);
    EXPECT_EQ(scenes_seen(), (std::vector<int>{0, 50, 100}));

    // Frames are numbered from 1, so this is the pass that ran scene 0.
    const headless::Frame& loading = headless::frame(1);
    ASSERT_EQ(loading.texts(), std::vector<std::string>{"-Now Loading-"});
    const headless::Op* t = loading.find_text("-Now Loading-");
    EXPECT_EQ(t->x, 10);
    EXPECT_EQ(t->y, 10);
    EXPECT_EQ(t->colour, 0xFFFFFFu);
    EXPECT_TRUE(loading.cleared);
    EXPECT_TRUE(loading.flipped);
    // The loading scene fixes the pad slots for every later frame.
    EXPECT_EQ(pad_config.slot_confirm, 5);
    EXPECT_EQ(pad_config.slot_escape, 13);
    EXPECT_EQ(headless::shutdown_count(), 1);
}

// Escape is down from the first pass, yet that pass still runs its scene and draws the loading
// text. The loop ends before the flip, so one frame was begun and none was shown.
TEST(MainLoop, EscapeOnTheFirstFrameEndsAfterLoadingWithoutAFlip) {
    fresh_game();
    headless::hold_key(key_escape, 1, 5);
    EXPECT_EQ(run_game(10), 0);
    EXPECT_EQ(headless::current_frame(), 1);
    EXPECT_EQ(headless::flip_count(), 0);
    EXPECT_TRUE(headless::frame(1).has_text("-Now Loading-"));
    EXPECT_EQ(func_state, 50);  // the handler ran, nothing after it did
    EXPECT_EQ(headless::shutdown_count(), 1);
}

TEST(MainLoop, EscapeEndsThePassItGoesDownInBeforeItsFlip) {
    fresh_game();
    // No scene has the number 215, so the passes only log and the frame and flip counts depend on
    // the loop alone.
    func_state = 215;
    headless::hold_key(key_escape, 3, 10);
    EXPECT_EQ(run_game(10), 0);
    EXPECT_EQ(headless::current_frame(), 3);
    // Passes 1 and 2 flip; pass 3, where Escape goes down, ends first.
    EXPECT_EQ(headless::flip_count(), 2);
}

TEST(MainLoop, UnknownSceneLogsALineEveryFrameAndEscapeStillQuits) {
    fresh_game();
    func_state = 215;
    // The limit of 100 passes is far beyond frame 5, so it is Escape that ends this run.
    headless::hold_key(key_escape, 5);
    EXPECT_EQ(run_game(100), 0);
    EXPECT_EQ(headless::current_frame(), 5);
    for (int f = 1; f <= 5; ++f) {
        const headless::Frame& fr = headless::frame(f);
        auto logs = fr.of(OpKind::log);
        ASSERT_EQ(logs.size(), 1u) << "frame " << f;
        EXPECT_EQ(logs[0]->text, "不明なfunc_state\n");
        EXPECT_TRUE(fr.of(OpKind::picture).empty());
        EXPECT_TRUE(fr.texts().empty());
    }
    // An unknown scene number is left as it is, which is why the line repeats on each pass.
    EXPECT_EQ(func_state, 215);
    // The on-screen log holds the same five lines without their line breaks.
    EXPECT_EQ(headless::visible_log(), std::vector<std::string>(5, "不明なfunc_state"));
}

// Both endings return 0 and shut the kit down once, but they stop at different points: a closed
// window is noticed before a pass begins, a failed clear inside one.
TEST(MainLoop, EndsWithZeroWhenTheWindowClosesOrClearFails) {
    fresh_game();
    func_state = 215;
    EXPECT_EQ(run_game(4), 0);  // closed at the start of pass 5
    EXPECT_EQ(headless::flip_count(), 4);
    EXPECT_EQ(headless::shutdown_count(), 1);

    fresh_game();
    func_state = 215;
    headless::fail_clear_at(3);
    EXPECT_EQ(run_game(10), 0);
    // Passes 1 and 2 flip; the third fails at its clear and does not reach its flip.
    EXPECT_EQ(headless::flip_count(), 2);
    // A pass that fails to clear runs no scene.
    EXPECT_TRUE(headless::frame(3).of(OpKind::log).empty());
    EXPECT_EQ(headless::shutdown_count(), 1);
}

// Either start-up failure gives -1 before the first frame. Shutdown is not called on this path, in
// contrast to the runs that end with 0.
TEST(MainLoop, KitThatCannotStartReturnsMinusOneWithoutShutdown) {
    fresh_game();
    headless::fail_init(true);
    EXPECT_EQ(run_game(3), -1);
    EXPECT_EQ(headless::current_frame(), 0);
    EXPECT_EQ(headless::shutdown_count(), 0);

    // A fresh game drops the first failure, so the draw target is tested by itself.
    fresh_game();
    headless::fail_draw_target(true);
    EXPECT_EQ(run_game(3), -1);
    EXPECT_EQ(headless::current_frame(), 0);
    EXPECT_EQ(headless::shutdown_count(), 0);
}

// Scene 600 sets quit_requested, and the loop acts on it in the same pass: one frame is begun,
// none is flipped, and shutdown still runs once.
TEST(MainLoop, QuitSceneEndsInsideItsPassWithoutAFlip) {
    fresh_game();
    func_state = 600;
    EXPECT_EQ(run_game(10), 0);
    EXPECT_EQ(quit_requested, 1);
    EXPECT_EQ(headless::current_frame(), 1);
    EXPECT_EQ(headless::flip_count(), 0);
    EXPECT_EQ(headless::shutdown_count(), 1);
}
