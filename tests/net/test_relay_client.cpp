// A game's side of the relay: the relay's messages byte for byte, the
// client that asks for a room or joins one, and two whole starts through a
// relay the test plays in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/relay_client.h"
#include "net/relay_protocol.h"
#include "net/starter.h"
#include "pipe_link.h"

namespace {

// Fills all c.size() characters from `s`, which must be at least that long; the terminator is not
// part of a code.
net::Code code_of(const char* s) {
    net::Code c{};
    for (size_t i = 0; i < c.size(); ++i) c[i] = s[i];
    return c;
}

// Starts from an empty vector because encode_relay() appends, so the result is one message that
// can be compared or queued as it is.
std::vector<uint8_t> bytes_of(const net::RelayMessage& m) {
    std::vector<uint8_t> b;
    net::encode_relay(m, b);
    return b;
}

// Reads the relay's side of a pipe: every message the client sent so far.
std::vector<net::RelayMessage> requests(Pipe& p, int relay_end) {
    // Everything queued is taken out at once, so a second call sees only what was sent since. The
    // loop ends at the first bytes that are not a whole relay message and drops the rest, so call
    // it only while the client speaks to the relay and sends whole messages.
    std::vector<uint8_t> in(p.to[relay_end].begin(), p.to[relay_end].end());
    p.to[relay_end].clear();
    std::vector<net::RelayMessage> out;
    size_t at = 0;
    while (at < in.size()) {
        net::RelayMessage m;
        const net::DecodeResult r = net::decode_relay(in.data() + at, in.size() - at, m);
        if (r.status != net::Decoded::message) break;
        out.push_back(m);
        at += r.used;
    }
    return out;
}

// Adds behind whatever is still queued for `to_end`, so several calls before a poll reach the
// reader in the order they were made.
void say(Pipe& p, int to_end, const std::vector<uint8_t>& bytes) {
    p.to[to_end].insert(p.to[to_end].end(), bytes.begin(), bytes.end());
}

}  // namespace

TEST(RelayProtocol, EachMessageComesBackAsItWent) {
    const net::RelayMessage all[] = {net::relay_create(), net::relay_join(code_of("K7QM2X")),
                                     net::relay_room(code_of("ABC234")), net::relay_paired(),
                                     net::relay_refused(net::RelayRefusal::room_full)};
    for (const net::RelayMessage& m : all) {
        std::vector<uint8_t> b = bytes_of(m);
        const size_t size = b.size();
        b.push_back(0x06);  // the next message's first byte is not read
        // Each cut of the message must ask for more, from no bytes up to one short of `size`; the
        // extra byte pushed above is never within reach of this loop.
        for (size_t n = 0; n < size; ++n) {
            net::RelayMessage out;
            EXPECT_EQ(net::decode_relay(b.data(), n, out).status, net::Decoded::need_more) << int(b[0]) << " " << n;
        }
        net::RelayMessage out;
        const net::DecodeResult r = net::decode_relay(b.data(), b.size(), out);
        ASSERT_EQ(r.status, net::Decoded::message) << r.why;
        EXPECT_EQ(r.used, size);
        EXPECT_EQ(out.type, m.type);
        EXPECT_EQ(out.version, m.version);
        EXPECT_EQ(out.code, m.code);
        EXPECT_EQ(out.refusal, m.refusal);
    }
    // The join's layout, as any relay reads it.
    const std::vector<uint8_t> join = {0x41, 0, 12, 'H', 'R', 'M', 'R', 0, 1, 'K', '7', 'Q', 'M', '2', 'X'};
    EXPECT_EQ(bytes_of(net::relay_join(code_of("K7QM2X"))), join);
}

TEST(RelayProtocol, WhatIsNoRequestOfOursIsRefusedAndTheGamesMessagesAreCutUnread) {
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* why;
    } bad[] = {
        {"a game's message", {6, 0, 19}, "not a relay request"},
        {"an HTTP request", {'G', 'E', 'T'}, "not a relay request"},
        {"a create a byte long", {0x40, 0, 7, 'H', 'R', 'M', 'R', 0, 1, 0}, "wrong length"},
        {"another magic", {0x40, 0, 6, 'H', 'R', 'M', 'A', 0, 1}, "not a game's relay request"},
        {"a join with a look-alike", {0x41, 0, 12, 'H', 'R', 'M', 'R', 0, 1, 'K', '7', 'Q', 'M', '2', 'O'}, "alphabet"},
        {"a refusal of kind 9", {0x44, 0, 1, 9}, "unknown kind"},
    };
    for (const auto& c : bad) {
        net::RelayMessage out;
        const net::DecodeResult r = net::decode_relay(c.bytes.data(), c.bytes.size(), out);
        EXPECT_EQ(r.status, net::Decoded::bad) << c.what;
        EXPECT_NE(r.why.find(c.why), std::string::npos) << c.what << ": " << r.why;
    }
    // Once two players are paired the relay only needs to know where a message ends. An input of
    // length 2 followed by a stray 0xCC is cut at 3 + 2 = 5 bytes, and 0x3F passes though no game
    // message has that type, while 0x41, a relay request, does not.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        net::Cut cut;
        size_t size;
    } cuts[] = {
        {"an input", {6, 0, 2, 0xAA, 0xBB, 0xCC}, net::Cut::frame, 5},
        {"a payload the relay never judges", {0x3F, 0, 0}, net::Cut::frame, 3},
        {"a header cut short", {6, 0}, net::Cut::need_more, 0},
        {"a payload cut short", {6, 0, 3, 1}, net::Cut::need_more, 0},
        {"at the size limit", std::vector<uint8_t>{6, 1, 0}, net::Cut::need_more, 0},
        {"past the size limit", {6, 1, 1}, net::Cut::bad, 0},
        {"type 0", {0, 0, 0}, net::Cut::bad, 0},
        {"a relay request once paired", {0x41, 0, 0}, net::Cut::bad, 0},
    };
    for (const auto& c : cuts) {
        net::Frame f;
        std::string why;
        // The limit of 256 applies to the payload: {6, 1, 0} declares 256 and waits for it, {6, 1,
        // 1} declares 257 and is refused on the header alone.
        EXPECT_EQ(net::cut_frame(c.bytes.data(), c.bytes.size(), 256, &f, &why), c.cut) << c.what;
        if (c.cut == net::Cut::frame) {
            EXPECT_EQ(f.size, c.size) << c.what;
        }
        if (c.cut == net::Cut::bad) {
            EXPECT_FALSE(why.empty()) << c.what;
        }
    }
}

TEST(RelayClient, MakesARoomAndWaitsThenHandsOnWhatCameBehindThePairing) {
    auto pipe = std::make_shared<Pipe>();
    // A null code asks for a new room; a code asks to join the room that has it. The client holds
    // end 0 of the pipe and the test plays the relay at end 1.
    net::RelayClient client(std::unique_ptr<net::Link>(new PipeLink(pipe, 0)), nullptr);
    client.poll(1000);
    const auto asked = requests(*pipe, 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].type, net::RelayType::create);
    // A room may wait long for its guest.
    say(*pipe, 0, bytes_of(net::relay_room(code_of("K7QM2X"))));
    // Sixty seconds lie between the request and this poll, far more than the 10001 ms after which
    // an unanswered client fails in the next test. An answer already queued must still count.
    client.poll(1000 + 60000);
    ASSERT_TRUE(client.has_room());
    EXPECT_FALSE(client.failed()) << client.why();
    EXPECT_EQ(client.code(), code_of("K7QM2X"));
    // The pairing and the guest's first bytes in one read.
    std::vector<uint8_t> b = bytes_of(net::relay_paired());
    // {7, 0, 0} is a whole bye, but the client must not interpret it: past the pairing the bytes
    // belong to the game.
    b.insert(b.end(), {7, 0, 0});
    say(*pipe, 0, b);
    client.poll(1000 + 60001);
    ASSERT_TRUE(client.paired());
    // The guest's bytes arrived together with the pairing, so the link handed over has to yield
    // them first, or the game would miss the start of its peer's stream.
    std::unique_ptr<net::Link> link = client.take_link();
    std::vector<uint8_t> in;
    ASSERT_TRUE(link->receive(in));
    EXPECT_EQ(in, (std::vector<uint8_t>{7, 0, 0}));
}

TEST(RelayClient, ARefusalOrARelayThatSaysOtherwiseIsAFailureWithItsReason) {
    const struct {
        const char* what;
        bool joining;
        std::vector<uint8_t> answer;
        uint64_t at_ms;
        const char* why;
    } cases[] = {
        {"an unknown code", true, bytes_of(net::relay_refused(net::RelayRefusal::unknown_code)), 1, "no room has this code"},
        {"a full room", true, bytes_of(net::relay_refused(net::RelayRefusal::room_full)), 1, "two players"},
        {"a busy relay", false, bytes_of(net::relay_refused(net::RelayRefusal::busy)), 1, "relay is full"},
        {"a room for one who joins", true, bytes_of(net::relay_room(code_of("K7QM2X"))), 1, "out of turn"},
        {"a pairing before the room", false, bytes_of(net::relay_paired()), 1, "out of turn"},
        {"a game's message", false, {6, 0, 0}, 1, "not a relay request"},
        {"no answer", true, {}, 10001, "did not answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto pipe = std::make_shared<Pipe>();
        const net::Code code = code_of("K7QM2X");
        net::RelayClient client(std::unique_ptr<net::Link>(new PipeLink(pipe, 0)), c.joining ? &code : nullptr);
        // The first poll sends the request and sets the time from which the wait is measured, so
        // it must come before the answer. With an empty answer nothing is queued, and the poll at
        // 10001 ms finds only the time gone by.
        client.poll(0);
        say(*pipe, 0, c.answer);
        client.poll(c.at_ms);
        ASSERT_TRUE(client.failed());
        EXPECT_NE(client.why().find(c.why), std::string::npos) << client.why();
        EXPECT_FALSE(client.paired());
    }
}

// Two starts through a relay of the test's own in memory: it answers the
// maker with a room, pairs the joiner, and passes bytes between them.
struct MemoryRelay {
    // Each player has a pipe of its own, with the player at end 0 and the relay at end 1. Bytes
    // therefore cross only when step() moves them, and the tests decide when that is.
    std::shared_ptr<Pipe> maker = std::make_shared<Pipe>(), joiner = std::make_shared<Pipe>();
    bool paired = false;
    bool maker_gone = false;
    void step() {
        // Until the pairing the bytes are requests to the relay and are decoded; afterwards they
        // are the game's and are passed on unread. The join's code is not compared with the
        // room's, so a test of wrong codes needs more than this relay.
        if (!paired) {
            for (const auto& m : requests(*maker, 1))
                if (m.type == net::RelayType::create) say(*maker, 0, bytes_of(net::relay_room(code_of("K7QM2X"))));
            for (const auto& m : requests(*joiner, 1)) {
                if (m.type != net::RelayType::join) continue;
                say(*maker, 0, bytes_of(net::relay_paired()));
                say(*joiner, 0, bytes_of(net::relay_paired()));
                paired = true;
            }
            // Forwarding begins with the next step, so both sides have the pairing queued ahead of
            // any byte from their peer.
            return;
        }
        say(*joiner, 0, std::vector<uint8_t>(maker->to[1].begin(), maker->to[1].end()));
        maker->to[1].clear();
        // The joiner's last bytes are moved before its closing is looked at below, so they are
        // already in the maker's queue when the end is marked.
        say(*maker, 0, std::vector<uint8_t>(joiner->to[1].begin(), joiner->to[1].end()));
        joiner->to[1].clear();
        // One member gone ends the room for the other.
        if (joiner->closed[0]) maker->closed[1] = true;
    }
};

TEST(Starter, AMakerAndAJoinerMeetThroughARelayAndAgreeOnSeedAndDelay) {
    MemoryRelay relay;
    auto maker = net::Starter::relay(std::unique_ptr<net::Link>(new PipeLink(relay.maker, 0)), "relay:47131",
                                     nullptr, 0x1234, 0xC0FFEE);
    EXPECT_EQ(maker->code(), "");
    uint64_t now = 1000;
    // The first poll sends the request, the step answers it and the second poll reads the room;
    // the remaining turns are slack.
    for (int i = 0; i < 5; ++i) {
        maker->poll(now += 10);
        relay.step();
    }
    EXPECT_EQ(maker->take_announcement(), "relay code K7QM2X");
    // An announcement is handed out once, so whoever prints it may ask on every poll without
    // repeating it.
    EXPECT_EQ(maker->take_announcement(), "");
    bool shows_code = false;
    for (const std::string& l : maker->lines()) shows_code |= l.find("K7QM2X") != std::string::npos;
    EXPECT_TRUE(shows_code);
    const net::Code code = code_of("K7QM2X");
    // The joiner passes a seed of 0 and must still end with 0xC0FFEE, which shows that the maker's
    // seed is the one both play with. The build, 0x1234, has to match on both sides.
    auto joiner = net::Starter::relay(std::unique_ptr<net::Link>(new PipeLink(relay.joiner, 0)), "relay:47131",
                                      &code, 0x1234, 0);
    // A step after each poll lets the maker's bytes reach the joiner within the same turn, and the
    // joiner's reply is waiting at the maker's next poll. The 200 turns cover 2000 ms of simulated
    // time.
    for (int i = 0; i < 200 && !(maker->done() && joiner->done()); ++i) {
        maker->poll(now += 10);
        relay.step();
        joiner->poll(now);
        relay.step();
        ASSERT_FALSE(maker->failed()) << maker->why();
        ASSERT_FALSE(joiner->failed()) << joiner->why();
    }
    ASSERT_TRUE(maker->done() && joiner->done());
    net::Ready m = maker->take_ready(), j = joiner->take_ready();
    EXPECT_EQ(m.side, net::Side::host);
    EXPECT_EQ(j.side, net::Side::guest);
    EXPECT_EQ(j.seed, 0xC0FFEEu);
    EXPECT_EQ(j.delay, m.delay);
    EXPECT_TRUE(m.peer.link && j.peer.link);
}

TEST(Starter, ThroughARelayAGuestOfAnotherBuildOrGoneEndsTheMakersStart) {
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "gone" : "another build");
        MemoryRelay relay;
        auto maker = net::Starter::relay(std::unique_ptr<net::Link>(new PipeLink(relay.maker, 0)), "r", nullptr, 1, 2);
        const net::Code code = code_of("K7QM2X");
        // A bare client stands in for the second Starter, so that after the pairing the test
        // itself decides what the guest says, or that it leaves.
        std::unique_ptr<net::RelayClient> joiner(
            new net::RelayClient(std::unique_ptr<net::Link>(new PipeLink(relay.joiner, 0)), &code));
        uint64_t now = 1000;
        // Declared outside the loop so that the guest's link outlives the turn in which it was
        // taken; destroyed there, it would turn the case of another build into the case of a guest
        // gone.
        std::unique_ptr<net::Link> joined;
        for (int i = 0; i < 100 && !maker->failed(); ++i) {
            maker->poll(now += 10);
            relay.step();
            if (joiner) {
                joiner->poll(now);
                if (joiner->paired()) {
                    joined = joiner->take_link();
                    // The link has been moved out by now; clearing the client keeps later turns
                    // from taking it again.
                    joiner.reset();
                    if (gone) {
                        // Dropping the link is how the guest leaves without a greeting; step()
                        // then carries the closing over to the maker's pipe.
                        joined.reset();
                    } else {
                        net::Hello h;
                        // The maker was given build 1. Only the build is set wrong, the code being
                        // the room's own, so the refusal can be put down to nothing else.
                        h.build = 99;
                        h.code = code;
                        std::vector<uint8_t> b;
                        net::encode(net::hello(h), b);
                        joined->send(b.data(), b.size());
                    }
                }
            }
            relay.step();
        }
        // Reaching 100 turns without a failure ends the loop too, so this check comes before the
        // reason is read.
        ASSERT_TRUE(maker->failed());
        EXPECT_NE(maker->why().find(gone ? "closed before it greeted" : "another build"), std::string::npos)
            << maker->why();
    }
}
