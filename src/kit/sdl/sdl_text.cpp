#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "../common/platform.h"
#include "sdl_internal.h"

namespace sdlkit {

bool TextAtlas::open(SDL_Renderer* r, const std::string& font_path) {
    renderer_ = r;
    font_path_ = font_path;
    named_spoilt_glyph_ = false;
    font_ = TTF_OpenFont(font_path.c_str(), 16);
    if (!font_) return false;
    TTF_SetFontHinting(font_, TTF_HINTING_MONO);
    atlas_ = SDL_CreateRGBSurfaceWithFormat(0, atlas_w, atlas_first_h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!atlas_) return false;
    SDL_SetSurfaceBlendMode(atlas_, SDL_BLENDMODE_NONE);
    return make_sheet(sheet_first_h);
}

bool TextAtlas::grow_atlas() {
    if (atlas_->h >= atlas_h) return false;
    SDL_Surface* bigger = SDL_CreateRGBSurfaceWithFormat(0, atlas_w, std::min<int>(2 * atlas_->h, atlas_h), 32,
                                                         SDL_PIXELFORMAT_ARGB8888);
    if (!bigger) return false;
    SDL_SetSurfaceBlendMode(bigger, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(atlas_, nullptr, bigger, nullptr);
    SDL_FreeSurface(atlas_);
    atlas_ = bigger;
    return true;
}

bool TextAtlas::make_sheet(int h) {
    // Destroying a texture carries out its queued copies first, so lines
    // already drawn this frame keep their pixels.
    if (sheet_) SDL_DestroyTexture(sheet_);
    lines_.clear();
    rows_.clear();
    sheet_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, sheet_w, h);
    if (!sheet_) return false;
    SDL_SetTextureBlendMode(sheet_, SDL_BLENDMODE_BLEND);
    rows_.assign(h / slot, Row{});
    return true;
}

void TextAtlas::close() {
    lines_.clear();
    rows_.clear();
    if (sheet_) SDL_DestroyTexture(sheet_);
    sheet_ = nullptr;
    if (atlas_) SDL_FreeSurface(atlas_);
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
    if (next_slot_ >= per_row * (atlas_->h / slot) && !grow_atlas()) {
        // A full atlas starts over; lines already composed keep their pixels.
        cells_.clear();
        next_slot_ = 0;
    }
    const int w = advance(cp);
    Cell c{{(next_slot_ % per_row) * slot, (next_slot_ / per_row) * slot, w, slot}, true};
    ++next_slot_;
    SDL_FillRect(atlas_, &c.src, 0);

    SDL_Surface* glyph = nullptr;
    if (cp > 0x20 && TTF_GlyphIsProvided32(font_, cp))
        glyph = TTF_RenderGlyph32_Solid(font_, cp, SDL_Color{255, 255, 255, 255});
    if (glyph) {
        SDL_Surface* conv = SDL_ConvertSurfaceFormat(glyph, SDL_PIXELFORMAT_ARGB8888, 0);
        if (conv) {
            // A glyph narrower than its cell (unifont's half-width arrows and
            // symbols that CP932 holds as full-width) is centred in it.
            SDL_Rect src{0, 0, std::min(conv->w, w), std::min(conv->h, static_cast<int>(slot))};
            SDL_Rect dst{c.src.x + (w - src.w) / 2, c.src.y, src.w, src.h};
            SDL_SetSurfaceBlendMode(conv, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(conv, &src, atlas_, &dst);
            SDL_FreeSurface(conv);
            c.blank = false;
        }
        SDL_FreeSurface(glyph);
    }
    if (c.blank && cp > 0x20 && TTF_GlyphIsProvided32(font_, cp)) note_if_spoilt(cp);
    return cells_.emplace(cp, c).first->second;
}

// A face whose glyph data is damaged still maps every character, so each
// glyph it cannot load would leave its text blank without a word; the
// player hears of the file once. A glyph that loads but draws nothing
// (a mark of no width) is not damage.
void TextAtlas::note_if_spoilt(char32_t cp) {
    if (named_spoilt_glyph_) return;
    int min_x, max_x, min_y, max_y, advance;
    if (TTF_GlyphMetrics32(font_, cp, &min_x, &max_x, &min_y, &max_y, &advance) == 0) return;
    named_spoilt_glyph_ = true;
    kit::error_line("the font %s cannot load its glyph for U+%04X (%s): such text shows blank", font_path_.c_str(),
                    static_cast<unsigned>(cp), TTF_GetError());
}

void TextAtlas::drop_line(std::unordered_map<std::string, Line>::iterator it) {
    Row& row = rows_[it->second.src.y / slot];
    if (--row.live == 0) row.used = 0;
    lines_.erase(it);
}

void TextAtlas::drop_oldest_line() {
    auto oldest = lines_.begin();
    for (auto it = lines_.begin(); it != lines_.end(); ++it)
        if (it->second.last_used < oldest->second.last_used) oldest = it;
    drop_line(oldest);
}

// The first row with a live line and room after it, else the first free row.
int TextAtlas::find_room(int w) {
    int free_row = -1;
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (rows_[r].live == 0) {
            if (free_row < 0) free_row = static_cast<int>(r);
        } else if (rows_[r].used + w <= sheet_w) {
            return static_cast<int>(r);
        }
    }
    return free_row;
}

bool TextAtlas::place(int w, SDL_Rect* at) {
    int r = find_room(w);
    if (r < 0) {
        // Overwriting a line's pixels is safe even when a copy of it is
        // queued this frame: SDL carries out the queued copies of a texture
        // before it changes the texture.
        for (auto it = lines_.begin(); it != lines_.end();)
            if (it->second.last_used < frame_) {
                auto next = std::next(it);
                drop_line(it);
                it = next;
            } else {
                ++it;
            }
        r = find_room(w);
    }
    if (r < 0) {
        const int h = static_cast<int>(rows_.size()) * slot;
        if (!make_sheet(std::min<int>(2 * h, sheet_max_h)) && !make_sheet(h)) return false;
        r = 0;
    }
    *at = SDL_Rect{rows_[r].used, r * slot, w, slot};
    rows_[r].used += w;
    ++rows_[r].live;
    return true;
}

const TextAtlas::Line* TextAtlas::line(const std::string& key) {
    auto it = lines_.find(key);
    if (it != lines_.end()) {
        it->second.last_used = frame_;
        return &it->second;
    }
    const std::string bytes = key.substr(1);
    const std::u32string text = kit::utf8_to_codepoints(key[0] == 'S' ? kit::cp932_to_utf8(bytes.c_str()) : bytes);
    int w = 0;
    for (char32_t cp : text) w += advance(cp);
    w = std::min<int>(w, sheet_w);
    if (w == 0) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, slot, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    SDL_FillRect(s, nullptr, 0);
    int pen = 0;
    for (char32_t cp : text) {
        if (pen >= w) break;
        const Cell& c = cell(cp);
        if (!c.blank) {
            SDL_Rect src = c.src;
            SDL_Rect dst{pen, 0, c.src.w, c.src.h};
            SDL_BlitSurface(atlas_, &src, s, &dst);
        }
        pen += c.src.w;
    }
    if (static_cast<int>(lines_.size()) >= max_lines) drop_oldest_line();
    SDL_Rect at;
    if (!place(w, &at)) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    const bool ok = SDL_UpdateTexture(sheet_, &at, s->pixels, s->pitch) == 0;
    SDL_FreeSurface(s);
    if (!ok) {
        Row& row = rows_[at.y / slot];
        if (--row.live == 0) row.used = 0;
        return nullptr;
    }
    return &lines_.emplace(key, Line{at, frame_}).first->second;
}

void TextAtlas::draw(int x, int y, const char* text, bool cp932, SDL_Color colour, int opacity) {
    if (!atlas_ || !sheet_ || !text) return;
    for (const char* start = text;; ++start) {
        const char* end = std::strchr(start, '\n');
        const size_t n = end ? static_cast<size_t>(end - start) : std::strlen(start);
        key_.assign(1, cp932 ? 'S' : 'U');
        key_.append(start, n);
        if (const Line* l = n ? line(key_) : nullptr) {
            SDL_SetTextureColorMod(sheet_, colour.r, colour.g, colour.b);
            SDL_SetTextureAlphaMod(sheet_, static_cast<Uint8>(opacity));
            SDL_Rect dst{x, y, l->src.w, slot};
            SDL_RenderCopy(renderer_, sheet_, &l->src, &dst);
        }
        if (!end) return;
        y += slot;
        start = end;
    }
}

int TextAtlas::end_frame() {
    ++frame_;
    int dropped = 0;
    for (auto it = lines_.begin(); it != lines_.end();) {
        if (frame_ - it->second.last_used > line_idle_frames) {
            auto next = std::next(it);
            drop_line(it);
            it = next;
            ++dropped;
        } else {
            ++it;
        }
    }
    return dropped;
}

}  // namespace sdlkit
