// Pictures as both backends decode them, so that a file fails alike in the
// game and in the tests. First what the kit reads of a file before any
// decoder sees it: the format's signature, the size its header claims, for a
// PNG whether its chunks lie within the file and for a JPEG how many scans it
// holds. Byte parsing only, nothing is decoded, so it can be tested and
// fuzzed on its own. Then the guarded decoder that runs those checks first.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <string>

// The longest side the kit takes. The game's pictures are at most
// screen-sized (640x480); SDL's software stretch crashes on extreme sizes,
// and decoders allocate what a header claims before they read a pixel. At
// 4096 a crafted 16-bit interlaced PNG took 1.5 s and 190 MB to load; at
// 2048 a quarter of that. A fuzz build lowers it, so that its decoders spend
// their time on parsing rather than on filling large pictures.
#ifndef HARMOA_MAX_PICTURE_SIDE
#define HARMOA_MAX_PICTURE_SIDE 2048
#endif

// The most scans the kit takes in a JPEG. libjpeg passes over every block of
// the picture for each scan of a progressive JPEG; encoders write about ten,
// and a file made of tiny scans kept the decoder busy for minutes.
#ifndef HARMOA_MAX_JPEG_SCANS
#define HARMOA_MAX_JPEG_SCANS 100
#endif

namespace kit {

constexpr int max_picture_side = HARMOA_MAX_PICTURE_SIDE;
constexpr int max_jpeg_scans = HARMOA_MAX_JPEG_SCANS;

struct PictureHeader {
    enum Format { neither, png, jpeg };
    Format format = neither;
    // The size the header claims, when one was found (a PNG's IHDR, a JPEG's
    // first frame header); otherwise the decoder finds out.
    bool size_known = false;
    Sint64 w = 0;
    Sint64 h = 0;
    // A JPEG's colour components (from its frame header; 0 when not found)
    // and whether it carries Adobe's marker, whose four-component files
    // store their inks inverted.
    int jpeg_components = 0;
    bool adobe = false;
    // Why the bytes are refused before decoding; empty when a decoder may
    // judge them.
    std::string refusal;
};

// Reads from where the stream is and puts it back there.
PictureHeader check_picture_header(SDL_RWops* rw);
PictureHeader check_picture_header(const void* bytes, size_t size);

// Decodes a PNG or JPEG after the checks above, with the decoders' own
// complaints held shut; closes `rw`. Null, with the reason in *why, for
// anything refused or undecodable, or larger than the side limit.
SDL_Surface* decode_picture(SDL_RWops* rw, std::string* why);
// The same for a data file: only a regular file within the size limit is
// opened.
SDL_Surface* decode_picture_file(const std::string& utf8_path, std::string* why);

}  // namespace kit
