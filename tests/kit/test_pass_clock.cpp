#include <gtest/gtest.h>

#include <cmath>

#include "kit/common/pass_clock.h"

namespace {

// Callbacks of a display at `hz`, each late by a repeating jitter of up to
// `jitter_ms` either way, for `seconds`: the passes run, and the most and
// fewest run by one callback.
struct Course {
    int64_t passes = 0;
    int most = 0;
    int fewest = 1 << 30;
};

Course drive(double hz, double jitter_ms, double seconds, double start_ms = 12345.6) {
    kit::PassClock clock;
    Course r;
    const int callbacks = static_cast<int>(std::lround(hz * seconds));
    static const double wobble[] = {0.0, 1.0, -1.0, 0.5, -0.5, 0.8, -0.3};
    for (int i = 0; i < callbacks; ++i) {
        const double t = start_ms + i * 1000.0 / hz + jitter_ms * wobble[i % 7];
        const int n = clock.due(t);
        r.passes += n;
        r.most = std::max(r.most, n);
        r.fewest = std::min(r.fewest, n);
    }
    return r;
}

}  // namespace

TEST(PassClock, SixtyPassesASecondWhateverTheDisplayRate) {
    struct Case {
        double hz, jitter_ms;
        int most, fewest;
    } cases[] = {
        {60, 0, 1, 1},     {60, 2, 1, 1},  // one pass per callback, never 0 then 2
        {120, 0, 1, 0},    {120, 1.5, 1, 0},
        {144, 0, 1, 0},    {144, 1, 1, 0},
        {59.94, 1, 2, 0},  // a slightly slow display: now and then two (a none near them)
        {75, 1, 1, 0},     {30, 1, 3, 1},  // a slow display: two a callback
    };
    for (const Case& c : cases) {
        const Course r = drive(c.hz, c.jitter_ms, 10.0);
        SCOPED_TRACE(testing::Message() << c.hz << " Hz, jitter " << c.jitter_ms << " ms");
        EXPECT_NEAR(static_cast<double>(r.passes), 600.0, 1.0);
        EXPECT_LE(r.most, c.most);
        EXPECT_GE(r.fewest, c.fewest);
    }
}

TEST(PassClock, APauseIsNotCaughtUpAndNewGridStartsAfterReset) {
    kit::PassClock clock;
    double t = 1000;
    for (int i = 0; i < 60; ++i, t += 1000.0 / 60) clock.due(t);
    // Five seconds without callbacks (a hidden page, a long load): the game
    // goes on with one pass, not three hundred.
    t += 5000;
    EXPECT_EQ(clock.due(t), 1);
    EXPECT_EQ(clock.due(t + 1000.0 / 60), 1);
    // A lag of up to four passes is run (a callback that came late).
    EXPECT_EQ(clock.due(t + 4 * 1000.0 / 60 + 1), 3);
    // After reset the first callback starts a fresh grid wherever it falls.
    clock.reset();
    EXPECT_EQ(clock.due(t + 7.3), 1);
    EXPECT_EQ(clock.due(t + 7.3 + 1000.0 / 60), 1);
    EXPECT_EQ(clock.due(t + 7.3 + 1000.0 / 60 + 2), 0);
}
