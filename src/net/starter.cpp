/*
 * Takes an online game from first contact to a handshaken peer in short steps that never wait.
 * host(), join() and relay() each set up a way to meet, and poll() then runs meet() until met_ is
 * set and holds back until play_at_ms_. With a relay, meet() first works through relay_, then puts
 * the game's handshake on the same link. What the game needs gathers in ready_ until take_ready()
 * moves it out, and a filled why_ ends the start for good.
 */
#include "starter.h"

#include <algorithm>

namespace net {

std::unique_ptr<Starter> Starter::host(std::unique_ptr<Acceptor> acceptor, uint16_t port,
                                       const std::vector<std::string>& addresses, const Code& code, uint64_t build,
                                       uint32_t seed) {
    std::unique_ptr<Starter> s(new Starter(Way::host));
    s->build_ = build;
    s->seed_ = seed;
    s->code_ = code;
    s->have_code_ = true;
    s->port_ = port;
    s->addresses_ = addresses;
    s->announcement_ = "host port " + std::to_string(port) + " code " + code_text(code);
    s->begin_host(std::move(acceptor));
    return s;
}

std::unique_ptr<Starter> Starter::join(std::unique_ptr<Link> link, const Code& code, uint64_t build) {
    std::unique_ptr<Starter> s(new Starter(Way::join));
    s->build_ = build;
    s->code_ = code;
    s->have_code_ = true;
    s->guest_.reset(new GuestHandshake(std::move(link), Identity{build, code}));
    return s;
}

// The seed is stored whichever way is taken, but only begin_host() reads it; a side joining a room
// takes the host's seed from its handshake.
std::unique_ptr<Starter> Starter::relay(std::unique_ptr<Link> link, const std::string& relay, const Code* code,
                                        uint64_t build, uint32_t seed) {
    std::unique_ptr<Starter> s(new Starter(code ? Way::relay_join : Way::relay_create));
    s->build_ = build;
    s->seed_ = seed;
    s->relay_address_ = relay;
    if (code) {
        s->code_ = *code;
        s->have_code_ = true;
    }
    s->relay_.reset(new RelayClient(std::move(link), code));
    return s;
}

// The acceptor goes into ready_ before the handshake is made, since the handshake is built on
// *ready_.acceptor. Both then travel together in ready_.
void Starter::begin_host(std::unique_ptr<Acceptor> acceptor) {
    ready_.side = Side::host;
    ready_.seed = seed_;
    ready_.acceptor = std::move(acceptor);
    ready_.handshake.reset(new HostHandshake(*ready_.acceptor, Identity{build_, code_}, seed_));
}

void Starter::poll(uint64_t now_ms) {
    if (done_ || failed()) return;
    if (!met_) meet(now_ms);
    // A start that has met and has no time left to wait is done within the same poll, as a guest's
    // is.
    if (met_ && !failed() && now_ms >= play_at_ms_) done_ = true;
}

void Starter::meet(uint64_t now_ms) {
    if (relay_) {
        relay_->poll(now_ms);
        // relay_ is kept on failure, so refused_by_relay() can still ask it.
        if (relay_->failed()) {
            why_ = relay_->why();
            return;
        }
        // have_code_ lets this happen once, and never on a joining side, which had its code from
        // the start.
        if (relay_->has_room() && !have_code_) {
            code_ = relay_->code();
            have_code_ = true;
            announcement_ = "relay code " + code_text(code_);
        }
        if (!relay_->paired()) return;
        // Paired: from here the game's own handshake, as between two
        // machines, over the relay's link.
        std::unique_ptr<Link> link = relay_->take_link();
        // With relay_ empty, later polls go straight to the handshake, and the one made below gets
        // its first poll in this same call.
        relay_.reset();
        if (way_ == Way::relay_create) {
            begin_host(std::unique_ptr<Acceptor>(new OneLinkAcceptor(std::move(link))));
        } else {
            guest_.reset(new GuestHandshake(std::move(link), Identity{build_, code_}));
        }
    }
    if (ready_.handshake) {
        HostHandshake& h = *ready_.handshake;
        h.poll(now_ms);
        std::vector<std::string> said = h.take_lines();
        guest_came_ = h.ping_out() || !h.round_trips().empty();
        // Through a relay the one guest who came is the only one there will
        // be: a guest refused or gone ends the room, and this start with it.
        if (way_ == Way::relay_create && !said.empty() && !h.done()) {
            why_ = said.front();
            return;
        }
        for (std::string& line : said) log_.push_back(std::move(line));
        if (!h.done()) return;
        ready_.peer = h.take_guest();
        ready_.delay = h.delay();
        ready_.rtt = h.rtt_ms();
        // A sorted copy gives the middle round trip, which one slow ping hardly moves: 30, 90, 40
        // and 50 ms sort to 30, 40, 50, 90, index 2 gives 50, and the game starts 25 ms from now.
        // Without samples the handshake's own figure is used.
        std::vector<int> trips = h.round_trips();
        std::sort(trips.begin(), trips.end());
        const int typical_rtt = trips.empty() ? ready_.rtt : trips[trips.size() / 2];
        met_ = true;
        play_at_ms_ = now_ms + static_cast<uint64_t>(typical_rtt) / 2;
        return;
    }
    if (guest_) {
        guest_->poll(now_ms);
        if (guest_->failed()) {
            why_ = guest_->why();
            return;
        }
        if (!guest_->done()) return;
        ready_.side = Side::guest;
        ready_.peer = guest_->take_host();
        ready_.delay = guest_->delay();
        ready_.seed = guest_->seed();
        guest_.reset();
        met_ = true;
        // No wait here: the host is the side that holds back, for about the time its welcome takes
        // to arrive.
        play_at_ms_ = now_ms;
    }
}

std::string Starter::code() const { return have_code_ ? code_text(code_) : ""; }

std::string Starter::take_announcement() {
    std::string a;
    a.swap(announcement_);
    return a;
}

std::vector<std::string> Starter::take_log_lines() {
    std::vector<std::string> out;
    out.swap(log_);
    return out;
}

std::vector<std::string> Starter::lines() const {
    const bool hosting = way_ == Way::host || way_ == Way::relay_create;
    std::vector<std::string> l = {hosting ? "オンライン対戦：ホスト（1P）" : "オンライン対戦：ゲスト（2P）"};
    if (met_) {
        l.push_back("ゲストが来ました。始めます…");
        return l;
    }
    switch (way_) {
    case Way::host:
        l.push_back(guest_came_ ? "ゲストが来ました。つないでいます…" : "ゲストを待っています…");
        l.push_back("");
        l.push_back("コード　" + code_text(code_) + "　　ポート　" + std::to_string(port_));
        l.push_back("このマシンのアドレス：");
        for (const std::string& a : addresses_) l.push_back("　" + a);
        break;
    case Way::join: l.push_back("ホストの返事を待っています…"); break;
    case Way::relay_create:
        if (!have_code_) {
            l.push_back("中継サーバーに部屋を頼んでいます…");
        } else {
            l.push_back(guest_came_ ? "ゲストが来ました。つないでいます…" : "ゲストを待っています…");
            l.push_back("");
            l.push_back("コード　" + code_text(code_));
            l.push_back("中継　" + relay_address_);
            l.push_back("");
            l.push_back("このコードを相手に伝えてください。");
        }
        break;
    case Way::relay_join:
        l.push_back(relay_ ? "中継サーバーで部屋を探しています…" : "ホストの返事を待っています…");
        l.push_back("");
        l.push_back("コード　" + code_text(code_));
        l.push_back("中継　" + relay_address_);
        break;
    }
    l.push_back("");
    l.push_back("Escで終了");
    return l;
}

// To be called once done() is true. It leaves ready_ without its acceptor and handshake, but the
// objects themselves stay where they are on the heap, so the acceptor the handshake was built on
// does not move.
Ready Starter::take_ready() { return std::move(ready_); }

}  // namespace net
