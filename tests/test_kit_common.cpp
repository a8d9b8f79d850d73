// The shared kit pieces: CP932 edge, bounded formatting, random draws, log.
#include <gtest/gtest.h>

#include <random>

#include "kit/common/kit_common.h"

namespace {

// format_bounded takes a va_list, so the tests need a variadic function to build one.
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
        // Every sample holds characters outside ASCII, so equal bytes would mean that nothing was
        // converted.
        EXPECT_NE(sjis, s);
        EXPECT_EQ(kit::cp932_to_utf8(sjis.c_str()), s);
    }
    EXPECT_EQ(kit::utf8_to_cp932("-Now Loading-"), "-Now Loading-");
    // ソ's second byte is a backslash in ASCII; it must not be taken for one.
    EXPECT_EQ(kit::utf8_to_cp932("ソ"), "\x83\x5C");
}

TEST(KitText, BadBytesBecomeReplacementCharacters) {
    EXPECT_EQ(kit::cp932_to_utf8("A\x83"), "A\xEF\xBF\xBD");       // lead byte cut off
    // The literal is split because B is a hex digit and would be read as part of the \xFF escape.
    EXPECT_EQ(kit::cp932_to_utf8("\xFF" "B"), "\xEF\xBF\xBD" "B");  // never a CP932 byte
    EXPECT_EQ(kit::cp932_to_utf8(nullptr), "");
    // E3 81 begins a three-byte character; each of the two stray bytes gets its own replacement.
    EXPECT_EQ(kit::utf8_to_codepoints("a\xE3\x81"), (std::u32string{U'a', 0xFFFD, 0xFFFD}));
    EXPECT_EQ(kit::utf8_to_codepoints("ハA"), (std::u32string{U'ハ', U'A'}));
}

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
        // next(n) gives 0 to n inclusive: with n = 5, an output of 2^31 gives 6 * 2^31 >> 32 = 3.
        // The product is formed in 64 bits so it cannot overflow. With n = 0 the result is 0, yet
        // one output must still be used up, or the two generators fall out of step.
        EXPECT_EQ(r.next(n), static_cast<int>((out * (n + 1)) >> 32));
    }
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
    // 60000 draws over six faces average 10000 each with a standard deviation of about 91, so 500
    // is a wide margin; the fixed seed makes the outcome repeatable.
    for (int c : seen) EXPECT_NEAR(c, 10000, 500);
}

TEST(KitLog, KeepsTheLatestLinesThatFit) {
    kit::DebugLog log;
    EXPECT_FALSE(log.active());
    // The second line arrives in two pieces, and only a newline may end it.
    log.append("one\ntw");
    log.append("o\n");
    EXPECT_TRUE(log.active());
    EXPECT_EQ(log.visible_lines(), (std::vector<std::string>{"one", "two"}));
    for (int i = 0; i < 100; ++i) log.append("line " + std::to_string(i) + "\n");
    auto v = log.visible_lines();
    // With more lines than fit, the oldest go and the newest stays last.
    ASSERT_EQ(v.size(), static_cast<size_t>(kit::DebugLog::max_lines));
    EXPECT_EQ(v.back(), "line 99");
}
