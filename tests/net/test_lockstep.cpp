// Lockstep between a host and a guest, played out tick by tick by a small
// simulation: each side reads its keys at the start of a frame, sends them,
// and runs the frame once both sides' keys for it are in. Messages arrive
// after a latency the test chooses, so a side stalls as it would online.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "net/lockstep.h"

namespace {

using net::Digest;
using net::FrameKeys;
using net::Input;
using net::Lockstep;
using net::Side;

// The keys a side reads at the start of a frame: varied, and wider than its
// slots, so that masking shows.
uint8_t keys_read(Side side, int frame) {
    const uint32_t x = static_cast<uint32_t>(frame) * 2654435761u + (side == Side::host ? 17u : 91u);
    return static_cast<uint8_t>(x >> 13);
}
uint16_t pad_read(Side side, int frame) { return side == Side::host ? static_cast<uint16_t>(frame * 7) : 0x0FF0; }

// A digest of every frame's keys so far: equal on both sides while they agree.
Digest digest_after(uint64_t& state, int frame, const FrameKeys& k) {
    state = (state ^ (static_cast<uint64_t>(frame) << 24 | static_cast<uint64_t>(k.keys) << 16 | k.pad)) *
            1099511628211ull;
    return Digest{state, static_cast<uint32_t>(frame)};
}

struct Machine {
    Machine(Side side, int delay) : lockstep(side, delay) {}
    Lockstep lockstep;
    int frame = 0;        // the frame it runs next
    bool read = false;    // whether it read the keys of `frame`
    std::deque<std::pair<int, Input>> inbox;  // arrival tick, message
    std::vector<FrameKeys> ran;               // each frame's keys, as run
    uint64_t digest_state = 1469598103934665603ull;
    std::string failure;
    int stalled_ticks = 0;
};

// `latency(tick, from)` says how many ticks a message sent at `tick` takes;
// `spoil(side, frame)` may change a side's digest of one frame.
struct Link {
    std::function<int(int tick, Side from)> latency = [](int, Side) { return 0; };
    std::function<bool(Side, int)> spoil = [](Side, int) { return false; };
};

// One tick: a machine takes what has arrived, reads its keys once per frame
// and runs the frame if both sides' keys are in.
void tick(Machine& me, Machine& peer, int now, const Link& link) {
    if (!me.failure.empty()) return;
    while (!me.inbox.empty() && me.inbox.front().first <= now) {
        std::string why;
        if (!me.lockstep.remote(me.inbox.front().second, &why)) me.failure = why;
        me.inbox.pop_front();
        if (!me.failure.empty()) return;
    }
    const Side side = me.lockstep.side();
    if (!me.read) {
        const Input out = me.lockstep.local(me.frame, keys_read(side, me.frame), pad_read(side, me.frame));
        peer.inbox.emplace_back(now + link.latency(now, side), out);
        me.read = true;
    }
    if (!me.lockstep.ready(me.frame)) {
        ++me.stalled_ticks;
        return;
    }
    const FrameKeys k = me.lockstep.keys(me.frame);
    me.ran.push_back(k);
    Digest d = digest_after(me.digest_state, me.frame, k);
    if (link.spoil(side, me.frame)) d.hash ^= 1;
    std::string why;
    if (!me.lockstep.finished(me.frame, d, &why)) me.failure = why;
    ++me.frame;
    me.read = false;
}

// Runs both machines until each has run `frames` frames or one failed, or
// the ticks run out.
void play(Machine& host, Machine& guest, int frames, const Link& link, int max_ticks = 100000) {
    for (int t = 0; t < max_ticks; ++t) {
        if ((host.frame >= frames && guest.frame >= frames) || !host.failure.empty() || !guest.failure.empty())
            return;
        if (host.frame < frames) tick(host, guest, t, link);
        if (guest.frame < frames) tick(guest, host, t, link);
    }
}

TEST(Lockstep, BothSidesRunEveryFrameWithTheSameKeysReadDelayFramesBefore) {
    for (int delay : {1, 2, 4, 8}) {
        for (int latency : {0, 1, 3, 7}) {
            SCOPED_TRACE("delay " + std::to_string(delay) + ", latency " + std::to_string(latency));
            Machine host(Side::host, delay), guest(Side::guest, delay);
            Link link;
            link.latency = [latency](int, Side) { return latency; };
            play(host, guest, 300, link);
            ASSERT_TRUE(host.failure.empty()) << host.failure;
            ASSERT_TRUE(guest.failure.empty()) << guest.failure;
            ASSERT_EQ(host.ran.size(), 300u);
            ASSERT_EQ(guest.ran.size(), 300u);
            for (int f = 0; f < 300; ++f) {
                ASSERT_EQ(host.ran[f], guest.ran[f]) << "frame " << f;
                FrameKeys want;
                if (f >= delay) {
                    const int read_at = f - delay;
                    want.keys = static_cast<uint8_t>((keys_read(Side::host, read_at) & net::host_keys) |
                                                     (keys_read(Side::guest, read_at) & net::guest_keys));
                    want.pad = pad_read(Side::host, read_at);  // the guest's pad never counts
                }
                ASSERT_EQ(host.ran[f], want) << "frame " << f;
            }
            // A latency within the delay costs no stall once under way.
            if (latency < delay) {
                EXPECT_LE(host.stalled_ticks, delay) << "host";
                EXPECT_LE(guest.stalled_ticks, delay) << "guest";
            }
        }
    }
}

// Latency that jumps about (a link held for a while, then a burst) stalls
// the frames but never changes them.
TEST(Lockstep, AnUnevenLinkStallsFramesButNeverChangesThem) {
    Machine host(Side::host, 3), guest(Side::guest, 3);
    Link link;
    link.latency = [](int tick, Side from) {
        if (tick >= 100 && tick < 220) return 220 - tick;  // held, then all at once
        return static_cast<int>((static_cast<uint32_t>(tick) * 2246822519u + (from == Side::host ? 0 : 7)) % 9);
    };
    play(host, guest, 600, link);
    ASSERT_TRUE(host.failure.empty()) << host.failure;
    ASSERT_TRUE(guest.failure.empty()) << guest.failure;
    ASSERT_EQ(host.ran, guest.ran);
    EXPECT_GT(host.stalled_ticks + guest.stalled_ticks, 100);
    // What each side holds stays bounded by the delay, not by the session.
    EXPECT_LE(host.lockstep.held(), 4u * 3u + 4u);
    EXPECT_LE(guest.lockstep.held(), 4u * 3u + 4u);
}

// Whichever side finishes the frame first, the one that sees both digests
// ends the session, naming the frame.
TEST(Lockstep, ADigestThatDiffersEndsTheSessionAtItsFrame) {
    for (Side spoilt : {Side::host, Side::guest}) {
        for (int latency : {0, 5}) {
            Machine host(Side::host, 4), guest(Side::guest, 4);
            Link link;
            link.latency = [latency](int, Side from) { return from == Side::host ? latency : 0; };
            link.spoil = [spoilt](Side s, int frame) { return s == spoilt && frame == 50; };
            play(host, guest, 300, link);
            const std::string failure = host.failure + guest.failure;
            EXPECT_NE(failure.find("differ from frame 50 "), std::string::npos) << failure;
            EXPECT_LT(host.frame, 60);
            EXPECT_LT(guest.frame, 60);
        }
    }
}

TEST(Lockstep, KeysOutsideTheSendersSlotsAreDropped) {
    Lockstep host(Side::host, 2);
    std::string why;
    // The guest claims 1P's Z and the arrows, and a pad.
    Input in;
    in.frame = 2;
    in.keys = 0xFF;
    in.pad = 0xFFFF;
    ASSERT_TRUE(host.remote(in, &why)) << why;
    host.local(0, 0, 0);
    EXPECT_EQ(host.keys(2).keys, net::guest_keys);
    EXPECT_EQ(host.keys(2).pad, 0);
    // And this machine's own keys beyond its slots.
    Lockstep guest(Side::guest, 2);
    const Input sent = guest.local(0, 0xFF, 0xFFFF);
    EXPECT_EQ(sent.keys, net::guest_keys);
    EXPECT_EQ(sent.pad, 0);
}

TEST(Lockstep, FramesOutOfOrderOrTooFarAheadEndTheSession) {
    struct Case {
        const char* what;
        std::vector<uint32_t> frames;  // the peer's messages, in order
        int local_frames;              // frames this machine has read before
        bool accepted;                 // whether the last is accepted
        const char* why;
    };
    const int d = 3;
    const std::vector<Case> cases = {
        {"the first is the delay's", {3}, 0, true, ""},
        {"the first is frame 0", {0}, 0, false, "where 3 was next"},
        {"one skipped", {3, 5}, 0, false, "where 4 was next"},
        {"one sent twice", {3, 3}, 0, false, "where 4 was next"},
        {"one from before", {3, 4, 2}, 0, false, "where 5 was next"},
        {"as far ahead as it can be", {3, 4, 5, 6}, 0, true, ""},
        {"one beyond", {3, 4, 5, 6, 7}, 0, false, "further ahead"},
        {"further once this side read two frames", {3, 4, 5, 6, 7, 8}, 2, true, ""},
        {"one beyond that", {3, 4, 5, 6, 7, 8, 9}, 2, false, "further ahead"},
        {"the frame number's end", {3, 0xFFFFFFFFu}, 0, false, "where 4 was next"},
    };
    for (const Case& c : cases) {
        Lockstep me(Side::host, d);
        for (int f = 0; f < c.local_frames; ++f) me.local(f, 0, 0);
        std::string why;
        bool ok = true;
        for (size_t i = 0; i < c.frames.size() && ok; ++i) {
            Input in;
            in.frame = c.frames[i];
            ok = me.remote(in, &why);
            if (i + 1 < c.frames.size()) {
                ASSERT_TRUE(ok) << c.what << ": " << why;
            }
        }
        EXPECT_EQ(ok, c.accepted) << c.what << ": " << why;
        if (!c.accepted) {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        }
    }
}

// One side stops reading (its machine held, a debugger, a slow load) while
// the other runs on as far as lockstep lets it, every message arriving at
// once: the stopped side takes each one, and the runner stalls exactly
// where the bound says. (A bound one frame too tight once ended sessions
// after such a pause.)
TEST(Lockstep, APeerRunningAsFarAheadAsItMayIsNeverRefused) {
    for (int delay : {1, 2, 5}) {
        for (int together : {0, 1, 7}) {
            SCOPED_TRACE("delay " + std::to_string(delay) + ", " + std::to_string(together) + " frames together");
            Lockstep stopped(Side::host, delay), runner(Side::guest, delay);
            std::string why;
            // Both run some frames in step, then the one reads a frame and
            // stops there.
            for (int f = 0; f < together; ++f) {
                const Input a = stopped.local(f, 0, 0), b = runner.local(f, 0, 0);
                ASSERT_TRUE(runner.remote(a, &why)) << why;
                ASSERT_TRUE(stopped.remote(b, &why)) << why;
                ASSERT_TRUE(stopped.ready(f) && runner.ready(f));
                ASSERT_TRUE(stopped.finished(f, Digest{}, &why)) << why;
                ASSERT_TRUE(runner.finished(f, Digest{}, &why)) << why;
            }
            ASSERT_TRUE(runner.remote(stopped.local(together, 0, 0), &why)) << why;
            int frame = together;
            uint32_t last_sent = 0;
            for (int guard = 0; guard < 1000; ++guard) {
                const Input sent = runner.local(frame, 0, 0);
                last_sent = sent.frame;
                ASSERT_TRUE(stopped.remote(sent, &why)) << "frame " << sent.frame << ": " << why;
                if (!runner.ready(frame)) break;
                ASSERT_TRUE(runner.finished(frame, Digest{}, &why)) << why;
                ++frame;
            }
            // The stopped side's keys end at its last frame read plus the
            // delay: the runner finishes that frame, reads the next and
            // sends keys the delay past it.
            EXPECT_EQ(frame, together + delay + 1);
            EXPECT_EQ(last_sent, static_cast<uint32_t>(together + 2 * delay + 1));
        }
    }
}

TEST(Lockstep, FramesBeforeTheDelayRunAtOnceWithNoKeys) {
    Lockstep me(Side::host, 4);
    for (int f = 0; f < 4; ++f) {
        me.local(f, net::bit_z, 1);
        EXPECT_TRUE(me.ready(f));
        EXPECT_EQ(me.keys(f), FrameKeys{}) << f;
    }
    EXPECT_FALSE(me.ready(4));  // the peer's keys for it are not in
}

}  // namespace
