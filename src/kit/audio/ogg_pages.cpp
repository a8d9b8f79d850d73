#include "ogg_pages.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kit {

namespace audio {

int seek64(FILE* f, int64_t off, int whence) {
#ifdef _WIN32
    return _fseeki64(f, off, whence);
#else
    return fseeko(f, static_cast<off_t>(off), whence);
#endif
}

int64_t tell64(FILE* f) {
#ifdef _WIN32
    return _ftelli64(f);
#else
    return ftello(f);
#endif
}

namespace {

// The Ogg page checksum (CRC-32, polynomial 0x04C11DB7, not reflected) of
// page bytes, with the page's own checksum field counted as zero.
uint32_t ogg_page_crc(const uint8_t* page, size_t size) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i << 24;
            for (int b = 0; b < 8; ++b) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = i >= 22 && i < 26 ? 0 : page[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

// What the pass found at one position.
struct PageAt {
    enum Kind { none, good, cut_short, unreadable };
    Kind kind = none;  // none: no good page starts here
    uint8_t flags = 0;
    int64_t next = 0;  // where the page after it would start
};

// `fetch(at, need, &avail)` gives the bytes from `at`: at least `need` of
// them where the stream holds that many, `avail` in all.
template <typename Fetch>
bool checksum_holds(int64_t at, int64_t length, Fetch& fetch) {
    size_t avail = 0;
    const uint8_t* whole = fetch(at, static_cast<size_t>(length), &avail);
    return whole && avail >= static_cast<size_t>(length) &&
           ogg_page_crc(whole, static_cast<size_t>(length)) ==
               (whole[22] | whole[23] << 8 | whole[24] << 16 | static_cast<uint32_t>(whole[25]) << 24);
}

template <typename Fetch>
PageAt page_at(int64_t at, int64_t size, bool after_end, Fetch& fetch) {
    PageAt p;
    size_t avail = 0;
    const uint8_t* h = fetch(at, 27 + 255, &avail);
    if (!h) {
        p.kind = PageAt::unreadable;
        return p;
    }
    if (!(avail >= 27 && std::memcmp(h, "OggS", 4) == 0 && h[4] == 0 && avail >= 27u + h[26])) return p;
    const int segments = h[26];
    p.flags = h[5];  // before a fetch below moves the window
    int64_t body = 0;
    for (int k = 0; k < segments; ++k) body += h[27 + k];
    const int64_t length = 27 + segments + body;
    p.next = at + length;
    if (p.next > size) {
        p.kind = PageAt::cut_short;
        return p;
    }
    // Pages up to a stream's end are the decoder's to judge as it reads
    // them; after an end-of-stream page only a page whose checksum holds is
    // taken (the next link of a chain), so that junk made of page-shaped
    // bytes is not.
    if (after_end && !checksum_holds(at, length, fetch)) return p;
    p.kind = PageAt::good;
    return p;
}

// The first capture pattern "OggS" in `avail` bytes, or null.
const uint8_t* find_capture(const uint8_t* p, size_t avail) {
    for (const uint8_t* q = p; q + 4 <= p + avail; ++q) {
        q = static_cast<const uint8_t*>(std::memchr(q, 'O', static_cast<size_t>(p + avail - q)));
        if (!q || q + 4 > p + avail) return nullptr;
        if (std::memcmp(q, "OggS", 4) == 0) return q;
    }
    return nullptr;
}

// Where the next capture pattern from `from` on starts, or -1.
template <typename Fetch>
int64_t next_capture(int64_t from, int64_t size, Fetch& fetch) {
    while (from + 4 <= size) {
        size_t avail = 0;
        const uint8_t* p = fetch(from, 4, &avail);
        if (!p || avail < 4) return -1;
        if (const uint8_t* hit = find_capture(p, avail)) return from + (hit - p);
        from += static_cast<int64_t>(avail) - 3;
    }
    return -1;
}

// Where the good Ogg pages of a stream stop, and how many streams begin in
// them. After the end of a stream a page is good when its checksum holds;
// bytes that are not a good page (junk appended to a file, a damaged page)
// are stepped over to the next capture pattern. Whatever follows the last
// good page is hidden from the decoder, whose search for the last page reads
// it again for every step back: minutes for tens of megabytes. This pass
// reads each byte once, in order, a window at a time, however the junk is
// made (a run of "OggS" too).
template <typename Fetch>
OggLayout walk_pages(int64_t size, Fetch fetch) {
    OggLayout out;
    int64_t at = 0;
    bool after_end = false;  // the last good page ended a stream
    while (at + 27 <= size) {
        const PageAt page = page_at(at, size, after_end, fetch);
        if (page.kind == PageAt::unreadable) break;
        if (page.kind == PageAt::cut_short) {
            // A last page cut short: the decoder judges it.
            out.end = size;
            return out;
        }
        if (page.kind == PageAt::good) {
            if (page.flags & 0x02) ++out.links;
            after_end = (page.flags & 0x04) != 0;
            at = out.end = page.next;
            continue;
        }
        // Not a good page here: on to the next capture pattern.
        at = next_capture(at + 1, size, fetch);
        if (at < 0) break;
    }
    if (out.end == 0) out.end = size;
    return out;
}

// A track is one stream, rarely a short chain of them. The decoder sets up
// every link when the file opens: tens of thousands of tiny links (a crafted
// file) took seconds and hundreds of megabytes there.
constexpr int max_links = 64;

}  // namespace

OggLayout ogg_layout(const std::vector<uint8_t>& bytes) {
    const int64_t size = static_cast<int64_t>(bytes.size());
    return walk_pages(size, [&](int64_t at, size_t, size_t* avail) -> const uint8_t* {
        if (at < 0 || at >= size) return nullptr;
        *avail = static_cast<size_t>(size - at);
        return bytes.data() + at;
    });
}

OggLayout ogg_layout(FILE* f) {
    OggLayout none;
    if (seek64(f, 0, SEEK_END) != 0) return none;
    const int64_t size = tell64(f);
    // A window of the file, read afresh only when a request runs past it, so
    // the pass reads the file once from start to end.
    std::vector<uint8_t> window;
    int64_t window_at = 0;
    return walk_pages(size, [&](int64_t at, size_t need, size_t* avail) -> const uint8_t* {
        if (at < 0 || at >= size) return nullptr;
        const int64_t held_end = window_at + static_cast<int64_t>(window.size());
        const int64_t want_end = std::min<int64_t>(size, at + static_cast<int64_t>(need));
        if (at < window_at || want_end > held_end) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(size - at, std::max<int64_t>(need, 1 << 20)));
            window.resize(n);
            if (seek64(f, at, SEEK_SET) != 0 || std::fread(window.data(), 1, n, f) != n) {
                window.clear();
                return nullptr;
            }
            window_at = at;
        }
        *avail = static_cast<size_t>(window_at + static_cast<int64_t>(window.size()) - at);
        return window.data() + (at - window_at);
    });
}

bool links_ok(const OggLayout& layout, std::string* error) {
    if (layout.links <= max_links) return true;
    if (error) *error = "chains " + std::to_string(layout.links) + " streams; a track is one or a few";
    return false;
}

}  // namespace audio

}  // namespace kit
