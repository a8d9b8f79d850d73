// A first pass over an Ogg file's pages, before any decoder sees it: where
// its good pages stop, and how many streams they chain.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kit {

namespace audio {

// 64-bit file positions on every platform (Windows' long is 32 bits).
int seek64(FILE* f, int64_t off, int whence);
int64_t tell64(FILE* f);

// What a first pass over an Ogg file found.
struct OggLayout {
    int64_t end = 0;  // after the last good page
    int links = 0;    // pages that begin a stream: the links of a chain
};

OggLayout ogg_layout(const std::vector<uint8_t>& bytes);
// Reads the whole file once, from its start; leaves its position anywhere.
OggLayout ogg_layout(FILE* f);

// False, with the reason in *error, when a file chains more streams than a
// track has.
bool links_ok(const OggLayout& layout, std::string* error);

}  // namespace audio

}  // namespace kit
