#include "pictures.h"

#include <SDL_image.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform.h"

namespace kit {
namespace {

bool read_bytes(SDL_RWops* rw, Uint8* out, size_t n) { return SDL_RWread(rw, out, 1, n) == n; }

int big_endian16(const Uint8* b) { return (b[0] << 8) | b[1]; }

Sint64 big_endian32(const Uint8* b) { return (Sint64(big_endian16(b)) << 16) | big_endian16(b + 2); }

// Runs look(rw) from where the stream is and puts the stream back there, so
// the decoder still reads from the start.
template <typename Look>
bool peek(SDL_RWops* rw, Look look) {
    const Sint64 start = SDL_RWtell(rw);
    const bool result = look(rw);
    SDL_RWseek(rw, start, RW_SEEK_SET);
    return result;
}

// The size a PNG's header claims (its first chunk must be IHDR).
bool png_declared_size(SDL_RWops* rw, Sint64* w, Sint64* h) {
    Uint8 b[24];
    if (!read_bytes(rw, b, sizeof b) || SDL_memcmp(b + 12, "IHDR", 4) != 0) return false;
    *w = big_endian32(b + 16);
    *h = big_endian32(b + 20);
    return true;
}

// The size a JPEG's first frame header claims, found by walking its
// segments as libjpeg reads them; false when the walk meets the scan, EOI
// or the end of the bytes first, where libjpeg gives up too. libjpeg
// passes over bytes that are not a marker (with a warning), a stuffed
// 0xFF 0x00 and a length under 2, so the walk must as well: a fuzzed JPEG
// once hid a frame header claiming 23812x8283 behind a few such bytes.
// The walk goes on to the scan for the colour components and Adobe's
// marker, which may come on either side of the frame header.
bool jpeg_declared_size(SDL_RWops* rw, PictureHeader* r) {
    Uint8 b[2];
    if (!read_bytes(rw, b, 2) || b[0] != 0xFF || b[1] != 0xD8) return false;
    bool found = false;
    for (;;) {
        Uint8 marker = 0;
        while (marker != 0xFF)  // whatever is not a marker
            if (!read_bytes(rw, &marker, 1)) return found;
        while (marker == 0xFF)  // fill bytes may pad any marker
            if (!read_bytes(rw, &marker, 1)) return found;
        // No length: a stuffed zero, TEM, RSTn, and SOI again (on which
        // libjpeg stops anyway).
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        if (marker == 0xD9 || marker == 0xDA) return found;  // the frame header comes before the data
        Uint8 len[2];
        if (!read_bytes(rw, len, 2)) return found;
        const Sint64 payload = SDL_RWtell(rw);
        const int length = big_endian16(len);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && !found) {
            // libjpeg takes the size before it looks at the length.
            Uint8 f[6];  // precision, height, width, components
            if (!read_bytes(rw, f, 5)) return false;
            r->h = big_endian16(f + 1);
            r->w = big_endian16(f + 3);
            found = true;
            if (length >= 8 && read_bytes(rw, f + 5, 1)) r->jpeg_components = f[5];
        } else if (marker == 0xEE && length >= 2 + 12) {  // APP14
            Uint8 a[5];
            if (read_bytes(rw, a, sizeof a) && SDL_memcmp(a, "Adobe", 5) == 0) r->adobe = true;
        }
        if (payload < 0 || SDL_RWseek(rw, payload + (length > 2 ? length - 2 : 0), RW_SEEK_SET) < 0) return found;
    }
}

// Start-of-scan markers (0xFF 0xDA) in a JPEG, counted up to `limit` + 1 in
// one buffered pass. In coded data a 0xFF is always followed by a stuffed
// zero or a marker, so the pair marks a scan; one inside a segment's payload
// (an embedded thumbnail) counts too, which only errs on the safe side.
int jpeg_scans(SDL_RWops* rw, int limit) {
    Uint8 buf[65536];
    int scans = 0;
    bool after_ff = false;
    size_t n;
    while (scans <= limit && (n = SDL_RWread(rw, buf, 1, sizeof buf)) > 0) {
        for (size_t i = 0; i < n; ++i) {
            if (after_ff && buf[i] == 0xDA) ++scans;
            after_ff = buf[i] == 0xFF;
        }
    }
    return scans;
}

// Whether every chunk of a PNG, up to IEND, lies within the stream. The
// decoder is handed a reader that cannot report a short read, so a chunk
// claiming gigabytes in a small file (a file cut short, or a damaged length)
// has it checksum gigabytes of nothing before it gives up.
bool png_chunks_fit(SDL_RWops* rw) {
    const Sint64 size = SDL_RWsize(rw);
    if (size < 0 || SDL_RWseek(rw, 8, RW_SEEK_CUR) < 0) return true;  // the decoder judges
    for (;;) {
        const Sint64 at = SDL_RWtell(rw);
        Uint8 b[8];  // length, type
        if (at < 0 || !read_bytes(rw, b, sizeof b)) return true;
        const Sint64 length = big_endian32(b);
        if (at + 8 + length + 4 > size) return false;
        if (SDL_memcmp(b + 4, "IEND", 4) == 0) return true;
        if (SDL_RWseek(rw, length + 4, RW_SEEK_CUR) < 0) return true;
    }
}

}  // namespace

PictureHeader check_picture_header(SDL_RWops* rw) {
    PictureHeader r;
    // The game's pictures are PNG and JPEG. Only those decoders see the
    // bytes: SDL_image's other loaders (XCF, SVG, TGA, ...) would take a file
    // that merely claims to be theirs, and one of them asks for terabytes on
    // a crafted header.
    if (IMG_isPNG(rw))
        r.format = PictureHeader::png;
    else if (IMG_isJPG(rw))
        r.format = PictureHeader::jpeg;
    else {
        r.refusal = "neither a PNG nor a JPEG picture";
        return r;
    }
    const bool png = r.format == PictureHeader::png;
    // Decoders allocate what a header claims before they read a pixel (a
    // 160-byte JPEG claiming 65280x22548 asked for gigabytes), so the claim
    // is checked first.
    r.size_known = peek(rw, [&](SDL_RWops* s) {
        return png ? png_declared_size(s, &r.w, &r.h) : jpeg_declared_size(s, &r);
    });
    if (r.size_known && (r.w > max_picture_side || r.h > max_picture_side))
        r.refusal = std::to_string(r.w) + "x" + std::to_string(r.h) + " is too large";
    else if (png && !peek(rw, png_chunks_fit))
        r.refusal = "cut short: a chunk runs past the end of the file";
    else if (!png) {
        int scans = 0;
        peek(rw, [&](SDL_RWops* s) {
            scans = jpeg_scans(s, max_jpeg_scans);
            return true;
        });
        if (scans > max_jpeg_scans) r.refusal = "more than " + std::to_string(max_jpeg_scans) + " scans";
    }
    return r;
}

PictureHeader check_picture_header(const void* bytes, size_t size) {
    // SDL reads memory through an int; no picture file the kit takes comes
    // near either end of that.
    SDL_RWops* rw = bytes && size > 0 && size <= INT_MAX ? SDL_RWFromConstMem(bytes, static_cast<int>(size)) : nullptr;
    if (!rw) {
        PictureHeader r;
        r.refusal = !bytes || size == 0 ? "no bytes" : "too many bytes";
        return r;
    }
    PictureHeader r = check_picture_header(rw);
    SDL_RWclose(rw);
    return r;
}

namespace {

// SDL_image hands a four-component JPEG over as libjpeg decodes it, its
// ink bytes C, M, Y, K in place of the blue, green, red and alpha of ARGB
// (a washed-out negative, as good as transparent where the ink is dark).
// Each pixel becomes the colour those inks print: with Adobe's marker the
// stored values are inverted, 255 for no ink, so the colour is their
// product; without it, the product of their complements.
void cmyk_to_rgb(SDL_Surface* s, bool inverted) {
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        Uint8* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; ++x) {
            Uint8* px = row + 4 * x;
            int ink[4] = {px[0], px[1], px[2], px[3]};
            if (!inverted)
                for (int& v : ink) v = 255 - v;
            const Uint32 r = static_cast<Uint32>((ink[0] * ink[3] + 127) / 255);
            const Uint32 g = static_cast<Uint32>((ink[1] * ink[3] + 127) / 255);
            const Uint32 b = static_cast<Uint32>((ink[2] * ink[3] + 127) / 255);
            const Uint32 argb = 0xFF000000u | r << 16 | g << 8 | b;
            SDL_memcpy(px, &argb, 4);
        }
    }
    SDL_UnlockSurface(s);
}

SDL_Surface* load_png_or_jpeg(SDL_RWops* rw) {
    const PictureHeader header = check_picture_header(rw);
    SDL_Surface* s = nullptr;
    if (!header.refusal.empty())
        SDL_SetError("%s", header.refusal.c_str());
    else
        s = header.format == PictureHeader::png ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw);
    SDL_RWclose(rw);
    if (s && header.jpeg_components == 4) {
        if (s->format->format == SDL_PIXELFORMAT_ARGB8888) {
            cmyk_to_rgb(s, header.adobe);
        } else {
            SDL_FreeSurface(s);
            SDL_SetError("a CMYK JPEG that the decoder did not hand over as inks");
            s = nullptr;
        }
    }
    return s;
}

}  // namespace

SDL_Surface* decode_picture(SDL_RWops* rw, std::string* why) {
    SDL_Surface* raw = nullptr;
    if (rw) {
        // libpng writes its own complaints about a damaged file before
        // SDL_image reports the failure; the kit says it once, naming it.
        QuietStderr quiet;
        raw = load_png_or_jpeg(rw);
    }
    if (!raw) {
        if (why) *why = IMG_GetError();
        return nullptr;
    }
    // The game's pictures are at most screen-sized; SDL's software stretch
    // crashes on extreme sizes (a 4x32768 strip squeezed into the cut-in
    // band, found by fuzzing), so a picture whose header did not tell its
    // size is held to the limit here.
    if (raw->w > max_picture_side || raw->h > max_picture_side) {
        if (why) *why = std::to_string(raw->w) + "x" + std::to_string(raw->h) + " is too large";
        SDL_FreeSurface(raw);
        return nullptr;
    }
    return raw;
}

SDL_Surface* decode_picture_file(const std::string& utf8_path, std::string* why) {
    const std::string problem = data_file_problem(utf8_path, max_picture_bytes);
    if (!problem.empty()) {
        if (why) *why = problem;
        return nullptr;
    }
    // Said with the system's reason: a file that is there may still not
    // open (too many open files, no permission).
    errno = 0;
    SDL_RWops* rw = SDL_RWFromFile(utf8_path.c_str(), "rb");
    if (!rw) {
        if (why) *why = cannot_open(errno);
        return nullptr;
    }
    return decode_picture(rw, why);
}

}  // namespace kit
