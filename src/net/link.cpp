/*
 * Turns a byte stream into messages: send encodes one message whole, while poll collects bytes in
 * buffer_, decodes each complete message into inbox_ and keeps a partial tail for the next call.
 */
#include "link.h"

namespace net {

bool MessageLink::send(const Message& m) {
    std::vector<uint8_t> bytes;
    encode(m, bytes);
    return link_.send(bytes.data(), bytes.size());
}

bool MessageLink::poll() {
    if (!why_.empty()) return false;
    const bool open = link_.receive(buffer_);
    size_t at = 0;
    while (at < buffer_.size()) {
        Message m;
        const DecodeResult r = decode(buffer_.data() + at, buffer_.size() - at, m);
        if (r.status == Decoded::need_more) break;
        if (r.status == Decoded::bad) {
            // Once set, this makes every later poll fail at once, without reading the link.
            why_ = "the peer sent " + r.why;
            buffer_.clear();
            return false;
        }
        inbox_.push_back(m);
        at += r.used;
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at));
    return open;
}

}  // namespace net
