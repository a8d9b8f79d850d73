// The relay's rooms and limits on a fake clock: bytes in, bytes and orders
// out, no socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <set>

#include "hub.h"

namespace {

using relay::Address;
using relay::ClientId;
using relay::Hub;
using relay::Limits;
using relay::Millis;
using relay::Order;
using Bytes = std::vector<uint8_t>;
using net::RelayRefusal;

// Copies exactly net::code_length characters and doesn't look for the end of the string, so s must
// hold at least that many.
net::Code code_of(const char* s) {
    net::Code c{};
    std::copy(s, s + net::code_length, c.begin());
    return c;
}

Bytes relay_bytes(const net::RelayMessage& m) {
    Bytes out;
    net::encode_relay(m, out);
    return out;
}

// A game message by hand: the type, the payload's length in two bytes, high byte first, then bytes
// that count up from fill. frame(6, 256, 9) starts 6, 1, 0, 9, 10 and is 259 bytes long; the count
// wraps past 255. Counting bytes let a comparison see a part that is missing or swapped.
Bytes frame(uint8_t type, size_t payload, uint8_t fill = 0) {
    Bytes out = {type, static_cast<uint8_t>(payload >> 8), static_cast<uint8_t>(payload)};
    for (size_t i = 0; i < payload; ++i) out.push_back(static_cast<uint8_t>(fill + i));
    return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Address v4(uint8_t last) { return Address::ipv4({{10, 0, 0, last}}); }
// in64 is the eighth byte, the last of the /64, and host the last of all: addresses with the same
// in64 are one network to the caps, however host differs.
Address v6(uint8_t in64, uint8_t host) {
    std::array<uint8_t, 16> a{{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, in64, 0, 0, 0, 0, 0, 0, 0, host}};
    return Address::ipv6(a);
}

// A hub on a fake clock, with codes drawn from a list the test fills (and
// a fixed one after it runs out), and every order and byte it gives kept
// per client.
struct Relay {
    // Both callbacks hold this, so a Relay has to stay where it was built. limits is kept beside
    // the hub so that tests can work out times from the same values the hub was given.
    explicit Relay(Limits l = Limits())
        : limits(l), hub(l, [this] { return next_code(); }, [this](const std::string& s) { log.push_back(s); }) {}

    // Once the list is empty the same code comes back every time, which lets a test stand for a
    // source that never offers a free one.
    net::Code next_code() {
        if (codes.empty()) return code_of("ZZZZZZ");
        const net::Code c = codes.front();
        codes.pop_front();
        return c;
    }

    ClientId open(const Address& a = v4(1)) {
        const ClientId id = hub.open(a, now);
        collect();
        return id;
    }
    // A page takes three steps in this order: the connection, the HTTP request, the finished
    // upgrade. No collect() follows the last two, so orders they raise are picked up by the next
    // helper that collects.
    ClientId open_web(const Address& a = v4(1)) {
        const ClientId id = open(a);
        hub.http(id);
        hub.upgraded(id, now);
        return id;
    }
    void send(ClientId id, const Bytes& b) {
        hub.receive(id, b.data(), b.size(), now);
        collect();
    }
    void gone(ClientId id) {
        hub.gone(id, "the test closed it", now);
        collect();
    }
    // Takes a moment and not a step, so tests pass r.now plus a span. Setting now alone, as some
    // tests do, moves the clock for the next call without a tick.
    void at(Millis t) {
        now = t;
        hub.tick(now);
        collect();
    }
    // Every order so far is carried out at once: the bytes are written.
    void collect() {
        // Plays the server's part for a whole batch: note the order, write what the client has
        // waiting, then note the close. The bytes are taken before a finish is recorded, so a
        // client's last message counts as written ahead of its close.
        for (const Order& o : hub.take_orders()) {
            orders.push_back(o);
            relay::Outbox out;
            // A stalled client's first write never ends, so the server
            // takes nothing more from it.
            if (o.what != Order::drop && !stuck.count(o.id) && hub.take(o.id, out)) {
                if (stalled.count(o.id)) stuck.insert(o.id);
                Bytes& to = written[o.id];
                to.insert(to.end(), out.bytes.begin(), out.bytes.end());
                auto& sizes = messages[o.id];
                sizes.insert(sizes.end(), out.messages.begin(), out.messages.end());
                // written() tells the hub that the write is over. Keeping it back for a stalled
                // client is what makes its write look endless.
                if (!stalled.count(o.id)) hub.written(o.id);
            }
            if (o.what == Order::finish) finished.push_back(o.id);
            if (o.what == Order::drop) dropped.push_back(o.id);
        }
    }
    // The swap empties the store, so the next call gives only what was written since. The sizes in
    // messages are not touched.
    Bytes take_written(ClientId id) {
        Bytes b;
        b.swap(written[id]);
        return b;
    }
    // finish and drop are kept apart because they mean different ends: finish closes after the
    // last bytes, drop cuts the client off with whatever it had waiting.
    bool was_finished(ClientId id) const { return std::count(finished.begin(), finished.end(), id) > 0; }
    bool was_dropped(ClientId id) const { return std::count(dropped.begin(), dropped.end(), id) > 0; }

    // Creates a room; its code is the next in `codes` (or ZZZZZZ).
    ClientId create(const Address& a = v4(1)) {
        const ClientId id = open(a);
        send(id, relay_bytes(net::relay_create()));
        return id;
    }
    std::pair<ClientId, ClientId> paired(const char* code = "ABCDEF") {
        codes.push_back(code_of(code));
        const ClientId host = create(v4(1));
        const ClientId guest = open(v4(2));
        send(guest, relay_bytes(net::relay_join(code_of(code))));
        take_written(host);
        take_written(guest);
        return {host, guest};
    }

    Limits limits;
    Hub hub;
    Millis now = 1'000'000;
    std::deque<net::Code> codes;
    std::vector<std::string> log;
    std::vector<Order> orders;
    std::map<ClientId, Bytes> written;
    std::map<ClientId, std::vector<uint32_t>> messages;
    std::vector<ClientId> finished, dropped;
    std::set<ClientId> stalled;  // clients whose writes never complete
    std::set<ClientId> stuck;    // ...and that have one under way
};

Bytes refusal(RelayRefusal why) { return relay_bytes(net::relay_refused(why)); }

TEST(RelayHub, CreateJoinAndForwardUnchanged) {
    Relay r;
    r.codes.push_back(code_of("K7MQ2X"));
    const ClientId host = r.create();
    EXPECT_EQ(r.take_written(host), relay_bytes(net::relay_room(code_of("K7MQ2X"))));
    EXPECT_EQ(r.hub.state(host), Hub::State::waiting);
    EXPECT_EQ(r.hub.stats().waiting, 1u);

    const ClientId guest = r.open(v4(2));
    r.orders.clear();
    r.send(guest, relay_bytes(net::relay_join(code_of("K7MQ2X"))));
    // The creator is told first: it plays 1P and speaks first.
    ASSERT_GE(r.orders.size(), 2u);
    EXPECT_EQ(r.orders[0].id, host);
    EXPECT_EQ(r.orders[1].id, guest);
    EXPECT_EQ(r.take_written(host), relay_bytes(net::relay_paired()));
    EXPECT_EQ(r.take_written(guest), relay_bytes(net::relay_paired()));

    // Whole messages, several at once, and one cut across three reads.
    const Bytes a = frame(6, 12, 1), b = frame(4, 4, 50), c = frame(7, 0), big = frame(6, 256, 9);
    r.send(host, a + b);
    // The first cut falls inside the three-byte header, before the length is whole, and the second
    // inside the payload; 159 of big's 259 bytes come last, with c right behind them.
    r.send(host, Bytes(big.begin(), big.begin() + 2));
    r.send(host, Bytes(big.begin() + 2, big.begin() + 100));
    EXPECT_EQ(r.take_written(guest), a + b);
    r.send(host, Bytes(big.begin() + 100, big.end()) + c);
    EXPECT_EQ(r.take_written(guest), big + c);
    r.send(guest, b + a);
    EXPECT_EQ(r.take_written(host), b + a);
    EXPECT_EQ(r.hub.stats().messages, 6u);
    EXPECT_TRUE(r.finished.empty());
    EXPECT_TRUE(r.dropped.empty());
}

TEST(RelayHub, AGuestsFirstMessageMayFollowItsJoin) {
    Relay r;
    r.codes.push_back(code_of("ABCDEF"));
    const ClientId host = r.create();
    r.take_written(host);
    const ClientId guest = r.open(v4(2));
    // The join and the game message come in one read, so the hub has to pair the room first and
    // then treat the rest of the same bytes as play. After a create such bytes are refused, as
    // there is no guest to get them.
    r.send(guest, relay_bytes(net::relay_join(code_of("ABCDEF"))) + frame(1, 20, 3));
    EXPECT_EQ(r.take_written(host), relay_bytes(net::relay_paired()) + frame(1, 20, 3));
}

TEST(RelayHub, APageGetsEachMessageAsOneWebSocketMessage) {
    Relay r;
    r.codes.push_back(code_of("ABCDEF"));
    const ClientId host = r.create();
    const ClientId guest = r.open_web(v4(2));
    r.send(guest, relay_bytes(net::relay_join(code_of("ABCDEF"))));
    EXPECT_EQ(r.messages[guest], std::vector<uint32_t>{3});  // paired
    r.messages[guest].clear();
    r.take_written(guest);
    r.take_written(host);
    // Three messages in one read from the desktop, the last one cut.
    const Bytes f1 = frame(6, 10), f2 = frame(5, 4), f3 = frame(6, 30);
    r.send(host, f1 + f2 + Bytes(f3.begin(), f3.begin() + 5));
    r.send(host, Bytes(f3.begin() + 5, f3.end()));
    EXPECT_EQ(r.take_written(guest), f1 + f2 + f3);
    // Each size is the payload plus three: 10, 4 and 30 become 13, 7 and 33. The cut third message
    // gives one size, not one for each read.
    EXPECT_EQ(r.messages[guest], (std::vector<uint32_t>{13, 7, 33}));
    // And a page's WebSocket message of two and a half messages is one
    // stream to the desktop.
    r.send(guest, f2 + f1 + Bytes(f3.begin(), f3.begin() + 7));
    r.send(guest, Bytes(f3.begin() + 7, f3.end()));
    EXPECT_EQ(r.take_written(host), f2 + f1 + f3);
}

// Refusals before a room is paired: what the client is sent, then a
// graceful close.
struct RefusalCase {
    const char* name;
    std::function<void(Limits&)> limits;
    // Sets up the relay and returns the client that must be refused.
    std::function<ClientId(Relay&)> act;
    RelayRefusal why;
};

// A null limits leaves the defaults. Cases with several clients give them different addresses
// unless the address is the point, so that no per-address limit answers in place of the one under
// test.
const RefusalCase refusal_cases[] = {
    {"unknown code", nullptr,
     [](Relay& r) {
         const ClientId c = r.open();
         r.send(c, relay_bytes(net::relay_join(code_of("QQQQQQ"))));
         return c;
     },
     RelayRefusal::unknown_code},
    {"third client", nullptr,
     [](Relay& r) {
         r.paired("ABCDEF");
         const ClientId c = r.open(v4(3));
         r.send(c, relay_bytes(net::relay_join(code_of("ABCDEF"))));
         return c;
     },
     RelayRefusal::room_full},
    {"ended room's code", nullptr,
     [](Relay& r) {
         auto [host, guest] = r.paired("ABCDEF");
         // Both leave, so the room is over, but its code stays in quarantine: the answer is
         // code_used, where a code never given gets unknown_code.
         r.gone(host);
         r.gone(guest);
         const ClientId c = r.open(v4(3));
         r.send(c, relay_bytes(net::relay_join(code_of("ABCDEF"))));
         return c;
     },
     RelayRefusal::code_used},
    {"create of another version", nullptr,
     [](Relay& r) {
         net::RelayMessage m = net::relay_create();
         m.version = net::relay_version + 1;
         const ClientId c = r.open();
         r.send(c, relay_bytes(m));
         return c;
     },
     RelayRefusal::version},
    {"join of another version", nullptr,
     [](Relay& r) {
         r.codes.push_back(code_of("ABCDEF"));
         r.create();
         net::RelayMessage m = net::relay_join(code_of("ABCDEF"));
         m.version = 0;
         const ClientId c = r.open(v4(2));
         r.send(c, relay_bytes(m));
         return c;
     },
     RelayRefusal::version},
    {"rooms all taken", [](Limits& l) { l.max_rooms = 2; },
     [](Relay& r) {
         r.codes = {code_of("AAAAAA"), code_of("BBBBBB"), code_of("CCCCCC")};
         r.create(v4(1));
         r.create(v4(2));
         return r.create(v4(3));
     },
     RelayRefusal::busy},
    {"clients all taken", [](Limits& l) { l.max_clients = 3; },
     [](Relay& r) {
         r.open(v4(1));
         r.open(v4(2));
         r.open(v4(3));
         return r.open(v4(4));
     },
     RelayRefusal::busy},
    {"connections from one address", [](Limits& l) { l.max_conns_per_address = 2; },
     [](Relay& r) {
         r.open(v4(1));
         r.open(v4(2));
         r.open(v4(1));
         return r.open(v4(1));
     },
     RelayRefusal::too_many},
    {"connections from one IPv6 /64", [](Limits& l) { l.max_conns_per_address = 2; },
     [](Relay& r) {
         r.open(v6(1, 1));
         r.open(v6(2, 1));
         r.open(v6(1, 2));
         return r.open(v6(1, 3));
     },
     RelayRefusal::too_many},
    {"rooms from one address in a minute", [](Limits& l) { l.max_rooms_per_address = 2; },
     [](Relay& r) {
         r.codes = {code_of("AAAAAA"), code_of("BBBBBB"), code_of("CCCCCC")};
         r.create(v4(1));
         r.now += 59'000;
         r.create(v4(1));
         r.create(v4(2));
         return r.create(v4(1));
     },
     RelayRefusal::too_many},
    {"request of the wrong length", nullptr,
     [](Relay& r) {
         const ClientId c = r.open();
         r.send(c, {0x40, 0, 7, 'H', 'R', 'M', 'R', 0, 1, 0});
         return c;
     },
     RelayRefusal::bad_request},
    {"create without the magic", nullptr,
     [](Relay& r) {
         const ClientId c = r.open();
         r.send(c, {0x40, 0, 6, 'H', 'R', 'M', 'A', 0, 1});
         return c;
     },
     RelayRefusal::bad_request},
    {"join with a code out of the alphabet", nullptr,
     [](Relay& r) {
         const ClientId c = r.open();
         r.send(c, {0x41, 0, 12, 'H', 'R', 'M', 'R', 0, 1, 'A', 'B', 'C', 'D', 'E', 'O'});
         return c;
     },
     RelayRefusal::bad_request},
    {"bytes after a create", nullptr,
     [](Relay& r) {
         const ClientId c = r.open();
         r.send(c, relay_bytes(net::relay_create()) + frame(6, 2));
         return c;
     },
     RelayRefusal::bad_request},
    {"creator speaking before its guest came", nullptr,
     [](Relay& r) {
         const ClientId c = r.create();
         r.send(c, frame(6, 2));
         return c;
     },
     RelayRefusal::bad_request},
    {"page sending a relay's reply", nullptr,
     [](Relay& r) {
         const ClientId c = r.open_web();
         r.send(c, relay_bytes(net::relay_paired()));
         return c;
     },
     RelayRefusal::bad_request},
    {"page sending a game message first", nullptr,
     [](Relay& r) {
         const ClientId c = r.open_web();
         r.send(c, frame(6, 4));
         return c;
     },
     RelayRefusal::bad_request},
    {"half a request until the handshake time", nullptr,
     [](Relay& r) {
         const ClientId c = r.open();
         r.send(c, {0x40});
         // One ms short of the timeout, the client must still be there. at() moves r.now, so the
         // step of 1 after it lands exactly on the timeout.
         r.at(r.now + r.limits.handshake_timeout - 1);
         EXPECT_FALSE(r.was_finished(c)) << "refused before its time";
         r.at(r.now + 1);
         return c;
     },
     RelayRefusal::bad_request},
    {"page silent after its upgrade", nullptr,
     [](Relay& r) {
         const ClientId c = r.open_web();
         r.at(r.now + r.limits.handshake_timeout);
         return c;
     },
     RelayRefusal::bad_request},
    // A maker waits for its friend as long as a room lives, silent or not.
    {"creator waiting as long as a room lives", nullptr,
     [](Relay& r) {
         const ClientId c = r.create();
         r.take_written(c);
         // The idle timeout alone must not end a waiting room; only the second step, which goes
         // past the room's life, does.
         r.at(r.now + r.limits.idle_timeout);
         EXPECT_EQ(r.hub.state(c), Hub::State::waiting);
         r.at(r.now + r.limits.room_life);
         return c;
     },
     RelayRefusal::timed_out},
};

TEST(RelayHub, RefusalsTable) {
    for (const RefusalCase& k : refusal_cases) {
        SCOPED_TRACE(k.name);
        Limits l;
        if (k.limits) k.limits(l);
        Relay r(l);
        const ClientId c = k.act(r);
        Bytes got = r.take_written(c);
        // A creator's room message may come before its refusal.
        net::RelayMessage m;
        const net::DecodeResult first = net::decode_relay(got.data(), got.size(), m);
        if (first.status == net::Decoded::message && m.type == net::RelayType::room) got.erase(got.begin(), got.begin() + static_cast<long>(first.used));
        EXPECT_EQ(got, refusal(k.why));
        EXPECT_TRUE(r.was_finished(c));
        EXPECT_FALSE(r.was_dropped(c));
        // A refused client stays known as closing until its connection is reported gone, which is
        // why gone() comes before the last check.
        EXPECT_EQ(r.hub.state(c), Hub::State::closing);
        // Nothing it sends now is read.
        r.send(c, relay_bytes(net::relay_create()));
        EXPECT_TRUE(r.take_written(c).empty());
        r.gone(c);
        EXPECT_FALSE(r.hub.state(c).has_value());
    }
}

TEST(RelayHub, AFirstByteOfNeitherKindIsDroppedWithoutAWord) {
    for (uint8_t first : {uint8_t{0}, uint8_t{6}, uint8_t{0x42}, uint8_t{'P'}, uint8_t{0x16}}) {
        SCOPED_TRACE(static_cast<int>(first));
        Relay r;
        const ClientId c = r.open();
        r.send(c, {first, 0, 0});
        EXPECT_TRUE(r.was_dropped(c));
        EXPECT_TRUE(r.take_written(c).empty());
        // Unlike a refused client, a dropped one is forgotten at once, without waiting for gone().
        EXPECT_FALSE(r.hub.state(c).has_value());
    }
    EXPECT_EQ(relay::first_byte('G'), relay::FirstByte::http);
    EXPECT_EQ(relay::first_byte('H'), relay::FirstByte::http);
    EXPECT_EQ(relay::first_byte('P'), relay::FirstByte::other);
    EXPECT_EQ(relay::first_byte(0x40), relay::FirstByte::desktop);
    EXPECT_EQ(relay::first_byte(0x41), relay::FirstByte::desktop);
}

// Once paired: what drops a member, which one, and that the other is let
// go gracefully with what it was sent.
struct DropCase {
    const char* name;
    std::function<void(Limits&)> limits;
    // The guest is made to stall after pairing, so its paired message has gone out and the first
    // game message is the write that never ends.
    bool guest_stalls;
    std::function<void(Relay&, ClientId host, ClientId guest)> act;
    bool host_dropped;  // else the guest is
    int passed;         // 5-byte messages the guest got before, or -1
};

const DropCase drop_cases[] = {
    {"a message of type 0", nullptr, false, [](Relay& r, ClientId h, ClientId) { r.send(h, frame(6, 2) + frame(0, 2)); },
     true, 1},
    {"a message of the relay's own type", nullptr, false,
     [](Relay& r, ClientId h, ClientId) { r.send(h, frame(6, 2) + relay_bytes(net::relay_create())); }, true, 1},
    {"a message longer than --max-message", nullptr, false,
     [](Relay& r, ClientId h, ClientId) { r.send(h, frame(6, 2) + frame(6, 257)); }, true, 1},
    {"a length longer than --max-message before its payload came", nullptr, false,
     [](Relay& r, ClientId h, ClientId) { r.send(h, frame(6, 2) + Bytes{6, 0xFF, 0xFF}); }, true, 1},
    {"a flood past the burst", [](Limits& l) { l.burst = 10; }, false,
     [](Relay& r, ClientId h, ClientId) {
         // All eleven come at the same moment, so nothing is earned back: the burst of 10 lets ten
         // pass and the eleventh drops the host.
         Bytes many;
         for (int i = 0; i < 11; ++i) many = many + frame(6, 2);
         r.send(h, many);
     },
     true, 10},
    {"a flood past the rate", [](Limits& l) { l.rate = 10, l.burst = 5; }, false,
     [](Relay& r, ClientId h, ClientId) {
         // 10 a second is kept up for two seconds; then 3 in 100 ms.
         for (int i = 0; i < 20; ++i) {
             r.now += 100;
             r.send(h, frame(6, 2));
         }
         EXPECT_FALSE(r.was_dropped(h)) << "dropped within the rate";
         r.now += 100;
         // Each 100 ms earns one message back, so the twenty before left the bucket at 4 and it is
         // full again at 5. Of these six, five pass and the sixth drops the host: 20 + 5 = 25
         // passed.
         r.send(h, frame(6, 2) + frame(6, 2) + frame(6, 2) + frame(6, 2) + frame(6, 2) + frame(6, 2));
     },
     true, 25},
    {"a guest that stops reading", [](Limits& l) { l.send_queue = 2000; }, true,
     [](Relay& r, ClientId h, ClientId) {
         // Eight messages of 253 bytes are 2,024, just over the queue limit of 2,000. The first is
         // already with the stalled writer, and the seven behind it make only 1,771, so the limit
         // has to count the write under way too.
         for (int i = 0; i < 8; ++i) {
             r.now += 50;
             r.send(h, frame(6, 250));
         }
     },
     false, -1},
};

TEST(RelayHub, DropsTable) {
    for (const DropCase& k : drop_cases) {
        SCOPED_TRACE(k.name);
        Limits l;
        if (k.limits) k.limits(l);
        Relay r(l);
        auto [host, guest] = r.paired("ABCDEF");
        if (k.guest_stalls) r.stalled.insert(guest);
        k.act(r, host, guest);
        const ClientId bad = k.host_dropped ? host : guest, other = k.host_dropped ? guest : host;
        EXPECT_TRUE(r.was_dropped(bad));
        EXPECT_FALSE(r.hub.state(bad).has_value());
        EXPECT_FALSE(r.was_dropped(other));
        EXPECT_TRUE(r.was_finished(other));
        EXPECT_EQ(r.hub.stats().rooms, 0u);
        // drops counts only the member cut off; the other one's finish leaves it at 1.
        EXPECT_EQ(r.hub.stats().drops, 1u);
        if (k.passed >= 0) {
            // What came before the bad message still reaches the guest.
            Bytes expected;
            for (int i = 0; i < k.passed; ++i) expected = expected + frame(6, 2);
            EXPECT_EQ(r.take_written(guest), expected);
        }
    }
}

TEST(RelayHub, ALeavingMembersLastMessagesReachTheOtherBeforeItIsClosed) {
    Relay r;
    auto [host, guest] = r.paired();
    r.stalled.insert(guest);
    r.send(host, frame(7, 0));  // the game's farewell
    // The guest's write is still under way when the host goes, so its finish has to be ordered
    // without written() ever being called.
    r.gone(host);
    // The farewell waits in the guest's queue, and the guest's close
    // comes after it: a finish, never a drop.
    EXPECT_EQ(r.take_written(guest), frame(7, 0));
    EXPECT_TRUE(r.was_finished(guest));
    EXPECT_FALSE(r.was_dropped(guest));
    EXPECT_EQ(r.hub.stats().rooms, 0u);
    // A closing member that never goes is dropped after its wait.
    r.at(r.now + 2 * r.limits.close_wait);
    EXPECT_TRUE(r.was_dropped(guest));
    EXPECT_EQ(r.hub.stats().clients, 0u);
}

TEST(RelayHub, IdleAndRoomLife) {
    {
        Relay r;
        auto [host, guest] = r.paired();
        r.at(r.now + r.limits.idle_timeout / 2);
        r.send(host, frame(6, 4));
        // The host has been silent for one ms less than the timeout, the guest for about one and a
        // half times the timeout. One member's silence is enough to end the room for both.
        r.at(r.now + r.limits.idle_timeout - 1);
        // The host spoke halfway; the guest has been silent all along.
        EXPECT_TRUE(r.was_finished(guest));
        EXPECT_TRUE(r.was_finished(host));
        EXPECT_EQ(r.hub.stats().rooms, 0u);
    }
    {
        // A tab away for 300 s stays in its room.
        Relay r;
        auto [host, guest] = r.paired();
        r.at(r.now + 300'000);
        EXPECT_FALSE(r.was_finished(host));
        EXPECT_FALSE(r.was_finished(guest));
    }
    {
        Relay r;
        auto [host, guest] = r.paired();
        const Millis made = r.now;
        // Both speak once a minute so the idle timeout never comes into it, and only the room's
        // age can end it. The loop stops short of room_life; the tick after it lands exactly on
        // it.
        for (Millis t = made; t < made + r.limits.room_life; t += 60'000) {
            r.now = t;
            r.send(host, frame(6, 1));
            r.send(guest, frame(6, 1));
            r.at(t);
        }
        EXPECT_EQ(r.hub.stats().rooms, 1u);
        r.at(made + r.limits.room_life);
        EXPECT_EQ(r.hub.stats().rooms, 0u);
        EXPECT_TRUE(r.was_finished(host));
        EXPECT_TRUE(r.was_finished(guest));
    }
}

TEST(RelayHub, ACodeIsNotGivenAgainWithinItsQuarantine) {
    Relay r;
    auto [host, guest] = r.paired("ABCDEF");
    r.gone(host);
    r.gone(guest);
    EXPECT_EQ(r.hub.quarantined(), 1u);
    // The source offers the ended room's code first: it is passed over.
    r.codes = {code_of("ABCDEF"), code_of("GHJKMN")};
    const ClientId next = r.create(v4(5));
    EXPECT_EQ(r.take_written(next), relay_bytes(net::relay_room(code_of("GHJKMN"))));
    // A live code is passed over too.
    r.codes = {code_of("GHJKMN"), code_of("PQRSTU")};
    const ClientId third = r.create(v4(6));
    EXPECT_EQ(r.take_written(third), relay_bytes(net::relay_room(code_of("PQRSTU"))));

    // The quarantine runs from the end of the room, and the clock hasn't moved since, so this is
    // its last ms.
    r.at(r.now + r.limits.code_quarantine - 1);
    const ClientId late = r.open(v4(7));
    r.send(late, relay_bytes(net::relay_join(code_of("ABCDEF"))));
    EXPECT_EQ(r.take_written(late), refusal(RelayRefusal::code_used));
    // Its hour over, the code is unknown, and may be given again. (The
    // two rooms above still wait for their guests: their codes are live.)
    r.at(r.now + 1);
    EXPECT_EQ(r.hub.quarantined(), 0u);
    EXPECT_EQ(r.hub.stats().waiting, 2u);
    const ClientId later = r.open(v4(8));
    r.send(later, relay_bytes(net::relay_join(code_of("ABCDEF"))));
    EXPECT_EQ(r.take_written(later), refusal(RelayRefusal::unknown_code));
    r.codes = {code_of("ABCDEF")};
    const ClientId again = r.create(v4(9));
    EXPECT_EQ(r.take_written(again), relay_bytes(net::relay_room(code_of("ABCDEF"))));
}

TEST(RelayHub, ASourceOfCodesThatNeverFindsAFreeOneIsBusyNotAHang) {
    Relay r;
    r.codes.push_back(code_of("ZZZZZZ"));
    const ClientId first = r.create(v4(1));
    EXPECT_EQ(r.take_written(first), relay_bytes(net::relay_room(code_of("ZZZZZZ"))));
    // Every draw gives the code of the first room, which still lives. The hub has to give up after
    // some number of tries and answer busy; a loop until success would never return.
    const ClientId second = r.create(v4(2));  // ZZZZZZ every time
    EXPECT_EQ(r.take_written(second), refusal(RelayRefusal::busy));
}

TEST(RelayHub, PerAddressCountsComeBackAndAreForgotten) {
    Limits l;
    l.max_conns_per_address = 2;
    l.max_rooms_per_address = 1;
    Relay r(l);
    const ClientId a = r.open(v4(1));
    const ClientId b = r.open(v4(1));
    r.gone(a);
    const ClientId c = r.open(v4(1));
    EXPECT_FALSE(r.was_finished(c)) << "a closed connection still counted";
    // A refused connection is not counted while it closes.
    const ClientId refused = r.open(v4(1));
    EXPECT_EQ(r.take_written(refused), refusal(RelayRefusal::too_many));
    r.gone(b);
    // c is open and the refused one hasn't gone yet; d gets in only because the refused one takes
    // no place.
    const ClientId d = r.open(v4(1));
    EXPECT_FALSE(r.was_finished(d));

    r.codes = {code_of("AAAAAA"), code_of("BBBBBB")};
    r.send(c, relay_bytes(net::relay_create()));
    // c has used up the one room the address may make in a minute. The refused create draws no
    // code, so BBBBBB is still there for e at the end.
    r.send(d, relay_bytes(net::relay_create()));
    EXPECT_EQ(r.take_written(d), refusal(RelayRefusal::too_many));
    r.gone(c);
    r.gone(d);
    r.gone(refused);
    // The minute over, the address is forgotten, and may make a room again.
    r.at(r.now + 60'000);
    // With no connection left and no room made within the minute, nothing about the address needs
    // keeping, so its entry has to be gone and not merely at zero.
    EXPECT_EQ(r.hub.addresses(), 0u);
    const ClientId e = r.create(v4(1));
    EXPECT_EQ(r.take_written(e), relay_bytes(net::relay_room(code_of("BBBBBB"))));
}

TEST(RelayLimits, TokenBucketTable) {
    struct Case {
        // rate is in messages a second, times in ms. With 10 and 3, three of four at time 0 pass;
        // 100 ms later one is earned back, so one more passes. After 10 s a hundred would be
        // earned, but the bucket holds only 3. At 0.5 a second, 1000 ms earns half a message, so
        // the one at 2000 is the next to pass.
        double rate, burst;
        std::vector<Millis> times;  // one message at each
        std::vector<bool> taken;
    } cases[] = {
        {10, 3, {0, 0, 0, 0}, {true, true, true, false}},
        {10, 3, {0, 0, 0, 0, 100, 100}, {true, true, true, false, true, false}},
        {10, 3, {0, 0, 0, 10'000, 10'000, 10'000, 10'000}, {true, true, true, true, true, true, false}},
        {120, 240, {}, {}},
        {0.5, 1, {0, 1000, 2000, 3000}, {true, false, true, false}},
    };
    for (const Case& k : cases) {
        relay::TokenBucket b(k.rate, k.burst, 0);
        for (size_t i = 0; i < k.times.size(); ++i) EXPECT_EQ(b.take(k.times[i]), k.taken[i]) << "message " << i;
    }
    // 120 a second after a burst of 240: one second's worth at 60 a
    // second never runs dry, 121 in a second after the burst does.
    relay::TokenBucket steady(120, 240, 0);
    // The integer division spaces these 16 or 17 ms apart, which earns at least 1.92 back for each
    // one taken, so the bucket is full again by the next.
    for (int i = 0; i < 600; ++i) ASSERT_TRUE(steady.take(i * 1000 / 60)) << i;
    relay::TokenBucket flood(120, 240, 0);
    int taken = 0;
    for (int i = 0; i < 400; ++i) taken += flood.take(0);
    EXPECT_EQ(taken, 240);
}

TEST(RelayLimits, AddressesAsTheCapsCountThem) {
    struct Case {
        Address a, b;
        bool same;
    } cases[] = {
        {v4(1), v4(1), true},
        {v4(1), v4(2), false},
        {v6(1, 1), v6(1, 200), true},
        {v6(1, 1), v6(2, 1), false},
        {Address::ipv6({{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 0, 0, 1}}), v4(1), true},
        {Address::ipv6({{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 0, 0, 2}}), v4(1), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.a.text() + " " + k.b.text());
        EXPECT_EQ(k.a.counted() == k.b.counted(), k.same);
    }
    EXPECT_EQ(v4(7).text(), "10.0.0.7");
    EXPECT_EQ(v6(1, 2).text(), "2001:db8:0:1::2");
}

TEST(RelayLimits, RandomCodesAreOfTheAlphabetAndSpread) {
    std::set<std::string> seen;
    std::map<char, int> chars;
    for (int i = 0; i < 2000; ++i) {
        const net::Code c = net::new_code();
        ASSERT_TRUE(net::valid_code(c)) << net::code_text(c);
        seen.insert(net::code_text(c));
        for (char ch : c) ++chars[ch];
    }
    // 2000 of 887 million: a repeat would mean a broken source.
    EXPECT_EQ(seen.size(), 2000u);
    EXPECT_EQ(chars.size(), 31u);
    // 2000 codes of six characters are 12,000 in all, spread over 31. A bound of 200, about half
    // the mean, leaves chance plenty of room but catches a source that strongly neglects a
    // character.
    for (const auto& [ch, n] : chars) EXPECT_GT(n, 200) << ch;  // 387 expected
}

TEST(RelayHub, TheLogNamesRoomsBySerialNotByCode) {
    Relay r;
    auto [host, guest] = r.paired("K7MQ2X");
    r.gone(host);
    bool created = false, paired = false, ended = false;
    for (const std::string& line : r.log) {
        EXPECT_EQ(line.find("K7MQ2X"), std::string::npos) << line;
        created |= line.find("room 1 created") != std::string::npos;
        paired |= line.find("room 1 paired") != std::string::npos;
        ended |= line.find("room 1 ended") != std::string::npos;
    }
    EXPECT_TRUE(created && paired && ended);
    // The last argument lets codes into the log. This hub is used without the Relay helper, so its
    // orders are never taken; only the log line matters, and it goes into the same list as the
    // lines already checked.
    Hub verbose(Limits(), [] { return code_of("K7MQ2X"); }, [&](const std::string& s) { r.log.push_back(s); }, true);
    const ClientId c = verbose.open(v4(1), 0);
    const Bytes create = relay_bytes(net::relay_create());
    verbose.receive(c, create.data(), create.size(), 0);
    EXPECT_NE(r.log.back().find("K7MQ2X"), std::string::npos) << r.log.back();
}

}  // namespace
