/*
 * Queued and sourced rolls go through hold_roll; the generator's are already in range.
 */
#include "dice.h"

namespace kit {

int Random::next(int n) {
    if (n < 0) return 0;
    uint64_t out = gen_();
    // Widened to 64 bits so the product cannot overflow: n = 5 with out = 0x80000000 gives 3.
    return static_cast<int>((out * (static_cast<uint64_t>(n) + 1)) >> 32);
}

int Dice::next(int n) {
    int v;
    if (!ahead_.empty()) {
        v = ahead_.front();
        ahead_.pop_front();
    } else if (source_) {
        v = source_(n);
    } else {
        return random_.next(n);
    }
    return hold_roll(v, n);
}

}  // namespace kit
