// What two machines playing online say to each other, byte for byte.
//
// Every message is a type byte, its payload's length (two bytes, big-endian)
// and the payload. Whatever comes from the network is untrusted: decode()
// checks the type, the length each type must have and every field that has
// a range, and says what was wrong instead of asserting. The same bytes go
// straight between two machines and through a relay, which never reads them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace net {

// "HRMA": the first bytes a client sends, so a stray connection (a browser,
// a port scanner) is told apart from a game at once.
constexpr std::array<uint8_t, 4> magic{{'H', 'R', 'M', 'A'}};
// Raised whenever a message's layout or meaning changes.
constexpr uint16_t protocol_version = 2;

constexpr size_t header_size = 3;
// No message is longer; anything claiming more is refused before it is read.
constexpr size_t max_payload = 32;

// A session's code: six characters from an alphabet without look-alikes
// (no I, L, O, 0 or 1), read off one screen and typed on another.
constexpr size_t code_length = 6;
constexpr char code_alphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
using Code = std::array<char, code_length>;
bool valid_code(const Code& code);
// A new code from the system's entropy source, every character equally
// likely.
Code new_code();
std::string code_text(const Code& code);
// A code as a player gives it: either case, and without the spaces or line
// ending that a copy from another program's output brings (a Windows
// console's \r\n).
bool parse_code(const std::string& typed, Code* out);
std::string trimmed(const std::string& text);

enum class Type : uint8_t {
    hello = 1,    // guest -> host: who is asking, and the code
    welcome = 2,  // host -> guest: taken; the seed and the input delay
    refuse = 3,   // either way: not taken, and why
    ping = 4,     // either way: answered by a pong with the same number
    pong = 5,
    input = 6,    // either way: one frame's keys and the last frame's digest
    bye = 7,      // either way: the player left
    away = 8,     // either way: this player's game is held (a hidden page), or back
};

// Why a handshake was refused. Both sides show a line for each.
enum class Refusal : uint8_t {
    version = 1,  // another protocol version
    build = 2,    // another build of the game, whose frames would differ
    code = 3,     // the wrong session code
    taken = 4,    // the host has its guest already
};
constexpr uint8_t last_refusal = 4;

// The keys one frame shares, as bits. The host plays 1P (Z, X, the arrows and
// its pad), the guest 2P (M, N).
enum KeyBit : uint8_t {
    bit_z = 1 << 0,
    bit_x = 1 << 1,
    bit_m = 1 << 2,
    bit_n = 1 << 3,
    bit_up = 1 << 4,
    bit_down = 1 << 5,
    bit_left = 1 << 6,
    bit_right = 1 << 7,
};
constexpr uint8_t host_keys = bit_z | bit_x | bit_up | bit_down | bit_left | bit_right;
constexpr uint8_t guest_keys = bit_m | bit_n;

struct Hello {
    uint16_t version = protocol_version;
    uint64_t build = 0;  // the build's fingerprint
    Code code{};
};

struct Welcome {
    uint16_t version = protocol_version;
    uint64_t build = 0;
    uint32_t seed = 0;   // both machines seed their dice with it
    uint8_t delay = 0;   // frames between reading a key and its effect
};

// What a frame's digest covers: everything drawn and played in it, and how
// many times the dice were drawn up to its end.
struct Digest {
    uint64_t hash = 0;
    uint32_t draws = 0;
    bool operator==(const Digest& o) const { return hash == o.hash && draws == o.draws; }
    bool operator!=(const Digest& o) const { return !(*this == o); }
};

// The keys the sender read for `frame` (read delay frames before it), and
// the digest of the sender's last finished frame, frame - delay - 1 (of
// nothing while that is below 0).
struct Input {
    uint32_t frame = 0;
    uint8_t keys = 0;
    uint16_t pad = 0;  // the host's pad 1 bits; always 0 from the guest
    Digest last;
};

struct Message {
    Type type = Type::bye;
    Hello hello;         // Type::hello
    Welcome welcome;     // Type::welcome
    Refusal refusal{};   // Type::refuse
    uint32_t number = 0; // Type::ping and Type::pong
    Input input;         // Type::input
    bool away = false;   // Type::away: held (true) or back (false)
};

Message hello(const Hello& h);
Message welcome(const Welcome& w);
Message refuse(Refusal why);
Message ping(uint32_t number);
Message pong(uint32_t number);
Message input(const Input& in);
Message bye();
Message away(bool held);

// Appends the message's bytes to `out`.
void encode(const Message& m, std::vector<uint8_t>& out);

enum class Decoded {
    message,    // `out` holds one message, `used` bytes long
    need_more,  // the bytes so far are a valid beginning
    bad,        // not a message of ours: `why` says what
};
struct DecodeResult {
    Decoded status = Decoded::need_more;
    size_t used = 0;
    std::string why;
};
// Reads the first message in `data`; never reads past `size`.
DecodeResult decode(const uint8_t* data, size_t size, Message& out);

// The line a player reads for a refusal.
const char* refusal_text(Refusal why);

}  // namespace net
