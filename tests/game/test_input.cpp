// Hold counters and the pad merge, driven through the kit frame by frame.
#include <gtest/gtest.h>

#include "headless.h"
#include "input/input.h"
#include "kit/kit.h"

namespace {

// Pad bit 5 lands in slot 5, the slot Z merges into, so the two inputs can be tested against each
// other.
constexpr uint32_t pad_button2 = 1u << 5;

// One scripted press, down for `count` frames from frame `first`. Frames are counted from 1, so
// first 2 and count 5 with a run of 3 frames leaves the key down on frames 2 and 3, and its
// counter at 2.
struct Press {
    int dik;  // 0 for a pad press
    uint32_t pad;
    int first, count;
};

struct Case {
    const char* name;
    std::vector<Press> presses;
    bool fixed_slots;  // PadConfig filled (every frame after the loading scene)
    int frames;
    std::vector<std::pair<int, int>> key_expect;  // key -> key_hold after the last frame
    std::vector<std::pair<int, int>> pad_expect;  // slot -> pad_hold after the last frame
};

// Plays a case from a clean state. Both resets are needed because the counters are globals that
// would otherwise carry over from the previous case. The expectations are left to the caller,
// which reads the counters as the last frame left them.
void run_case(const Case& c) {
    headless::reset();
    reset_input_state();
    // Without this call the slots stay unassigned, which is how the slot 0 case gets every key
    // merged into one place.
    if (c.fixed_slots) fill_pad_config();
    for (const Press& p : c.presses) {
        if (p.dik)
            headless::hold_key(p.dik, p.first, p.count);
        else
            headless::hold_pad(p.pad, p.first, p.count);
    }
    for (int f = 1; f <= c.frames; ++f) {
        // Fetches this frame's scripted input before the counters are updated. Keys go before the
        // pad, since pad_hold counts keyboard presses too.
        kit_process_messages();
        update_key_state();
        update_pad_state();
    }
}

}  // namespace

// A merged slot counts frames on which either source is down. With button 2 held on frames 1 to 11
// and Z joining on 11, slot 5 reads 11: it neither restarts at 1 nor adds both sources to 12.
TEST(Input, HoldCountersAndPadMerge) {
    const Case cases[] = {
        {"key held n frames reads n", {{key_z, 0, 1, 7}}, true, 7, {{key_z, 7}}, {{5, 7}}},
        {"released key reads 0 on the next frame", {{key_z, 0, 1, 7}}, true, 8, {{key_z, 0}}, {{5, 0}}},
        {"Z while button 2 held ten frames: 11", {{0, pad_button2, 1, 11}, {key_z, 0, 11, 1}}, true, 11, {}, {{5, 11}}},
        {"button 2 while Z held ten frames: 11", {{key_z, 0, 1, 11}, {0, pad_button2, 11, 1}}, true, 11, {}, {{5, 11}}},
        {"Z and button 2 together: 1", {{key_z, 0, 3, 1}, {0, pad_button2, 3, 1}}, true, 3, {}, {{5, 1}}},
        {"X merges into slot 4, Escape into 13", {{key_x, 0, 1, 2}, {key_escape, 0, 1, 3}}, true, 3, {}, {{4, 0}, {13, 3}}},
        {"arrows into slots 0 to 3",
         {{key_down, 0, 1, 1}, {key_left, 0, 1, 2}, {key_right, 0, 1, 3}, {key_up, 0, 1, 4}},
         true, 1, {}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"before the slots are fixed every key merges into slot 0",
         {{key_z, 0, 1, 1}, {key_up, 0, 1, 1}}, false, 1, {}, {{0, 1}, {3, 0}, {5, 0}}},
        {"buttons 13 to 24 never show", {{0, 0x0FFF0000u, 1, 3}}, true, 3, {}, {{15, 0}, {0, 0}}},
        {"button 12 is the last slot", {{0, 1u << 15, 1, 3}}, true, 3, {}, {{15, 3}}},
        {"a key down on frame 1 of a scene is 1 only once", {{key_m, 0, 2, 5}}, true, 3, {{key_m, 2}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_case(c);
        for (auto [key, v] : c.key_expect) EXPECT_EQ(input.key_hold[key], v) << "key " << key;
        for (auto [slot, v] : c.pad_expect) EXPECT_EQ(input.pad_hold[slot], v) << "slot " << slot;
    }
}

TEST(Input, EveryKeyCodeIsCounted) {
    headless::reset();
    reset_input_state();
    // The script writes the whole key array itself, so codes without a named constant are covered
    // too.
    headless::set_input_script([](int, char keys[256], uint32_t&) {
        for (int k = 0; k < 256; ++k) keys[k] = 1;
    });
    for (int f = 0; f < 3; ++f) {
        kit_process_messages();
        update_key_state();
    }
    for (int k = 0; k < 256; ++k) EXPECT_EQ(input.key_hold[k], 3) << k;
}

TEST(Input, OnlyAByteOfExactlyOneCountsAsDown) {
    headless::reset();
    reset_input_state();
    // The byte is nonzero but not 1, so a plain truth test in the counter would wrongly count it.
    headless::set_input_script([](int, char keys[256], uint32_t&) { keys[key_x] = 2; });
    kit_process_messages();
    update_key_state();
    EXPECT_EQ(input.key_hold[key_x], 0);
}

TEST(Input, CheckStatePadReadsSlotsAndRejectsOthers) {
    headless::reset();
    reset_input_state();
    fill_pad_config();
    headless::hold_pad(pad_button2, 1, 2);
    for (int f = 0; f < 2; ++f) {
        kit_process_messages();
        update_key_state();
        update_pad_state();
    }
    EXPECT_EQ(CheckStatePad(pad_config.slot_confirm), 2);
    // Slot 0 is valid and idle: it returns 0 and logs nothing, unlike the rejected values below.
    EXPECT_EQ(CheckStatePad(0), 0);
    EXPECT_TRUE(headless::last_frame().of(headless::OpKind::log).empty());

    // 16 is the first value past the last slot, 15.
    for (int bad : {16, -1, 1000, INT32_MIN}) {
        SCOPED_TRACE(bad);
        // No new frame starts inside this loop, so the log lines pile up on one frame and each
        // call is measured against the count before it.
        const size_t before = headless::last_frame().of(headless::OpKind::log).size();
        // 1 is what a press reads on its first frame, so a rejected slot must not look like a new
        // press.
        EXPECT_NE(CheckStatePad(bad), 1);
        auto logs = headless::last_frame().of(headless::OpKind::log);
        ASSERT_EQ(logs.size(), before + 1);
        EXPECT_EQ(logs.back()->text, "CheckStatePadに渡した値が不正です\n");
    }
}
