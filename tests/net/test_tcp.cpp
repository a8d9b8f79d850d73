// TCP between a host and a guest on this machine only (127.0.0.1 and ::1),
// every wait bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "net/tcp.h"

namespace {

// Each row is one text and what parse_address must make of it. Brackets are what let an IPv6 host
// carry a port: "[::1]:47131" gives host ::1 and port 47131, while "2001:db8::7" has several
// colons and no brackets, so it is all host and takes the default port. Rows with ok false leave
// host and port unchecked, but must come with a reason.
TEST(NetAddress, WhatAPlayerTypesAfterJoin) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
    };
    const Case cases[] = {
        {"192.168.1.20", true, "192.168.1.20", net::default_port},
        {"192.168.1.20:5000", true, "192.168.1.20", 5000},
        {"friend.example.org:65535", true, "friend.example.org", 65535},
        {"[::1]:47131", true, "::1", 47131},
        {"[fe80::1%eth0]", true, "fe80::1%eth0", net::default_port},
        {"2001:db8::7", true, "2001:db8::7", net::default_port},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:", false, "", 0},
        {"host:12a", false, "", 0},
        {":5000", false, "", 0},
        {"[::1", false, "", 0},
        {"[]:5000", false, "", 0},
        {"[::1]5000", false, "", 0},
        {"", false, "", 0},
        {"a b", false, "", 0},
        {"host;rm -rf", false, "", 0},
    };
    for (const Case& c : cases) {
        net::Address a;
        std::string why;
        EXPECT_EQ(net::parse_address(c.text, &a, &why), c.ok) << c.text << ": " << why;
        if (c.ok) {
            EXPECT_EQ(a.host, c.host) << c.text;
            EXPECT_EQ(a.port, c.port) << c.text;
        } else {
            EXPECT_FALSE(why.empty()) << c.text;
        }
    }
    // Starts at 1 so that the 0 expected below can only have been written by parse_port. The flag
    // decides whether port 0 is accepted.
    uint16_t port = 1;
    EXPECT_TRUE(net::parse_port("0", true, &port));
    EXPECT_EQ(port, 0);
    EXPECT_FALSE(net::parse_port("0", false, &port));
}

// Polls until `done` or two seconds pass.
template <typename F>
bool within_two_seconds(F done) {
    // The steady clock keeps the bound right even if the system time is set meanwhile. `done` is
    // called again after each 2 ms sleep, so it may do work on each call, as the polling lambdas
    // below do.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Asks again until a guest is there, since accept gives null while none is waiting. The result is
// null after two seconds without one, so callers assert on it.
std::unique_ptr<net::TcpLink> accept_one(net::TcpListener& l) {
    std::unique_ptr<net::TcpLink> got;
    within_two_seconds([&] { return (got = l.accept()) != nullptr; });
    return got;
}

// The host listens once, on both families; a guest on either reaches it.
TEST(NetTcp, AGuestOnIPv4OrIPv6ReachesTheHostAndMessagesGoBothWays) {
    // Port 0 lets the system pick a free port, so runs don't collide; host.port() then tells the
    // real one.
    net::TcpListener host(0);
    ASSERT_TRUE(host.ok()) << host.why();
    ASSERT_NE(host.port(), 0);
    for (const char* where : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(where);
        std::string why;
        auto guest = net::connect_to(net::Address{where, host.port()}, 2000, &why);
        if (!guest && std::string(where) == "::1") {
            // A machine without IPv6 on its loopback.
            std::printf("no IPv6 loopback here: %s\n", why.c_str());
            continue;
        }
        ASSERT_TRUE(guest) << why;
        auto at_host = accept_one(host);
        ASSERT_TRUE(at_host);
        EXPECT_TRUE(guest->no_delay());
        EXPECT_TRUE(at_host->no_delay());
        net::MessageLink g(*guest), h(*at_host);
        net::Input in;
        in.frame = 42;
        in.keys = net::bit_m;
        ASSERT_TRUE(g.send(net::input(in)));
        ASSERT_TRUE(g.send(net::ping(7)));
        // TCP keeps no message bounds, so the two sends may arrive together or in pieces. Polling
        // goes on until both are in the inbox, and the checks below rely on their order: input
        // first, then ping.
        ASSERT_TRUE(within_two_seconds([&] { return h.poll() && h.inbox().size() == 2; })) << h.why();
        EXPECT_EQ(h.inbox()[0].type, net::Type::input);
        EXPECT_EQ(h.inbox()[0].input.frame, 42u);
        EXPECT_EQ(h.inbox()[1].number, 7u);
        ASSERT_TRUE(h.send(net::pong(7)));
        ASSERT_TRUE(within_two_seconds([&] { return g.poll() && g.inbox().size() == 1; })) << g.why();
        EXPECT_EQ(g.inbox()[0].type, net::Type::pong);
        // The guest goes: the host hears it.
        guest.reset();
        // The close takes a moment to arrive, so poll may still return true a few times before it
        // fails.
        ASSERT_TRUE(within_two_seconds([&] { return !h.poll(); }));
        EXPECT_NE(h.why().find("closed"), std::string::npos) << h.why();
    }
}

TEST(NetTcp, BytesThatAreNoMessageEndTheLinkWithAReason) {
    net::TcpListener host(0);
    ASSERT_TRUE(host.ok()) << host.why();
    std::string why;
    auto guest = net::connect_to(net::Address{"127.0.0.1", host.port()}, 2000, &why);
    ASSERT_TRUE(guest) << why;
    auto at_host = accept_one(host);
    ASSERT_TRUE(at_host);
    const char request[] = "GET / HTTP/1.1\r\n\r\n";
    // The size less one leaves out the string's closing NUL, so 18 bytes go out. The first, 'G',
    // stands where a message has its type, and that is what the link must object to.
    ASSERT_TRUE(guest->send(reinterpret_cast<const uint8_t*>(request), sizeof request - 1));
    net::MessageLink h(*at_host);
    ASSERT_TRUE(within_two_seconds([&] { return !h.poll(); }));
    EXPECT_NE(h.why().find("the peer sent a message of an unknown type"), std::string::npos) << h.why();
    EXPECT_TRUE(h.inbox().empty());
}

TEST(NetTcp, NoOneListeningIsSaidPromptly) {
    // Finds a port with no listener: the inner block binds one the system picks, notes its number,
    // and frees it at the closing brace. The connect must come after that brace, or it would
    // succeed.
    uint16_t free_port;
    {
        net::TcpListener l(0);
        ASSERT_TRUE(l.ok()) << l.why();
        free_port = l.port();
    }
    std::string why;
    const auto start = std::chrono::steady_clock::now();
    auto link = net::connect_to(net::Address{"127.0.0.1", free_port}, 2000, &why);
    EXPECT_FALSE(link);
    EXPECT_NE(why.find("cannot connect to 127.0.0.1 port " + std::to_string(free_port)), std::string::npos) << why;
    // Three seconds lies above the 2000 given to connect_to, so both a prompt refusal and a
    // timeout fit in the bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// The first listener stays alive through the test, so its port is still held when the second asks
// for it. The second must fail and name the port, not share it.
TEST(NetTcp, APortInUseIsSaidNotTakenAgain) {
    net::TcpListener first(0);
    ASSERT_TRUE(first.ok()) << first.why();
    net::TcpListener second(first.port());
    EXPECT_FALSE(second.ok());
    EXPECT_NE(second.why().find("cannot listen on port " + std::to_string(first.port())), std::string::npos)
        << second.why();
}

}  // namespace
