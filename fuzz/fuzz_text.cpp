// Arbitrary bytes as the game's CP932 text: as an argument, as a format, as
// a log line, and through the conversions underneath them.
#include <cstdint>
#include <string>

#include "kit/common/kit_common.h"
#include "fuzz_support.h"
#include "kit/kit.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    start_kit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // libFuzzer's bytes end where they end; every C string below needs a NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* c = text.c_str();

    const uint32_t colour = kit_colour(size > 0 ? data[0] : 0, 200, 255);
    require(kit_draw_text(10, 20, colour, "%s", c) == 0, "text as an argument refused");
    // Conversions with no arguments would be printf's own undefined
    // behaviour, so the format keeps every byte but '%'.
    std::string format = text;
    for (char& ch : format)
        if (ch == '%') ch = ' ';
    kit_set_blend(kit_blend_alpha, 100);
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-security"
    require(kit_draw_text(-4, 470, colour, format.c_str()) == 0, "text as a format refused");
#pragma clang diagnostic pop
    kit_set_blend(kit_blend_none, 0);
    // The log carries an unfinished line over to the next print, and that
    // line grows without bound across prints; ending the previous input's
    // line first keeps each input's outcome its own.
    kit_debug_print("\n");
    require(kit_debug_print("%s", c) == 0, "log line refused");
    // The log is drawn only at a flip, and lines not drawn again are let go
    // only there.
    require(kit_flip() == 0, "flip failed");

    // CP932 in, valid UTF-8 out: decoding it must lose nothing.
    const std::string utf8 = kit::cp932_to_utf8(c);
    const std::u32string cps = kit::utf8_to_codepoints(utf8);
    require(kit::codepoints_to_utf8(cps) == utf8, "cp932_to_utf8 made malformed UTF-8");
    for (char32_t cp : cps) require(cp != 0, "a NUL appeared in converted text");

    // The raw bytes as UTF-8, as if they came from a test or a tool.
    const std::u32string raw = kit::utf8_to_codepoints(text);
    require(raw.size() <= size, "more code points than bytes");
    for (char32_t cp : raw) require(cp <= 0x10FFFF, "a code point beyond Unicode");
    const std::string back = kit::utf8_to_cp932(std::string(c));
    require(back.find('\0') == std::string::npos, "a NUL appeared in CP932 text");
    return 0;
}
