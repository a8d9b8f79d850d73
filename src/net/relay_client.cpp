/*
 * Asks the relay for a room or a place in one, then reads its answers until the two players are
 * paired. Each poll() takes in what has arrived and decodes the whole messages in the buffer, the
 * first one sending the request beforehand; after a failure or the pairing, polls do nothing.
 * take_link() then gives up the link, once, with the bytes not yet read.
 */
#include "relay_client.h"

namespace net {

RelayClient::RelayClient(std::unique_ptr<Link> link, const Code* join)
    : link_(std::move(link)), joining_(join != nullptr) {
    if (join) code_ = *join;
}

void RelayClient::poll(uint64_t now_ms) {
    if (paired_ || failed() || !link_) return;
    if (!asked_) {
        asked_ = true;
        asked_ms_ = now_ms;
        std::vector<uint8_t> bytes;
        encode_relay(joining_ ? relay_join(code_) : relay_create(), bytes);
        if (!link_->send(bytes.data(), bytes.size())) return fail("the relay could not be reached: " + link_->why());
    }
    // A closed link is judged only after the buffer is read, so a refusal that came just before
    // the close is still told.
    const bool open = link_->receive(buffer_);
    size_t at = 0;
    while (at < buffer_.size() && !paired_) {
        RelayMessage m;
        const DecodeResult r = decode_relay(buffer_.data() + at, buffer_.size() - at, m);
        if (r.status == Decoded::need_more) break;
        if (r.status == Decoded::bad) return fail("the relay sent " + r.why);
        at += r.used;
        if (m.type == RelayType::refused) {
            refused_ = true;
            refusal_ = m.refusal;
            return fail(std::string("the relay refused: ") + relay_refusal_text(m.refusal));
        }
        if (m.type == RelayType::room && !joining_ && !has_room_) {
            has_room_ = true;
            code_ = m.code;
        } else if (m.type == RelayType::paired && (joining_ || has_room_)) {
            paired_ = true;
        } else {
            return fail("the relay spoke out of turn");
        }
    }
    // Part of a message stays for the next poll; after pairing, what stays is the game's.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at));
    if (paired_) return;
    if (!open) return fail("the relay closed the link: " + link_->why());
    // A room may wait for its guest as long as the relay keeps it; the
    // relay's first answer must come in time.
    if (!has_room_ && now_ms - asked_ms_ > answer_ms)
        fail("the relay did not answer within " + std::to_string(answer_ms / 1000) + " s");
}

std::unique_ptr<Link> RelayClient::take_link() {
    if (!paired_ || !link_) return nullptr;
    std::unique_ptr<Link> link(new PrefixedLink(std::move(link_), std::move(buffer_)));
    buffer_.clear();
    return link;
}

}  // namespace net
