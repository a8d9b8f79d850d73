// Pieces both kit backends share: text conversion at the CP932 edge, the
// formatted-text buffers, the random source and the on-screen log.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../sources.h"

namespace kit {

// Shift-JIS (CP932) bytes to UTF-8. Bytes that are not valid CP932 become
// U+FFFD one byte at a time, so no input can stop the conversion.
std::string cp932_to_utf8(const char* sjis);
// UTF-8 to CP932 (for tests and tools that build game strings); characters
// CP932 lacks become '?'.
std::string utf8_to_cp932(const std::string& utf8);
// Code points of a UTF-8 string; malformed sequences become U+FFFD.
std::u32string utf8_to_codepoints(const std::string& utf8);
// UTF-8 of code points.
std::string codepoints_to_utf8(const std::u32string& cps);

// The game formats into fixed buffers: texts into 2048 bytes, log lines into
// 1024. Longer results are cut at the buffer, never overrun it.
enum : int { text_buffer_size = 2048, log_buffer_size = 1024 };
std::string format_bounded(int buffer_size, const char* format, va_list args);

// The seed of one start of the game: the system's entropy source mixed with
// the wall clock's milliseconds, so two starts differ even when they take
// equally long, and still differ where the entropy source fails.
uint32_t start_seed();
// How start_seed mixes its two inputs (for tests of each on its own).
uint32_t mix_seed(uint32_t entropy, uint64_t wall_ms);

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

// Lines of the on-screen log, as UTF-8 without their newlines. Only the
// latest lines that fit the screen are kept, so a log that gains a line every
// frame does not grow without end.
class DebugLog {
public:
    void append(const std::string& utf8_text);
    // Formats a line from the game (CP932, into the game's 1024-byte
    // buffer), appends it and returns it as UTF-8.
    std::string append_formatted(const char* format, va_list args);
    // Finished lines plus the unfinished last one, at most max_lines.
    std::vector<std::string> visible_lines() const;
    bool active() const { return active_; }
    void clear() {
        lines_.clear();
        partial_.clear();
        active_ = false;
    }
    enum : int { max_lines = 480 / 16 };

private:
    std::vector<std::string> lines_;
    std::string partial_;
    bool active_ = false;
};

uint32_t pack_colour(int r, int g, int b);
inline int colour_r(uint32_t c) { return (c >> 16) & 0xFF; }
inline int colour_g(uint32_t c) { return (c >> 8) & 0xFF; }
inline int colour_b(uint32_t c) { return c & 0xFF; }
inline int clamp_byte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace kit
