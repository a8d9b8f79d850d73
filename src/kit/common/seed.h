// Where the dice of one start of the game begin.
#pragma once

#include <cstdint>

namespace kit {

// The seed of one start of the game: the system's entropy source mixed with
// the wall clock's milliseconds, so two starts differ even when they take
// equally long, and still differ where the entropy source fails.
uint32_t start_seed();
// How start_seed mixes its two inputs (for tests of each on its own).
uint32_t mix_seed(uint32_t entropy, uint64_t wall_ms);

}  // namespace kit
