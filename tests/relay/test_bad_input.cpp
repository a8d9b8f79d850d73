// Bad input, one case at a time, each beside a room at play (two desktop
// clients on 127.0.0.1 sending 60 messages a second each): the case gets
// what it earns, and the room loses nothing and is not held up.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "live_relay.h"

namespace {

using namespace relay_test;
using Kind = Client::Kind;
using Clock = std::chrono::steady_clock;

Bytes refusal(net::RelayRefusal why) {
    Bytes out;
    net::encode_relay(net::relay_refused(why), out);
    return out;
}

// A room at play beside each case: both members send a numbered message
// every 1/60 s with the time it was sent, and check every one they get.
class LiveRoom {
public:
    // Pairs on the calling thread, so ok() can be asked as soon as this returns. When pairing
    // fails no thread starts, and problem_ keeps the reason for stop() to hand back.
    explicit LiveRoom(unsigned port) {
        std::string why;
        pair_ = pair_up(port, Kind::desktop, Kind::desktop, &why);
        if (!pair_.host) {
            problem_ = why;
            return;
        }
        thread_ = std::thread([this] { play(); });
    }
    // Joining here matters when a test returns early: a std::thread destroyed while still joinable
    // ends the process, and play() uses this object's members.
    ~LiveRoom() { stop(); }
    bool ok() const { return pair_.host != nullptr; }

    // Stops sending, waits for what is on its way, and says what went wrong.
    std::string stop() {
        // A second call, such as the destructor's after the test's own, finds nothing to join and
        // returns the same answer.
        if (thread_.joinable()) {
            stopping_ = true;
            thread_.join();
        }
        return problem_;
    }
    // The counters are plain numbers that play() writes without a lock, so sent() and worst_ms()
    // may be asked only after stop() has joined the thread.
    int sent() const { return sent_[0] + sent_[1]; }
    double worst_ms() const { return worst_ms_; }

private:
    // Builds a message that can be rebuilt from its own contents: bytes 0 to 3 hold seq, 8 to 15
    // the send time in nanoseconds, and 16 to 23 a pattern from seq. For seq 1 the pattern runs
    // 47, 48 up to 54. Both ends are in this process, so native byte order will do.
    static Bytes message(int seq, Clock::time_point at) {
        Bytes payload(24);
        const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
        std::memcpy(payload.data(), &seq, sizeof seq);
        std::memcpy(payload.data() + 8, &ns, sizeof ns);
        for (size_t i = 16; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(seq * 31 + i);
        return game_message(6, payload);
    }

    // One thread sends and reads for both members, so the counts need no lock. It leaves at the
    // first fault with the reason in problem_.
    void play() {
        Client* side[2] = {pair_.host.get(), pair_.guest.get()};
        const auto start = Clock::now();
        auto next_send = start;
        Clock::time_point drain_until{};
        for (;;) {
            const auto now = Clock::now();
            if (!stopping_ && now >= next_send) {
                for (int s = 0; s < 2; ++s) {
                    if (!side[s]->send(message(sent_[s], now))) {
                        problem_ = "a member could not send";
                        return;
                    }
                    ++sent_[s];
                }
                // The schedule moves by a fixed step from the last due time and not from now, so a
                // pass that runs late is made up by the passes after it.
                next_send += std::chrono::microseconds(16'667);
            }
            if (stopping_ && drain_until == Clock::time_point{}) drain_until = now + std::chrono::seconds(3);
            for (int s = 0; s < 2; ++s) {
                while (auto m = side[s]->next(milliseconds(0))) {
                    // What side s reads was sent by the other side, so got_ is counted by sender
                    // and lines up with sent_: got_[0] is what the guest received from the host.
                    const int from = 1 - s;
                    const Clock::time_point arrived = Clock::now();
                    int seq = -1;
                    int64_t ns = 0;
                    if (m->payload.size() == 24) {
                        std::memcpy(&seq, m->payload.data(), sizeof seq);
                        std::memcpy(&ns, m->payload.data() + 8, sizeof ns);
                    }
                    // got_[from] is the next number due, so a lost, repeated or reordered message
                    // fails here. Building the message again from the seq and time it carries then
                    // catches a changed type, length or pattern byte.
                    if (seq != got_[from] ||
                        m->bytes() != message(seq, Clock::time_point(std::chrono::nanoseconds(ns)))) {
                        problem_ = "message " + std::to_string(got_[from]) + " from side " + std::to_string(from) +
                                   " arrived changed or out of order";
                        return;
                    }
                    ++got_[from];
                    const double ms = std::chrono::duration<double, std::milli>(
                                          arrived - Clock::time_point(std::chrono::nanoseconds(ns)))
                                          .count();
                    worst_ms_ = std::max(worst_ms_, ms);
                }
                if (side[s]->closed()) {
                    problem_ = "the relay closed a member of the live room";
                    return;
                }
            }
            if (stopping_ && got_[0] == sent_[0] && got_[1] == sent_[1]) return;
            if (stopping_ && Clock::now() > drain_until) {
                problem_ = "lost messages: " + std::to_string(sent_[0] - got_[0]) + " and " +
                           std::to_string(sent_[1] - got_[1]);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    Pair pair_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::string problem_;
    int sent_[2] = {0, 0};
    int got_[2] = {0, 0};
    double worst_ms_ = 0;
};

// The cases share one relay and one log, started once for the suite. They therefore connect from
// addresses other than the live room's, so that their connections don't use up its per-address
// limits, and those that read the log look for different reasons.
class RelayBadInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One case holds a thousand sockets open in this process. Raising the limit before the
        // relay starts passes it on to the child too.
        raise_file_limit();
        relay_ = new LiveRelay({"--handshake-timeout", "2", "--send-queue", "16384", "--max-rooms-per-address", "200",
                                "--stats", "0"});
    }
    static void TearDownTestSuite() { delete relay_; }
    static LiveRelay* relay_;
};
LiveRelay* RelayBadInput::relay_ = nullptr;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct BadCase {
    const char* name;  // and what the relay does
    std::function<void(unsigned port, LiveRelay& relay)> run;
};

const BadCase bad_cases[] = {
    {"garbage before the handshake: closed at once, without a word",
     [](unsigned port, LiveRelay&) {
         const int fd = connect_from("127.0.0.2", port);
         ASSERT_GE(fd, 0);
         // The first byte decides: 0x16 begins neither a relay request (0x40 or 0x41) nor an HTTP
         // request ('G' or 'H').
         const uint8_t hello[] = {0x16, 0x03, 0x01, 0x02, 0x00, 0x01, 0x00, 0x01, 0xFC, 0x03, 0x03};
         ASSERT_EQ(send(fd, hello, sizeof hello, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof hello));
         bool closed = false;
         const auto t = Clock::now();
         EXPECT_TRUE(read_until_closed(fd, milliseconds(3000), &closed).empty());
         EXPECT_TRUE(closed);
         // One second lies well under the 2 s handshake timeout, so a close by that timeout can't
         // pass for this one.
         EXPECT_LT(seconds_since(t), 1.0) << "held until a timeout instead of closed at once";
         close(fd);
     }},
    {"a message longer than --max-message: its sender dropped, the other closed",
     [](unsigned port, LiveRelay& relay) {
         std::string why;
         Pair p = pair_up(port, Kind::desktop, Kind::web, &why, "127.0.0.3");
         ASSERT_TRUE(p.host) << why;
         // Both go in one send: the second has 257 payload bytes, one over the 256 the relay
         // passes on, and the guest must still get the good one.
         ASSERT_TRUE(p.host->send(game_message(6, {1}) + game_message(6, Bytes(257, 0xAB))));
         EXPECT_TRUE(p.host->closed_within(milliseconds(3000)));
         auto first = p.guest->next();
         ASSERT_TRUE(first.has_value());
         EXPECT_EQ(first->bytes(), game_message(6, {1}));
         EXPECT_TRUE(p.guest->closed_within(milliseconds(4000)));
         EXPECT_NE(relay.log().find("dropped: a message longer than the relay passes on"), std::string::npos);
     }},
    {"a request's first byte, then nothing: refused as a bad request at the handshake timeout",
     [](unsigned port, LiveRelay&) {
         auto c = desktop(port, "127.0.0.4");
         ASSERT_TRUE(c);
         const auto t = Clock::now();
         // 0x40 alone begins a create request, so the relay has to wait for the rest and, unlike
         // with garbage, answers when it doesn't come.
         ASSERT_TRUE(c->send({0x40}));
         auto got = c->next(milliseconds(5000));
         ASSERT_TRUE(got.has_value());
         EXPECT_EQ(got->bytes(), refusal(net::RelayRefusal::bad_request));
         EXPECT_GT(seconds_since(t), 1.5) << "refused before the handshake timeout (2 s)";
         EXPECT_TRUE(c->closed_within(milliseconds(3000)));
     }},
    {"an upgrade's headers a byte at a time: closed at the handshake timeout",
     [](unsigned port, LiveRelay&) {
         const int fd = connect_from("127.0.0.5", port);
         ASSERT_GE(fd, 0);
         // These 108 bytes at one per 250 ms would take 27 s. The case passes only if the timeout
         // runs on while bytes keep coming, and is not started anew by each.
         const std::string request = "GET /relay HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                     "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n\r\n";
         const auto t = Clock::now();
         bool closed = false;
         for (size_t i = 0; i < request.size() && !closed; ++i) {
             if (send(fd, &request[i], 1, MSG_NOSIGNAL) != 1) break;
             EXPECT_TRUE(read_until_closed(fd, milliseconds(250), &closed).empty());
         }
         if (!closed) read_until_closed(fd, milliseconds(3000), &closed);
         EXPECT_TRUE(closed);
         EXPECT_GT(seconds_since(t), 1.5);
         EXPECT_LT(seconds_since(t), 4.0);
         close(fd);
     }},
    {"a flood past the rate: its sender dropped after its burst, the other closed",
     [](unsigned port, LiveRelay& relay) {
         std::string why;
         Pair p = pair_up(port, Kind::web, Kind::desktop, &why, "127.0.0.6");
         ASSERT_TRUE(p.host) << why;
         // A hundred messages to a WebSocket message, ten at once.
         for (int k = 0; k < 10; ++k) {
             Bytes flood;
             for (int i = 0; i < 100; ++i) flood = flood + game_message(5, {static_cast<uint8_t>(i), 0, 0, 0});
             if (!p.host->send(flood)) break;
         }
         int passed = 0;
         while (p.guest->next(milliseconds(3000))) ++passed;
         EXPECT_TRUE(p.guest->closed());
         // The burst (240) and the little the rate earns back meanwhile.
         EXPECT_GE(passed, 240);
         EXPECT_LT(passed, 260);
         EXPECT_TRUE(p.host->closed_within(milliseconds(3000)));
         EXPECT_NE(relay.log().find("dropped: more messages than the rate allows"), std::string::npos);
     }},
    {"a guest that never reads: dropped at the send queue's limit, its room ended, the host closed",
     [](unsigned port, LiveRelay& relay) {
         std::string why;
         // The guest's 4096-byte receive buffer soon fills as nobody reads it, so the backlog
         // moves back into the relay's send queue.
         Pair p = pair_up(port, Kind::desktop, Kind::desktop, &why, "127.0.0.7", 4096);
         ASSERT_TRUE(p.host) << why;
         const Bytes big = game_message(6, Bytes(256, 0x5A));
         // Within the rate: a burst of 200, then 100 a second.
         Bytes burst;
         for (int i = 0; i < 200; ++i) burst = burst + big;
         ASSERT_TRUE(p.host->send(burst));
         const auto t = Clock::now();
         while (!p.host->closed() && seconds_since(t) < 10) {
             // Ten messages, then up to 100 ms of waiting, make about 100 a second. That keeps the
             // host under its own rate limit, so the guest is what ends the room.
             if (!p.host->send(big + big + big + big + big + big + big + big + big + big)) break;
             p.host->closed_within(milliseconds(100));
         }
         EXPECT_TRUE(p.host->closed_within(milliseconds(3000)));
         EXPECT_NE(relay.log().find("dropped: stopped reading"), std::string::npos);
     }},
    {"a thousand connections from one address: all but --max-conns-per-address refused as too many",
     [](unsigned port, LiveRelay&) {
         std::vector<int> fds;
         for (int i = 0; i < 1000; ++i) {
             const int fd = connect_from("127.0.0.8", port);
             ASSERT_GE(fd, 0) << "connection " << i;
             fds.push_back(fd);
         }
         // Each refused one is told so and closed; the others wait for
         // their request.
         std::vector<Bytes> got(fds.size());
         std::vector<bool> closed(fds.size(), false);
         const auto until = Clock::now() + milliseconds(1000);
         while (Clock::now() < until) {
             std::vector<pollfd> polls;
             for (int fd : fds) polls.push_back({fd, POLLIN, 0});
             if (poll(polls.data(), polls.size(), 50) <= 0) continue;
             for (size_t i = 0; i < fds.size(); ++i) {
                 if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR)) || closed[i]) continue;
                 uint8_t buf[64];
                 const ssize_t n = recv(fds[i], buf, sizeof buf, 0);
                 if (n <= 0) closed[i] = true;
                 else got[i].insert(got[i].end(), buf, buf + n);
             }
         }
         int refused = 0, waiting = 0, other = 0;
         for (size_t i = 0; i < fds.size(); ++i) {
             if (got[i] == refusal(net::RelayRefusal::too_many) && closed[i]) ++refused;
             else if (got[i].empty() && !closed[i]) ++waiting;
             else ++other;
             close(fds[i]);
         }
         // The fixture doesn't pass --max-conns-per-address, so 32 is the relay's default and 968
         // are refused. A new default has to be entered here as well.
         EXPECT_EQ(refused, 1000 - 32);
         EXPECT_EQ(waiting, 32);
         EXPECT_EQ(other, 0);
     }},
    {"a wrong code: refused as unknown",
     [](unsigned port, LiveRelay&) {
         auto c = desktop(port, "127.0.0.9");
         ASSERT_TRUE(c && c->send(join_bytes({{'W', 'R', 'N', 'G', '2', '3'}})));
         auto got = c->next();
         ASSERT_TRUE(got.has_value());
         EXPECT_EQ(got->bytes(), refusal(net::RelayRefusal::unknown_code));
         EXPECT_TRUE(c->closed_within(milliseconds(3000)));
     }},
    {"a third client: refused as the room is full, the two play on",
     [](unsigned port, LiveRelay&) {
         std::string why;
         Pair p = pair_up(port, Kind::desktop, Kind::desktop, &why, "127.0.0.10");
         ASSERT_TRUE(p.host) << why;
         auto third = web(port, "127.0.0.11").client;
         ASSERT_TRUE(third && third->send(join_bytes(p.code)));
         auto got = third->next();
         ASSERT_TRUE(got.has_value());
         EXPECT_EQ(got->bytes(), refusal(net::RelayRefusal::room_full));
         EXPECT_TRUE(third->closed_within(milliseconds(3000)));
         // The host's next message has to be this ping, which shows both that the room lives and
         // that nothing of the third client's reached it.
         ASSERT_TRUE(p.guest->send(game_message(4, {1, 2, 3, 4})));
         auto ping = p.host->next();
         ASSERT_TRUE(ping.has_value());
         EXPECT_EQ(ping->bytes(), game_message(4, {1, 2, 3, 4}));
     }},
    {"a WebSocket from a foreign origin, or none: 403 before the upgrade",
     [](unsigned port, LiveRelay&) {
         EXPECT_EQ(web(port, "127.0.0.12", "https://evil.example").status, 403);
         // An empty string sends no Origin header at all, while leaving the argument out would
         // send the relay's own origin.
         EXPECT_EQ(web(port, "127.0.0.12", std::string()).status, 403);
         // The host is right and only the port differs, so the port has to count in the
         // comparison.
         EXPECT_EQ(web(port, "127.0.0.12", "http://127.0.0.1:1").status, 403);
     }},
};

TEST_F(RelayBadInput, EachCaseBesideALiveRoom) {
    ASSERT_TRUE(relay_->ok()) << relay_->log();
    for (const BadCase& k : bad_cases) {
        SCOPED_TRACE(k.name);
        LiveRoom room(relay_->port());
        ASSERT_TRUE(room.ok()) << room.stop() << relay_->log();
        // Play a moment first, so the case lands in the middle of a game.
        std::this_thread::sleep_for(milliseconds(200));
        k.run(relay_->port(), *relay_);
        std::this_thread::sleep_for(milliseconds(200));
        const std::string problem = room.stop();
        EXPECT_EQ(problem, "");
        // The two pauses alone give 400 ms of play: 24 messages a side at 60 a second, 48 in all.
        // More than 40 leaves some slack and shows the room was really playing.
        EXPECT_GT(room.sent(), 40);
        EXPECT_LT(room.worst_ms(), 200.0) << "the live room's worst forward time";
        std::printf("  [bad input] %s: the live room got all %d messages, worst %.1f ms\n", k.name, room.sent(),
                    room.worst_ms());
    }
}

}  // namespace
