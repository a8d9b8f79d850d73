/*
 * Turns the relay's messages into bytes and back, and finds where a game's message ends without
 * looking into its payload. encode_relay() and decode_relay() share one table of payload sizes, so
 * a message is written and accepted with the same length. decode_relay() and cut_frame() both work
 * on the start of a growing buffer: they ask for more while a message is incomplete, and report
 * the size of a whole one so the caller can step past it.
 */
#include "relay_protocol.h"

#include <cstring>

namespace net {

namespace {

// The one place that fixes each type's length: create has 4 bytes of magic and 2 of version, so 6,
// and join adds the code. A new type needs its case here and in both switches below.
size_t relay_payload_size(RelayType t) {
    switch (t) {
    case RelayType::create: return relay_magic.size() + 2;
    case RelayType::join: return relay_magic.size() + 2 + code_length;
    case RelayType::room: return code_length;
    case RelayType::paired: return 0;
    case RelayType::refused: return 1;
    }
    return 0;
}

// A range test, so the relay's types must stay without gaps from create to refused.
bool relay_type(uint8_t t) {
    return t >= static_cast<uint8_t>(RelayType::create) && t <= static_cast<uint8_t>(RelayType::refused);
}

RelayMessage of(RelayType t) {
    RelayMessage m;
    m.type = t;
    return m;
}

}  // namespace

const char* relay_refusal_text(RelayRefusal why) {
    switch (why) {
    case RelayRefusal::version: return "the relay speaks another version of its protocol";
    case RelayRefusal::unknown_code: return "no room has this code";
    case RelayRefusal::room_full: return "the room has its two players already";
    case RelayRefusal::code_used: return "the room with this code has ended";
    case RelayRefusal::busy: return "the relay is full; try again later";
    case RelayRefusal::too_many: return "too many connections or rooms from this address";
    case RelayRefusal::bad_request: return "the relay did not understand the request";
    case RelayRefusal::timed_out: return "the relay's time limit was reached";
    }
    // Reached by a value outside the enumeration, so the caller has a line to show in any case.
    return "refused by the relay";
}

RelayMessage relay_create() { return of(RelayType::create); }
RelayMessage relay_join(const Code& code) {
    RelayMessage m = of(RelayType::join);
    m.code = code;
    return m;
}
RelayMessage relay_room(const Code& code) {
    RelayMessage m = of(RelayType::room);
    m.code = code;
    return m;
}
RelayMessage relay_paired() { return of(RelayType::paired); }
RelayMessage relay_refused(RelayRefusal why) {
    RelayMessage m = of(RelayType::refused);
    m.refusal = why;
    return m;
}

// Appends without clearing, so several messages may be put in one buffer. The length goes high
// byte first: a create starts 0x40, 0x00, 0x06.
void encode_relay(const RelayMessage& m, std::vector<uint8_t>& out) {
    const size_t n = relay_payload_size(m.type);
    out.push_back(static_cast<uint8_t>(m.type));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(n));
    auto version = [&] {
        out.insert(out.end(), relay_magic.begin(), relay_magic.end());
        out.push_back(static_cast<uint8_t>(m.version >> 8));
        out.push_back(static_cast<uint8_t>(m.version));
    };
    switch (m.type) {
    case RelayType::create: version(); break;
    case RelayType::join:
        version();
        out.insert(out.end(), m.code.begin(), m.code.end());
        break;
    case RelayType::room: out.insert(out.end(), m.code.begin(), m.code.end()); break;
    case RelayType::paired: break;
    case RelayType::refused: out.push_back(static_cast<uint8_t>(m.refusal)); break;
    }
}

// Too few bytes return the result as it was first made, with nothing used, and `out` is written
// only when the whole message has passed its checks.
DecodeResult decode_relay(const uint8_t* data, size_t size, RelayMessage& out) {
    DecodeResult r;
    auto bad = [&](const char* why) {
        r.status = Decoded::bad;
        r.why = why;
        return r;
    };
    if (size < 1) return r;
    // Judged from the first byte alone, so a stream of another kind is turned down before a header
    // is complete.
    if (!relay_type(data[0])) return bad("not a relay request");
    const RelayType t = static_cast<RelayType>(data[0]);
    if (size < header_size) return r;
    const size_t length = static_cast<size_t>(data[1]) << 8 | data[2];
    // Each type has one exact length, and checking it before waiting for the payload keeps the
    // fixed offsets below inside the message.
    if (length != relay_payload_size(t)) return bad("a relay message of the wrong length");
    if (size < header_size + length) return r;
    const uint8_t* p = data + header_size;
    RelayMessage m = of(t);
    switch (t) {
    case RelayType::create:
    case RelayType::join:
        if (std::memcmp(p, relay_magic.data(), relay_magic.size()) != 0) return bad("not a game's relay request");
        // The version follows the four magic bytes, at 4 and 5, and a join's code starts at 6.
        m.version = static_cast<uint16_t>(p[4] << 8 | p[5]);
        if (t == RelayType::join) {
            std::memcpy(m.code.data(), p + 6, code_length);
            if (!valid_code(m.code)) return bad("a room code out of its alphabet");
        }
        break;
    case RelayType::room:
        std::memcpy(m.code.data(), p, code_length);
        if (!valid_code(m.code)) return bad("a room code out of its alphabet");
        break;
    case RelayType::paired: break;
    case RelayType::refused:
        // Checked before the cast so that only a named refusal gets through: 1 to 8 pass, 0 and 9
        // do not.
        if (p[0] < 1 || p[0] > last_relay_refusal) return bad("a refusal of an unknown kind");
        m.refusal = static_cast<RelayRefusal>(p[0]);
        break;
    }
    out = m;
    r.status = Decoded::message;
    r.used = header_size + length;
    return r;
}

// `out` is set only for a whole frame, and `why`, which may be null, only for a bad one. With a
// length of 2 the frame is the header and 2 bytes more; one byte short of that is still need_more.
Cut cut_frame(const uint8_t* data, size_t size, size_t most_payload, Frame* out, std::string* why) {
    if (size < 1) return Cut::need_more;
    if (data[0] == 0 || data[0] >= relay_first_type) {
        if (why) *why = "a message that is not the game's";
        return Cut::bad;
    }
    if (size < header_size) return Cut::need_more;
    const size_t length = static_cast<size_t>(data[1]) << 8 | data[2];
    // Refused on the header alone, so the caller need not gather a payload that would be turned
    // down anyway.
    if (length > most_payload) {
        if (why) *why = "a message longer than the relay passes on";
        return Cut::bad;
    }
    if (size < header_size + length) return Cut::need_more;
    out->type = data[0];
    out->size = header_size + length;
    return Cut::frame;
}

}  // namespace net
