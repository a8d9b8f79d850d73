// The page's link to a relay: the browser's WebSocket, through Emscripten's
// own API. A page can neither listen nor speak raw TCP, so it always plays
// through a relay, which reads its binary messages as one stream of the
// game's bytes, as it reads a desktop's TCP.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link.h"

namespace net {

class WebSocketLink : public Link {
public:
    // Opens a WebSocket to `url` (ws:// or wss://); bytes sent before it is
    // open wait for it.
    explicit WebSocketLink(const std::string& url);
    ~WebSocketLink() override;
    WebSocketLink(const WebSocketLink&) = delete;
    WebSocketLink& operator=(const WebSocketLink&) = delete;

    bool send(const uint8_t* data, size_t size) override;
    bool receive(std::vector<uint8_t>& in) override;
    // A page may not wait: its messages come between animation frames.
    void wait(int) override {}
    const std::string& why() const override { return why_; }
    // The browser sends what it has queued before its closing handshake.
    void close(int ms) override;

    // For the socket's callbacks.
    void opened();
    void arrived(const uint8_t* data, size_t size);
    void closed(const std::string& why);

private:
    bool flush();
    void fail(const std::string& why) {
        if (why_.empty()) why_ = why;
    }

    int socket_ = 0;
    bool open_ = false;
    std::vector<uint8_t> unsent_;
    std::vector<uint8_t> received_;
    std::string why_;
};

}  // namespace net
