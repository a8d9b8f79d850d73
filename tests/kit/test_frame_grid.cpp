// The one frame grid against fake clocks, both ways the game is paced: a
// loop that waits for the next tick after each flip (the desktop), and a
// loop run from a display's callbacks that runs the passes due (the page).
#include <gtest/gtest.h>

#include <cmath>

#include "kit/common/frame_grid.h"

namespace {

// ---- a loop that waits: whatever present() costs or waits, frames are
// released on a 1/60 s grid.

constexpr uint64_t freq = 1000000;  // microseconds

struct FakeClock {
    uint64_t now = 5000;
    kit::FrameGrid grid{freq};
    void wait() {
        grid.wait([this] { return now; }, [this](uint64_t t) { now += t; });
    }
};

// Runs `frames` frames, each costing `work` plus a present that waits for
// the next multiple of `vsync` (0 = returns at once); returns elapsed time.
double run(FakeClock& c, int frames, double work_us, double vsync_hz) {
    const uint64_t start = c.now;
    for (int i = 0; i < frames; ++i) {
        c.now += static_cast<uint64_t>(work_us);
        if (vsync_hz > 0) {
            const double period = freq / vsync_hz;
            c.now = static_cast<uint64_t>(std::ceil(c.now / period) * period);
        }
        c.wait();
    }
    return static_cast<double>(c.now - start) / freq;
}

// ---- a loop run from callbacks: a display at `hz`, each callback late by
// a repeating jitter of up to `jitter_ms` either way, for `seconds`: the
// passes run, and the most and fewest run by one callback.

struct Course {
    int64_t passes = 0;
    int most = 0;
    int fewest = 1 << 30;
};

kit::FrameGrid callback_grid() { return kit::FrameGrid{freq, kit::FrameGrid::FirstTick::half_period_before}; }

uint64_t at_ms(double ms) { return static_cast<uint64_t>(std::llround(ms * 1000)); }

Course drive(double hz, double jitter_ms, double seconds, double start_ms = 12345.6) {
    kit::FrameGrid grid = callback_grid();
    Course r;
    const int callbacks = static_cast<int>(std::lround(hz * seconds));
    static const double wobble[] = {0.0, 1.0, -1.0, 0.5, -0.5, 0.8, -0.3};
    for (int i = 0; i < callbacks; ++i) {
        const double t = start_ms + i * 1000.0 / hz + jitter_ms * wobble[i % 7];
        const int n = grid.take_due(at_ms(t));
        r.passes += n;
        r.most = std::max(r.most, n);
        r.fewest = std::min(r.fewest, n);
    }
    return r;
}

}  // namespace

TEST(FrameGridWaiting, SixtyFramesASecondWhateverTheDisplay) {
    struct Case {
        const char* name;
        double work_us, vsync_hz;
    } cases[] = {
        {"no vsync, cheap frames", 500, 0},  {"simulated vsync 62.5 Hz", 500, 62.5},
        {"120 Hz display", 2000, 120},      {"144 Hz display", 2000, 144},
        {"60 Hz display", 1000, 60},        {"frames near budget", 16000, 0},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        const double secs = run(clock, 600, c.work_us, c.vsync_hz);
        EXPECT_NEAR(600 / secs, 60.0, 0.3) << c.name;
    }
}

TEST(FrameGridWaiting, ShortOverrunsAreCaughtUpLongStallsAreNot) {
    FakeClock c;
    run(c, 10, 500, 0);
    c.now += 30000;  // one frame ran two frames late
    const double secs = run(c, 50, 500, 0);
    // The grid holds: 60 frames took exactly one second from frame 0.
    EXPECT_NEAR(secs + 0.030 + 10 / 60.0, 1.0, 0.002);

    FakeClock d;
    run(d, 10, 500, 0);
    d.now += 2000000;  // a two-second load
    const uint64_t before = d.now;
    run(d, 60, 500, 0);
    // Afterwards it runs at 60 again instead of racing 120 frames through.
    EXPECT_NEAR((d.now - before) / static_cast<double>(freq), 1.0, 0.03);
}

TEST(FrameGridWaiting, ResetStartsAFreshGrid) {
    FakeClock c;
    run(c, 5, 500, 0);
    c.grid.reset();
    c.now += 123457;
    const uint64_t t0 = c.now;
    c.wait();  // the first frame of a new grid is shown at once
    EXPECT_EQ(c.now, t0);
    c.now += 1000;
    c.wait();  // the next one a period after it
    EXPECT_NEAR(static_cast<double>(c.now - t0), freq / 60.0, 1.0);
}

TEST(FrameGridCallbacks, SixtyPassesASecondWhateverTheDisplayRate) {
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

TEST(FrameGridCallbacks, APauseIsNotCaughtUpAndNewGridStartsAfterReset) {
    kit::FrameGrid grid = callback_grid();
    double t = 1000;
    for (int i = 0; i < 60; ++i, t += 1000.0 / 60) grid.take_due(at_ms(t));
    // Five seconds without callbacks (a hidden page, a long load): the game
    // goes on with one pass, not three hundred.
    t += 5000;
    EXPECT_EQ(grid.take_due(at_ms(t)), 1);
    EXPECT_EQ(grid.take_due(at_ms(t + 1000.0 / 60)), 1);
    // A lag of up to four passes is run (a callback that came late).
    EXPECT_EQ(grid.take_due(at_ms(t + 4 * 1000.0 / 60 + 1)), 3);
    // After reset the first callback starts a fresh grid wherever it falls.
    grid.reset();
    EXPECT_EQ(grid.take_due(at_ms(t + 7.3)), 1);
    EXPECT_EQ(grid.take_due(at_ms(t + 7.3 + 1000.0 / 60)), 1);
    EXPECT_EQ(grid.take_due(at_ms(t + 7.3 + 1000.0 / 60 + 2)), 0);
}
