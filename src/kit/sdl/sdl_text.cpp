#include <cstdio>

#include "sdl_internal.h"

namespace sdlkit {

bool TextAtlas::open(SDL_Renderer* r, const std::string& font_path) {
    renderer_ = r;
    font_ = TTF_OpenFont(font_path.c_str(), 16);
    if (!font_) return false;
    TTF_SetFontHinting(font_, TTF_HINTING_MONO);
    atlas_ = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, atlas_w, atlas_h);
    if (!atlas_) return false;
    SDL_SetTextureBlendMode(atlas_, SDL_BLENDMODE_BLEND);
    return true;
}

void TextAtlas::close() {
    if (atlas_) SDL_DestroyTexture(atlas_);
    if (font_) TTF_CloseFont(font_);
    atlas_ = nullptr;
    font_ = nullptr;
    cells_.clear();
    next_slot_ = 0;
}

int TextAtlas::advance(char32_t cp) {
    // ASCII and the half-width katakana are the one-byte characters of CP932.
    return (cp < 0x80 || (cp >= 0xFF61 && cp <= 0xFF9F)) ? 8 : 16;
}

const TextAtlas::Cell& TextAtlas::cell(char32_t cp) {
    auto it = cells_.find(cp);
    if (it != cells_.end()) return it->second;

    constexpr int per_row = atlas_w / slot;
    constexpr int slots = per_row * (atlas_h / slot);
    if (next_slot_ >= slots) {
        // A full atlas starts over; the glyphs in use are simply drawn again.
        cells_.clear();
        next_slot_ = 0;
    }
    const int w = advance(cp);
    Cell c{{(next_slot_ % per_row) * slot, (next_slot_ / per_row) * slot, w, slot}, true};
    ++next_slot_;

    SDL_Surface* glyph = nullptr;
    if (cp > 0x20 && TTF_GlyphIsProvided32(font_, cp))
        glyph = TTF_RenderGlyph32_Solid(font_, cp, SDL_Color{255, 255, 255, 255});
    if (glyph) {
        SDL_Surface* argb = SDL_CreateRGBSurfaceWithFormat(0, w, slot, 32, SDL_PIXELFORMAT_ARGB8888);
        if (argb) {
            SDL_FillRect(argb, nullptr, 0);
            SDL_Surface* conv = SDL_ConvertSurfaceFormat(glyph, SDL_PIXELFORMAT_ARGB8888, 0);
            if (conv) {
                // A glyph narrower than its cell (unifont's half-width arrows and
                // symbols that CP932 holds as full-width) is centred in it.
                SDL_Rect dst{(w - conv->w) / 2, 0, conv->w, conv->h};
                SDL_SetSurfaceBlendMode(conv, SDL_BLENDMODE_NONE);
                SDL_BlitSurface(conv, nullptr, argb, &dst);
                SDL_FreeSurface(conv);
            }
            SDL_UpdateTexture(atlas_, &c.src, argb->pixels, argb->pitch);
            c.blank = false;
            SDL_FreeSurface(argb);
        }
        SDL_FreeSurface(glyph);
    }
    return cells_.emplace(cp, c).first->second;
}

void TextAtlas::draw(int x, int y, const std::u32string& text, SDL_Color colour, int opacity) {
    if (!atlas_) return;
    SDL_SetTextureColorMod(atlas_, colour.r, colour.g, colour.b);
    SDL_SetTextureAlphaMod(atlas_, static_cast<Uint8>(opacity));
    int pen = x;
    for (char32_t cp : text) {
        if (cp == U'\n') {
            pen = x;
            y += slot;
            continue;
        }
        const Cell& c = cell(cp);
        if (!c.blank) {
            SDL_Rect dst{pen, y, c.src.w, c.src.h};
            SDL_RenderCopy(renderer_, atlas_, &c.src, &dst);
        }
        pen += c.src.w;
    }
}

}  // namespace sdlkit
