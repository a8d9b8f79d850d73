// A game's side of the relay (relay_protocol.h): asks for a room or to join
// one, and once the relay pairs it with the other player hands on the link,
// over which the game's own handshake and play then pass as they would
// straight between two machines. Stepped by poll(); never waits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link.h"
#include "relay_protocol.h"

namespace net {

// The port a relay listens on when none is given.
constexpr uint16_t default_relay_port = 47131;

class RelayClient {
public:
    // Creates a room when `join` is null, else joins the room of that code.
    RelayClient(std::unique_ptr<Link> link, const Code* join);

    void poll(uint64_t now_ms);
    // The room was made (creator only): its code is known.
    bool has_room() const { return has_room_; }
    const Code& code() const { return code_; }
    // The other player is here.
    bool paired() const { return paired_; }
    bool failed() const { return !why_.empty(); }
    const std::string& why() const { return why_; }
    // Whether the relay refused (and how), for a lobby to say so.
    bool refused() const { return refused_; }
    RelayRefusal refusal() const { return refusal_; }
    // Once paired: the link, with whatever came behind `paired` read first.
    std::unique_ptr<Link> take_link();

    // How long the relay has to answer a request.
    static constexpr uint64_t answer_ms = 10000;

private:
    void fail(const std::string& why) {
        if (why_.empty()) why_ = why;
    }

    std::unique_ptr<Link> link_;
    bool joining_;
    bool asked_ = false;
    uint64_t asked_ms_ = 0;
    bool has_room_ = false;
    bool paired_ = false;
    bool refused_ = false;
    RelayRefusal refusal_ = RelayRefusal::bad_request;
    Code code_{};
    std::vector<uint8_t> buffer_;
    std::string why_;
};

// A link whose first bytes were read already: gives them back first.
class PrefixedLink : public Link {
public:
    PrefixedLink(std::unique_ptr<Link> link, std::vector<uint8_t> first)
        : link_(std::move(link)), first_(std::move(first)) {}
    bool send(const uint8_t* data, size_t size) override { return link_->send(data, size); }
    bool receive(std::vector<uint8_t>& in) override {
        in.insert(in.end(), first_.begin(), first_.end());
        first_.clear();
        return link_->receive(in);
    }
    void wait(int ms) override {
        if (first_.empty()) link_->wait(ms);
    }
    const std::string& why() const override { return link_->why(); }
    void close(int ms) override { link_->close(ms); }

private:
    std::unique_ptr<Link> link_;
    std::vector<uint8_t> first_;
};

// One connection that came already (the relay's pairing), taken once: what
// a host's handshake listens on when a relay found its guest.
class OneLinkAcceptor : public Acceptor {
public:
    explicit OneLinkAcceptor(std::unique_ptr<Link> link) : link_(std::move(link)) {}
    std::unique_ptr<Link> accept_link() override { return std::move(link_); }

private:
    std::unique_ptr<Link> link_;
};

}  // namespace net
