// The committed replays (tests/replays) play back frame for frame: the same
// keys and dice give the same kit operations on every frame as when they
// were recorded. A change that alters frames on purpose records them again
// (tools/record_replays) and the diff shows in review.
#include <gtest/gtest.h>

#include <string>

#include "app/scene_state.h"
#include "headless.h"
#include "kit/common/kit_common.h"
#include "kit/sources.h"
#include "roster/abilities.h"
#include "support/game_run.h"
#include "support/replay.h"
#include "kit/common/script.h"

namespace {

bool ever_shown(const std::string& utf8) {
    for (const headless::Frame& f : headless::frames())
        if (f.has_text(utf8)) return true;
    return false;
}

// Counts how often the kit asks the source in front of which it is put.
struct Counting : kit::InputSource {
    explicit Counting(kit::InputSource& inner) : inner(inner) {}
    kit::FrameInput read(int frame) override {
        asked.push_back(frame);
        return inner.read(frame);
    }
    kit::InputSource& inner;
    std::vector<int> asked;
};

}  // namespace

// A script put in the kit's seam is what the game reads, in place of the
// backend's own keys and dice, and the backend's own come back when it goes.
TEST(ScriptSources, TakeThePlaceOfTheBackendsOwnKeysAndDice) {
    headless::reset();
    headless::hold_key(0x2D, 1, 3);  // the backend's own keys: X on frames 1..3
    headless::hold_pad(1u << 4, 1, 3);
    headless::push_random({4, 1});   // and its own dice
    Script s;
    s.frames = 2;
    s.keys = {{0x2C, 0xC8}, {}};
    s.dice = {3, 9, 0};  // 9 is out of range for a die and is held to it
    ScriptKeys keys(s);
    ScriptDice dice(s, kit_dice_source());
    Counting counting(keys);
    EXPECT_EQ(kit_set_input_source(&counting), nullptr);
    EXPECT_EQ(kit_set_dice_source(&dice), nullptr);
    EXPECT_EQ(&kit_input_source(), &counting);

    const struct {
        int frame;
        std::vector<int> down;
    } frames[] = {{1, {0x2C, 0xC8}}, {2, {}}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.frame);
        kit_process_messages();
        char k[256];
        for (int read = 0; read < 3; ++read) kit_read_keyboard(k);  // asked once all the same
        EXPECT_EQ(kit_read_joypad(1), 0);  // the script holds no pad
        std::vector<int> down;
        for (int c = 0; c < 256; ++c)
            if (k[c]) down.push_back(c);
        EXPECT_EQ(down, f.down);
        EXPECT_EQ(headless::frame(f.frame).keys_down, f.down);  // and recorded as read
    }
    EXPECT_EQ(counting.asked, (std::vector<int>{1, 2}));
    // The script's dice in order, then the dice of the source behind it.
    const int rolls[] = {3, 5, 0, 4, 1};
    for (int want : rolls) EXPECT_EQ(kit_random(5), want);

    EXPECT_EQ(kit_set_input_source(nullptr), &counting);
    EXPECT_EQ(kit_set_dice_source(nullptr), &dice);
    kit_process_messages();  // frame 3: the backend's own keys again
    char k[256];
    kit_read_keyboard(k);
    EXPECT_EQ(k[0x2D], 1);
    EXPECT_EQ(k[0x2C], 0);
    EXPECT_EQ(kit_read_joypad(1), 1 << 4);
}

TEST(Replays, CommittedGamesPlayBackFrameForFrame) {
    const struct {
        const char* name;
        int last_scene;      // where the game stood at the end
        const char* shown;   // a line the game must have shown
    } replays[] = {
        {"arcade_won", 100, "Congraturations!!"},
        {"arcade_lost", 100, "タルカの勝利！！"},
        {"versus_every_ability", 600, "ソウビは先手を取った！！"},
        {"versus_one_game", 600, "ガルネアの運命転換が発動！！"},
        {"versus_cpu", 100, "タルカの勝利！！"},
    };
    for (const auto& r : replays) {
        SCOPED_TRACE(r.name);
        Script s;
        std::string error;
        ASSERT_TRUE(read_script(std::string("replays/") + r.name + ".replay", &s, &error)) << error;
        ASSERT_EQ(s.digests.size(), static_cast<size_t>(s.frames));
        fresh_game();
        play_script(s);
        ASSERT_EQ(headless::current_frame(), s.frames);
        for (int f = 1; f <= s.frames; ++f)
            ASSERT_EQ(frame_digest(f), s.digests[static_cast<size_t>(f) - 1])
                << "frame " << f << " is not what was recorded; it now holds: " << frame_signature(f)
                << "\n(if the change is meant, record again with tools/record_replays)";
        EXPECT_EQ(headless::random_log().size(), s.dice.size());
        EXPECT_EQ(func_state, r.last_scene);
        EXPECT_TRUE(ever_shown(r.shown));
    }
}

// The game of every ability does fire all five.
TEST(Replays, TheVersusReplayFiresEveryAbility) {
    Script s;
    std::string error;
    ASSERT_TRUE(read_script("replays/versus_every_ability.replay", &s, &error)) << error;
    fresh_game();
    play_script(s);
    for (const Ability& a : abilities) EXPECT_TRUE(ever_shown(kit::cp932_to_utf8(a.announce))) << kit::cp932_to_utf8(a.announce);
}

TEST(ScriptFormat, TextRoundTripsAndFaultsNameTheirLine) {
    Script s;
    s.frames = 5;
    s.quits = true;
    s.keys = {{}, {0x2C}, {}, {0x2C, 0x32, 0xC8}, {0x57}};
    s.dice = {5, 0, 2};
    s.digests = {1, 2, 3, 0xFFFFFFFFFFFFFFFFull, 0};
    // What a session record adds: the seed, the pad and the kit's digests.
    s.has_seed = true;
    s.seed = 4294967295u;
    s.pads = {0, 0x2001, 0, 0, 1};
    s.syncs = {{7, 0, true}, {}, {0xFEDCBA9876543210ull, 41, true}};
    Script back;
    std::string error;
    ASSERT_TRUE(script_from_text(script_to_text(s, "two\nlines"), &back, &error)) << error;
    EXPECT_EQ(back.frames, 5);
    EXPECT_TRUE(back.quits);
    EXPECT_EQ(back.keys, s.keys);
    EXPECT_EQ(back.dice, s.dice);
    EXPECT_EQ(back.digests, s.digests);
    EXPECT_TRUE(back.has_seed);
    EXPECT_EQ(back.seed, s.seed);
    EXPECT_EQ(back.pads, s.pads);
    ASSERT_EQ(back.syncs.size(), 3u);
    EXPECT_FALSE(back.syncs[1].known);
    EXPECT_EQ(back.syncs[2].digest, s.syncs[2].digest);
    EXPECT_EQ(back.syncs[2].draws, 41u);
    EXPECT_EQ(back.pad_on(2), 0x2001u);
    EXPECT_EQ(back.pad_on(6), 0u);

    const struct {
        const char* text;
        const char* error;
    } faults[] = {
        {"dice 1 2\n", "line 1: no frame count"},
        {"frames 3\nkeys 4 Z\n", "line 2: a frame between 1 and the frame count"},
        {"frames 3\nkeys 1 Q\n", "line 2: no such key: Q"},
        {"frames 3\ndice 1 x\n", "line 2: dice are numbers"},
        {"frames 3\n# note\nwait 2\n", "line 3: unknown item: wait"},
        {"frames 2\ndigest 1 12\n", "line 2: a digest is 16 hex digits"},
        // A record may come from anyone: what is not a number is a fault
        // with its line, never a throw, and no size is taken on trust.
        {"frames 2\ndigest 1 zzzzzzzzzzzzzzzz\n", "line 2: a digest is 16 hex digits"},
        {"frames 2\ndigest 1 +123456789abcdef\n", "line 2: a digest is 16 hex digits"},
        {"frames 2\nsync 1 0123456789abcdef\n", "line 2: a sync line ends with the dice drawn"},
        {"frames 2\npad 1 12\n", "line 2: pad bits are 0x and up to 8 hex digits"},
        {"frames 2\nseed -1\n", "line 2: a seed is a number below 2^32"},
        {"keys 2000000000 Z\n", "line 1: a frame between 1 and the frame count"},
        {"frames 2000000000\n", "line 1: a frame count is a positive number of at most ten hours' frames"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.text);
        error.clear();
        EXPECT_FALSE(script_from_text(f.text, &back, &error));
        EXPECT_EQ(error, f.error);
    }
}
