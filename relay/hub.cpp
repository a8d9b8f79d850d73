/*
 * Pairs two clients in a room under a short code and passes their messages on. Bytes enter through
 * receive, which acts on the client's state: handshake reads the request, create or join sets up
 * the room, and forward copies whole messages into the other player's outbox. Work for the caller
 * gathers in orders_; it fetches that with take_orders, moves bytes out with take and calls
 * written once they are sent. A client leaves through refuse, finish, drop or gone, and end_room
 * closes the room for whoever is left. Deadlines are acted on in tick, which must be called
 * regularly.
 */
#include "hub.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace relay {

namespace {

using net::RelayRefusal;

const Millis minute = 60'000;

std::vector<uint8_t> relay_bytes(const net::RelayMessage& m) {
    std::vector<uint8_t> out;
    net::encode_relay(m, out);
    return out;
}

const char* state_name(Hub::State s) {
    switch (s) {
    case Hub::State::fresh: return "before its request";
    case Hub::State::http: return "HTTP";
    case Hub::State::handshake: return "before its request";
    case Hub::State::waiting: return "waiting";
    case Hub::State::playing: return "playing";
    case Hub::State::closing: return "closing";
    }
    return "?";
}

}  // namespace

// Earns tokens for the time since the last call, up to burst_, then spends one. At 120 a second,
// 50 ms earn 6 tokens. Fractions are kept: from empty, 5 ms earn 0.6 and the call fails; 5 ms
// later there are 1.2 and it passes. A clock that steps back earns nothing.
bool TokenBucket::take(Millis now) {
    if (now > last_) {
        tokens_ = std::min(burst_, tokens_ + rate_ * static_cast<double>(now - last_) / 1000.0);
        last_ = now;
    }
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

// The last twelve bytes stay zero, which equality and the hash rely on, as both read all sixteen.
Address Address::ipv4(const std::array<uint8_t, 4>& a) {
    Address r;
    r.v4 = true;
    std::copy(a.begin(), a.end(), r.bytes.begin());
    return r;
}

Address Address::ipv6(const std::array<uint8_t, 16>& a) {
    static const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    // The mapped form has to become plain IPv4 here. Its first eight bytes are zero, so counted
    // would otherwise reduce every such address to the same key, and they would all share one cap.
    if (std::memcmp(a.data(), mapped, sizeof mapped) == 0) return ipv4({{a[12], a[13], a[14], a[15]}});
    Address r;
    r.bytes = a;
    return r;
}

Address Address::counted() const {
    if (v4) return *this;
    Address r = *this;
    std::fill(r.bytes.begin() + 8, r.bytes.end(), 0);
    return r;
}

std::string Address::text() const {
    char s[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(v4 ? AF_INET : AF_INET6, bytes.data(), s, sizeof s)) return "?";
    return s;
}

// The family picks the starting value because equality compares v4 as well as the bytes.
size_t AddressHash::operator()(const Address& a) const {
    // FNV-1a: the keys come from peers, but a cap's table is small and
    // its worst case is a slow lookup, not a wrong one.
    uint64_t h = a.v4 ? 1469598103934665603ull : 1099511628211ull;
    for (uint8_t b : a.bytes) h = (h ^ b) * 1099511628211ull;
    return static_cast<size_t>(h);
}

FirstByte first_byte(uint8_t b) {
    // GET, or HEAD (a check that the relay is up, or a proxy's).
    if (b == 'G' || b == 'H') return FirstByte::http;
    if (b == static_cast<uint8_t>(net::RelayType::create) || b == static_cast<uint8_t>(net::RelayType::join))
        return FirstByte::desktop;
    return FirstByte::other;
}

// Reads the characters as digits: alphabet positions 1, 2, 3 give (1 * 31 + 2) * 31 + 3 = 1026. A
// character outside the alphabet counts as 0, like the first letter, so create asks valid_code
// before it uses the key of a drawn code.
uint32_t code_key(const net::Code& code) {
    uint32_t k = 0;
    for (char ch : code) {
        const char* at = std::strchr(net::code_alphabet, ch);
        k = k * 31 + static_cast<uint32_t>(at && ch ? at - net::code_alphabet : 0);
    }
    return k;
}

Hub::Hub(const Limits& limits, CodeSource codes, LogSink log, bool verbose)
    : limits_(limits), codes_(std::move(codes)), log_(std::move(log)), verbose_(verbose) {}

Hub::Client* Hub::find(ClientId id) {
    auto it = clients_.find(id);
    return it == clients_.end() ? nullptr : &it->second;
}

ClientId Hub::open(const Address& from, Millis now) {
    // Ids start at 1 and go up by one, so 0 is free to mean "no guest" in a Room.
    const ClientId id = next_client_++;
    Client& c = clients_[id];
    c.from = from;
    c.deadline = now + limits_.handshake_timeout;
    c.heard = now;
    ++stats_.connections;
    if (log_) log_("connection " + std::to_string(id) + " from " + from.text() + " opened");
    // Counted before the caps are checked, so this one is among them.
    if (clients_.size() > limits_.max_clients) {
        // A refused client stays in clients_ in the closing state, so that its reply can still be
        // taken and written. It is erased later, by gone or drop.
        refuse(id, c, RelayRefusal::busy, "the relay holds all the clients it may", now);
        return id;
    }
    PerAddress& a = addresses_[from.counted()];
    if (a.conns >= limits_.max_conns_per_address) {
        refuse(id, c, RelayRefusal::too_many, "too many connections from its address", now);
        return id;
    }
    ++a.conns;
    // Set only where conns was raised, so forget takes back just what was added here.
    c.counted = true;
    return id;
}

void Hub::http(ClientId id) {
    Client* c = find(id);
    // From here on tick leaves the client alone, since the http state has no deadline in the hub.
    if (c && c->state == State::fresh) c->state = State::http;
}

void Hub::upgraded(ClientId id, Millis since) {
    Client* c = find(id);
    if (!c || c->state != State::http) return;
    c->state = State::handshake;
    c->web = true;
    // A fresh deadline, counted from the start of the upgrade: the one set by open may have passed
    // long ago while the client was plain HTTP.
    c->deadline = since + limits_.handshake_timeout;
    c->heard = since;
}

void Hub::receive(ClientId id, const uint8_t* data, size_t size, Millis now) {
    Client* found = find(id);
    if (!found || size == 0) return;
    Client& c = *found;
    c.heard = now;
    switch (c.state) {
    case State::http:
    case State::closing: return;
    case State::fresh:
        // Only the very first byte is judged. While a request is still incomplete the state stays
        // fresh and c.in is not empty, so later pieces skip this test. HTTP bytes are dropped here
        // too: the caller has to call http instead of passing them in.
        if (c.in.empty() && first_byte(data[0]) != FirstByte::desktop) {
            drop(id, "not a client of ours (first byte " + std::to_string(data[0]) + ")", now);
            return;
        }
        [[fallthrough]];
    case State::handshake:
        // A request is 15 bytes at most, and decode_relay refuses one that
        // says it is longer, so this never holds more than a few.
        c.in.insert(c.in.end(), data, data + size);
        handshake(id, c, now);
        return;
    case State::waiting: {
        // Kept aside because refuse ends in finish, which sets c.room to 0.
        const uint64_t room = c.room;
        refuse(id, c, RelayRefusal::bad_request, "sent a message before its room was paired", now);
        end_room(room, id, "its creator spoke before a guest came", now);
        return;
    }
    case State::playing: forward(id, c, data, size, now); return;
    }
}

void Hub::handshake(ClientId id, Client& c, Millis now) {
    net::RelayMessage m;
    const net::DecodeResult r = net::decode_relay(c.in.data(), c.in.size(), m);
    // What came so far stays in c.in for the next receive. The deadline is not moved, so a request
    // sent in slow pieces still has to be whole in time.
    if (r.status == net::Decoded::need_more) return;
    if (r.status == net::Decoded::bad) {
        refuse(id, c, RelayRefusal::bad_request, r.why, now);
        return;
    }
    if (m.type != net::RelayType::create && m.type != net::RelayType::join) {
        refuse(id, c, RelayRefusal::bad_request, "a relay message only the relay sends", now);
        return;
    }
    if (m.version != net::relay_version) {
        refuse(id, c, RelayRefusal::version, "relay protocol version " + std::to_string(m.version), now);
        return;
    }
    // Copied out before c.in is cleared. In the playing state c.in means the start of a cut
    // message, so request bytes left there would be put in front of the guest's first one.
    std::vector<uint8_t> rest(c.in.begin() + static_cast<std::ptrdiff_t>(r.used), c.in.end());
    c.in.clear();
    if (m.type == net::RelayType::create) {
        // The creator waits for its guest in silence: anything after the
        // request is not ours.
        if (!rest.empty()) {
            refuse(id, c, RelayRefusal::bad_request, "bytes after its create", now);
            return;
        }
        create(id, c, now);
        return;
    }
    join(id, c, m.code, now);
    // A guest may send its first message right behind its join.
    Client* again = find(id);
    // join may have refused the client, which leaves it closing; its extra bytes are then thrown
    // away.
    if (again && again->state == State::playing && !rest.empty()) forward(id, *again, rest.data(), rest.size(), now);
}

// Looks only at whether the key is present, not at the time: a quarantined code comes free when
// tick erases it.
bool Hub::code_free(uint32_t key) const { return !live_codes_.count(key) && !quarantine_.count(key); }

std::string Hub::room_name(const Room& r) const {
    std::string s = "room " + std::to_string(r.serial);
    if (verbose_) s += " (" + net::code_text(r.code) + ")";
    return s;
}

void Hub::create(ClientId id, Client& c, Millis now) {
    if (rooms_.size() >= limits_.max_rooms) {
        refuse(id, c, RelayRefusal::busy, "the relay holds all the rooms it may", now);
        return;
    }
    PerAddress& a = addresses_[c.from.counted()];
    while (!a.made.empty() && a.made.front() <= now - minute) a.made.pop_front();
    // The window slides. With a limit of 20, a 21st room is refused until the oldest of the 20
    // creations is 60,000 ms old.
    if (a.made.size() >= limits_.max_rooms_per_address) {
        refuse(id, c, RelayRefusal::too_many, "too many rooms made from its address this minute", now);
        return;
    }
    // Codes live and quarantined are a tiny share of the 887 million there
    // are, so a free one comes at once; the bound only keeps a broken
    // source of codes from hanging the relay.
    net::Code code{};
    bool found = false;
    for (int tries = 0; tries < 64 && !found; ++tries) {
        code = codes_();
        found = net::valid_code(code) && code_free(code_key(code));
    }
    if (!found) {
        refuse(id, c, RelayRefusal::busy, "no free code", now);
        return;
    }
    // Recorded only once a code was found, so refused attempts do not use up the address's share.
    a.made.push_back(now);
    Room room;
    room.serial = next_room_++;
    room.code = code;
    room.creator = id;
    room.made = now;
    rooms_[room.serial] = room;
    live_codes_[code_key(code)] = room.serial;
    ++stats_.rooms_made;
    c.state = State::waiting;
    c.room = room.serial;
    const std::vector<uint8_t> reply = relay_bytes(net::relay_room(code));
    queue(id, c, reply.data(), reply.size());
    if (log_) log_(room_name(room) + " created by connection " + std::to_string(id));
}

void Hub::join(ClientId id, Client& c, const net::Code& code, Millis now) {
    const uint32_t key = code_key(code);
    auto live = live_codes_.find(key);
    if (live == live_codes_.end()) {
        if (quarantine_.count(key)) refuse(id, c, RelayRefusal::code_used, "joined a room that has ended", now);
        else refuse(id, c, RelayRefusal::unknown_code, "joined a room that is not here", now);
        return;
    }
    // The lookup by [] relies on live_codes_ and rooms_ changing together, as they do in create
    // and end_room; a stale serial would make an empty room here.
    Room& room = rooms_[live->second];
    if (room.guest != 0) {
        refuse(id, c, RelayRefusal::room_full, "joined " + room_name(room) + ", which has its two players", now);
        return;
    }
    Client* creator = find(room.creator);
    if (!creator || creator->state != State::waiting) {
        refuse(id, c, RelayRefusal::unknown_code, "joined a room whose creator is leaving", now);
        return;
    }
    room.guest = id;
    c.room = room.serial;
    c.state = State::playing;
    creator->state = State::playing;
    // Both buckets start full at the moment of pairing, so each player has its whole burst for the
    // game's opening.
    c.bucket = TokenBucket(limits_.rate, limits_.burst, now);
    creator->bucket = TokenBucket(limits_.rate, limits_.burst, now);
    // The creator may have waited far longer than idle_timeout. Without this, one that waited 10
    // minutes under the default 6 would be ended as silent by the next tick.
    creator->heard = now;
    const std::vector<uint8_t> paired = relay_bytes(net::relay_paired());
    // The creator hears first: it plays 1P and starts the game's handshake.
    queue(room.creator, *creator, paired.data(), paired.size());
    queue(id, c, paired.data(), paired.size());
    if (log_)
        log_(room_name(room) + " paired: connection " + std::to_string(room.creator) + " and " + std::to_string(id));
}

void Hub::forward(ClientId id, Client& c, const uint8_t* data, size_t size, Millis now) {
    auto r = rooms_.find(c.room);
    if (r == rooms_.end()) return;
    // The sender is one of the room's two members, so whichever id is not its own is the peer.
    const ClientId peer_id = r->second.creator == id ? r->second.guest : r->second.creator;
    Client* peer = find(peer_id);
    if (!peer) return;
    // Whole messages straight from the bytes read; only a message cut by
    // the read is copied aside until the rest comes.
    std::vector<uint8_t> joined;
    if (!c.in.empty()) {
        // The swap empties c.in, and data then points into joined, so the assign after the loop
        // never copies from the vector it is writing to.
        joined.swap(c.in);
        joined.insert(joined.end(), data, data + size);
        data = joined.data();
        size = joined.size();
    }
    size_t at = 0;
    while (at < size) {
        net::Frame f;
        std::string why;
        const net::Cut cut = net::cut_frame(data + at, size - at, limits_.max_message, &f, &why);
        if (cut == net::Cut::need_more) break;
        if (cut == net::Cut::bad) {
            // drop erases the client, so c must not be touched afterwards. Messages already queued
            // for the peer stay in its outbox and can still be sent before it closes.
            drop(id, why, now);
            return;
        }
        // One token pays for one whole message, however the bytes were split between reads.
        if (!c.bucket.take(now)) {
            drop(id, "more messages than the rate allows", now);
            return;
        }
        queue(peer_id, *peer, data + at, f.size);
        ++stats_.messages;
        stats_.bytes += f.size;
        at += f.size;
    }
    // With 10 bytes held over, 50 new ones and a message of 40, the last 20 are kept here unless
    // they make another whole message.
    if (at < size) c.in.assign(data + at, data + size);
    // Checked after the whole read is queued, so the queue can pass the limit by what one read
    // adds. Bytes being written count too, or a stuck write would hide them. The drop also
    // finishes the sender through end_room.
    if (peer->out.bytes.size() + peer->in_flight > limits_.send_queue) {
        // It stopped reading: its room ends, and the sender is let go.
        drop(peer_id, "stopped reading (" + std::to_string(peer->out.bytes.size() + peer->in_flight) + " bytes waiting)",
             now);
    }
}

void Hub::queue(ClientId id, Client& c, const uint8_t* data, size_t size) {
    // One send order covers everything queued until the next take. Messages of 10 and 12 bytes
    // make one order and 22 bytes, and a web client's sizes are kept as 10 and 12.
    if (c.out.empty()) orders_.push_back({Order::send, id});
    c.out.bytes.insert(c.out.bytes.end(), data, data + size);
    if (c.web) c.out.messages.push_back(static_cast<uint32_t>(size));
}

// The reply is queued before finish is called, so the send order stands ahead of the finish order.
void Hub::refuse(ClientId id, Client& c, RelayRefusal why, const std::string& detail, Millis now) {
    ++stats_.refusals;
    if (log_)
        log_("connection " + std::to_string(id) + " refused: " + net::relay_refusal_text(why) + " (" + detail + ")");
    const std::vector<uint8_t> reply = relay_bytes(net::relay_refused(why));
    queue(id, c, reply.data(), reply.size());
    finish(id, c, now);
}

// Leaves c.out alone, so waiting bytes can still go out. It clears c.room without ending the room:
// a caller that must end it saves the serial first. A second call changes nothing, so the first
// deadline holds.
void Hub::finish(ClientId id, Client& c, Millis now) {
    if (c.state == State::closing) return;
    c.state = State::closing;
    c.room = 0;
    c.in.clear();
    c.in.shrink_to_fit();
    // With the default close_wait of 2,000 ms, tick drops the client if it is still here after
    // 4,000 ms.
    c.deadline = now + limits_.close_wait * 2;
    orders_.push_back({Order::finish, id});
}

void Hub::drop(ClientId id, const std::string& why, Millis now) {
    if (!find(id)) return;
    ++stats_.drops;
    // Pushed before forget, so this client's drop comes ahead of the finish that end_room may
    // order for the other player.
    orders_.push_back({Order::drop, id});
    forget(id, "dropped: " + why, now);
}

// Orders no drop, as the connection is already closed. Earlier orders for this id may still be
// listed; take answers false for them.
void Hub::gone(ClientId id, const std::string& why, Millis now) { forget(id, why, now); }

void Hub::forget(ClientId id, const std::string& why, Millis now) {
    auto it = clients_.find(id);
    if (it == clients_.end()) return;
    // Moved out before the erase because the fields are needed below, and by the time end_room
    // runs the id can no longer be found.
    const Client c = std::move(it->second);
    clients_.erase(it);
    if (log_) log_("connection " + std::to_string(id) + " closed, " + state_name(c.state) + ": " + why);
    if (c.counted) {
        auto a = addresses_.find(c.from.counted());
        if (a != addresses_.end() && a->second.conns > 0) --a->second.conns;
    }
    if (c.room) end_room(c.room, id, "connection " + std::to_string(id) + " left (" + why + ")", now);
}

void Hub::end_room(uint64_t serial, ClientId leaving, const std::string& why, Millis now) {
    auto it = rooms_.find(serial);
    if (it == rooms_.end()) return;
    // A copy, since the erase on the next line destroys the original.
    const Room room = it->second;
    rooms_.erase(it);
    const uint32_t key = code_key(room.code);
    live_codes_.erase(key);
    // The code goes from live to quarantined within this call, so create cannot draw it in
    // between.
    quarantine_[key] = now + limits_.code_quarantine;
    quarantine_order_.push_back({now + limits_.code_quarantine, key});
    if (log_) log_(room_name(room) + " ended: " + why);
    for (ClientId member : {room.creator, room.guest}) {
        // An id of 0 is an empty guest place; tick passes 0 as leaving when neither player is to
        // be skipped.
        if (member == 0 || member == leaving) continue;
        Client* m = find(member);
        // A member that was already finished has room 0 and is passed over.
        if (!m || m->room != serial) continue;
        finish(member, *m, now);
    }
}

void Hub::tick(Millis now) {
    // Ids are gathered first because drop erases from clients_, which must not happen while the
    // loop walks it.
    std::vector<std::pair<ClientId, int>> due;
    enum { handshake_late, idle, closing_late };
    for (const auto& [id, c] : clients_) {
        switch (c.state) {
        case State::fresh:
        case State::handshake:
            if (now >= c.deadline) due.push_back({id, handshake_late});
            break;
        // A room's maker waits, silent, for a friend it has told the code:
        // as long as the room may live, not the idle time.
        case State::waiting: break;
        case State::playing:
            if (now - c.heard >= limits_.idle_timeout) due.push_back({id, idle});
            break;
        case State::closing:
            if (now >= c.deadline) due.push_back({id, closing_late});
            break;
        case State::http: break;
        }
    }
    for (const auto& [id, what] : due) {
        // Looked up again since an earlier entry may have changed this client. When both players
        // are idle, the first one's end_room sets the second to closing, and the state test below
        // then skips it.
        Client* c = find(id);
        if (!c) continue;
        if (what == handshake_late) {
            refuse(id, *c, RelayRefusal::bad_request, "no request in time", now);
        } else if (what == idle && c->state == State::playing) {
            const uint64_t room = c->room;
            finish(id, *c, now);
            end_room(room, id, "connection " + std::to_string(id) + " was silent too long", now);
        } else if (what == closing_late && c->state == State::closing) {
            drop(id, "never finished closing", now);
        }
    }
    std::vector<uint64_t> old;
    for (const auto& [serial, room] : rooms_)
        if (now - room.made >= limits_.room_life) old.push_back(serial);
    for (uint64_t serial : old) {
        auto it = rooms_.find(serial);
        if (it == rooms_.end()) continue;
        const Room room = it->second;
        Client* creator = find(room.creator);
        // Only a creator still alone is told that time ran out. In a paired room both players are
        // finished by end_room without a refusal.
        if (creator && creator->state == State::waiting)
            refuse(room.creator, *creator, RelayRefusal::timed_out, "its room lived as long as a room may", now);
        end_room(serial, 0, "it lived as long as a room may", now);
    }
    // Each ended room adds the same wait, so with a clock that does not step back the queue is in
    // time order and the first entry not yet due ends the loop.
    while (!quarantine_order_.empty() && quarantine_order_.front().first <= now) {
        auto q = quarantine_.find(quarantine_order_.front().second);
        if (q != quarantine_.end() && q->second <= now) quarantine_.erase(q);
        quarantine_order_.pop_front();
    }
    for (auto it = addresses_.begin(); it != addresses_.end();) {
        PerAddress& a = it->second;
        while (!a.made.empty() && a.made.front() <= now - minute) a.made.pop_front();
        // An address with recent creations is kept even with no connections left, so reconnecting
        // does not reset its room count.
        if (a.conns == 0 && a.made.empty()) it = addresses_.erase(it);
        else ++it;
    }
}

bool Hub::take(ClientId id, Outbox& into) {
    // Must come before the swap: the old contents of this box become the client's new outbox.
    into.clear();
    Client* c = find(id);
    if (!c || c->out.empty()) return false;
    std::swap(c->out, into);
    // Overwrites the last figure, so written has to be called before the next take or queued would
    // count too little.
    c->in_flight = into.bytes.size();
    return true;
}

void Hub::written(ClientId id) {
    if (Client* c = find(id)) c->in_flight = 0;
}

std::vector<Order> Hub::take_orders() {
    std::vector<Order> out;
    out.swap(orders_);
    return out;
}

Stats Hub::stats() const {
    // The running counts are copied; rooms, waiting and clients are worked out from the tables at
    // each call.
    Stats s = stats_;
    s.rooms = rooms_.size();
    s.waiting = 0;
    for (const auto& [serial, room] : rooms_)
        if (room.guest == 0) ++s.waiting;
    s.clients = clients_.size();
    return s;
}

std::optional<Hub::State> Hub::state(ClientId id) const {
    auto it = clients_.find(id);
    if (it == clients_.end()) return std::nullopt;
    return it->second.state;
}

size_t Hub::queued(ClientId id) const {
    auto it = clients_.find(id);
    return it == clients_.end() ? 0 : it->second.out.bytes.size() + it->second.in_flight;
}

}  // namespace relay
