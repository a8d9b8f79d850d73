// The shared kit pieces: CP932 edge, bounded formatting, random draws, log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>

#if defined(__GLIBC__)
#include <iconv.h>
#endif

#include "kit/common/kit_common.h"

namespace {

std::string fmt(int size, const char* f, ...) {
    va_list ap;
    va_start(ap, f);
    std::string s = kit::format_bounded(size, f, ap);
    va_end(ap);
    return s;
}

}  // namespace

TEST(KitText, Cp932RoundTripsTheGamesCharacters) {
    const char* samples[] = {"ハルモア", "製作　ーOBU　ーNIMBRO", "製作　－OBU　－NIMBRO", "ソウビ",
                             "１＋２＝３ ＞ ＜ → ←", "ｱｲｳ"};
    for (const char* s : samples) {
        SCOPED_TRACE(s);
        const std::string sjis = kit::utf8_to_cp932(s);
        EXPECT_NE(sjis, s);
        EXPECT_EQ(kit::cp932_to_utf8(sjis.c_str()), s);
    }
    EXPECT_EQ(kit::utf8_to_cp932("-Now Loading-"), "-Now Loading-");
    // ソ's second byte is a backslash in ASCII; it must not be taken for one.
    EXPECT_EQ(kit::utf8_to_cp932("ソ"), "\x83\x5C");
}

TEST(KitText, BadBytesBecomeReplacementCharacters) {
    EXPECT_EQ(kit::cp932_to_utf8("A\x83"), "A\xEF\xBF\xBD");       // lead byte cut off
    EXPECT_EQ(kit::cp932_to_utf8("\xFF" "B"), "\xEF\xBF\xBD" "B");  // never a CP932 byte
    EXPECT_EQ(kit::cp932_to_utf8(nullptr), "");
    EXPECT_EQ(kit::utf8_to_codepoints("a\xE3\x81"), (std::u32string{U'a', 0xFFFD, 0xFFFD}));
    EXPECT_EQ(kit::utf8_to_codepoints("ハA"), (std::u32string{U'ハ', U'A'}));
}

// Characters where CP932 differs from plain Shift_JIS, or that it has in
// extension blocks, both ways; these hold on every platform.
TEST(KitText, Cp932TableKnowsTheWindowsCodePage) {
    struct Case {
        const char* sjis;
        const char* utf8;
    };
    const Case cases[] = {
        {"\x81\x7C", "－"},  // U+FF0D, where Shift_JIS has U+2212
        {"\x81\x60", "～"},  // U+FF5E, not the wave dash
        {"\x81\x5F", "＼"},
        {"\x81\x40", "　"},
        {"\x87\x40", "①"},  // NEC special characters
        {"\xFA\x40", "ⅰ"},  // IBM extensions
        {"\xB1", "ｱ"},
        {"\x83\x5C", "ソ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(kit::cp932_to_utf8(c.sjis), c.utf8);
        EXPECT_EQ(kit::utf8_to_cp932(c.utf8), c.sjis);
    }
    // Read only one way: the yen sign is written as the backslash byte.
    EXPECT_EQ(kit::utf8_to_cp932("¥"), "\\");
    EXPECT_EQ(kit::cp932_to_utf8("\\"), "\\");
    // Not UTF-8 at all, or nothing CP932 has: one '?' per character.
    EXPECT_EQ(kit::utf8_to_cp932("a\xE3\x81" "b"), "a?b");
    EXPECT_EQ(kit::utf8_to_cp932("\xC0\xAF" "x"), "?x");  // overlong '/'
    EXPECT_EQ(kit::utf8_to_cp932("😀ä"), "??");
}

#if defined(__GLIBC__)
namespace {

// The system's converter, used as the kit once did: a byte it refuses
// becomes U+FFFD (or '?') and is skipped with the continuation bytes.
std::string by_iconv(const std::string& in, bool from_cp932) {
    iconv_t cd = from_cp932 ? iconv_open("UTF-8", "CP932") : iconv_open("CP932", "UTF-8");
    std::string out;
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    while (left > 0) {
        char buf[256];
        char* dst = buf;
        size_t room = sizeof buf;
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
        size_t n = 1;
        if (!from_cp932)
            while (n < left && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) ++n;
        src += n;
        left -= n;
        out += from_cp932 ? "\xEF\xBF\xBD" : "?";
    }
    iconv_close(cd);
    return out;
}

}  // namespace

// The kit's tables against glibc's CP932 converter for every byte, every
// pair a lead byte can start, and every character of the Basic Multilingual
// Plane.
TEST(KitText, Cp932MatchesTheSystemConverterEverywhere) {
    int checked = 0;
    for (int b = 1; b < 256; ++b) {
        const std::string s{static_cast<char>(b), 'A'};
        ASSERT_EQ(kit::cp932_to_utf8(s.c_str()), by_iconv(s, true)) << "byte " << b;
        for (int t = 1; t < 256; ++t) {
            const std::string pair{static_cast<char>(b), static_cast<char>(t), 'A'};
            ASSERT_EQ(kit::cp932_to_utf8(pair.c_str()), by_iconv(pair, true)) << "bytes " << b << " " << t;
            ++checked;
        }
    }
    for (char32_t cp = 1; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string s = kit::codepoints_to_utf8(std::u32string{cp, U'x'});
        ASSERT_EQ(kit::utf8_to_cp932(s), by_iconv(s, false)) << "U+" << std::hex << static_cast<uint32_t>(cp);
        ++checked;
    }
    EXPECT_EQ(checked, 255 * 255 + 0x10000 - 1 - 0x800);
}
#endif

TEST(KitText, FormattingIsBoundedByTheBuffer) {
    const std::string long_arg(5000, 'x');
    EXPECT_EQ(fmt(kit::text_buffer_size, "%s", long_arg.c_str()).size(), 2047u);
    EXPECT_EQ(fmt(kit::log_buffer_size, "%s", long_arg.c_str()).size(), 1023u);
    EXPECT_EQ(fmt(64, "%dラウンド目", 3), "3ラウンド目");
}

TEST(KitRandom, HighBitsOfOutputTimesRange) {
    kit::Random r;
    r.seed(42);
    std::mt19937 ref(42);
    for (int i = 0; i < 1000; ++i) {
        const int n = i % 7;
        const uint64_t out = ref();
        EXPECT_EQ(r.next(n), static_cast<int>((out * (n + 1)) >> 32));
    }
}

// Where a start's seed comes from: the entropy source varies it from call to
// call, and the wall clock alone still varies it when that source fails.
TEST(KitRandom, EachStartDrawsItsOwnSeed) {
    std::vector<uint32_t> seeds;
    for (int i = 0; i < 200; ++i) seeds.push_back(kit::start_seed());
    std::sort(seeds.begin(), seeds.end());
    EXPECT_EQ(std::unique(seeds.begin(), seeds.end()), seeds.end()) << "two starts drew the same seed";

    const uint64_t now_ms = 1797500000000ull;  // a December 2026 wall clock
    EXPECT_NE(kit::mix_seed(0, now_ms), kit::mix_seed(0, now_ms + 1));
    EXPECT_NE(kit::mix_seed(1, now_ms), kit::mix_seed(2, now_ms));
    EXPECT_EQ(kit::mix_seed(5, now_ms), kit::mix_seed(5, now_ms));
}

TEST(KitRandom, DieFacesAreEvenlySpread) {
    kit::Random r;
    r.seed(7);
    int seen[6] = {};
    for (int i = 0; i < 60000; ++i) {
        const int v = r.next(5);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 5);
        seen[v]++;
    }
    for (int c : seen) EXPECT_NEAR(c, 10000, 500);
}

TEST(KitLog, KeepsTheLatestLinesThatFit) {
    kit::DebugLog log;
    EXPECT_FALSE(log.active());
    log.append("one\ntw");
    log.append("o\n");
    EXPECT_TRUE(log.active());
    EXPECT_EQ(log.visible_lines(), (std::vector<std::string>{"one", "two"}));
    for (int i = 0; i < 100; ++i) log.append("line " + std::to_string(i) + "\n");
    auto v = log.visible_lines();
    ASSERT_EQ(v.size(), static_cast<size_t>(kit::DebugLog::max_lines));
    EXPECT_EQ(v.back(), "line 99");
}

// Two machines compare these digests frame by frame, whatever their
// compiler, byte order or platform: the fold of a fixed frame is pinned, and
// each part of a call (which call, each value, the text) moves it.
TEST(KitFrameDigest, AFrameFoldsTheSameEverywhereAndEachPartCounts) {
    auto fold = [](int x, const char* text, kit::DigestOp op) {
        kit::FrameDigest d;
        d.begin();
        d.add(kit::DigestOp::clear, {});
        d.add(op, {x, 480, -1, 0xFFFFFFFFll}, text);
        d.add(kit::DigestOp::flip, {});
        return d.value();
    };
    const uint64_t pinned = fold(20, "\x83\x6e\x83\x8b\x83\x82\x83\x41", kit::DigestOp::text);
    // FNV-1a of 01, 03, the four values as 4 bytes little-endian, the text and
    // its NUL, 02 (worked out apart from the kit).
    EXPECT_EQ(pinned, 0x8628aebfb66f3b04ull);
    EXPECT_NE(fold(21, "\x83\x6e\x83\x8b\x83\x82\x83\x41", kit::DigestOp::text), pinned);
    EXPECT_NE(fold(20, "\x83\x6e\x83\x8b\x83\x82\x83", kit::DigestOp::text), pinned);
    EXPECT_NE(fold(20, "\x83\x6e\x83\x8b\x83\x82\x83\x41", kit::DigestOp::debug_print), pinned);
    // A new frame starts from nothing.
    kit::FrameDigest d;
    d.add(kit::DigestOp::flip, {});
    d.begin();
    kit::FrameDigest fresh;
    fresh.begin();
    EXPECT_EQ(d.value(), fresh.value());
}
