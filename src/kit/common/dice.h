// The random source and the dice both backends roll.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <utility>

#include "../sources.h"

namespace kit {

// A draw of 0..n is the high 32 bits of a 32-bit output times (n + 1), so the
// same seed gives the same dice on every machine.
class Random {
public:
    void seed(uint32_t s) { gen_.seed(s); }
    int next(int n);

private:
    std::mt19937 gen_;
};

// A roll held to 0..n, whatever a script or a source gave.
inline int hold_roll(int v, int n) { return v < 0 ? 0 : v > n ? (n > 0 ? n : 0) : v; }

// Each backend's own dice: values chosen ahead (tests and tools script them,
// raw 0..n), else a source function, else the generator. Whatever the
// script or the source gives is held to 0..n.
class Dice : public DiceSource {
public:
    void seed(uint32_t s) { random_.seed(s); }
    void push(int raw_value) { ahead_.push_back(raw_value); }
    void set_source(std::function<int(int n)> source) { source_ = std::move(source); }
    int next(int n);
    int roll(int n) override { return next(n); }

private:
    std::deque<int> ahead_;
    std::function<int(int)> source_;
    Random random_;
};

}  // namespace kit
