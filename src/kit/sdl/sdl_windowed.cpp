// What the two platforms with a real window share (the Linux desktop and
// Windows): a window the player may resize, maximise or make fullscreen, a
// hardware renderer where there is one, and a loop that waits at the flip
// and holds still while the window is away.
#include <algorithm>
#include <cstring>
#include <vector>

#include "sdl_internal.h"
#include "sdl_platform.h"

namespace sdlkit {
namespace platform {

Uint32 window_flags() { return SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI; }

namespace {

// Mesa stands in for a missing GPU with a rasteriser on the CPU (llvmpipe,
// softpipe, swrast): known before it is loaded on an X server without DRI
// (x11_gl_on_cpu_only), otherwise by the name it gives once made. For this
// game it costs three to five times the CPU of SDL's own software renderer
// at every window size, and it takes the window's size from the X server
// at each frame rather than from SDL: a window resized from outside is
// drawn at that size before the kit can put it back (32767 square crashed
// it).
bool cpu_rasteriser(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char*(SDLCALL*)(unsigned);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get_string) return false;
    const unsigned gl_renderer = 0x1F01;
    const char* name = reinterpret_cast<const char*>(get_string(gl_renderer));
    if (!name) return false;
    for (const char* cpu : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (std::strstr(name, cpu)) return true;
    return false;
}

}  // namespace

// A renderer the player names in SDL_RENDER_DRIVER is kept as it is. Only
// on X11: SDL's software renderer shows its pictures there through X11's
// own image, while Wayland has no such way without OpenGL.
SDL_Renderer* first_renderer(SDL_Window* window) {
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool x11 = driver && SDL_strcmp(driver, "x11") == 0;
    const bool chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (x11 && !chosen && x11_gl_on_cpu_only(window)) return nullptr;
    SDL_Renderer* renderer = SDL_CreateRenderer(
        window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | SDL_RENDERER_PRESENTVSYNC);
    if (renderer && x11 && !chosen && cpu_rasteriser(renderer)) {
        SDL_DestroyRenderer(renderer);
        return nullptr;
    }
    return renderer;
}

const bool waits_at_flip = true;
const bool holds_while_inactive = true;

void toggle_fullscreen() {
    Backend& b = backend();
    if (b.covering) {
        SDL_SetWindowBordered(b.window, SDL_TRUE);
        SDL_SetWindowSize(b.window, b.windowed_rect.w, b.windowed_rect.h);
        SDL_SetWindowPosition(b.window, b.windowed_rect.x, b.windowed_rect.y);
        b.covering = false;
        return;
    }
    const bool full = (SDL_GetWindowFlags(b.window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (window_manager_fullscreens(b.window)) {
        // Borderless at the desktop's own mode: no mode switch, and the
        // picture keeps its integer scale and letterbox.
        SDL_SetWindowFullscreen(b.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    // No window manager to ask: the window itself is made to cover the
    // display, and put back where it was. Moves and resizes take effect at
    // once here, and SDL hears of them, so the picture fits the real window.
    if (full) {
        // Started fullscreen: SDL leaves the window at the display's size.
        SDL_SetWindowFullscreen(b.window, 0);
        SDL_SetWindowSize(b.window, screen_w, screen_h);
        SDL_SetWindowPosition(b.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        return;
    }
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(b.window)), &bounds) != 0) return;
    SDL_GetWindowPosition(b.window, &b.windowed_rect.x, &b.windowed_rect.y);
    SDL_GetWindowSize(b.window, &b.windowed_rect.w, &b.windowed_rect.h);
    SDL_SetWindowBordered(b.window, SDL_FALSE);
    SDL_SetWindowPosition(b.window, bounds.x, bounds.y);
    SDL_SetWindowSize(b.window, bounds.w, bounds.h);
    b.covering = true;
}

namespace {

// SDL's renderer hears of a new size from inside the event pump, before the
// kit sees the event, and its software renderer makes the window's
// framebuffer at that size there and then (32767 square is 4 GB, past what
// SDL's own arithmetic holds). So a size past the limit is put back here,
// in SDL's event filter, which runs ahead of the renderer's watch: the
// renderer hears only of the size put back, and the oversized events are
// dropped.
int SDLCALL hold_within_limit(void*, SDL_Event* e) {
    if (e->type != SDL_WINDOWEVENT) return 1;
    if (e->window.event != SDL_WINDOWEVENT_SIZE_CHANGED && e->window.event != SDL_WINDOWEVENT_RESIZED) return 1;
    Backend& b = backend();
    const SDL_Point limit = b.window_limit;
    if (!b.window || limit.x <= 0 || SDL_GetWindowID(b.window) != e->window.windowID) return 1;
    if (e->window.data1 <= limit.x && e->window.data2 <= limit.y) return 1;
    if (SDL_GetWindowFlags(b.window) & SDL_WINDOW_FULLSCREEN) return 1;
    SDL_SetWindowSize(b.window, std::min(e->window.data1, limit.x), std::min(e->window.data2, limit.y));
    return 0;
}

}  // namespace

// A window manager keeps the window within the maximum size given it; with
// none (a bare X server, a kiosk), any client can resize the window to
// anything, so the kit puts it back within the limit before a frame is
// drawn at that size: at once from SDL's event filter (hold_within_limit),
// and here when the limit itself changes.
void keep_window_drawable() {
    Backend& b = backend();
    if (!b.window || !b.renderer) return;
    std::vector<SDL_Rect> displays;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect d;
        if (SDL_GetDisplayBounds(i, &d) == 0) displays.push_back(d);
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(b.renderer, &info) != 0) info = SDL_RendererInfo{};
    int w = 0, h = 0, pixels_w = 0, pixels_h = 0;
    SDL_GetWindowSize(b.window, &w, &h);
    SDL_GetRendererOutputSize(b.renderer, &pixels_w, &pixels_h);
    const float scale = w > 0 && pixels_w > w ? static_cast<float>(pixels_w) / static_cast<float>(w) : 1.0f;
    const SDL_Point limit = window_limit(displays, info.max_texture_width, info.max_texture_height, scale);
    // Only when the limit changes: on X11, SDL moves the window back to
    // where it last knew it with each new maximum.
    if (limit.x != b.window_limit.x || limit.y != b.window_limit.y) {
        SDL_SetWindowMaximumSize(b.window, limit.x, limit.y);
        b.window_limit = limit;
        SDL_SetEventFilter(hold_within_limit, nullptr);
    }
    // Fullscreen is the display's own size, which SDL keeps.
    if (SDL_GetWindowFlags(b.window) & SDL_WINDOW_FULLSCREEN) return;
    if (w > limit.x || h > limit.y) SDL_SetWindowSize(b.window, std::min(w, limit.x), std::min(h, limit.y));
}

}  // namespace platform
}  // namespace sdlkit
