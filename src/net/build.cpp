#include "build.h"

#include <cstring>
#include <random>

#include "net/fingerprint.h"

namespace net {

uint64_t build_fingerprint() { return HARMOA_BUILD_FINGERPRINT ^ protocol_version; }

Code new_code() {
    std::random_device entropy;
    Code c{};
    const size_t letters = std::strlen(code_alphabet);
    // Rejection keeps every character equally likely.
    for (size_t i = 0; i < code_length;) {
        const unsigned v = entropy() & 0xFF;
        if (v >= 256 - 256 % letters) continue;
        c[i++] = code_alphabet[v % letters];
    }
    return c;
}

}  // namespace net
