// The web version ships only the glyphs the game can draw
// (platform/web/font_subset). Reads code points from stdin and draws each from
// the full face and from the subset as the kit does (16 pixels, monochrome
// hinting, solid): every glyph and the face's metrics must come out the same.
//
// Usage: font_subset_check FULL_FONT SUBSET_FONT < code-points
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

bool same_glyph(TTF_Font* a, TTF_Font* b, Uint32 cp) {
    const SDL_Color white{255, 255, 255, 255};
    SDL_Surface* x = TTF_RenderGlyph32_Solid(a, cp, white);
    SDL_Surface* y = TTF_RenderGlyph32_Solid(b, cp, white);
    bool same = x && y && x->w == y->w && x->h == y->h;
    for (int row = 0; same && row < x->h; ++row)
        same = std::memcmp(static_cast<Uint8*>(x->pixels) + row * x->pitch,
                           static_cast<Uint8*>(y->pixels) + row * y->pitch, static_cast<size_t>(x->w)) == 0;
    SDL_FreeSurface(x);
    SDL_FreeSurface(y);
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || TTF_Init() != 0) return 2;
    TTF_Font* full = TTF_OpenFont(argv[1], 16);
    TTF_Font* part = TTF_OpenFont(argv[2], 16);
    if (!full || !part) {
        std::printf("FAIL: cannot open the faces: %s\n", TTF_GetError());
        return 1;
    }
    TTF_SetFontHinting(full, TTF_HINTING_MONO);
    TTF_SetFontHinting(part, TTF_HINTING_MONO);
    int failures = 0;
    if (TTF_FontHeight(full) != TTF_FontHeight(part) || TTF_FontAscent(full) != TTF_FontAscent(part) ||
        TTF_FontDescent(full) != TTF_FontDescent(part)) {
        std::printf("FAIL: the subset's metrics differ\n");
        ++failures;
    }
    int checked = 0, drawn = 0;
    Uint32 cp;
    while (std::cin >> cp) {
        ++checked;
        const bool in_full = TTF_GlyphIsProvided32(full, cp) != 0;
        if (in_full != (TTF_GlyphIsProvided32(part, cp) != 0)) {
            std::printf("FAIL: U+%04X is %s the subset\n", cp, in_full ? "missing from" : "only in");
            ++failures;
            continue;
        }
        if (!in_full || cp == 0x20) continue;  // the kit draws neither
        ++drawn;
        if (!same_glyph(full, part, cp)) {
            std::printf("FAIL: U+%04X is drawn otherwise from the subset\n", cp);
            ++failures;
        }
    }
    std::printf("%d code points, %d glyphs drawn alike from both faces, %d failures\n", checked, drawn, failures);
    TTF_CloseFont(full);
    TTF_CloseFont(part);
    TTF_Quit();
    // A list that lost the game's texts would pass trivially.
    return failures == 0 && drawn > 200 ? 0 : 1;
}
