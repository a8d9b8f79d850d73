// Every file of the shipped data folder loads through the real backend and
// has the shape the game draws and loops it with.
#include <gtest/gtest.h>

#include <string>

#include "kit/audio/mixer.h"
#include "kit/common/kit_common.h"
#include "kit/kit.h"

namespace {

// From tests/, the game's ../dat is the repository's data folder.
std::string dat(const std::string& rel) { return "../dat/" + rel; }

// The kit starts once for the picture tests and is shared by them, so each test releases the
// handles it loads. The sound test below uses a mixer of its own and does not need this fixture.
class DataFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(kit_init(), 0);
        ASSERT_EQ(kit_set_draw_target_back(), 0);
    }
    static void TearDownTestSuite() { kit_shutdown(); }
};

// Used to build file names, for the sheets as they stand and for the cut-ins after カットイン.
const char* const names[] = {"ヨルネ", "タルカ", "ソウビ", "シグ", "ガルネア"};

}  // namespace

TEST_F(DataFiles, PicturesLoadAtTheirSizes) {
    struct Want {
        std::string rel;
        int w, h;  // 0: any size
    };
    std::vector<Want> want = {{"img/board/ハルモア.png", 640, 480},
                              {"img/board/背景4.jpg", 640, 480},
                              {"img/board/背景5.jpg", 640, 480},
                              {"img/board/ウィンドウ.png", 0, 0}};
    // The soak test knows a drawn die by this width of 128.
    for (int d = 1; d <= 6; ++d) want.push_back({"img/daice/" + std::to_string(d) + ".png", 128, 128});
    for (const char* n : names) want.push_back({std::string("img/char/カットイン") + n + ".png", 0, 0});
    for (const Want& w : want) {
        SCOPED_TRACE(w.rel);
        // The kit takes its paths in CP932, while the names here are UTF-8.
        const int h = kit_load_picture(kit::utf8_to_cp932(dat(w.rel)).c_str());
        // Stops at the first file that fails to load, as there would be no picture to measure.
        ASSERT_GT(h, 0);
        int pw = 0, ph = 0;
        kit_picture_size(h, &pw, &ph);
        // A width of 0 in the table asks only that both sides are above zero.
        if (w.w) {
            EXPECT_EQ(pw, w.w);
            EXPECT_EQ(ph, w.h);
        } else {
            EXPECT_GT(pw, 0);
            EXPECT_GT(ph, 0);
        }
        kit_release_picture(h);
    }
}

TEST_F(DataFiles, SheetsCutIntoEightCellsOf96) {
    for (const char* n : names) {
        SCOPED_TRACE(n);
        const std::string path = kit::utf8_to_cp932(dat(std::string("img/char/") + n + ".png"));
        const int whole = kit_load_picture(path.c_str());
        int w = 0, h = 0;
        kit_picture_size(whole, &w, &h);
        // 384 by 192 is four cells across and two down, each 96 square, which makes the eight cut
        // below.
        EXPECT_EQ(w, 384);
        EXPECT_EQ(h, 192);
        kit_release_picture(whole);
        // Zeroed first, so a cell the loader left unfilled fails the check for a positive handle.
        int cells[8] = {};
        ASSERT_EQ(kit_load_picture_cells(path.c_str(), 8, 4, 2, 96, 96, cells), 0);
        for (int c : cells) {
            EXPECT_GT(c, 0);
            kit_release_picture(c);
        }
    }
}

TEST(DataSounds, EffectsAreShortAndTracksRunPastTheirLoopPoints) {
    kit::Mixer m;
    std::string why;
    for (const char* e : {"サイコロ", "ピシャン", "カキーン", "爆発", "変転", "命中", "バタッ"}) {
        SCOPED_TRACE(e);
        // Unlike the picture loader, the mixer is given the UTF-8 path as it is.
        const int h = m.load(dat(std::string("se/") + e + ".wav"), 3, &why);
        ASSERT_GT(h, 0) << why;
        EXPECT_GT(m.length_frames(h), 0);
        // At 44100 frames a second this allows up to 66150 frames, one and a half seconds.
        EXPECT_LT(m.length_frames(h), 44100 * 3 / 2 + 1);
    }
    struct Track {
        const char* file;
        int loop_ms;
    } tracks[] = {{"LUV_2.ogg", 38074}, {"pandora.ogg", 3635}, {"タイトル.ogg", 0}};
    for (const Track& t : tracks) {
        SCOPED_TRACE(t.file);
        const int h = m.load(dat(std::string("music/") + t.file), 3, &why);
        ASSERT_GT(h, 0) << why;
        // Milliseconds become frames, rounded down: 3635 gives 160303, so that track needs at
        // least 160303 + 1984500 = 2144803 frames. The product is taken in 64 bits because a loop
        // point past about 48 seconds would overflow a 32-bit int.
        const int64_t loop_frame = static_cast<int64_t>(t.loop_ms) * 44100 / 1000;
        // A loop body of at least 45 seconds after the loop point.
        EXPECT_GE(m.length_frames(h) - loop_frame, 45 * 44100);
    }
}
