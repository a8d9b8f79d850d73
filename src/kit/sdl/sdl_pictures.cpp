// Pictures: PNG (alpha honoured) and JPEG through SDL_image, one texture per
// file; the cells of a sheet share their file's texture.
#include <SDL_image.h>

#include <climits>
#include <cstdio>
#include <utility>

#include "../common/platform.h"
#include "../kit.h"
#include "picture_check.h"
#include "sdl_testing.h"
#include "sdl_internal.h"

namespace sdlkit {
namespace {

std::shared_ptr<SDL_Texture> make_texture(SDL_Surface* s) {
    SDL_Texture* t = SDL_CreateTextureFromSurface(backend().renderer, s);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return std::shared_ptr<SDL_Texture>(t, SDL_DestroyTexture);
}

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
bool jpeg_declared_size(SDL_RWops* rw, Sint64* w, Sint64* h) {
    Uint8 b[2];
    if (!read_bytes(rw, b, 2) || b[0] != 0xFF || b[1] != 0xD8) return false;
    for (;;) {
        Uint8 marker = 0;
        while (marker != 0xFF)  // whatever is not a marker
            if (!read_bytes(rw, &marker, 1)) return false;
        while (marker == 0xFF)  // fill bytes may pad any marker
            if (!read_bytes(rw, &marker, 1)) return false;
        // No length: a stuffed zero, TEM, RSTn, and SOI again (on which
        // libjpeg stops anyway).
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        if (marker == 0xD9 || marker == 0xDA) return false;  // no frame header before the data
        Uint8 len[2];
        if (!read_bytes(rw, len, 2)) return false;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // libjpeg takes the size before it looks at the length.
            Uint8 f[5];  // precision, height, width
            if (!read_bytes(rw, f, sizeof f)) return false;
            *h = big_endian16(f + 1);
            *w = big_endian16(f + 3);
            return true;
        }
        const int length = big_endian16(len);
        if (length > 2 && SDL_RWseek(rw, length - 2, RW_SEEK_CUR) < 0) return false;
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
        return png ? png_declared_size(s, &r.w, &r.h) : jpeg_declared_size(s, &r.w, &r.h);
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

SDL_Surface* load_png_or_jpeg(SDL_RWops* rw) {
    const PictureHeader header = check_picture_header(rw);
    SDL_Surface* s = nullptr;
    if (!header.refusal.empty())
        SDL_SetError("%s", header.refusal.c_str());
    else
        s = header.format == PictureHeader::png ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw);
    SDL_RWclose(rw);
    return s;
}

std::shared_ptr<SDL_Surface> decode_rw(SDL_RWops* rw, const std::string& name) {
    SDL_Surface* raw = nullptr;
    if (rw) {
        // libpng writes its own complaints about a damaged file before
        // SDL_image reports the failure; the kit says it once, naming it.
        kit::QuietStderr quiet;
        raw = load_png_or_jpeg(rw);
    }
    if (!raw) {
        kit::error_line("cannot load picture %s: %s", name.c_str(), IMG_GetError());
        return nullptr;
    }
    // The game's pictures are at most screen-sized; SDL's software stretch
    // crashes on extreme sizes (a 4x32768 strip squeezed into the cut-in
    // band, found by fuzzing), so anything far beyond is refused here.
    if (raw->w > max_picture_side || raw->h > max_picture_side) {
        kit::error_line("cannot load picture %s: %dx%d is too large", name.c_str(), raw->w, raw->h);
        SDL_FreeSurface(raw);
        return nullptr;
    }
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    if (!argb) {
        kit::error_line("cannot convert picture %s: %s", name.c_str(), SDL_GetError());
        return nullptr;
    }
    return std::shared_ptr<SDL_Surface>(argb, SDL_FreeSurface);
}

// Decodes a file into an ARGB surface; null (with one line on stderr naming
// the file) when it is missing or not a picture.
std::shared_ptr<SDL_Surface> decode(const char* path_sjis, std::string* file_out) {
    std::string file = kit::cp932_to_utf8(path_sjis);
    if (file_out) *file_out = file;
    const std::string problem = kit::data_file_problem(file, kit::max_picture_bytes);
    if (!problem.empty()) {
        kit::error_line("cannot load picture %s: %s", file.c_str(), problem.c_str());
        return nullptr;
    }
    return decode_rw(SDL_RWFromFile(file.c_str(), "rb"), file);
}

bool has_translucency(SDL_Surface* s) {
    SDL_LockSurface(s);
    bool found = false;
    for (int y = 0; y < s->h && !found; ++y) {
        const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if ((row[x] >> 24) != 0xFF) {
                found = true;
                break;
            }
    }
    SDL_UnlockSurface(s);
    return found;
}

int add_picture(Picture p) {
    int h = backend().next_picture++;
    backend().pictures.emplace(h, std::move(p));
    return h;
}

// A picture without translucent pixels looks the same drawn opaque, so it
// needs no twin.
Picture make_picture(const std::shared_ptr<SDL_Surface>& s, const std::string& file) {
    Picture p;
    p.tex = make_texture(s.get());
    if (has_translucency(s.get())) p.opaque = std::make_shared<OpaqueSource>(OpaqueSource{file, nullptr});
    p.src = SDL_Rect{0, 0, s->w, s->h};
    return p;
}

Picture* find(int handle) {
    auto it = backend().pictures.find(handle);
    return it == backend().pictures.end() ? nullptr : &it->second;
}

// The texture to draw with: as stored when transparency is honoured, or its
// alpha-free twin when the picture is drawn opaque.
SDL_Texture* texture_for(Picture& p, int transparent) {
    if (transparent || !p.opaque) return p.tex.get();
    OpaqueSource& o = *p.opaque;
    if (!o.twin && !o.file.empty()) {
        const bool usable = kit::data_file_problem(o.file, kit::max_picture_bytes).empty();
        auto copy = usable ? decode_rw(SDL_RWFromFile(o.file.c_str(), "rb"), o.file) : nullptr;
        if (copy) {
            SDL_LockSurface(copy.get());
            for (int y = 0; y < copy->h; ++y) {
                Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(copy->pixels) + y * copy->pitch);
                for (int x = 0; x < copy->w; ++x) row[x] |= 0xFF000000u;
            }
            SDL_UnlockSurface(copy.get());
            o.twin = make_texture(copy.get());
        }
        if (!o.twin) o.file.clear();  // gone or changed since: honour the alpha from now on
    }
    return o.twin ? o.twin.get() : p.tex.get();
}

int draw(int handle, const SDL_Rect& dst, SDL_RendererFlip flip, int transparent) {
    Picture* p = find(handle);
    if (!p) return -1;
    SDL_Texture* t = texture_for(*p, transparent);
    if (!t) return -1;
    const int opacity = backend().opacity;
    // Every pixel drawn is opaque (no translucent pixels, or the alpha-free
    // twin) and the blend is off: a plain copy, far cheaper than blending a
    // full-screen background.
    const bool solid = (!p->opaque || (!transparent && t != p->tex.get())) && opacity == 255;
    SDL_SetTextureBlendMode(t, solid ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(t, static_cast<Uint8>(opacity));
    return SDL_RenderCopyEx(backend().renderer, t, &p->src, &dst, 0.0, nullptr, flip) == 0 ? 0 : -1;
}

}  // namespace

void release_all_pictures() { backend().pictures.clear(); }

}  // namespace sdlkit

using sdlkit::backend;

int kit_load_picture(const char* path) {
    if (!backend().renderer) return -1;
    std::string file;
    auto s = sdlkit::decode(path, &file);
    if (!s) return -1;
    sdlkit::Picture p = sdlkit::make_picture(s, file);
    if (!p.tex) return -1;
    return sdlkit::add_picture(std::move(p));
}

int kit_load_picture_cells(const char* path, int count, int across, int down, int w, int h, int* handles) {
    if (!backend().renderer || !handles || count <= 0 || across <= 0 || down <= 0 || w <= 0 || h <= 0) return -1;
    std::string file;
    auto s = sdlkit::decode(path, &file);
    if (!s) return -1;
    if (s->w < across * w || s->h < down * h) {
        kit::error_line("picture %s is %dx%d, too small for %dx%d cells of %dx%d", file.c_str(),
                     s->w, s->h, across, down, w, h);
        return -1;
    }
    sdlkit::Picture whole = sdlkit::make_picture(s, file);
    if (!whole.tex) return -1;
    for (int k = 0; k < count && k < across * down; ++k) {
        sdlkit::Picture cell = whole;
        cell.src = SDL_Rect{w * (k % across), h * (k / across), w, h};
        handles[k] = sdlkit::add_picture(std::move(cell));
    }
    return 0;
}

int sdl_load_picture_memory(const void* bytes, size_t size) {
    if (!backend().renderer || !bytes) return -1;
    auto s = sdlkit::decode_rw(SDL_RWFromConstMem(bytes, static_cast<int>(size)), "(memory)");
    if (!s) return -1;
    sdlkit::Picture p = sdlkit::make_picture(s, "");
    if (!p.tex) return -1;
    return sdlkit::add_picture(std::move(p));
}

int kit_release_picture(int handle) {
    if (!backend().pictures.erase(handle)) return -1;
    backend().memory_released = true;
    return 0;
}

int kit_picture_size(int handle, int* w, int* h) {
    sdlkit::Picture* p = sdlkit::find(handle);
    if (!p) return -1;
    if (w) *w = p->src.w;
    if (h) *h = p->src.h;
    return 0;
}

int kit_draw_picture(int x, int y, int handle, int transparent) {
    sdlkit::Picture* p = sdlkit::find(handle);
    if (!p) return -1;
    return sdlkit::draw(handle, SDL_Rect{x, y, p->src.w, p->src.h}, SDL_FLIP_NONE, transparent);
}

int kit_draw_picture_mirrored(int x, int y, int handle, int transparent) {
    sdlkit::Picture* p = sdlkit::find(handle);
    if (!p) return -1;
    return sdlkit::draw(handle, SDL_Rect{x, y, p->src.w, p->src.h}, SDL_FLIP_HORIZONTAL, transparent);
}

int kit_draw_picture_stretched(int x1, int y1, int x2, int y2, int handle, int transparent) {
    int flip = SDL_FLIP_NONE;
    if (x2 < x1) {
        std::swap(x1, x2);
        flip |= SDL_FLIP_HORIZONTAL;
    }
    if (y2 < y1) {
        std::swap(y1, y2);
        flip |= SDL_FLIP_VERTICAL;
    }
    return sdlkit::draw(handle, SDL_Rect{x1, y1, x2 - x1, y2 - y1}, static_cast<SDL_RendererFlip>(flip),
                        transparent);
}

int kit_set_blend(int mode, int param) {
    backend().opacity = mode == kit_blend_alpha ? kit::clamp_byte(param) : 255;
    return 0;
}
