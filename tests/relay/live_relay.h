// A harmoa-relay of the tests' own (a child process on a free port of
// 127.0.0.1, under `timeout`) and the clients that talk to it: a desktop
// game's TCP stream and a page's WebSocket, each with bounded waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/relay_protocol.h"

namespace relay_test {

using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;

class LiveRelay {
public:
    // Starts the relay with these flags after --port 0; ok() says whether
    // it printed its port line.
    explicit LiveRelay(const std::vector<std::string>& flags);
    ~LiveRelay();
    LiveRelay(const LiveRelay&) = delete;
    LiveRelay& operator=(const LiveRelay&) = delete;

    bool ok() const { return port_ != 0; }
    unsigned port() const { return port_; }
    const std::string& port_line() const { return port_line_; }
    // SIGTERM, then the exit status (-1 if it had not ended within `wait`).
    int terminate(milliseconds wait);
    // What it wrote on stderr so far.
    std::string log() const;

private:
    int pid_ = -1;
    unsigned port_ = 0;
    std::string port_line_;
    std::string log_path_;
};

// The bytes of relay messages and game messages.
Bytes create_bytes(uint16_t version = net::relay_version);
Bytes join_bytes(const net::Code& code, uint16_t version = net::relay_version);
Bytes game_message(uint8_t type, const Bytes& payload);

// One message as read: the relay's or the game's, by its framing (a type,
// a length and the payload alike for both).
struct Message {
    uint8_t type = 0;
    Bytes payload;
    Bytes bytes() const;
};

class Client {
public:
    enum class Kind { desktop, web };
    virtual ~Client() = default;
    virtual Kind kind() const = 0;
    // Sends bytes as they are: a desktop client's on its stream, a page's as
    // one WebSocket message.
    virtual bool send(const Bytes& bytes) = 0;
    // The next whole message, or none after `wait` or once closed.
    std::optional<Message> next(milliseconds wait = milliseconds(5000));
    // Waits for the relay to close the connection, reading what comes
    // before; true when it closed within `wait`. The bytes read on the way
    // are kept for next().
    bool closed_within(milliseconds wait);
    bool closed() const { return closed_; }
    // For a page: whether every WebSocket message held exactly one whole
    // game or relay message.
    bool whole_messages() const { return whole_messages_; }

protected:
    // Reads more bytes into buffer_ within `wait`; false on close or time.
    virtual bool fill(milliseconds wait) = 0;
    Bytes buffer_;
    bool closed_ = false;
    bool whole_messages_ = true;
};

// A desktop game's connection, from `source` (another 127.x address keeps
// a test's connections apart from the others' in the per-address caps).
// A small `receive_buffer` (bytes) makes one that stops reading fill up soon.
std::unique_ptr<Client> desktop(unsigned port, const std::string& source = "127.0.0.1", int receive_buffer = 0);

// A page's WebSocket on /relay. `origin` is sent as the Origin header
// (empty: none); by default the relay's own, http://127.0.0.1:PORT.
struct WebResult {
    std::unique_ptr<Client> client;  // null when refused
    int status = 0;                  // the upgrade's HTTP status
};
WebResult web(unsigned port, const std::string& source = "127.0.0.1", std::optional<std::string> origin = {});

// Create and join as two clients of the kinds given, both told paired; the
// code is the room's.
struct Pair {
    std::unique_ptr<Client> host, guest;
    net::Code code{};
};
Pair pair_up(unsigned port, Client::Kind host, Client::Kind guest, std::string* why,
            const std::string& source = "127.0.0.1", int guest_receive_buffer = 0);

// A plain HTTP exchange on a fresh connection: the status, headers and body.
struct HttpReply {
    int status = 0;
    std::string headers;
    std::string body;
};
HttpReply http_get(unsigned port, const std::string& request, milliseconds wait = milliseconds(5000));

// A blocking TCP connection from `source` to 127.0.0.1:port, or -1.
int connect_from(const std::string& source, unsigned port, int receive_buffer = 0);
// Reads from `fd` until the relay closes or `wait` passes; the bytes read.
Bytes read_until_closed(int fd, milliseconds wait, bool* closed);

// Raises this process's open file limit to its hard limit.
void raise_file_limit();

}  // namespace relay_test
