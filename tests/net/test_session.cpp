// The session that puts two games in lockstep, on the recording backend:
// two sessions joined by a link in memory (or one, with a peer the test
// plays), the clock the test's own, the keys from tables.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "headless.h"
#include "kit/online.h"
#include "net/lockstep.h"
#include "net/session.h"
#include "pipe_link.h"

namespace {

const int dik_escape = 0x01, dik_z = 0x2C, dik_m = 0x32;

// A player's keys by the game frame they act on (from 1).
struct Keys : kit::InputSource {
    std::map<int, std::vector<int>> down;
    kit::FrameInput read(int frame) override {
        kit::FrameInput in;
        for (int k : down[frame]) in.keys[k] = 1;
        return in;
    }
};

// A clock that moves on by `step` ms each time it is read.
std::function<uint64_t()> ticking(uint64_t step, std::function<void()> also = nullptr) {
    auto ms = std::make_shared<uint64_t>(1000);
    return [ms, step, also] {
        if (also) also();
        return *ms += step;
    };
}

net::SessionSetup setup(net::Side side, int delay) {
    net::SessionSetup s;
    s.side = side;
    s.delay = delay;
    s.seed = 77;
    s.now_ms = ticking(1);
    return s;
}

// The recording backend started, as the game starts it, and stopped again.
class NetSession : public ::testing::Test {
protected:
    void SetUp() override {
        headless::reset();
        ASSERT_EQ(kit_init(), 0);
    }
    void TearDown() override { kit_shutdown(); }
};

}  // namespace

TEST_F(NetSession, KeysActOnBothMachinesOnTheSameFrameAndTheGuestsZIs2PsM) {
    kit_set_overlay({});
    auto pipe = std::make_shared<Pipe>();
    Keys host_keys, guest_keys;
    host_keys.down[5] = {dik_z};
    guest_keys.down[7] = {dik_z};
    net::Session host(end_of(pipe, 0), setup(net::Side::host, 2), host_keys);
    net::Session guest(end_of(pipe, 1), setup(net::Side::guest, 2), guest_keys);
    for (int t = 0; t < 12; ++t) {
        SCOPED_TRACE(t);
        const kit::FrameInput h = host.read(0), g = guest.read(0);
        ASSERT_TRUE(host.online() && guest.online()) << host.why() << guest.why();
        EXPECT_EQ(h.keys[dik_z], g.keys[dik_z]);
        EXPECT_EQ(h.keys[dik_m], g.keys[dik_m]);
        EXPECT_EQ(h.keys[dik_z] != 0, t == 4);  // frame 5
        EXPECT_EQ(g.keys[dik_m] != 0, t == 6);  // the guest's Z on frame 7
    }
    // The same seed, the same dice.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(host.dice().roll(5), guest.dice().roll(5));
    EXPECT_EQ(host.record().script().frames, 12);
    EXPECT_EQ(host.record().script().dice.size(), 20u);
}

TEST_F(NetSession, ASilentPeerShowsTheWaitingLineThenIsLeftAndTheGamePlaysOn) {
    kit_set_overlay({});
    auto pipe = std::make_shared<Pipe>();
    Keys mine;
    mine.down[30] = {dik_z};
    bool waiting_shown = false;
    net::SessionSetup s = setup(net::Side::host, 2);
    s.now_ms = ticking(10, [&] {
        if (headless::overlay() == std::vector<std::string>{net::waiting_line}) waiting_shown = true;
    });
    net::Connection far = end_of(pipe, 1);  // held open, never spoken on
    net::Session host(end_of(pipe, 0), s, mine);
    host.read(0);
    host.read(0);  // frames 0 and 1 need no one's keys
    EXPECT_TRUE(host.online());
    host.read(0);  // frame 2 waits for the peer, in vain
    EXPECT_TRUE(waiting_shown);
    EXPECT_FALSE(host.online());
    EXPECT_NE(host.why().find("silent for 15 s"), std::string::npos) << host.why();
    EXPECT_EQ(headless::overlay(), std::vector<std::string>{net::lost_line});
    // Alone, this keyboard's keys act at once; the line goes after three
    // seconds of frames.
    for (int t = 3; t < 3 + 180; ++t) {
        const kit::FrameInput in = host.read(0);
        EXPECT_EQ(in.keys[dik_z] != 0, t == 29) << t;
    }
    EXPECT_TRUE(headless::overlay().empty());
}

TEST_F(NetSession, ThePeersFarewellOrItsEscapeEndsTheSessionWithTheLostLine) {
    for (const bool by_escape : {false, true}) {
        SCOPED_TRACE(by_escape ? "escape" : "leave");
        kit_set_overlay({});
        auto pipe = std::make_shared<Pipe>();
        Keys host_keys, guest_keys;
        if (by_escape) guest_keys.down[3 + 1 + 2] = {dik_escape};  // read at frame 3, asked for frame 6
        net::Session host(end_of(pipe, 0), setup(net::Side::host, 2), host_keys);
        net::Session guest(end_of(pipe, 1), setup(net::Side::guest, 2), guest_keys);
        for (int t = 0; t < 6 && host.online(); ++t) {
            host.read(0);
            if (!by_escape && t == 3) guest.leave();
            const kit::FrameInput g = guest.read(0);
            // Escape is this machine's own, at once, never sent.
            if (by_escape && t == 3) {
                EXPECT_TRUE(g.keys[dik_escape]);
            }
        }
        host.read(0);
        EXPECT_FALSE(host.online());
        EXPECT_EQ(host.why(), "the other player left");
        EXPECT_EQ(headless::overlay(), std::vector<std::string>{net::lost_line});
    }
}

TEST_F(NetSession, AFrameThatDiffersEndsTheSessionWithItsLineAndTheRecordKeepsIt) {
    kit_set_overlay({});
    auto pipe = std::make_shared<Pipe>();
    Keys mine;
    net::Session host(end_of(pipe, 0), setup(net::Side::host, 2), mine);
    // The peer plays by the rules but ran its frames otherwise.
    net::Connection far = end_of(pipe, 1);
    net::Lockstep peer(net::Side::guest, 2);
    std::string why;
    for (int t = 0; t < 8 && host.online(); ++t) {
        if (t > 0) peer.finished(t - 1, net::Digest{0xBAD, 0}, &why);
        far.messages->send(net::input(peer.local(t, 0, 0)));
        host.read(0);
    }
    EXPECT_FALSE(host.online());
    EXPECT_EQ(host.why().rfind("the two games differ", 0), 0u) << host.why();
    EXPECT_EQ(headless::overlay(), std::vector<std::string>{net::desync_line});
    EXPECT_GT(host.record().script().frames, 0);
    EXPECT_FALSE(host.record().script().syncs.empty());
}

// A page may not wait inside a pass: its loop asks between passes whether
// the next frame can run, and runs it only then. Played so against a
// desktop's session that waits, the two games still read the same keys on
// the same frames, and the page's wait shows the waiting line after half a
// second as the desktop's does.
TEST_F(NetSession, APageAsksBetweenPassesAndPlaysTheSameFramesAsTheDesktopThatWaits) {
    kit_set_overlay({});
    auto pipe = std::make_shared<Pipe>();
    Keys host_keys, page_keys;
    host_keys.down[6] = {dik_z};
    page_keys.down[9] = {dik_z};
    auto clock = std::make_shared<uint64_t>(1000);
    net::SessionSetup page_setup = setup(net::Side::guest, 3);
    page_setup.now_ms = [clock] { return *clock; };
    net::Session host(end_of(pipe, 0), setup(net::Side::host, 3), host_keys);
    net::Session page(end_of(pipe, 1), page_setup, page_keys);
    std::vector<kit::FrameInput> host_frames, page_frames;
    bool waiting_shown = false;
    int page_skipped = 0;
    for (int step = 0; step < 200 && (page_frames.size() < 20 || host_frames.size() < 20); ++step) {
        // The desktop falls behind for a while: the page, up to its delay
        // ahead, then has to wait.
        const bool host_runs = step < 3 || step > 60;
        if (host_runs && host_frames.size() < 20) host_frames.push_back(host.read(0));
        *clock += 16;
        if (page_frames.size() == 20) continue;
        if (page.next_ready()) {
            page_frames.push_back(page.read(0));
        } else {
            ++page_skipped;
            if (headless::overlay() == std::vector<std::string>{net::waiting_line}) waiting_shown = true;
        }
        ASSERT_TRUE(host.online() && page.online()) << host.why() << page.why();
    }
    ASSERT_EQ(page_frames.size(), 20u);
    ASSERT_EQ(host_frames.size(), 20u);
    for (size_t t = 0; t < 20; ++t) {
        EXPECT_EQ(host_frames[t].keys[dik_z], page_frames[t].keys[dik_z]) << t;
        EXPECT_EQ(host_frames[t].keys[dik_m], page_frames[t].keys[dik_m]) << t;
    }
    EXPECT_TRUE(host_frames[5].keys[dik_z]);
    EXPECT_TRUE(page_frames[8].keys[dik_m]);
    EXPECT_GT(page_skipped, 30);
    EXPECT_TRUE(waiting_shown);
    // Once the frames came, the line went.
    EXPECT_TRUE(headless::overlay().empty());
    EXPECT_EQ(page.stalled_frames(), 1);
    EXPECT_GE(page.longest_wait_ms(), 16u * 50);
}

// A hidden page's game is held by the browser: it says so, and its peer
// waits up to the away time instead of the usual silence before it gives
// up; once back, the usual silence counts again.
TEST_F(NetSession, APeerThatSaysItIsAwayIsWaitedForLonger) {
    const struct {
        const char* what;
        bool away;
        bool back;
        uint64_t silent_ms;
        bool still_online;
    } cases[] = {
        {"silent 20 s, not away", false, false, 20000, false},
        {"silent 20 s, away", true, false, 20000, true},
        {"silent 290 s, away", true, false, 290000, true},
        {"silent 310 s, away", true, false, 310000, false},
        {"silent 20 s, away and back", true, true, 20000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit_set_overlay({});
        auto pipe = std::make_shared<Pipe>();
        Keys keys;
        auto clock = std::make_shared<uint64_t>(1000);
        net::SessionSetup s = setup(net::Side::host, 2);
        s.now_ms = [clock] { return *clock; };
        net::Session host(end_of(pipe, 0), s, keys);
        net::Session page(end_of(pipe, 1), setup(net::Side::guest, 2), keys);
        for (int t = 0; t < 4; ++t) {
            host.read(0);
            page.read(0);
        }
        if (c.away) page.set_away(true);
        if (c.back) page.set_away(false);
        // The page runs no frames while it is hidden; the host runs what
        // it has the keys for, then asks on.
        for (int i = 0; i < 4; ++i)
            if (host.next_ready()) host.read(0);
        *clock += c.silent_ms;
        host.next_ready();
        EXPECT_EQ(host.online(), c.still_online) << host.why();
        EXPECT_EQ(host.peer_away(), c.away && !c.back);
    }
}
