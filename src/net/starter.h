// How an online game begins, whichever way the two players meet: one
// hosting and the other joining it straight, or both through a relay, one
// making a room and the other joining it by its code. Stepped by poll()
// with the time in milliseconds, it never waits, so the desktop's waiting
// screens and a page's animation frames drive it alike; it says what the
// screen shows meanwhile, and hands on the peer once the game's handshake
// (handshake.h) is done.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "handshake.h"
#include "lockstep.h"
#include "relay_client.h"
#include "tcp.h"

namespace net {

enum class Way { host, join, relay_create, relay_join };

// What a started game plays with.
struct Ready {
    Side side = Side::host;
    Connection peer;
    int delay = 0;
    int rtt = 0;  // the round trip the delay covers (host)
    uint32_t seed = 0;
    // A host's handshake, which through the game tells newcomers the host
    // has its guest, and what it listens on.
    std::unique_ptr<Acceptor> acceptor;
    std::unique_ptr<HostHandshake> handshake;
};

class Starter {
public:
    // Hosting straight: listening on `acceptor` (port `port`, this machine's
    // `addresses` shown for the guest to type), with the session's code.
    static std::unique_ptr<Starter> host(std::unique_ptr<Acceptor> acceptor, uint16_t port,
                                         const std::vector<std::string>& addresses, const Code& code,
                                         uint64_t build, uint32_t seed);
    // Joining a host straight, over a link to it.
    static std::unique_ptr<Starter> join(std::unique_ptr<Link> link, const Code& code, uint64_t build);
    // Through a relay (`relay` as the player gave it, for the screen): a new
    // room when `code` is null (this side hosts, with `seed`), else the room
    // of that code.
    static std::unique_ptr<Starter> relay(std::unique_ptr<Link> link, const std::string& relay, const Code* code,
                                          uint64_t build, uint32_t seed);

    void poll(uint64_t now_ms);
    // The game may begin: the handshake is over and, on a host, its
    // guest's welcome has had time to land (half a typical round trip), so
    // that the two start together rather than the host running ahead and
    // waiting on the guest's keys frame after frame for the whole game.
    bool done() const { return done_; }
    bool failed() const { return !why_.empty(); }
    const std::string& why() const { return why_; }
    // Whether the relay refused (its reason in why()).
    bool refused_by_relay() const { return relay_ && relay_->refused(); }
    Way way() const { return way_; }
    // The session's code, once there is one (a relay's room comes after a
    // round trip); empty before.
    std::string code() const;

    // The line a script waits for on stdout, once: `host port N code X`
    // as soon as a host listens, `relay code X` once its room is made.
    // Empty when there is none new.
    std::string take_announcement();
    // What happened that the log should keep (refused callers), oldest first.
    std::vector<std::string> take_log_lines();
    // The screen's lines (UTF-8) for where the start is now.
    std::vector<std::string> lines() const;

    Ready take_ready();

private:
    explicit Starter(Way way) : way_(way) {}
    void begin_host(std::unique_ptr<Acceptor> acceptor);
    // The relay, then the game's handshake, until the two have met.
    void meet(uint64_t now_ms);

    Way way_;
    uint64_t build_ = 0;
    uint32_t seed_ = 0;
    Code code_{};
    bool have_code_ = false;
    uint16_t port_ = 0;
    std::vector<std::string> addresses_;
    std::string relay_address_;
    std::unique_ptr<RelayClient> relay_;
    Ready ready_;
    std::unique_ptr<GuestHandshake> guest_;
    bool guest_came_ = false;  // a host's guest is greeting or measured
    bool met_ = false;         // the handshake is over
    uint64_t play_at_ms_ = 0;  // and the game begins then
    bool done_ = false;
    std::string announcement_;
    std::vector<std::string> log_;
    std::string why_;
};

}  // namespace net
