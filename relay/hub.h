// The relay's rooms and limits, without a socket or a clock: every call is
// given the time, and whatever the relay must do on the wire comes back as
// bytes queued for a client and orders (send, finish, drop). The server
// (server.cpp) runs it on Boost.Asio; the tests and the fuzz target run it
// on a fake clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/relay_protocol.h"

namespace relay {

using Millis = int64_t;
using ClientId = uint64_t;

// Every bound the relay keeps, with its default (the command line's flags
// have the same names; options.cpp).
struct Limits {
    size_t max_message = 256;              // a game message's payload, bytes
    double rate = 120;                     // messages a second per client...
    double burst = 240;                    // ...after a burst of this many
    Millis handshake_timeout = 10'000;     // accept (or upgrade) to create/join
    Millis idle_timeout = 360'000;         // silence from a client
    Millis room_life = 14'400'000;         // a room, however busy
    Millis code_quarantine = 3'600'000;    // an ended room's code is not made again
    size_t max_conns_per_address = 32;
    size_t max_rooms_per_address = 20;     // rooms created a minute
    size_t max_rooms = 10'000;
    size_t max_clients = 25'000;
    size_t send_queue = 65'536;            // bytes waiting for a client
    Millis close_wait = 2'000;             // a closing client's last bytes
};

// Messages a second with a burst: a client may save up `burst` messages and
// earns `rate` a second back.
class TokenBucket {
public:
    TokenBucket() = default;
    TokenBucket(double rate, double burst, Millis now) : rate_(rate), burst_(burst), tokens_(burst), last_(now) {}
    bool take(Millis now);

private:
    double rate_ = 0;
    double burst_ = 0;
    double tokens_ = 0;
    Millis last_ = 0;
};

// A peer's address as the caps count it: an IPv4 address alone, an IPv6
// one by its /64 (one machine usually has a whole /64 to itself). An IPv4
// address mapped into IPv6 (a dual-stack socket's view) is the IPv4 one.
struct Address {
    std::array<uint8_t, 16> bytes{};
    bool v4 = false;
    static Address ipv4(const std::array<uint8_t, 4>& a);
    static Address ipv6(const std::array<uint8_t, 16>& a);
    bool operator==(const Address& o) const { return v4 == o.v4 && bytes == o.bytes; }
    // The key the caps count by.
    Address counted() const;
    std::string text() const;
};
struct AddressHash {
    size_t operator()(const Address& a) const;
};

// What a connection's first byte says it is.
enum class FirstByte { http, desktop, other };
FirstByte first_byte(uint8_t b);

// Bytes waiting for one client. A page's client gets each message as one
// WebSocket message, so its sizes are kept too; a desktop's get one stream.
struct Outbox {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> messages;
    bool empty() const { return bytes.empty(); }
    void clear() {
        bytes.clear();
        messages.clear();
    }
};

struct Order {
    enum What {
        send,    // the client has bytes waiting
        finish,  // send what waits, then close gracefully; it is read no more
        drop,    // close at once; the hub has forgotten it
    };
    What what = send;
    ClientId id = 0;
};

struct Stats {
    size_t rooms = 0;       // live: waiting and paired
    size_t waiting = 0;
    size_t clients = 0;
    uint64_t connections = 0;  // opened since start
    uint64_t rooms_made = 0;
    uint64_t messages = 0;     // game messages passed on
    uint64_t bytes = 0;
    uint64_t refusals = 0;
    uint64_t drops = 0;
};

class Hub {
public:
    using CodeSource = std::function<net::Code()>;
    using LogSink = std::function<void(const std::string&)>;
    enum class State { fresh, http, handshake, waiting, playing, closing };

    // `codes` draws a random code; `log` takes one line per event.
    Hub(const Limits& limits, CodeSource codes, LogSink log, bool verbose = false);

    // A connection accepted. Over a cap it is refused at once: its
    // refusal is queued and a finish ordered.
    ClientId open(const Address& from, Millis now);
    // The connection turned out to be HTTP: the server times its requests.
    void http(ClientId id);
    // Its WebSocket is open (the upgrade's request began at `since`): it
    // speaks the relay's protocol from here on, a message per WebSocket
    // message both ways.
    void upgraded(ClientId id, Millis since);
    // Bytes from the client: TCP's from the first byte on, or a WebSocket
    // message's.
    void receive(ClientId id, const uint8_t* data, size_t size, Millis now);
    // The connection is closed; the hub forgets it and ends its room.
    void gone(ClientId id, const std::string& why, Millis now);
    // Deadlines: handshakes, idle clients, rooms' lives, closing clients,
    // the quarantine and the creation counts.
    void tick(Millis now);

    // Moves the client's waiting bytes into `into` (emptied first) as the
    // bytes being written; false when nothing waits.
    bool take(ClientId id, Outbox& into);
    // The bytes last taken are written.
    void written(ClientId id);
    std::vector<Order> take_orders();

    Stats stats() const;
    std::optional<State> state(ClientId id) const;
    // Bytes queued or being written to the client.
    size_t queued(ClientId id) const;
    size_t quarantined() const { return quarantine_.size(); }
    size_t addresses() const { return addresses_.size(); }

private:
    struct Client {
        Address from;
        bool counted = false;  // held against its address's cap
        bool web = false;
        State state = State::fresh;
        Millis deadline = 0;   // fresh, handshake: the handshake's; closing: the last wait
        Millis heard = 0;
        uint64_t room = 0;
        std::vector<uint8_t> in;  // a message not yet whole
        TokenBucket bucket;
        Outbox out;
        size_t in_flight = 0;
    };
    struct Room {
        uint64_t serial = 0;
        net::Code code{};
        ClientId creator = 0;
        ClientId guest = 0;
        Millis made = 0;
    };
    struct PerAddress {
        size_t conns = 0;
        std::deque<Millis> made;  // room creations within the last minute
    };

    Client* find(ClientId id);
    void handshake(ClientId id, Client& c, Millis now);
    void create(ClientId id, Client& c, Millis now);
    void join(ClientId id, Client& c, const net::Code& code, Millis now);
    void forward(ClientId id, Client& c, const uint8_t* data, size_t size, Millis now);
    void queue(ClientId id, Client& c, const uint8_t* data, size_t size);
    void refuse(ClientId id, Client& c, net::RelayRefusal why, const std::string& detail, Millis now);
    void finish(ClientId id, Client& c, Millis now);
    void drop(ClientId id, const std::string& why, Millis now);
    void forget(ClientId id, const std::string& why, Millis now);
    void end_room(uint64_t room, ClientId leaving, const std::string& why, Millis now);
    bool code_free(uint32_t key) const;
    std::string room_name(const Room& r) const;

    Limits limits_;
    CodeSource codes_;
    LogSink log_;
    bool verbose_;
    ClientId next_client_ = 1;
    uint64_t next_room_ = 1;
    std::unordered_map<ClientId, Client> clients_;
    std::unordered_map<uint64_t, Room> rooms_;
    std::unordered_map<uint32_t, uint64_t> live_codes_;
    std::unordered_map<uint32_t, Millis> quarantine_;
    std::deque<std::pair<Millis, uint32_t>> quarantine_order_;
    std::unordered_map<Address, PerAddress, AddressHash> addresses_;
    std::vector<Order> orders_;
    Stats stats_;
};

// A code's characters as a number (base 31), the key of the tables.
uint32_t code_key(const net::Code& code);


}  // namespace relay
