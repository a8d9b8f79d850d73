// TCP between two machines, IPv4 or IPv6, the same on Linux and Windows:
// non-blocking sockets with Nagle's delay off (a frame's keys are a few
// dozen bytes and must leave at once).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link.h"

namespace net {

// The port a host listens on when none is given.
constexpr uint16_t default_port = 47130;

// "ADDRESS[:PORT]": a name, an IPv4 address, or an IPv6 address (in
// brackets when a port follows: [::1]:47130). False, with why, when it is
// none of those.
struct Address {
    std::string host;
    uint16_t port = default_port;
};
bool parse_address(const std::string& text, Address* out, std::string* why, uint16_t port_if_none = default_port);
// A port as typed: 1..65535 (0 too where `any_allowed`, for "any free one").
bool parse_port(const std::string& text, bool any_allowed, uint16_t* out);

// Sockets need the system's network library started first (Winsock); every
// function here does it itself.

class TcpLink : public Link {
public:
    ~TcpLink() override;
    bool send(const uint8_t* data, size_t size) override;
    bool receive(std::vector<uint8_t>& in) override;
    void wait(int ms) override;
    void close(int ms) override;
    const std::string& why() const override { return why_; }
    // The peer's address as text, for the lines the players read.
    const std::string& peer() const { return peer_; }
    bool no_delay() const;

private:
    friend class TcpListener;
    friend std::unique_ptr<TcpLink> connect_to(const Address&, int, std::string*);
    explicit TcpLink(intptr_t socket, std::string peer);
    bool flush();
    void fail(const std::string& why);

    intptr_t socket_;
    std::string peer_;
    std::vector<uint8_t> unsent_;
    std::string why_;
};

// Connects within `timeout_ms`; null, with why, when it cannot.
std::unique_ptr<TcpLink> connect_to(const Address& to, int timeout_ms, std::string* why);

class TcpListener : public Acceptor {
public:
    // Listens on every address of this machine, IPv6 and IPv4 alike, on
    // `port` (0: any free port). Check ok().
    explicit TcpListener(uint16_t port);
    ~TcpListener() override;
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;
    bool ok() const { return !sockets_.empty(); }
    const std::string& why() const { return why_; }
    // The port it listens on (the one given, or the one the system chose).
    uint16_t port() const { return port_; }
    // A connection that came in, or null; never waits.
    std::unique_ptr<TcpLink> accept();
    std::unique_ptr<Link> accept_link() override { return accept(); }
    void wait(int ms);

private:
    std::vector<intptr_t> sockets_;
    uint16_t port_ = 0;
    std::string why_;
};

// This machine's addresses a guest may join, for the waiting screen: the
// loopback ones left out.
std::vector<std::string> local_addresses();

}  // namespace net
