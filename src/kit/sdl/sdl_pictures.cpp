// Pictures: PNG (alpha honoured) and JPEG through SDL_image, one texture per
// file; the cells of a sheet share their file's texture.
#include <SDL_image.h>

#include <climits>
#include <cstdio>
#include <utility>

#include "../common/platform.h"
#include "../kit.h"
#include "../common/pictures.h"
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

// A PNG with alpha decodes as ABGR: its red and blue bytes are swapped in
// place, the very values SDL's conversion writes, and the pixels are taken
// as ARGB as they stand. A converted copy would be a second picture-sized
// buffer, and fresh memory costs a page fault every 4 kB: the larger part of
// loading a picture. Null when the surface is of another format.
std::shared_ptr<SDL_Surface> argb_in_place(SDL_Surface* raw) {
    if (raw->format->format != SDL_PIXELFORMAT_ABGR8888) return nullptr;
    SDL_Surface* argb =
        SDL_CreateRGBSurfaceWithFormatFrom(raw->pixels, raw->w, raw->h, 32, raw->pitch, SDL_PIXELFORMAT_ARGB8888);
    if (!argb) return nullptr;
    const int w = raw->w;  // held apart, so the stores below cannot change it and the loop vectorises
    for (int y = 0; y < raw->h; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(raw->pixels) + y * raw->pitch);
        for (int x = 0; x < w; ++x) row[x] = (row[x] & 0xFF00FF00u) | (row[x] & 0xFFu) << 16 | (row[x] >> 16 & 0xFFu);
    }
    return std::shared_ptr<SDL_Surface>(argb, [raw](SDL_Surface* s) {
        SDL_FreeSurface(s);
        SDL_FreeSurface(raw);
    });
}

// Checked and decoded by the decoder both backends share, then made ARGB;
// null, with one line naming the picture, when it cannot be used.
std::shared_ptr<SDL_Surface> to_argb(SDL_Surface* raw, const std::string& why, const std::string& name) {
    if (!raw) {
        kit::error_line("cannot load picture %s: %s", name.c_str(), why.c_str());
        return nullptr;
    }
    if (auto same = argb_in_place(raw)) return same;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    if (!argb) {
        kit::error_line("cannot convert picture %s: %s", name.c_str(), SDL_GetError());
        return nullptr;
    }
    return std::shared_ptr<SDL_Surface>(argb, SDL_FreeSurface);
}

std::shared_ptr<SDL_Surface> decode_file(const std::string& file) {
    std::string why;
    SDL_Surface* raw = kit::decode_picture_file(file, &why);
    return to_argb(raw, why, file);
}

// Decodes a file into an ARGB surface; null (with one line on stderr naming
// the file) when it is missing or not a picture.
std::shared_ptr<SDL_Surface> decode(const char* path_sjis, std::string* file_out) {
    std::string file = kit::cp932_to_utf8(path_sjis);
    if (file_out) *file_out = file;
    return decode_file(file);
}

// Row by row, the alpha of a whole row at once: a loop the compiler turns
// into vector instructions, where a test of each pixel was not (an opaque
// background is read through to its last row).
bool has_translucency(SDL_Surface* s) {
    SDL_LockSurface(s);
    const int w = s->w;
    bool found = false;
    for (int y = 0; y < s->h && !found; ++y) {
        const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        Uint32 all = 0xFFFFFFFFu;
        for (int x = 0; x < w; ++x) all &= row[x];
        found = (all >> 24) != 0xFF;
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
        auto copy = usable ? decode_file(o.file) : nullptr;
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

bool inside_screen(const SDL_Rect& r) {
    return r.x >= 0 && r.y >= 0 && r.x + r.w <= screen_w && r.y + r.h <= screen_h;
}

// The source rectangle of t stretched to w x h by SDL itself (its nearest
// pixel, copied without blending), in a texture of t's own format.
std::shared_ptr<SDL_Texture> stretch_once(SDL_Texture* t, const SDL_Rect& src, int w, int h) {
    Backend& b = backend();
    Uint32 format = 0;
    if (SDL_QueryTexture(t, &format, nullptr, nullptr, nullptr) != 0) return nullptr;
    SDL_Texture* copy = SDL_CreateTexture(b.renderer, format, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!copy) return nullptr;
    SDL_Texture* was = SDL_GetRenderTarget(b.renderer);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_SetTextureAlphaMod(t, 255);
    const bool ok = SDL_SetRenderTarget(b.renderer, copy) == 0 && SDL_RenderCopy(b.renderer, t, &src, nullptr) == 0;
    SDL_SetRenderTarget(b.renderer, was);
    if (!ok) {
        SDL_DestroyTexture(copy);
        return nullptr;
    }
    return std::shared_ptr<SDL_Texture>(copy, SDL_DestroyTexture);
}

// On the software renderer a stretched blend steps the source position at
// every pixel: the cut-in squeezed into its band (160 rows into 159) cost
// more than all the rest of the frame. Drawn at the same size again (the
// cut-in fading out), the picture is stretched once into a copy and the copy
// is blended 1:1: each screen pixel gets the same source pixel through the
// same arithmetic, so the same value. That holds below full opacity only
// (at full opacity SDL blends 1:1 with a SIMD blitter that rounds otherwise),
// unmirrored, and inside the screen (SDL clips a stretched draw its own way).
// Null elsewhere, and on the first draw at a size: the cut-in sliding in
// draws each width once.
SDL_Texture* stretched_copy(Picture& p, SDL_Texture* t, const SDL_Rect& dst, SDL_RendererFlip flip, bool solid) {
    Backend& b = backend();
    StretchedCopy& s = p.stretched;
    if (s.from != t || s.w != dst.w || s.h != dst.h) {
        s = StretchedCopy{t, dst.w, dst.h, nullptr};
        return nullptr;
    }
    if (solid || b.opacity == 255 || flip != SDL_FLIP_NONE || !inside_screen(dst) ||
        SDL_GetRenderTarget(b.renderer) != b.back)
        return nullptr;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(b.renderer, &info) != 0 || !(info.flags & SDL_RENDERER_SOFTWARE)) return nullptr;
    if (!s.tex) s.tex = stretch_once(t, p.src, dst.w, dst.h);
    return s.tex.get();
}

int draw(int handle, const SDL_Rect& dst, SDL_RendererFlip flip, int transparent) {
    Picture* p = find(handle);
    if (!p) return -1;
    SDL_Texture* t = texture_for(*p, transparent);
    if (!t) return -1;
    Backend& b = backend();
    const int opacity = b.opacity;
    // Every pixel drawn is opaque (no translucent pixels, or the alpha-free
    // twin) and the blend is off: a plain copy, far cheaper than blending a
    // full-screen background.
    const bool solid = (!p->opaque || (!transparent && t != p->tex.get())) && opacity == 255;
    // Such a picture over the whole back buffer replaces every pixel a clear
    // would have set.
    if (solid && flip == SDL_FLIP_NONE && dst.x == 0 && dst.y == 0 && dst.w == screen_w && dst.h == screen_h &&
        SDL_GetRenderTarget(b.renderer) == b.back)
        b.clear_pending = false;
    else
        settle_clear();
    // At opacity 0 no pixel changes: a cut-in stays on, faded out, until the
    // player goes on.
    if (opacity == 0) return 0;
    if (dst.w != p->src.w || dst.h != p->src.h) {
        if (SDL_Texture* copy = stretched_copy(*p, t, dst, flip, solid)) {
            SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_BLEND);
            SDL_SetTextureAlphaMod(copy, static_cast<Uint8>(opacity));
            return SDL_RenderCopy(b.renderer, copy, nullptr, &dst) == 0 ? 0 : -1;
        }
    }
    SDL_SetTextureBlendMode(t, solid ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(t, static_cast<Uint8>(opacity));
    return SDL_RenderCopyEx(b.renderer, t, &p->src, &dst, 0.0, nullptr, flip) == 0 ? 0 : -1;
}

}  // namespace

void release_all_pictures() { backend().pictures.clear(); }

}  // namespace sdlkit

using sdlkit::backend;

namespace {

int load_picture(const char* path) {
    if (!backend().renderer) return -1;
    std::string file;
    auto s = sdlkit::decode(path, &file);
    if (!s) return -1;
    sdlkit::Picture p = sdlkit::make_picture(s, file);
    if (!p.tex) return -1;
    return sdlkit::add_picture(std::move(p));
}

int load_picture_cells(const char* path, int count, int across, int down, int w, int h, int* handles) {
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

}  // namespace

int kit_load_picture(const char* path) {
    const int h = load_picture(path);
    kit::frame_digest().add_load(kit::DigestOp::load_picture, path, {h});
    return h;
}

int kit_load_picture_cells(const char* path, int count, int across, int down, int w, int h, int* handles) {
    const int r = load_picture_cells(path, count, across, down, w, h, handles);
    kit::frame_digest().add_cells(path, count, across, down, w, h, r, handles);
    return r;
}

int sdl_load_picture_memory(const void* bytes, size_t size) {
    if (!backend().renderer || !bytes) return -1;
    std::string why;
    SDL_Surface* raw = size <= INT_MAX ? kit::decode_picture(SDL_RWFromConstMem(bytes, static_cast<int>(size)), &why)
                                       : nullptr;
    auto s = sdlkit::to_argb(raw, raw ? "" : why.empty() ? "too many bytes" : why, "(memory)");
    if (!s) return -1;
    sdlkit::Picture p = sdlkit::make_picture(s, "");
    if (!p.tex) return -1;
    return sdlkit::add_picture(std::move(p));
}

int kit_release_picture(int handle) {
    kit::frame_digest().add(kit::DigestOp::release_picture, {handle});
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
    kit::frame_digest().add(kit::DigestOp::draw_picture, {x, y, handle, transparent});
    sdlkit::Picture* p = sdlkit::find(handle);
    if (!p) return -1;
    return sdlkit::draw(handle, SDL_Rect{x, y, p->src.w, p->src.h}, SDL_FLIP_NONE, transparent);
}

int kit_draw_picture_mirrored(int x, int y, int handle, int transparent) {
    kit::frame_digest().add(kit::DigestOp::draw_picture_mirrored, {x, y, handle, transparent});
    sdlkit::Picture* p = sdlkit::find(handle);
    if (!p) return -1;
    return sdlkit::draw(handle, SDL_Rect{x, y, p->src.w, p->src.h}, SDL_FLIP_HORIZONTAL, transparent);
}

int kit_draw_picture_stretched(int x1, int y1, int x2, int y2, int handle, int transparent) {
    kit::frame_digest().add(kit::DigestOp::draw_picture_stretched, {x1, y1, x2, y2, handle, transparent});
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
    kit::frame_digest().add(kit::DigestOp::set_blend, {mode, param});
    backend().opacity = mode == kit_blend_alpha ? kit::clamp_byte(param) : 255;
    return 0;
}
