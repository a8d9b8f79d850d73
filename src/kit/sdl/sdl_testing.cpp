// What tests, tools and benchmarks may ask of the real backend beyond the kit
// itself (see sdl_testing.h). Nothing in the game calls these.
#include "sdl_testing.h"

#include <fstream>
#include <string>

#include "sdl_internal.h"

using sdlkit::backend;

// Reads with the back buffer as render target, then puts the earlier target back, so a call
// between draws does not redirect the ones after it. Without a renderer or back buffer, argb is
// left as it was.
bool sdl_read_back_buffer(std::vector<uint32_t>& argb) {
    sdlkit::Backend& b = backend();
    if (!b.renderer || !b.back) return false;
    // A clear still pending has not reached the pixels yet; unsettled, the read would return what
    // was there before it.
    sdlkit::settle_clear();
    SDL_Texture* was = SDL_GetRenderTarget(b.renderer);
    SDL_SetRenderTarget(b.renderer, b.back);
    argb.assign(static_cast<size_t>(sdlkit::screen_w) * sdlkit::screen_h, 0);
    const int r = SDL_RenderReadPixels(b.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, argb.data(),
                                       sdlkit::screen_w * 4);
    SDL_SetRenderTarget(b.renderer, was);
    return r == 0;
}

SDL_Rect sdl_fit_viewport(int window_w, int window_h) { return sdlkit::fit_viewport(window_w, window_h); }

int sdl_cached_glyphs() { return backend().text.cached_glyphs(); }

int sdl_cached_lines() { return backend().text.cached_lines(); }

int sdl_stretched_copies() {
    int n = 0;
    // The first stretched draw at a size only notes that size and leaves tex null, so a picture
    // counts from its second such draw at the earliest.
    for (const auto& [handle, p] : backend().pictures) n += p.stretched.tex != nullptr;
    return n;
}

void sdl_set_pacing(bool on) { backend().pacing = on; }

void sdl_tap_key(SDL_Scancode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = key;
    // SDL copies the event into its queue, so e can be reused for the release.
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
}

// The field is matched with its colon: "VmRSS:   25000 kB" gives 25000 for "VmRSS:".
long sdl_status_kb(const char* field) {
    std::ifstream f("/proc/self/status");
    std::string key;
    while (f >> key) {
        if (key == field) {
            long kb = 0;
            f >> kb;
            return kb;
        }
        // Skips the rest of the line, so that only first words are compared.
        std::getline(f, key);
    }
    return -1;
}
void sdl_seed_random(uint32_t seed) { backend().dice.seed(seed); }
uint32_t sdl_start_seed() { return backend().start_seed; }
void sdl_push_random(int raw_value) { backend().dice.push(raw_value); }
void sdl_set_random_source(int (*source)(int)) { backend().dice.set_source(source); }

void sdl_flush() {
    if (!backend().renderer) return;
    sdlkit::settle_clear();
    SDL_RenderFlush(backend().renderer);
}

// Whoever draws through the renderer itself draws after the clear asked for.
SDL_Renderer* sdl_renderer() {
    if (backend().renderer) sdlkit::settle_clear();
    return backend().renderer;
}

const char* sdl_font_path() {
    // Static, so the returned pointer outlives the call; the next call overwrites it.
    static std::string path;
    path = sdlkit::find_font();
    return path.c_str();
}
