#include "seed.h"

#include <chrono>
#include <random>

namespace kit {

uint32_t mix_seed(uint32_t entropy, uint64_t wall_ms) {
    // splitmix64's finaliser: every bit of either input moves every bit of
    // the seed, so neighbouring milliseconds give unrelated dice.
    uint64_t z = (static_cast<uint64_t>(entropy) << 32 ^ wall_ms) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

uint32_t start_seed() {
    uint32_t entropy = 0;
    try {
        std::random_device device;
        entropy = device();
    } catch (...) {
        // No entropy source on this system: the clock alone still varies.
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return mix_seed(entropy, static_cast<uint64_t>(ms));
}

}  // namespace kit
