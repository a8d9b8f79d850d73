/*
 * Brings two machines to one seed and one input delay before play. On the host, each poll accepts
 * callers, judges a caller's first message and moves the first fitting one from callers_ to
 * guest_; the guest is then pinged one number at a time until there are enough round trips to
 * choose a delay and send the welcome. Losing the guest before that resets the measurement, so
 * another caller can be taken. The guest greets on its first poll, answers pings, and stops at the
 * welcome or the first failure.
 */
#include "handshake.h"

#include <algorithm>

namespace net {

namespace {

// The MessageLink keeps a reference to the Link, not to the Connection. The Link stays at its heap
// address, so a Connection can be moved around without breaking that reference.
Connection connection_of(std::unique_ptr<Link> link) {
    Connection c;
    c.link = std::move(link);
    c.messages.reset(new MessageLink(*c.link));
    return c;
}

// The refusal a greeting earns, if any.
bool refusal_for(const Hello& h, const Identity& me, Refusal* why) {
    // The first mismatch wins, so a guest wrong in several ways hears about the version before the
    // build or the code. *why is written only when the result is true.
    if (h.version != protocol_version) *why = Refusal::version;
    else if (h.build != me.build) *why = Refusal::build;
    else if (h.code != me.code) *why = Refusal::code;
    else return false;
    return true;
}

const uint64_t frame_us = 16667;

}  // namespace

int delay_for(int rtt_ms) {
    // A negative round trip counts as 0. For 100 ms the one-way time is 50000 us, which rounds up
    // to 3 frames, and the result is 4; for 0 ms the sum is 1, which is raised to 2.
    const uint64_t one_way_us = static_cast<uint64_t>(std::max(0, rtt_ms)) * 1000 / 2;
    const int frames = static_cast<int>((one_way_us + frame_us - 1) / frame_us);
    return std::min(60, std::max(2, frames + 1));
}

HostHandshake::HostHandshake(Acceptor& acceptor, const Identity& me, uint32_t seed)
    : acceptor_(acceptor), me_(me), seed_(seed) {}

void HostHandshake::take_callers(uint64_t now_ms) {
    while (std::unique_ptr<Link> link = acceptor_.accept_link()) {
        // Anyone can connect: beyond a few waiting to greet, a newcomer is
        // let go at once rather than held.
        if (callers_.size() >= most_waiting) continue;
        callers_.push_back(Caller{connection_of(std::move(link)), now_ms});
    }
}

// The inbox is read before the link's state is looked at, so a greeting that arrived just before
// the link closed is still judged. Only the first message matters: whatever it is, the caller is
// finished with.
bool HostHandshake::hear(Caller& caller, uint64_t now_ms) {
    MessageLink& m = *caller.c.messages;
    const bool open = m.poll();
    if (!m.inbox().empty()) {
        const Message first = m.inbox().front();
        m.inbox().pop_front();
        if (first.type != Type::hello) {
            say("a connection that did not greet as a game does was closed");
            return true;
        }
        Refusal why{};
        // With a guest already held, refusal_for is not called at all; why is then set to taken
        // below, whatever the greeting said.
        if (!welcomed_ && !guest_.link && !refusal_for(first.hello, me_, &why)) {
            // Moving the whole connection keeps any messages already decoded behind the greeting.
            // poll() then erases the emptied caller.
            guest_ = std::move(caller.c);
            return true;
        }
        if (welcomed_ || guest_.link) why = Refusal::taken;
        m.send(refuse(why));
        say(std::string("refused a guest: ") + refusal_text(why));
        return true;
    }
    if (!open) {
        // Matches the prefix that MessageLink::poll gives undecodable bytes; rewording it there
        // would send those peers to the other line.
        say(m.why().find("the peer sent") == 0 ? "a connection that did not greet as a game does was closed"
                                                : "a connection closed before it greeted");
        return true;
    }
    if (now_ms - caller.since_ms > greeting_ms) {
        say("a connection that did not greet in time was closed");
        return true;
    }
    return false;
}

// Clears all the guest's measurements with it, so the next guest starts again at ping 1 and hear()
// can accept one.
void HostHandshake::drop_guest(const std::string& line) {
    say(line);
    guest_ = Connection{};
    round_trips_.clear();
    ping_out_ = false;
    rtt_ms_ = 0;
}

void HostHandshake::measure(uint64_t now_ms) {
    MessageLink& m = *guest_.messages;
    // The reason is copied into the argument before drop_guest destroys the MessageLink that m
    // refers to. The same holds for the failed welcome below.
    if (!m.poll()) return drop_guest("the guest left before the game began: " + m.why());
    while (!m.inbox().empty()) {
        const Message msg = m.inbox().front();
        m.inbox().pop_front();
        // Only the answer to the ping out counts; a guest sends nothing else
        // before it is welcomed.
        if (ping_out_ && msg.type == Type::pong && msg.number == static_cast<uint32_t>(round_trips_.size() + 1)) {
            round_trips_.push_back(static_cast<int>(now_ms - ping_sent_ms_));
            ping_out_ = false;
        }
    }
    if (round_trips_.size() == static_cast<size_t>(pings)) {
        // The slowest of the round trips but one: the delay must cover the
        // link's jitter, not its best moment, yet not one hitch for the
        // whole game (a guest's window opening as a ping comes).
        std::vector<int> sorted = round_trips_;
        std::sort(sorted.begin(), sorted.end());
        // Round trips of 30, 31, 29, 80 and 32 ms sort to 29, 30, 31, 32, 80, and 32 is taken.
        // This needs at least two pings.
        rtt_ms_ = sorted[sorted.size() - 2];
        delay_ = delay_for(rtt_ms_);
        Welcome w;
        w.build = me_.build;
        w.seed = seed_;
        w.delay = static_cast<uint8_t>(delay_);
        welcomed_ = m.send(welcome(w));
        if (!welcomed_) drop_guest("the guest left before the game began: " + m.why());
        return;
    }
    // One ping is out at a time, numbered from 1. The next leaves in the same poll that read the
    // last answer, and each has greeting_ms of its own to be answered.
    if (!ping_out_) {
        ping_out_ = true;
        ping_sent_ms_ = now_ms;
        m.send(ping(static_cast<uint32_t>(round_trips_.size() + 1)));
    } else if (now_ms - ping_sent_ms_ > greeting_ms) {
        drop_guest("the guest stopped answering before the game began");
    }
}

// The order lets a caller be accepted, heard and pinged within one poll if its greeting is already
// there.
void HostHandshake::poll(uint64_t now_ms) {
    take_callers(now_ms);
    for (size_t i = 0; i < callers_.size();) {
        if (hear(callers_[i], now_ms))
            callers_.erase(callers_.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    if (guest_.link && !welcomed_) measure(now_ms);
}

void HostHandshake::refuse_newcomers(uint64_t now_ms) { poll(now_ms); }

// Leaves guest_ empty but welcomed_ set, and it is welcomed_ that makes later polls answer
// newcomers with taken and skip measuring.
Connection HostHandshake::take_guest() { return std::move(guest_); }

std::vector<std::string> HostHandshake::take_lines() {
    std::vector<std::string> out;
    out.swap(lines_);
    return out;
}

GuestHandshake::GuestHandshake(std::unique_ptr<Link> link, const Identity& me)
    : host_(connection_of(std::move(link))), me_(me) {}

void GuestHandshake::poll(uint64_t now_ms) {
    if (done_ || failed()) return;
    MessageLink& m = *host_.messages;
    // The greeting goes out once, on the first poll, and the welcome_ms allowance runs from then
    // rather than from construction.
    if (!greeted_) {
        Hello h;
        h.build = me_.build;
        h.code = me_.code;
        greeted_ = true;
        since_ms_ = now_ms;
        if (!m.send(hello(h))) {
            why_ = "the host could not be reached: " + m.why();
            return;
        }
    }
    const bool open = m.poll();
    // Stops at the welcome, so messages that came behind it stay in the inbox and leave with
    // take_host().
    while (!m.inbox().empty() && !done_) {
        const Message msg = m.inbox().front();
        m.inbox().pop_front();
        if (msg.type == Type::ping) {
            m.send(pong(msg.number));
        } else if (msg.type == Type::refuse) {
            why_ = std::string("the host refused: ") + refusal_text(msg.refusal);
            return;
        } else if (msg.type == Type::welcome) {
            if (msg.welcome.version != protocol_version || msg.welcome.build != me_.build) {
                why_ = std::string("the host refused: ") + refusal_text(Refusal::build);
                return;
            }
            // The same range delay_for keeps to; anything else ends the handshake.
            if (msg.welcome.delay < 2 || msg.welcome.delay > 60) {
                why_ = "the host asked for an input delay of " + std::to_string(msg.welcome.delay) + " frames";
                return;
            }
            seed_ = msg.welcome.seed;
            delay_ = msg.welcome.delay;
            done_ = true;
        } else {
            why_ = "the host spoke out of turn";
            return;
        }
    }
    // Checked before the link's state, so a welcome read just before the link closed still counts.
    if (done_) return;
    if (!open) {
        why_ = "the host closed the link: " + m.why();
    } else if (now_ms - since_ms_ > welcome_ms) {
        why_ = "the host did not answer within " + std::to_string(welcome_ms / 1000) + " s";
    }
}

Connection GuestHandshake::take_host() { return std::move(host_); }

}  // namespace net
