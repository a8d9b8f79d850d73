/*
 * Defines the bytes that travel between two games: one byte of type, two of payload length, then a
 * payload of the size fixed for that type. encode() writes through Writer, and decode() checks the
 * header before Reader and read_payload() touch the payload. payload_size(), write_payload() and
 * read_payload() must agree field by field, since the length check is all that bounds the reads.
 * The rest builds messages by type and makes, cleans and checks session codes.
 */
#include "messages.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace net {

namespace {

// Each type's payload is exactly this long.
size_t payload_size(Type t) {
    // These sums follow the fields in write_payload: an input is frame 4, keys 1, pad 2, hash 8
    // and draws 4, so 19 bytes. A field added there must be counted here, or decode() will turn
    // the message down or read past it.
    switch (t) {
    case Type::hello: return 4 + 2 + 8 + code_length;
    case Type::welcome: return 2 + 8 + 4 + 1;
    case Type::refuse: return 1;
    case Type::ping:
    case Type::pong: return 4;
    case Type::input: return 4 + 1 + 2 + 8 + 4;
    case Type::bye: return 0;
    case Type::away: return 1;
    }
    return 0;
}

// Relies on hello and away having the lowest and highest values; a type numbered outside them
// would be rejected by decode().
bool known_type(uint8_t t) { return t >= static_cast<uint8_t>(Type::hello) && t <= static_cast<uint8_t>(Type::away); }

// Appends numbers with the high byte first whatever the machine's own order: 0x1234 goes out as
// 0x12, 0x34. The wider writes are built from the narrower ones, so the order is settled in u16
// alone for each pair of bytes.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v >> 8));
        u8(static_cast<uint8_t>(v));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v >> 16));
        u16(static_cast<uint16_t>(v));
    }
    void u64(uint64_t v) {
        u32(static_cast<uint32_t>(v >> 32));
        u32(static_cast<uint32_t>(v));
    }
    void bytes(const char* p, size_t n) { out_.insert(out_.end(), p, p + n); }

private:
    std::vector<uint8_t>& out_;
};

// Reads a payload whose length decode() has checked already.
class Reader {
public:
    explicit Reader(const uint8_t* p) : p_(p) {}
    uint8_t u8() { return *p_++; }
    uint16_t u16() {
        // The high half is read in a statement of its own because each read moves p_, and the two
        // sides of an | may be evaluated in either order.
        const uint16_t hi = u8();
        return static_cast<uint16_t>(hi << 8 | u8());
    }
    uint32_t u32() {
        const uint32_t hi = u16();
        return hi << 16 | u16();
    }
    uint64_t u64() {
        const uint64_t hi = u32();
        return hi << 32 | u32();
    }
    void bytes(char* out, size_t n) {
        std::memcpy(out, p_, n);
        p_ += n;
    }

private:
    const uint8_t* p_;
};

void write_payload(const Message& m, Writer& w) {
    switch (m.type) {
    case Type::hello:
        w.bytes(reinterpret_cast<const char*>(magic.data()), magic.size());
        w.u16(m.hello.version);
        w.u64(m.hello.build);
        w.bytes(m.hello.code.data(), code_length);
        break;
    case Type::welcome:
        w.u16(m.welcome.version);
        w.u64(m.welcome.build);
        w.u32(m.welcome.seed);
        w.u8(m.welcome.delay);
        break;
    case Type::refuse: w.u8(static_cast<uint8_t>(m.refusal)); break;
    case Type::ping:
    case Type::pong: w.u32(m.number); break;
    case Type::input:
        w.u32(m.input.frame);
        w.u8(m.input.keys);
        w.u16(m.input.pad);
        w.u64(m.input.last.hash);
        w.u32(m.input.last.draws);
        break;
    case Type::bye: break;
    case Type::away: w.u8(m.away ? 1 : 0); break;
    }
}

// Fills `out` from a payload of the right length; empty, or what is wrong.
std::string read_payload(Type t, Reader& r, Message& out) {
    // Clears whatever the caller's message held, so fields this type does not carry have their
    // defaults.
    out = Message{};
    out.type = t;
    switch (t) {
    case Type::hello: {
        std::array<char, magic.size()> got{};
        r.bytes(got.data(), got.size());
        // Checked before anything else is read, so a stranger's bytes are reported as no greeting
        // rather than as a wrong version or code.
        if (std::memcmp(got.data(), magic.data(), magic.size()) != 0) return "not a game's greeting";
        out.hello.version = r.u16();
        out.hello.build = r.u64();
        r.bytes(out.hello.code.data(), code_length);
        // The version is the handshake's to judge (and to answer); the code
        // must be one at all, whatever the version.
        if (!valid_code(out.hello.code)) return "a session code out of its alphabet";
        return "";
    }
    case Type::welcome:
        out.welcome.version = r.u16();
        out.welcome.build = r.u64();
        out.welcome.seed = r.u32();
        out.welcome.delay = r.u8();
        return "";
    case Type::refuse: {
        const uint8_t why = r.u8();
        // The range is tested before the cast, so refusal never holds a value outside 1 to
        // last_refusal.
        if (why < 1 || why > last_refusal) return "a refusal of an unknown kind";
        out.refusal = static_cast<Refusal>(why);
        return "";
    }
    case Type::ping:
    case Type::pong: out.number = r.u32(); return "";
    case Type::input:
        out.input.frame = r.u32();
        out.input.keys = r.u8();
        out.input.pad = r.u16();
        out.input.last.hash = r.u64();
        out.input.last.draws = r.u32();
        return "";
    case Type::bye: return "";
    case Type::away: {
        const uint8_t held = r.u8();
        // Only 0 and 1 are accepted, the two values write_payload produces.
        if (held > 1) return "an away message that is neither held nor back";
        out.away = held == 1;
        return "";
    }
    }
    return "an unknown type";
}

Message of(Type t) {
    Message m;
    m.type = t;
    return m;
}

}  // namespace

// The test for '\0' is needed because strchr also finds the string's terminator; without it a
// zeroed Code would pass.
bool valid_code(const Code& code) {
    return std::all_of(code.begin(), code.end(),
                       [](char c) { return c != '\0' && std::strchr(code_alphabet, c) != nullptr; });
}

Code new_code() {
    std::random_device entropy;
    Code c{};
    const size_t letters = std::strlen(code_alphabet);
    // Rejection keeps every character equally likely.
    for (size_t i = 0; i < code_length;) {
        const unsigned v = entropy() & 0xFF;
        // Drops the uneven top of the byte's range. With an alphabet of 30 letters, 256 % 30 is
        // 16, so values from 240 up are drawn again and the 240 left give each letter exactly 8
        // chances. The index moves on only when a letter is kept.
        if (v >= 256 - 256 % letters) continue;
        c[i++] = code_alphabet[v % letters];
    }
    return c;
}

std::string code_text(const Code& code) { return std::string(code.begin(), code.end()); }

// Strips spaces, tabs and line ends from both ends only. Text made of nothing else gives an empty
// string, and that early return keeps npos out of the arithmetic below.
std::string trimmed(const std::string& text) {
    const char* space = " \t\r\n";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Takes small letters as capitals, and ignores space around the code but not inside it. *out is
// written only on success, so a failed parse leaves the caller's code as it was.
bool parse_code(const std::string& typed, Code* out) {
    const std::string text = trimmed(typed);
    if (text.size() != code_length) return false;
    Code c{};
    for (size_t i = 0; i < code_length; ++i) {
        char ch = text[i];
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        c[i] = ch;
    }
    if (!valid_code(c)) return false;
    *out = c;
    return true;
}

Message hello(const Hello& h) {
    Message m = of(Type::hello);
    m.hello = h;
    return m;
}
Message welcome(const Welcome& w) {
    Message m = of(Type::welcome);
    m.welcome = w;
    return m;
}
Message refuse(Refusal why) {
    Message m = of(Type::refuse);
    m.refusal = why;
    return m;
}
Message ping(uint32_t number) {
    Message m = of(Type::ping);
    m.number = number;
    return m;
}
Message pong(uint32_t number) {
    Message m = of(Type::pong);
    m.number = number;
    return m;
}
Message input(const Input& in) {
    Message m = of(Type::input);
    m.input = in;
    return m;
}
Message bye() { return of(Type::bye); }
Message away(bool held) {
    Message m = of(Type::away);
    m.away = held;
    return m;
}

// Appends to `out` without clearing it, so several messages can be encoded into one buffer. The
// length comes from payload_size(), not from what write_payload() wrote.
void encode(const Message& m, std::vector<uint8_t>& out) {
    Writer w(out);
    w.u8(static_cast<uint8_t>(m.type));
    w.u16(static_cast<uint16_t>(payload_size(m.type)));
    write_payload(m, w);
}

// Looks at one message at the front of the data and is called again from the same start once more
// bytes have come. `used` tells the caller how far to advance, and is 0 for a payload that fails
// its checks.
DecodeResult decode(const uint8_t* data, size_t size, Message& out) {
    DecodeResult r;
    if (size < 1) return r;
    // Judged from the first byte alone, so a stream that is not ours is refused without waiting
    // for a full header.
    if (!known_type(data[0])) {
        r.status = Decoded::bad;
        r.why = "a message of an unknown type";
        return r;
    }
    const Type t = static_cast<Type>(data[0]);
    if (size < header_size) return r;
    const size_t length = static_cast<size_t>(data[1]) << 8 | data[2];
    // Compared before the payload has arrived, so a wrong length is refused at once instead of
    // making the receiver wait for bytes that may never come. A ping must say 4, and takes 7 bytes
    // with its header.
    if (length != payload_size(t)) {
        r.status = Decoded::bad;
        r.why = length > max_payload ? "a message longer than any of ours" : "a message of the wrong length";
        return r;
    }
    if (size < header_size + length) return r;
    Reader reader(data + header_size);
    // A bad payload may leave `out` partly filled, so it is to be used only when the status is
    // message.
    r.why = read_payload(t, reader, out);
    r.status = r.why.empty() ? Decoded::message : Decoded::bad;
    r.used = r.status == Decoded::message ? header_size + length : 0;
    return r;
}

// Worded to follow "refused a guest: " on the host and "the host refused: " on the guest. A new
// reason needs a case here, or players see only the plain fallback.
const char* refusal_text(Refusal why) {
    switch (why) {
    case Refusal::version: return "the other game speaks another version of the online protocol";
    case Refusal::build: return "the other game is another build, whose frames would differ: use the same version";
    case Refusal::code: return "wrong session code";
    case Refusal::taken: return "the host already has a guest";
    }
    return "refused";
}

}  // namespace net
