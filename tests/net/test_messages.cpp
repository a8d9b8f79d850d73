// Online messages: what each one is on the wire, and what decode() makes of
// bytes that are not quite a message.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/messages.h"

namespace {

// encode() adds to the end of its vector, so `out` starts empty here and ends up holding the bytes
// of `m` alone.
std::vector<uint8_t> bytes_of(const net::Message& m) {
    std::vector<uint8_t> out;
    net::encode(m, out);
    return out;
}

// Copies exactly c.size() characters and no terminator, so `s` must have at least that many; a
// shorter literal would be read past its end.
net::Code code_of(const char* s) {
    net::Code c{};
    std::memcpy(c.data(), s, c.size());
    return c;
}

// Neighbouring bytes differ within the frame, the pad, the digest and the draws, so a field
// written in the wrong byte order cannot pass for the right one.
net::Message sample_input() {
    net::Input in;
    in.frame = 0x01020304;
    in.keys = net::bit_z | net::bit_right;
    in.pad = 0x0A0B;
    in.last = net::Digest{0x1122334455667788ull, 0x99AABBCC};
    return net::input(in);
}

// Fields compared by type, so a decoder that drops one shows it.
void expect_same(const net::Message& a, const net::Message& b) {
    // A wrong type leaves only this helper, and the caller's loop goes on to its next message.
    // Past this check each field below is compared whatever the type is, so a decoder must also
    // leave the fields a message does not carry as the builders left them.
    ASSERT_EQ(a.type, b.type);
    EXPECT_EQ(a.hello.version, b.hello.version);
    EXPECT_EQ(a.hello.build, b.hello.build);
    EXPECT_EQ(a.hello.code, b.hello.code);
    EXPECT_EQ(a.welcome.version, b.welcome.version);
    EXPECT_EQ(a.welcome.build, b.welcome.build);
    EXPECT_EQ(a.welcome.seed, b.welcome.seed);
    EXPECT_EQ(a.welcome.delay, b.welcome.delay);
    EXPECT_EQ(a.refusal, b.refusal);
    EXPECT_EQ(a.number, b.number);
    EXPECT_EQ(a.input.frame, b.input.frame);
    EXPECT_EQ(a.input.keys, b.input.keys);
    EXPECT_EQ(a.input.pad, b.input.pad);
    EXPECT_EQ(a.input.last, b.input.last);
    EXPECT_EQ(a.away, b.away);
}

// `away` is listed twice because both values of its flag are valid on the wire. A type added to
// the protocol needs a row here to be covered by the round trip and by the test of cut-off
// messages.
std::vector<net::Message> one_of_each() {
    net::Hello h;
    h.build = 0xFEDCBA9876543210ull;
    h.code = code_of("K7QM2X");
    net::Welcome w;
    w.build = 0x0123456789ABCDEFull;
    w.seed = 0xDEADBEEF;
    w.delay = 4;
    return {net::hello(h), net::welcome(w), net::refuse(net::Refusal::code), net::ping(77),
            net::pong(0xFFFFFFFF), sample_input(), net::bye(), net::away(true), net::away(false)};
}

TEST(NetMessages, EachTypeComesBackAsItWentWhateverTheBytesAroundIt) {
    for (const net::Message& m : one_of_each()) {
        SCOPED_TRACE(static_cast<int>(m.type));
        std::vector<uint8_t> b = bytes_of(m);
        const size_t size = b.size();
        ASSERT_LE(size, net::header_size + net::max_payload);
        // Another message's bytes after it are not read into it.
        net::encode(net::ping(1), b);
        net::Message out;
        const net::DecodeResult r = net::decode(b.data(), b.size(), out);
        ASSERT_EQ(r.status, net::Decoded::message) << r.why;
        // `used` must stop at the first message although the ping's bytes were offered too: a
        // reader advances by it to find where the next message begins.
        EXPECT_EQ(r.used, size);
        expect_same(m, out);
    }
}

// The layout is what both ends of a link agree on, whatever the machine's
// byte order: big-endian fields, in the order the header gives.
TEST(NetMessages, AnInputIsTheseBytesExactly) {
    // The length counts the payload without the three header bytes: 4 for the frame, 1 for the
    // keys, 2 for the pad, 8 for the digest and 4 for the draws make 19.
    const std::vector<uint8_t> want = {
        6,    0,    19,                                      // type, length
        0x01, 0x02, 0x03, 0x04,                              // frame
        0x81,                                                // keys: Z and right
        0x0A, 0x0B,                                          // pad
        0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,      // digest
        0x99, 0xAA, 0xBB, 0xCC,                              // draws
    };
    EXPECT_EQ(bytes_of(sample_input()), want);
}

TEST(NetMessages, EveryBeginningOfAMessageAsksForMore) {
    for (const net::Message& m : one_of_each()) {
        const std::vector<uint8_t> b = bytes_of(m);
        // Runs from no bytes at all to one short of the whole; a bye, three bytes long, is tried
        // at 0, 1 and 2. Nothing may be used up, so the caller can keep what it has and ask again
        // once more has arrived.
        for (size_t n = 0; n < b.size(); ++n) {
            net::Message out;
            const net::DecodeResult r = net::decode(b.data(), n, out);
            EXPECT_EQ(r.status, net::Decoded::need_more) << "type " << int(b[0]) << ", " << n << " bytes: " << r.why;
            EXPECT_EQ(r.used, 0u);
        }
    }
}

struct BadCase {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* why;  // part of the reason given
};

// Takes its bytes by value, so `hi` and `in` stay intact from one case to the next. `at` counts
// from the header's first byte: 2 is the low byte of the length.
std::vector<uint8_t> with(std::vector<uint8_t> b, size_t at, uint8_t v) {
    b.at(at) = v;
    return b;
}

TEST(NetMessages, BytesThatAreNoMessageOfOursAreRefusedWithAReason) {
    net::Hello h;
    h.code = code_of("K7QM2X");
    const std::vector<uint8_t> hi = bytes_of(net::hello(h));
    const std::vector<uint8_t> in = bytes_of(sample_input());
    // The code follows the greeting's magic (4 bytes), version (2) and build (8). The cases below
    // spoil each of its six characters in turn, so a check that skipped a position would show.
    const size_t code_at = net::header_size + 4 + 2 + 8;
    const std::vector<BadCase> cases = {
        {"type 0", {0, 0, 0}, "unknown type"},
        {"type 9", {9, 0, 0}, "unknown type"},
        {"an away neither held nor back", {8, 0, 1, 2}, "neither"},
        {"an away without its byte", {8, 0, 0}, "wrong length"},
        {"type 255", {255}, "unknown type"},
        {"an HTTP request", {'G', 'E', 'T', ' ', '/'}, "unknown type"},
        {"an input a byte short", with(in, 2, 18), "wrong length"},
        {"an input a byte long", with(in, 2, 20), "wrong length"},
        {"a bye with a payload", {7, 0, 1, 0}, "wrong length"},
        {"a length of 65535", {6, 0xFF, 0xFF}, "longer than any"},
        {"a length of 33", {6, 0, 33}, "longer than any"},
        {"a greeting with another magic", with(hi, net::header_size, 'X'), "greeting"},
        {"a code with I", with(hi, code_at, 'I'), "alphabet"},
        {"a code with O", with(hi, code_at + 1, 'O'), "alphabet"},
        {"a code with 0", with(hi, code_at + 2, '0'), "alphabet"},
        {"a code with 1", with(hi, code_at + 3, '1'), "alphabet"},
        {"a code in lower case", with(hi, code_at + 4, 'k'), "alphabet"},
        {"a code with a NUL", with(hi, code_at + 5, 0), "alphabet"},
        {"a refusal of kind 0", {3, 0, 1, 0}, "unknown kind"},
        {"a refusal of kind 5", {3, 0, 1, 5}, "unknown kind"},
    };
    // Several cases hold fewer bytes than they declare, such as {6, 0, 33} with no payload. They
    // must come back as bad and not as need_more, or a reader would wait for a payload that can
    // never be valid.
    for (const BadCase& c : cases) {
        net::Message out;
        const net::DecodeResult r = net::decode(c.bytes.data(), c.bytes.size(), out);
        EXPECT_EQ(r.status, net::Decoded::bad) << c.what;
        EXPECT_NE(r.why.find(c.why), std::string::npos) << c.what << ": " << r.why;
        EXPECT_EQ(r.used, 0u) << c.what;
    }
}

TEST(NetMessages, CodesAreSixCharactersWithoutLookAlikes) {
    EXPECT_TRUE(net::valid_code(code_of("K7QM2X")));
    EXPECT_TRUE(net::valid_code(code_of("ABCDEF")));
    // Each of these is one step from a valid code: a look-alike letter or digit, lower case, or a
    // character that is neither letter nor digit.
    for (const char* bad : {"K7QM2I", "L7QM2X", "K7QO2X", "K0QM2X", "K1QM2X", "k7qm2x", "K7QM-X", "K7QM X"})
        EXPECT_FALSE(net::valid_code(code_of(bad))) << bad;
}

}  // namespace
