// Whole games from scene 0, on the recording backend, with an autopilot at
// the keys and dice picked to decide who wins.
#include <gtest/gtest.h>

#include "app/scene_state.h"
#include "assets/assets.h"
#include "battle/battle_state.h"
#include "input/input.h"
#include "menu/title_menu.h"
#include "support/autopilot.h"
#include "support/replay.h"
#include "support/data_fixture.h"
#include "support/game_run.h"

using headless::OpKind;

namespace {

// The scenes in the order they ran, each once per visit.
std::vector<int> scene_visits() {
    std::vector<int> v;
    for (int s : scenes_seen())
        if (v.empty() || v.back() != s) v.push_back(s);
    return v;
}

int plays_of(int handle) {
    int n = 0;
    for (const headless::Frame& f : headless::frames())
        for (int h : f.sounds_played()) n += h == handle;
    return n;
}

int first_frame_of(int scene, int from = 0) {
    for (size_t i = static_cast<size_t>(from); i < scenes_seen().size(); ++i)
        if (scenes_seen()[i] == scene) return static_cast<int>(i) + 1;
    return -1;
}

}  // namespace

TEST(WholeGame, ArcadeWonAgainstAllFourEndsOnTheCongratulationsAndReturnsToTheTitle) {
    DataFixture fx;
    fresh_game();
    fly({0, side_1p, false, 2});
    run_game(6000);
    EXPECT_EQ(scene_visits(), (std::vector<int>{0, 50, 100, 200, 210, 220, 230, 240, 250, 260, 270, 100}));
    EXPECT_EQ(func_state, 100);
    EXPECT_EQ(menu_cursor, 0);
    EXPECT_EQ(menu_items[0].x, 20);
    // The arcade track starts once and runs on through all four battles.
    EXPECT_EQ(plays_of(assets.bgm[track_arcade]), 1);
    // Back on the title, the title track starts again from its beginning.
    const int back = first_frame_of(100, first_frame_of(270));
    ASSERT_GT(back, 0);
    auto stops = headless::frame(back).of(OpKind::stop);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0]->handle, assets.bgm[track_arcade]);
    auto plays = headless::frame(back + 1).of(OpKind::play);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0]->handle, assets.bgm[track_title]);
    auto loops = headless::frame(back + 1).of(OpKind::loop_ms);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0]->ms, 0);
    // The four opponents in order, 1P always character 0.
    const char* opponents[] = {"タルカ", "ソウビ", "シグ", "ガルネア"};
    for (int i = 0; i < 4; ++i) {
        const int f = first_frame_of(220 + 10 * i);
        ASSERT_GT(f, 0);
        bool named = false;
        for (int k = f; k < f + 3000 && !named; ++k)
            named = headless::frame(k).has_text(std::string(opponents[i]) + "→(3,3)＝先制値") ||
                    headless::frame(k).has_text(std::string(opponents[i]) + "の絶対先制が発動！！") ||
                    headless::frame(k).has_text("ソウビの絶対先制が発動！！");
        EXPECT_TRUE(named) << opponents[i];
    }
}

TEST(WholeGame, ALostArcadeBattleReturnsToTheTitleWithItsMusic) {
    DataFixture fx;
    fresh_game();
    fly({0, side_2p, false, 2});
    run_game(3000);
    EXPECT_EQ(scene_visits(), (std::vector<int>{0, 50, 100, 200, 210, 220, 100}));
    EXPECT_EQ(arcade_mode, 1);
    EXPECT_EQ(bgm_controller.bgm_track, track_title);
    EXPECT_EQ(bgm_controller.bgm_state, bgm_playing);
    EXPECT_EQ(battle.winner_is_2p, 1);
}

TEST(WholeGame, HumanAgainstHumanFromTheSelectToTheTitle) {
    DataFixture fx;
    fresh_game();
    char_1p = 3;
    char_2p = 4;
    fly({1, side_2p, true, 2});
    run_game(3000);
    EXPECT_EQ(scene_visits(), (std::vector<int>{0, 50, 100, 300, 310, 320, 330, 340, 100}));
    EXPECT_EQ(arcade_mode, 0);
    EXPECT_EQ(battle.winner_is_2p, 1);
    // Two black frames between the select and the battle.
    const int music = first_frame_of(320);
    for (int f : {music, music + 1}) {
        EXPECT_TRUE(headless::frame(f).of(OpKind::picture).empty()) << f;
        EXPECT_TRUE(headless::frame(f).texts().empty()) << f;
    }
    EXPECT_EQ(first_frame_of(340), music + 2);
    // Track 1 for the battle, from its loop point on.
    EXPECT_EQ(plays_of(assets.bgm[track_versus]), 1);
    bool looped = false;
    for (const headless::Frame& f : headless::frames())
        for (const headless::Op* op : f.of(OpKind::loop_ms)) looped |= op->handle == assets.bgm[track_versus] && op->ms == 3635;
    EXPECT_TRUE(looped);
}

TEST(WholeGame, HumanAgainstTheComputerFromTheSelectToTheTitle) {
    DataFixture fx;
    fresh_game();
    char_1p = 1;
    char_2p = 3;
    fly({2, side_1p, false, 2});
    run_game(3000);
    EXPECT_EQ(scene_visits(), (std::vector<int>{0, 50, 100, 400, 410, 420, 430, 440, 100}));
    EXPECT_EQ(battle.winner_is_2p, 0);
    // The battle really was タルカ against シグ.
    bool seen = false;
    for (const headless::Frame& f : headless::frames()) seen |= f.has_text("タルカ→(6,6)＝ 12 ＞ 6 ＝(3,3)←シグ");
    EXPECT_TRUE(seen);
}

TEST(WholeGame, ARecordedRunPlaysBackFrameForFrame) {
    DataFixture fx;
    fresh_game();
    fly({0, side_1p, false, 2});
    run_game(2500);
    const int frames = headless::current_frame();
    std::vector<std::string> first;
    std::vector<std::vector<int>> keys;
    for (int f = 1; f <= frames; ++f) {
        first.push_back(frame_signature(f));
        keys.push_back(headless::frame(f).keys_down);
    }
    const std::vector<int> dice = headless::random_log();
    ASSERT_GT(dice.size(), 20u);

    // Play the record back: the same keys on the same frames, the same dice.
    fresh_game();
    on_every_frame([keys](int frame, char k[256]) {
        for (int key : keys[static_cast<size_t>(frame) - 1]) k[key] = 1;
    });
    for (int v : dice) headless::push_random({v});
    run_game(frames - 1);  // the last frame of the first run was its window closing
    ASSERT_EQ(headless::current_frame(), frames);
    for (int f = 1; f <= frames; ++f) ASSERT_EQ(frame_signature(f), first[static_cast<size_t>(f) - 1]) << "frame " << f;
}
