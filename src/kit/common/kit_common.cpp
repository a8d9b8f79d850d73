#include "kit_common.h"

#include <iconv.h>

#include <cerrno>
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

// One converter per direction, opened on first use; iconv keeps shift state
// only for stateful encodings, and neither of these is one.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; on a byte it cannot take, calls `bad` with
    // the output so far and skips `skip` input bytes.
    template <typename Bad>
    std::string run(const char* in, size_t len, size_t skip, Bad bad) {
        std::string out;
        if (!ok()) return out;
        char buf[1024];
        char* src = const_cast<char*>(in);
        size_t left = len;
        while (left > 0) {
            char* dst = buf;
            size_t room = sizeof buf;
            size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buf, static_cast<size_t>(dst - buf));
            if (r == static_cast<size_t>(-1)) {
                if (errno == E2BIG) continue;
                // EILSEQ or EINVAL (a lead byte cut off at the end).
                size_t n = skip < left ? skip : left;
                if (skip == 0) {
                    // Skip one whole UTF-8 sequence.
                    n = 1;
                    while (n < left && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) ++n;
                }
                src += n;
                left -= n;
                bad(out);
            }
        }
        return out;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::string cp932_to_utf8(const char* sjis) {
    if (!sjis) return std::string();
    static Converter conv("UTF-8", "CP932");
    return conv.run(sjis, std::strlen(sjis), 1, [](std::string& out) { append_utf8(out, 0xFFFD); });
}

std::string utf8_to_cp932(const std::string& utf8) {
    static Converter conv("CP932", "UTF-8");
    return conv.run(utf8.data(), utf8.size(), 0, [](std::string& out) { out += '?'; });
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

int Random::next(int n) {
    if (n < 0) return 0;
    uint64_t out = gen_();
    return static_cast<int>((out * (static_cast<uint64_t>(n) + 1)) >> 32);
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
