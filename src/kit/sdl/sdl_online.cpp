// The kit's calls for online play (kit/online.h) on the SDL backend.
#include "../online.h"

#include "../common/kit_common.h"
#include "sdl_internal.h"
#include "sdl_platform.h"

namespace sdlkit {

// Onto the back buffer, after the game's last draw of the frame: the game
// draws the whole picture anew each frame, so the band goes with the next.
// Straight through the glyph atlas, so the frame's digest never sees it.
void draw_overlay() {
    Backend& b = backend();
    if (b.overlay.empty()) return;
    const int line_h = 16;
    const int band_h = line_h * static_cast<int>(b.overlay.size()) + line_h;
    const SDL_Rect band{0, (screen_h - band_h) / 2, screen_w, band_h};
    SDL_SetRenderDrawBlendMode(b.renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(b.renderer, 0, 0, 0, 192);
    SDL_RenderFillRect(b.renderer, &band);
    SDL_SetRenderDrawBlendMode(b.renderer, SDL_BLENDMODE_NONE);
    int y = band.y + line_h / 2;
    for (const std::string& sjis : b.overlay) {
        // Eight pixels a byte: a CP932 character is one byte wide and half
        // a cell, or two bytes and a whole cell.
        const int w = 8 * static_cast<int>(sjis.size());
        b.text.draw((screen_w - w) / 2, y, sjis.c_str(), true, SDL_Color{255, 255, 255, 255}, 255);
        y += line_h;
    }
}

// The back buffer scaled into the window, letterboxed, and shown.
void present_back_buffer() {
    Backend& b = backend();
    SDL_SetRenderTarget(b.renderer, nullptr);
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(b.renderer, &ow, &oh);
    SDL_Rect dst = fit_viewport(ow, oh);
    // Only the letterbox needs black, and only the bars are filled: the
    // copy replaces every pixel it covers. Clearing the whole window first
    // wrote most pixels twice, which at 7680x4320 on Mesa's software
    // rasteriser cost three times the frame's CPU.
    const SDL_Rect bars[4] = {{0, 0, ow, dst.y},
                              {0, dst.y + dst.h, ow, oh - dst.y - dst.h},
                              {0, dst.y, dst.x, dst.h},
                              {dst.x + dst.w, dst.y, ow - dst.x - dst.w, dst.h}};
    SDL_SetRenderDrawColor(b.renderer, 0, 0, 0, 255);
    for (const SDL_Rect& bar : bars)
        if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(b.renderer, &bar);
    SDL_RenderCopy(b.renderer, b.back, nullptr, &dst);
    SDL_RenderPresent(b.renderer);
}

}  // namespace sdlkit

void kit_set_overlay(const std::vector<std::string>& lines) {
    std::vector<std::string>& overlay = sdlkit::backend().overlay;
    overlay.clear();
    for (const std::string& line : lines) overlay.push_back(kit::utf8_to_cp932(line.c_str()));
}

int kit_wait_within_pass(int ms) {
    sdlkit::Backend& b = sdlkit::backend();
    if (!b.window || !b.renderer) return -1;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, ms > 0 ? ms : 0)) {
        do sdlkit::handle_event(e);
        while (SDL_PollEvent(&e));
    }
    // The clear the pass asked for stays pending: the picture under the
    // band is the last frame's.
    SDL_Texture* target = SDL_GetRenderTarget(b.renderer);
    SDL_SetRenderTarget(b.renderer, b.back);
    sdlkit::draw_overlay();
    sdlkit::present_back_buffer();
    SDL_SetRenderTarget(b.renderer, target);
    return b.closed ? -1 : 0;
}

void kit_set_hold_while_inactive(bool hold) {
    sdlkit::Backend& b = sdlkit::backend();
    b.hold_while_inactive = hold;
    if (!hold) b.inactive = false;
}

std::string kit_user_folder() {
    // SDL knows each system's place (~/.local/share on Linux, the roaming
    // application data on Windows), and makes it.
    char* path = SDL_GetPrefPath("", "harmoa");
    if (!path) return "";
    std::string folder = path;
    SDL_free(path);
    return folder;
}

bool kit_window_closed() { return sdlkit::backend().closed; }

void kit_set_typing(bool on) {
    sdlkit::Backend& b = sdlkit::backend();
    if (on == b.typing) return;
    b.typing = on;
    b.typed.clear();
    // Text input on also brings up an input method's window or a screen
    // keyboard where the system has one: only while the lobby asks.
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

std::string kit_take_typed() {
    std::string t;
    t.swap(sdlkit::backend().typed);
    return t;
}

std::string kit_clipboard_text() {
    if (!SDL_HasClipboardText()) return "";
    char* text = SDL_GetClipboardText();
    if (!text) return "";
    std::string t = text;
    SDL_free(text);
    // A paste is a line of an address or a code, not a document.
    if (t.size() > 1024) t.resize(1024);
    return t;
}
