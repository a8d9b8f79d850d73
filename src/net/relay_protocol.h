// What a client says to the relay (harmoa-relay) before it plays, byte for
// byte, and how the relay cuts a stream into messages without reading them.
//
// The relay speaks the game's own framing (messages.h: a type byte, the
// payload's length in two bytes, big-endian, and the payload), so a desktop
// client's TCP stream and a page's WebSocket messages are cut alike:
//
//   client -> relay   create   magic "HRMR", relay version (u16)
//                     join     magic "HRMR", relay version (u16), code (6)
//   relay -> client   room     code (6): the room is made; wait for a guest
//                     paired   (empty): the other player is here; from now
//                              on every message is the game's, passed on
//                              to the other member unchanged
//                     refused  reason (u8); the relay then closes
//
// The room's creator plays 1P (the game's host), the one who joins 2P. Once
// paired, the relay never reads a payload: it checks only that each message
// has a game's type (below relay_first_type) and a bounded length, and
// passes the bytes on. A room ends when either member leaves; the relay then
// closes the other member's connection, which its game reads as the link
// closing. A page's WebSocket carries the same bytes as binary messages: the
// relay reads them as one stream, and sends each message it passes on to a
// page as one binary WebSocket message.
//
// A connection whose first byte is 'G' or 'H' is HTTP instead (a
// WebSocket's upgrade, a file of the page, or a HEAD that checks the relay is
// up); one whose first byte is create's or join's is a desktop client;
// anything else is closed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "messages.h"

namespace net {

constexpr std::array<uint8_t, 4> relay_magic{{'H', 'R', 'M', 'R'}};
// Raised whenever the relay's part of the protocol changes.
constexpr uint16_t relay_version = 1;

// Types from here on are the relay's own; below, the game's.
constexpr uint8_t relay_first_type = 0x40;
enum class RelayType : uint8_t {
    create = 0x40,
    join = 0x41,
    room = 0x42,
    paired = 0x43,
    refused = 0x44,
};

enum class RelayRefusal : uint8_t {
    version = 1,       // another version of the relay's protocol
    unknown_code = 2,  // no room has this code
    room_full = 3,     // the room has its two players
    code_used = 4,     // the room with this code has ended
    busy = 5,          // the relay holds all the rooms it may
    too_many = 6,      // too many connections or rooms from this address
    bad_request = 7,   // not a request of ours, or too slow to make one
    timed_out = 8,     // the room or the connection lived as long as it may
};
constexpr uint8_t last_relay_refusal = 8;

// The line a player reads for a refusal (English; the game's own lines are
// the lobby's).
const char* relay_refusal_text(RelayRefusal why);

struct RelayMessage {
    RelayType type = RelayType::refused;
    uint16_t version = relay_version;  // create, join
    Code code{};                       // join, room
    RelayRefusal refusal = RelayRefusal::bad_request;  // refused
};

RelayMessage relay_create();
RelayMessage relay_join(const Code& code);
RelayMessage relay_room(const Code& code);
RelayMessage relay_paired();
RelayMessage relay_refused(RelayRefusal why);

// Appends the message's bytes to `out`.
void encode_relay(const RelayMessage& m, std::vector<uint8_t>& out);

// Reads the first message in `data` as one of the relay's: a type of the
// relay's, the length that type has, the magic and a code of the alphabet.
// `why` says what is wrong with a bad one. A create or join of another
// relay version decodes (the relay answers it with its refusal).
DecodeResult decode_relay(const uint8_t* data, size_t size, RelayMessage& out);

// A message's bounds as the relay passes it on, without its payload read.
struct Frame {
    uint8_t type = 0;
    size_t size = 0;  // header and payload
};
enum class Cut { frame, need_more, bad };
// The first message's type and length in a stream, or need_more while its
// header or payload is incomplete. Bad when the type is the relay's own or
// 0, or the payload is longer than `most_payload`.
Cut cut_frame(const uint8_t* data, size_t size, size_t most_payload, Frame* out, std::string* why);

}  // namespace net
