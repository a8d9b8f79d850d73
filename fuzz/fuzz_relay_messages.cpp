// Bytes from anyone who finds the relay's port, through its rooms on a
// fake clock: the input is a script of connections opening (from one of a
// few addresses, some as pages), bytes arriving, time passing, writes
// finishing and connections closing. The hub must never crash or assert,
// must send only whole messages (its own replies or the game's, as they
// came), and must hold every count and queue within its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <vector>

#include "hub.h"

namespace {

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_relay_messages: %s\n", what);
    std::abort();
}

relay::Limits small_limits() {
    relay::Limits l;
    l.max_message = 64;
    l.rate = 50;
    l.burst = 20;
    l.handshake_timeout = 1000;
    l.idle_timeout = 5000;
    l.room_life = 20000;
    l.code_quarantine = 10000;
    l.max_conns_per_address = 3;
    l.max_rooms_per_address = 3;
    l.max_rooms = 4;
    l.max_clients = 8;
    l.send_queue = 1024;
    l.close_wait = 500;
    return l;
}

// Everything a client was sent must read as whole messages: the relay's
// replies, or game messages within the size limit. A page's must come one
// to a WebSocket message.
void check_sent(const relay::Outbox& out, bool web, size_t most_payload) {
    size_t at = 0, message = 0, in_message = 0;
    while (at < out.bytes.size()) {
        const uint8_t* p = out.bytes.data() + at;
        const size_t left = out.bytes.size() - at;
        size_t used = 0;
        if (p[0] >= net::relay_first_type) {
            net::RelayMessage m;
            const net::DecodeResult r = net::decode_relay(p, left, m);
            require(r.status == net::Decoded::message, "the relay sent a reply of its own that does not decode");
            used = r.used;
        } else {
            net::Frame f;
            require(net::cut_frame(p, left, most_payload, &f, nullptr) == net::Cut::frame,
                    "the relay passed on less or other than whole game messages");
            used = f.size;
        }
        if (web) {
            require(message < out.messages.size(), "a page's bytes outside its messages");
            in_message += used;
            require(in_message <= out.messages[message], "a message split across a page's WebSocket messages");
            if (in_message == out.messages[message]) {
                ++message;
                in_message = 0;
            }
        }
        at += used;
    }
    if (web) require(message == out.messages.size() && in_message == 0, "a page's messages do not add up");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const relay::Limits limits = small_limits();
    uint32_t draw = 12345;
    // Codes from a tiny set, so that live and quarantined ones come up again.
    relay::Hub hub(
        limits,
        [&draw] {
            draw = draw * 1103515245u + 12345u;
            net::Code c{};
            for (size_t i = 0; i < net::code_length; ++i) c[i] = net::code_alphabet[(draw >> (i + 8)) % 3];
            return c;
        },
        nullptr);
    relay::Millis now = 0;
    std::vector<relay::ClientId> ids;
    std::map<relay::ClientId, bool> web;
    std::map<relay::ClientId, bool> writing;
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    auto pick = [&]() -> relay::ClientId { return ids.empty() ? 0 : ids[byte() % ids.size()]; };
    auto settle = [&] {
        for (const relay::Order& o : hub.take_orders()) {
            require(o.id != 0, "an order for no client");
            if (o.what == relay::Order::drop) require(!hub.state(o.id), "a dropped client still known");
        }
    };
    while (at < size && ids.size() < 64) {
        switch (byte() % 7) {
        case 0: {
            const uint8_t a = byte();
            const relay::Address from = a & 4 ? relay::Address::ipv6({{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                      static_cast<uint8_t>(a)}})
                                              : relay::Address::ipv4({{127, 0, 0, static_cast<uint8_t>(a & 3)}});
            const relay::ClientId id = hub.open(from, now);
            ids.push_back(id);
            if (a & 8) {
                hub.http(id);
                hub.upgraded(id, now);
                web[id] = hub.state(id) == relay::Hub::State::handshake;
            }
            break;
        }
        case 1: {
            const relay::ClientId id = pick();
            const size_t n = std::min<size_t>(byte(), size - at);
            hub.receive(id, data + at, n, now);
            at += n;
            break;
        }
        case 2:
            now += 50 * byte();
            hub.tick(now);
            break;
        case 3: hub.gone(pick(), "fuzz", now); break;
        case 4: {
            const relay::ClientId id = pick();
            relay::Outbox out;
            if (writing[id]) {
                hub.written(id);
                writing[id] = false;
            } else if (hub.take(id, out)) {
                check_sent(out, web[id], limits.max_message);
                writing[id] = true;
            }
            break;
        }
        case 5: {
            // A client that gets everything sent to it written at once.
            const relay::ClientId id = pick();
            relay::Outbox out;
            if (!writing[id] && hub.take(id, out)) {
                check_sent(out, web[id], limits.max_message);
                hub.written(id);
            }
            break;
        }
        case 6: now += byte(); break;
        }
        settle();
        const relay::Stats s = hub.stats();
        require(s.rooms <= limits.max_rooms, "more rooms than --max-rooms");
        require(s.clients <= ids.size(), "more clients than were opened");
        require(hub.addresses() <= 12, "more addresses than there are");
        require(hub.quarantined() <= s.rooms_made, "more codes held than rooms made");
        for (relay::ClientId id : ids) {
            // One read's worth (a byte's length here) past the limit at most:
            // the reader is dropped once it is past.
            require(hub.queued(id) <= limits.send_queue + 255 + 64, "a send queue past its limit");
        }
    }
    return 0;
}
