// Arbitrary bytes through the checks the kit makes before a picture decoder
// sees them: the format's signature, the size the header claims, a PNG's
// chunk lengths, a JPEG's scan count. Nothing is decoded, so this runs tens of thousands of
// inputs a second where a decoding target manages a few thousand.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kit/common/pictures.h"

using kit::PictureHeader;

namespace {

uint64_t big_endian32(const uint8_t* b) {
    return (uint64_t{b[0]} << 24) | (uint64_t{b[1]} << 16) | (uint64_t{b[2]} << 8) | b[3];
}

// The PNG chunk rule walked over the array: every chunk up to IEND must lie
// within the bytes; a walk that runs out of whole chunk headers is not
// refused here (the decoder finds out).
bool png_chunks_fit(const uint8_t* data, size_t size) {
    for (uint64_t at = 8; at + 8 <= size; ) {
        const uint64_t length = big_endian32(data + at);
        if (at + 8 + length + 4 > size) return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
        at += 8 + length + 4;
    }
    return true;
}

bool is_frame_marker(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// Some frame header in the bytes claims w x h: the walker read the size from
// a marker, not from inside some other segment at a wrong offset.
bool some_frame_header_claims(const uint8_t* data, size_t size, int64_t w, int64_t h) {
    for (size_t i = 0; i + 9 <= size; ++i)
        if (data[i] == 0xFF && is_frame_marker(data[i + 1]) && ((data[i + 5] << 8) | data[i + 6]) == h &&
            ((data[i + 7] << 8) | data[i + 8]) == w)
            return true;
    return false;
}

bool same(const PictureHeader& a, const PictureHeader& b) {
    return a.format == b.format && a.size_known == b.size_known && a.w == b.w && a.h == b.h && a.refusal == b.refusal;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const PictureHeader r = kit::check_picture_header(data, size);

    // A file is read from wherever its stream stands, and the decoder must
    // then find the stream where it was: the same bytes after others give the
    // same answer and leave the stream in place.
    std::vector<uint8_t> shifted(5, 0xFF);
    shifted.insert(shifted.end(), data, data + size);
    SDL_RWops* rw = SDL_RWFromConstMem(shifted.data(), static_cast<int>(shifted.size()));
    require(rw != nullptr, "no stream over the bytes");
    SDL_RWseek(rw, 5, RW_SEEK_SET);
    const PictureHeader again = kit::check_picture_header(rw);
    require(SDL_RWtell(rw) == 5, "the checks moved the stream");
    SDL_RWclose(rw);
    if (size > 0) require(same(r, again), "the answer depends on where the stream starts");

    if (r.format == PictureHeader::neither) {
        require(!r.refusal.empty(), "bytes of neither format were let through");
        require(!r.size_known, "a size was read from bytes of neither format");
        return 0;
    }
    const bool png = r.format == PictureHeader::png;
    require(size >= 2 && data[0] == (png ? 0x89 : 0xFF) && data[1] == (png ? 'P' : 0xD8),
            "a format was named for bytes without its signature");

    const bool too_large = r.size_known && (r.w > kit::max_picture_side || r.h > kit::max_picture_side);
    if (too_large)
        require(r.refusal == std::to_string(r.w) + "x" + std::to_string(r.h) + " is too large",
                "a picture too large was not refused for its size");

    if (png) {
        const bool ihdr = size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0;
        require(r.size_known == ihdr, "a PNG's size was read without its IHDR, or missed with it");
        if (ihdr)
            require(uint64_t(r.w) == big_endian32(data + 16) && uint64_t(r.h) == big_endian32(data + 20),
                    "a PNG's size is not what its IHDR says");
        if (!too_large)
            require(r.refusal.empty() == png_chunks_fit(data, size),
                    png_chunks_fit(data, size) ? "a PNG whose chunks fit was refused"
                                               : "a PNG with a chunk past its end was let through");
    } else if (!too_large) {
        // Otherwise a JPEG is refused for its scans (every 0xFF 0xDA, wherever
        // it stands) or not at all; its decoder judges the rest.
        int scans = 0;
        for (size_t i = 0; i + 1 < size; ++i) scans += data[i] == 0xFF && data[i + 1] == 0xDA;
        if (scans > kit::max_jpeg_scans)
            require(r.refusal == "more than " + std::to_string(kit::max_jpeg_scans) + " scans",
                    "a JPEG of too many scans was not refused for them");
        else
            require(r.refusal.empty(), "a JPEG was refused for something other than its size or scans");
    }
    if (!png && r.size_known)
        require(some_frame_header_claims(data, size, r.w, r.h), "a JPEG's size came from no frame header");
    return 0;
}
