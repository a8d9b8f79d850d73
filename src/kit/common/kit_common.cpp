#include "kit_common.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace kit {

namespace {

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

#include "cp932_table.inc"

// The code point of the CP932 character at s (one byte or a pair), with the
// number of bytes it takes; 0 when the byte there starts none.
char32_t cp932_at(const unsigned char* s, size_t left, size_t* used) {
    const unsigned lead = s[0];
    const int row = lead >= 0x81 && lead <= 0x9F ? static_cast<int>(lead - 0x81)
                    : lead >= 0xE0 && lead <= 0xFC ? static_cast<int>(lead - 0xE0 + 31)
                                                   : -1;
    if (row < 0) {
        *used = 1;
        return lead < 0x80 ? lead : cp932_single[lead];
    }
    *used = 2;
    if (left < 2 || s[1] < 0x40 || s[1] > 0xFC) return 0;
    return cp932_double[row][s[1] - 0x40];
}

// The CP932 bytes of a code point (one byte when below 0x100), or -1.
int cp932_of(char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    size_t lo = 0, hi = cp932_encode_count;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (cp932_encode[mid][0] < cp)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < cp932_encode_count && cp932_encode[lo][0] == cp ? cp932_encode[lo][1] : -1;
}

// The well-formed UTF-8 sequence at s (no overlong form, no surrogate,
// nothing past U+10FFFF) and its length; 0 when the bytes there are none.
size_t utf8_sequence(const unsigned char* s, size_t left, char32_t* cp) {
    const unsigned char c = s[0];
    size_t n;
    char32_t v, min;
    if (c < 0x80) {
        *cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2, v = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, v = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, v = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (left < n) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((s[k] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (s[k] & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *cp = v;
    return n;
}

}  // namespace

// The kit's own tables rather than the C library's converter, which Windows'
// C runtime lacks; a plain Shift_JIS converter would differ on characters
// the game uses (such as the full-width minus).
std::string cp932_to_utf8(const char* sjis) {
    if (!sjis) return std::string();
    const unsigned char* s = reinterpret_cast<const unsigned char*>(sjis);
    size_t left = std::strlen(sjis);
    std::string out;
    out.reserve(left * 3 / 2);
    while (left > 0) {
        size_t used = 1;
        const char32_t cp = cp932_at(s, left, &used);
        if (cp == 0) {
            // A byte that starts no character is U+FFFD on its own; the byte
            // after a bad lead is read afresh.
            append_utf8(out, 0xFFFD);
            used = 1;
        } else {
            append_utf8(out, cp);
        }
        s += used;
        left -= used;
    }
    return out;
}

std::string utf8_to_cp932(const std::string& utf8) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t left = utf8.size();
    std::string out;
    while (left > 0) {
        char32_t cp = 0;
        size_t used = utf8_sequence(s, left, &cp);
        const int code = used ? cp932_of(cp) : -1;
        if (used == 0) {
            // Not UTF-8: the byte and the continuation bytes after it go.
            used = 1;
            while (used < left && (s[used] & 0xC0) == 0x80) ++used;
        }
        if (code < 0) {
            out += '?';
        } else if (code < 0x100) {
            out += static_cast<char>(code);
        } else {
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        }
        s += used;
        left -= used;
    }
    return out;
}

std::string codepoints_to_utf8(const std::u32string& cps) {
    std::string out;
    for (char32_t cp : cps) append_utf8(out, cp);
    return out;
}

std::u32string utf8_to_codepoints(const std::string& s) {
    std::u32string out;
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool good = extra <= 3 && i + extra < n;
        for (size_t k = 1; good && k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            good = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!good || cp > 0x10FFFF) {
            out += U'\xFFFD';
            ++i;
            continue;
        }
        out += cp;
        i += extra + 1;
    }
    return out;
}

std::string format_bounded(int buffer_size, const char* format, va_list args) {
    if (!format) return std::string();
    std::vector<char> buf(static_cast<size_t>(buffer_size));
    int n = std::vsnprintf(buf.data(), buf.size(), format, args);
    if (n < 0) return std::string();
    return std::string(buf.data());
}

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

int Random::next(int n) {
    if (n < 0) return 0;
    uint64_t out = gen_();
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

std::string DebugLog::append_formatted(const char* format, va_list args) {
    const std::string sjis = format_bounded(log_buffer_size, format, args);
    std::string utf8 = cp932_to_utf8(sjis.c_str());
    append(utf8);
    return utf8;
}

void DebugLog::append(const std::string& text) {
    active_ = true;
    for (char c : text) {
        if (c == '\n') {
            lines_.push_back(partial_);
            partial_.clear();
            if (lines_.size() > static_cast<size_t>(max_lines))
                lines_.erase(lines_.begin(), lines_.end() - max_lines);
        } else {
            partial_ += c;
        }
    }
}

std::vector<std::string> DebugLog::visible_lines() const {
    std::vector<std::string> v = lines_;
    if (!partial_.empty()) v.push_back(partial_);
    if (v.size() > static_cast<size_t>(max_lines)) v.erase(v.begin(), v.end() - max_lines);
    return v;
}

uint32_t pack_colour(int r, int g, int b) {
    return (static_cast<uint32_t>(clamp_byte(r)) << 16) | (static_cast<uint32_t>(clamp_byte(g)) << 8) |
           static_cast<uint32_t>(clamp_byte(b));
}

}  // namespace kit
