// The asset catalogue and the music controller, on a small data folder of
// our own.
#include <gtest/gtest.h>

#include "app/scene_state.h"
#include "assets/assets.h"
#include "support/data_fixture.h"
#include "support/game_run.h"

using headless::OpKind;

namespace {

// Takes files() from `from` up to but not including `to`. The result is compared whole with the
// load log, so the order of DataFixture::files() is itself the expected load order.
std::vector<std::string> dat_paths(size_t from, size_t to) {
    std::vector<std::string> v;
    for (size_t i = from; i < to; ++i) v.push_back("../dat/" + DataFixture::files()[i]);
    return v;
}

// Splits files() in two: indices 0 to 12 are the startup set, the rest the mode set.
const size_t startup_count = 13;  // board 4, dice 6, music 3

// Every entry of the mode set, sheets by their 8 cells.
std::vector<int32_t> mode_entries() {
    // The values are copied at the time of the call, so a list taken before a reload does not show
    // what the reload did. It holds 7 sounds, 40 cells and 5 cut-ins, 52 handles.
    std::vector<int32_t> v = {assets.se_dice, assets.se_ability, assets.se_clang, assets.se_explosion,
                              assets.se_flip, assets.se_hit,     assets.se_down};
    for (auto& sheet : assets.img_char_cells) v.insert(v.end(), sheet, sheet + cells_per_sheet);
    v.insert(v.end(), assets.img_cutin, assets.img_cutin + character_count);
    return v;
}

std::vector<const headless::Op*> ops(int frame, OpKind kind) { return headless::frame(frame).of(kind); }

}  // namespace

// Frame 2 must load exactly the first 13 files, and frames 1 and 3 nothing. Tracing each handle
// back to its file then catches a picture stored in the wrong field, which the load order alone
// would miss.
TEST(Assets, StartupSetLoadsInOrderOnSceneFifty) {
    DataFixture fx;
    fresh_game();
    EXPECT_EQ(assets.img_title_logo, 0);  // nothing before loading
    run_game(3);
    EXPECT_TRUE(headless::frame(1).loads().empty());
    EXPECT_EQ(headless::frame(2).loads(), dat_paths(0, startup_count));
    EXPECT_TRUE(headless::frame(3).loads().empty());
    const int32_t in_order[] = {assets.img_title_logo, assets.img_window, assets.img_background4,
                                assets.img_background5, assets.img_die[1], assets.img_die[2],
                                assets.img_die[3], assets.img_die[4], assets.img_die[5],
                                assets.img_die[6], assets.bgm[0], assets.bgm[1], assets.bgm[2]};
    for (size_t i = 0; i < startup_count; ++i) {
        ASSERT_GT(in_order[i], 0) << i;
        EXPECT_EQ(headless::handle_file(in_order[i]), "../dat/" + DataFixture::files()[i]) << i;
    }
}

// Both entries must load the full mode set, so the second may not skip files the first has already
// loaded. A scene set by on_frame takes effect in that same frame: 300 set on frame 4 shows its
// loads in frame 4.
TEST(Assets, ModeSetLoadsInOrderOnEveryEntryWithTheBackgroundShowing) {
    DataFixture fx;
    fresh_game();
    on_frame(4, [] { func_state = 300; });
    on_frame(6, [] { func_state = 400; });
    run_game(6);
    for (int f : {4, 6}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(headless::frame(f).loads(), dat_paths(startup_count, DataFixture::files().size()));
        auto pictures = ops(f, OpKind::picture);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0]->handle, assets.img_background4);
        EXPECT_EQ(pictures[0]->x, 0);
        EXPECT_EQ(pictures[0]->y, 0);
        EXPECT_FALSE(pictures[0]->transparent);
    }
    EXPECT_EQ(scenes_seen()[4], 310);
    for (int32_t h : mode_entries()) EXPECT_GT(h, 0);
    // The cells of a sheet are its 8 cells in order.
    for (int k = 0; k < cells_per_sheet; ++k)
        EXPECT_EQ(headless::handle_file(assets.img_char_cells[3][k]),
                  "../dat/img/char/シグ.png#" + std::to_string(k));
}

TEST(Assets, AFileMissingOrSpoiltGivesMinusOneAndTheRestLoads) {
    struct Case {
        const char* rel;
        int32_t* entry;
        void (DataFixture::*spoil)(const std::string&);
    } cases[] = {
        {"img/board/ハルモア.png", &assets.img_title_logo, &DataFixture::remove},
        {"img/board/背景4.jpg", &assets.img_background4, &DataFixture::corrupt},
        {"img/daice/6.png", &assets.img_die[6], &DataFixture::truncate},
        {"music/pandora.ogg", &assets.bgm[1], &DataFixture::truncate},
        {"music/タイトル.ogg", &assets.bgm[2], &DataFixture::corrupt},
        {"se/爆発.wav", &assets.se_explosion, &DataFixture::remove},
        {"se/命中.wav", &assets.se_hit, &DataFixture::truncate},
        {"img/char/カットインガルネア.png", &assets.img_cutin[4], &DataFixture::corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        DataFixture fx;
        (fx.*c.spoil)(c.rel);
        headless::reset();
        reset_assets();
        load_startup_assets();
        load_mode_assets();
        EXPECT_EQ(*c.entry, -1);
        int good = 0;
        for (int32_t h : mode_entries()) good += h > 0;
        // Only face 6 stands for the dice, as it is the one a row spoils; each spoilt field has to
        // be in one of these two loops for the count to drop.
        for (int32_t h : {assets.img_title_logo, assets.img_window, assets.img_background4, assets.img_background5,
                          assets.img_die[6], assets.bgm[0], assets.bgm[1], assets.bgm[2]})
            good += h > 0;
        // 7 sounds, 40 cells, 5 cut-ins and the 8 handles above make 60; without the one spoilt
        // entry, 59 must be above zero.
        EXPECT_EQ(good, 7 + 40 + 5 + 8 - 1);
    }
}

// A sheet differs from a single file: when it cannot load, its cells keep their old values instead
// of turning to -1. The old values are first the zeros of a reset catalogue, then live handles
// from an earlier load.
TEST(Assets, ASheetThatFailsKeepsItsCells) {
    DataFixture fx;
    headless::reset();
    reset_assets();
    fx.corrupt("img/char/タルカ.png");
    load_mode_assets();
    for (int k = 0; k < cells_per_sheet; ++k) EXPECT_EQ(assets.img_char_cells[1][k], 0);  // as they were: 0

    DataFixture good;  // a fresh folder, the sheet whole again
    load_mode_assets();
    int32_t before[cells_per_sheet];
    std::copy(assets.img_char_cells[1], assets.img_char_cells[1] + cells_per_sheet, before);
    for (int32_t h : before) EXPECT_GT(h, 0);
    good.remove("img/char/タルカ.png");
    load_mode_assets();
    // Equal numbers alone would not show that the pictures survive, so each handle must also be
    // live: a failed reload may not release the old cells.
    for (int k = 0; k < cells_per_sheet; ++k) {
        EXPECT_EQ(assets.img_char_cells[1][k], before[k]);
        EXPECT_TRUE(headless::handle_live(before[k])) << "kept cells stay loaded";
    }
}

TEST(Assets, EnteringAModeAgainLeavesNoHandlesBehind) {
    DataFixture fx;
    headless::reset();
    reset_assets();
    load_startup_assets();
    load_mode_assets();
    // The counts after one load are the baseline: 55 pictures and 10 sounds. A reload that left
    // even one old handle behind would add 100 to them by the end of the loop.
    const int pictures = headless::live_pictures(), sounds = headless::live_sounds();
    EXPECT_EQ(pictures, 4 + 6 + 40 + 5);
    EXPECT_EQ(sounds, 3 + 7);
    for (int i = 0; i < 100; ++i) load_mode_assets();
    EXPECT_EQ(headless::live_pictures(), pictures);
    EXPECT_EQ(headless::live_sounds(), sounds);
    for (int32_t h : mode_entries()) EXPECT_TRUE(headless::handle_live(h));
}

namespace {

struct MusicEvent {
    int frame;
    OpKind kind;
    int track;    // index into assets.bgm
    int loop_ms;  // for loop_ms ops
};

// The music ops of frames [from, to], as (frame, kind, track, loop) rows.
std::vector<MusicEvent> music(int from, int to) {
    std::vector<MusicEvent> v;
    for (int f = from; f <= to; ++f)
        for (const headless::Op& op : headless::frame(f).ops) {
            if (op.kind != OpKind::play && op.kind != OpKind::stop && op.kind != OpKind::loop_ms) continue;
            // An op is tied to a track by its handle; sound effects match none and are dropped. A
            // track that failed to load holds -1, so an op logged with handle -1 would be reported
            // under that track.
            int track = -1;
            for (int t = 0; t < bgm_tracks; ++t)
                if (assets.bgm[t] == op.handle) track = t;
            if (track < 0) continue;
            // Checked here so that the tests reading the music log through this function also
            // check how each track is started.
            if (op.kind == OpKind::play) {
                EXPECT_EQ(op.play_type, 3);
                EXPECT_EQ(op.from_top, 1);
            }
            v.push_back({f, op.kind, track, op.kind == OpKind::loop_ms ? op.ms : 0});
        }
    return v;
}

// This and the printing operator sit in MusicEvent's own namespace, where argument-dependent
// lookup finds them for the vector comparison and for gtest's failure text.
bool operator==(const MusicEvent& a, const MusicEvent& b) {
    return a.frame == b.frame && a.kind == b.kind && a.track == b.track && a.loop_ms == b.loop_ms;
}

std::ostream& operator<<(std::ostream& o, const MusicEvent& e) {
    return o << "{frame " << e.frame << " kind " << static_cast<int>(e.kind) << " track " << e.track << " loop "
             << e.loop_ms << "}";
}

const OpKind play = OpKind::play, stop = OpKind::stop, loop = OpKind::loop_ms;

}  // namespace

TEST(Music, TitleTrackStartsWithTheFirstTitleFrame) {
    DataFixture fx;
    fresh_game();
    run_game(5);
    // The loop point is set before the play on the same frame, one frame after the startup set
    // loads.
    EXPECT_EQ(music(1, 5), (std::vector<MusicEvent>{{3, loop, 2, 0}, {3, play, 2, 0}}));
    EXPECT_EQ(bgm_controller.bgm_state, bgm_playing);
}

// Each row changes the scene on frame 6, while the title track plays. The old track stops on frame
// 7 and the new one starts on frame 8, its loop point set first.
TEST(Music, Transitions) {
    struct Case {
        const char* name;
        std::function<void()> at_frame_6;
        int frames;
        std::vector<MusicEvent> expect;
    } cases[] = {
        {"arcade entry: title stops on 210's frame, track 0 starts the next, whatever bgm_next held",
         [] {
             func_state = 200;
             bgm_controller.bgm_next = 1;
         },
         9,
         {{7, stop, 2, 0}, {8, loop, 0, 38074}, {8, play, 0, 0}}},
        {"scene 320", [] { func_state = 320; }, 9, {{7, stop, 2, 0}, {8, loop, 1, 3635}, {8, play, 1, 0}}},
        {"scene 420", [] { func_state = 420; }, 9, {{7, stop, 2, 0}, {8, loop, 1, 3635}, {8, play, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFixture fx;
        fresh_game();
        on_frame(6, c.at_frame_6);
        run_game(c.frames);
        // Reading from frame 4 leaves out the title track's own start on frame 3.
        EXPECT_EQ(music(4, c.frames), c.expect);
    }
}

TEST(Music, BackToTheTitleRestartsTheTitleTrackFromItsBeginning) {
    DataFixture fx;
    fresh_game();
    on_frame(6, [] { func_state = 200; });
    on_frame(12, [] {
        func_state = 215;  // somewhere else
        request_title_music();
    });
    run_game(14);
    // The request made on frame 12 stops track 0 on that same frame, and the title follows on 13.
    // That it plays from the top is checked inside music().
    EXPECT_EQ(music(10, 14), (std::vector<MusicEvent>{{12, stop, 0, 0}, {13, loop, 2, 0}, {13, play, 2, 0}}));
}

TEST(Music, AMissingTrackStaysSilentAndTheOthersStillPlay) {
    DataFixture fx;
    fx.remove("music/LUV_2.ogg");
    fresh_game();
    on_frame(6, [] { func_state = 200; });
    on_frame(12, [] {
        func_state = 215;
        request_title_music();
    });
    run_game(14);
    EXPECT_EQ(assets.bgm[0], -1);
    // Track 0 shows neither a start on frame 8 nor a stop on frame 12, yet the title still comes
    // back on 13.
    EXPECT_EQ(music(4, 14), (std::vector<MusicEvent>{{7, stop, 2, 0}, {13, loop, 2, 0}, {13, play, 2, 0}}));
    EXPECT_EQ(bgm_controller.bgm_state, bgm_playing);
    EXPECT_EQ(bgm_controller.bgm_track, track_title);
}
