// The handshake over real TCP on 127.0.0.1: who is taken, who is refused
// and why, and what both sides agree on. The handshake's own clock is the
// test's, so its time limits are tried without waiting them out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "net/handshake.h"
#include "net/tcp.h"

namespace {

net::Code code_of(const char* s) {
    net::Code c{};
    std::memcpy(c.data(), s, c.size());
    return c;
}

const net::Identity host_id{0x1234567890ABCDEFull, code_of("K7QM2X")};

std::unique_ptr<net::Link> dial(uint16_t port) {
    std::string why;
    auto link = net::connect_to(net::Address{"127.0.0.1", port}, 2000, &why);
    EXPECT_TRUE(link) << why;
    return link;
}

// Steps everything given until `done` or two seconds of real time pass;
// the handshake's clock stays at `now`.
bool until(const std::function<void()>& step, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        step();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(NetDelay, HalfTheRoundTripInFramesAndOneMoreAtLeastTwo) {
    const std::pair<int, int> cases[] = {{0, 2}, {16, 2}, {34, 3}, {100, 4}, {500, 16}, {5000, 60}, {-5, 2}};
    for (const auto& c : cases) EXPECT_EQ(net::delay_for(c.first), c.second) << c.first << " ms";
}

TEST(NetHandshake, TheRightGuestIsWelcomedAndBothAgreeOnSeedAndDelay) {
    net::TcpListener listener(0);
    ASSERT_TRUE(listener.ok()) << listener.why();
    net::HostHandshake host(listener, host_id, 0xC0FFEE);
    net::GuestHandshake guest(dial(listener.port()), host_id);
    ASSERT_TRUE(until([&] { host.poll(1000); guest.poll(1000); }, [&] { return host.done() && guest.done(); }))
        << guest.why();
    EXPECT_EQ(guest.seed(), 0xC0FFEEu);
    EXPECT_EQ(guest.delay(), host.delay());
    EXPECT_GE(host.delay(), 2);
    EXPECT_TRUE(host.take_lines().empty());
    // The links go on to carry the game.
    net::Connection h = host.take_guest(), g = guest.take_host();
    net::Input in;
    in.frame = 2;
    ASSERT_TRUE(g.messages->send(net::input(in)));
    ASSERT_TRUE(until([&] { h.messages->poll(); }, [&] { return !h.messages->inbox().empty(); }));
    EXPECT_EQ(h.messages->inbox().front().type, net::Type::input);
}

// The host's clock moves on by each ping's round trip while the pong is on
// its way: the delay covers the slowest round trip but one.
TEST(NetHandshake, TheDelayCoversTheJitterButNotOneHitch) {
    const struct {
        const char* what;
        std::vector<int> trips;
        int delay;
    } cases[] = {
        {"even", {40, 40, 40, 40, 40}, net::delay_for(40)},
        {"one hitch as the guest's window opens", {900, 40, 40, 40, 40}, net::delay_for(40)},
        {"a jittery link", {40, 200, 60, 180, 50}, net::delay_for(180)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        net::TcpListener listener(0);
        ASSERT_TRUE(listener.ok()) << listener.why();
        net::HostHandshake host(listener, host_id, 1);
        net::GuestHandshake guest(dial(listener.port()), host_id);
        uint64_t clock = 1000;
        // Until the first ping is out (the guest greeted, the host heard it);
        // each pong counted sends the next at once, on the same clock.
        ASSERT_TRUE(until([&] { host.poll(clock); guest.poll(clock); }, [&] { return host.ping_out(); }));
        for (size_t i = 0; i < c.trips.size(); ++i) {
            const size_t before = host.round_trips().size();
            ASSERT_EQ(before, i);
            clock += static_cast<uint64_t>(c.trips[i]);
            ASSERT_TRUE(until([&] { guest.poll(clock); host.poll(clock); },
                              [&] { return host.round_trips().size() > before; }));
        }
        EXPECT_EQ(host.round_trips(), c.trips);
        ASSERT_TRUE(until([&] { guest.poll(clock); host.poll(clock); }, [&] { return guest.done(); }));
        EXPECT_EQ(host.delay(), c.delay);
        EXPECT_EQ(guest.delay(), c.delay);
    }
}

// A guest that is not what the host expects hears why, and the host, after
// saying it, goes on waiting for the right one.
TEST(NetHandshake, StrangersAreRefusedWithTheReasonAndTheHostWaitsOn) {
    struct Case {
        const char* what;
        uint16_t version;
        net::Identity id;
        const char* why;
    };
    const Case cases[] = {
        {"another protocol", static_cast<uint16_t>(net::protocol_version + 1), host_id, "another version"},
        {"another build", net::protocol_version, net::Identity{host_id.build ^ 1, host_id.code}, "another build"},
        {"the wrong code", net::protocol_version, net::Identity{host_id.build, code_of("K7QM2Y")},
         "wrong session code"},
    };
    net::TcpListener listener(0);
    ASSERT_TRUE(listener.ok()) << listener.why();
    net::HostHandshake host(listener, host_id, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto link = dial(listener.port());
        net::MessageLink m(*link);
        net::Hello h;
        h.version = c.version;
        h.build = c.id.build;
        h.code = c.id.code;
        ASSERT_TRUE(m.send(net::hello(h)));
        ASSERT_TRUE(until([&] { host.poll(1000); m.poll(); }, [&] { return !m.inbox().empty(); }));
        ASSERT_EQ(m.inbox().front().type, net::Type::refuse);
        EXPECT_NE(std::string(net::refusal_text(m.inbox().front().refusal)).find(c.why), std::string::npos);
        const auto lines = host.take_lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
        EXPECT_FALSE(host.done());
    }
    // The GuestHandshake says a refusal as its failure.
    net::GuestHandshake wrong(dial(listener.port()), net::Identity{host_id.build, code_of("AAAAAA")});
    ASSERT_TRUE(until([&] { host.poll(1000); wrong.poll(1000); }, [&] { return wrong.failed(); }));
    EXPECT_EQ(wrong.why(), "the host refused: wrong session code");
    // The right one is still taken.
    net::GuestHandshake right(dial(listener.port()), host_id);
    EXPECT_TRUE(until([&] { host.poll(1000); right.poll(1000); }, [&] { return host.done() && right.done(); }))
        << right.why();
}

TEST(NetHandshake, OnlyOneGuestIsTakenWhoeverComesAfterIsToldSo) {
    net::TcpListener listener(0);
    ASSERT_TRUE(listener.ok()) << listener.why();
    net::HostHandshake host(listener, host_id, 7);
    net::GuestHandshake first(dial(listener.port()), host_id);
    ASSERT_TRUE(until([&] { host.poll(1000); first.poll(1000); }, [&] { return host.done() && first.done(); }));
    net::Connection taken = host.take_guest();
    net::GuestHandshake second(dial(listener.port()), host_id);
    ASSERT_TRUE(until([&] { host.refuse_newcomers(2000); second.poll(2000); }, [&] { return second.failed(); }));
    EXPECT_EQ(second.why(), "the host refused: the host already has a guest");
    // The first guest's link is untouched by it.
    ASSERT_TRUE(taken.messages->send(net::ping(1)));
}

// Anyone can connect: bytes that are not a greeting, or silence, are let go
// and the host waits on.
TEST(NetHandshake, GarbageAndSilenceAreLetGoInTime) {
    net::TcpListener listener(0);
    ASSERT_TRUE(listener.ok()) << listener.why();
    net::HostHandshake host(listener, host_id, 7);
    auto silent = dial(listener.port());
    auto http = dial(listener.port());
    const char request[] = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_TRUE(http->send(reinterpret_cast<const uint8_t*>(request), sizeof request - 1));
    auto pinger = dial(listener.port());
    net::MessageLink p(*pinger);
    ASSERT_TRUE(p.send(net::ping(3)));  // a message of ours, but no greeting
    std::vector<std::string> lines;
    ASSERT_TRUE(until(
        [&] {
            host.poll(1000);
            for (auto& l : host.take_lines()) lines.push_back(l);
        },
        [&] { return lines.size() == 2; }));
    for (const auto& l : lines) EXPECT_NE(l.find("did not greet as a game does"), std::string::npos) << l;
    // Five seconds on, the silent one goes too.
    host.poll(1000 + net::HostHandshake::greeting_ms + 1);
    lines = host.take_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("did not greet in time"), std::string::npos) << lines[0];
    std::vector<uint8_t> in;
    EXPECT_TRUE(until([&] {}, [&] { return !silent->receive(in); }));
    EXPECT_FALSE(host.done());
}

TEST(NetHandshake, AGuestWhoseHostNeverAnswersGivesUpAfterTenSeconds) {
    net::TcpListener listener(0);  // accepts at the system's level, never answers
    ASSERT_TRUE(listener.ok()) << listener.why();
    net::GuestHandshake guest(dial(listener.port()), host_id);
    guest.poll(0);
    guest.poll(net::GuestHandshake::welcome_ms);
    EXPECT_FALSE(guest.failed());
    guest.poll(net::GuestHandshake::welcome_ms + 1);
    EXPECT_EQ(guest.why(), "the host did not answer within 10 s");
}

}  // namespace
