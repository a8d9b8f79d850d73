// The 60 Hz pacer against a fake clock: whatever present() costs or waits,
// frames are released on a 1/60 s grid.
#include <gtest/gtest.h>

#include <cmath>

#include "kit/sdl/pacer.h"

namespace {

constexpr uint64_t freq = 1000000;  // microseconds

struct FakeClock {
    uint64_t now = 5000;
    FramePacer pacer{freq, [this] { return now; }, [this](uint64_t t) { now += t; }};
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
        c.pacer.wait();
    }
    return static_cast<double>(c.now - start) / freq;
}

}  // namespace

TEST(FramePacer, SixtyFramesASecondWhateverTheDisplay) {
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

TEST(FramePacer, ShortOverrunsAreCaughtUpLongStallsAreNot) {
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

TEST(FramePacer, ResetStartsAFreshGrid) {
    FakeClock c;
    run(c, 5, 500, 0);
    c.pacer.reset();
    c.now += 123457;
    const uint64_t t0 = c.now;
    c.pacer.wait();  // the first frame of a new grid is shown at once
    EXPECT_EQ(c.now, t0);
    c.now += 1000;
    c.pacer.wait();  // the next one a period after it
    EXPECT_NEAR(static_cast<double>(c.now - t0), freq / 60.0, 1.0);
}
