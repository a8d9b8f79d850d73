// A replay or session record as anyone may hand it over (`harmoa --replay`
// reads files sent with a report): read, written out and read again, which
// must give the very same text, with no throw, crash or unbounded size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/common/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Script s;
    std::string error;
    if (!script_from_text(std::string(reinterpret_cast<const char*>(data), size), &s, &error)) {
        if (error.empty()) std::abort();  // a refusal names its line
        return 0;
    }
    if (s.frames < 1 || s.frames > Script::most_frames || s.keys.size() != static_cast<size_t>(s.frames))
        std::abort();
    const std::string text = script_to_text(s);
    Script again;
    if (!script_from_text(text, &again, &error)) std::abort();
    if (script_to_text(again) != text) std::abort();
    return 0;
}
