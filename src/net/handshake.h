// How two machines agree to play: the guest greets the host with the
// protocol's version, its build's fingerprint and the session code; the host
// refuses a stranger (with the reason, so both sides can say it), measures
// the round trip to the guest it takes, and welcomes it with the dice's seed
// and the input delay. Only one guest is taken; whoever comes after is told
// the host has one.
//
// Both sides are stepped by poll() with the time in milliseconds from a
// clock of the caller's (tests give their own), and never wait.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link.h"

namespace net {

// What a side must agree on with the other.
struct Identity {
    uint64_t build = 0;  // the fingerprint of this build's frames
    Code code{};         // the session's code
};

// Frames between reading a key and its effect for a round trip of `rtt_ms`:
// half the round trip, in whole frames, and one more for the frame under
// way; at least 2, at most 60.
int delay_for(int rtt_ms);

class HostHandshake {
public:
    HostHandshake(Acceptor& acceptor, const Identity& me, uint32_t seed);
    void poll(uint64_t now_ms);
    // The guest has been welcomed: its link, the delay and the round trip.
    bool done() const { return welcomed_; }
    Connection take_guest();
    // After the guest is taken: whoever else comes is told so.
    void refuse_newcomers(uint64_t now_ms);
    int delay() const { return delay_; }
    // The round trip the delay covers: the slowest of the pings but one.
    int rtt_ms() const { return rtt_ms_; }
    // Whether a ping awaits its answer.
    bool ping_out() const { return ping_out_; }
    // Every ping's round trip so far, in order.
    const std::vector<int>& round_trips() const { return round_trips_; }
    // What happened that the host's player should read (refusals), oldest
    // first; taking them empties the list.
    std::vector<std::string> take_lines();

    // How long a connection has to greet, how many pings measure the round
    // trip, and how many connections may wait to greet at once.
    static constexpr uint64_t greeting_ms = 5000;
    static constexpr int pings = 5;
    static constexpr size_t most_waiting = 8;

private:
    struct Caller {
        Connection c;
        uint64_t since_ms;
    };
    void take_callers(uint64_t now_ms);
    // True when the caller is finished with (taken, refused or gone).
    bool hear(Caller& c, uint64_t now_ms);
    void measure(uint64_t now_ms);
    void drop_guest(const std::string& line);
    void say(const std::string& line) { lines_.push_back(line); }

    Acceptor& acceptor_;
    Identity me_;
    uint32_t seed_;
    std::vector<Caller> callers_;
    Connection guest_;
    std::vector<int> round_trips_;
    bool ping_out_ = false;
    uint64_t ping_sent_ms_ = 0;
    int rtt_ms_ = 0;
    int delay_ = 0;
    bool welcomed_ = false;
    std::vector<std::string> lines_;
};

class GuestHandshake {
public:
    GuestHandshake(std::unique_ptr<Link> link, const Identity& me);
    void poll(uint64_t now_ms);
    bool done() const { return done_; }
    bool failed() const { return !why_.empty(); }
    // Why the host refused or could not be heard.
    const std::string& why() const { return why_; }
    Connection take_host();
    uint32_t seed() const { return seed_; }
    int delay() const { return delay_; }

    // How long the host has to welcome this guest.
    static constexpr uint64_t welcome_ms = 10000;

private:
    Connection host_;
    Identity me_;
    bool greeted_ = false;
    uint64_t since_ms_ = 0;
    bool done_ = false;
    uint32_t seed_ = 0;
    int delay_ = 0;
    std::string why_;
};

}  // namespace net
