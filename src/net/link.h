// A link to the other machine: bytes in order both ways, read without
// waiting. Online play speaks its messages (messages.h) over any link; the
// desktop's is TCP straight to the peer (tcp.h), and a relay's is one more
// kind of link, so the session above never knows which it has.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "messages.h"

namespace net {

class Link {
public:
    virtual ~Link() = default;
    // Queues bytes to send and sends what it can now. False once the link
    // is gone (why() says how).
    virtual bool send(const uint8_t* data, size_t size) = 0;
    // Appends what has arrived to `in`, without waiting. False once the
    // link is gone: closed by the peer or broken.
    virtual bool receive(std::vector<uint8_t>& in) = 0;
    // Waits up to `ms` for bytes to arrive (or the link to go), so a side
    // waiting for its peer does not spin.
    virtual void wait(int ms) = 0;
    virtual const std::string& why() const = 0;
    // Ends the link so that the peer reads everything sent before: sends
    // what is queued, then waits (up to `ms`) for the peer to close its end.
    virtual void close(int ms) { (void)ms; }
};

// Messages over a link: each sent whole, each received decoded and checked.
class MessageLink {
public:
    explicit MessageLink(Link& link) : link_(link) {}
    bool send(const Message& m);
    // Reads what arrived and decodes every whole message in it. False, with
    // the reason in why(), once the link is gone or sent bytes that are no
    // message of ours; the messages decoded before that stay in inbox().
    bool poll();
    std::deque<Message>& inbox() { return inbox_; }
    void wait(int ms) { link_.wait(ms); }
    const std::string& why() const { return why_.empty() ? link_.why() : why_; }

private:
    Link& link_;
    std::vector<uint8_t> buffer_;
    std::deque<Message> inbox_;
    std::string why_;
};

// A link and the messages read from it so far: handed on whole, so nothing
// that came in behind the handshake's last message is lost.
struct Connection {
    std::unique_ptr<Link> link;
    std::unique_ptr<MessageLink> messages;
};

// New connections, without waiting (a TCP listener, or a test's own).
class Acceptor {
public:
    virtual ~Acceptor() = default;
    virtual std::unique_ptr<Link> accept_link() = 0;
};

}  // namespace net
