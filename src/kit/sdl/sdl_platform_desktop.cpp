// The SDL backend on the Linux desktop: X11 or Wayland, the font from
// Debian's fonts-unifont, glibc's heap.
#include <csignal>
#include <cstdlib>  // before the test for glibc, which a C library header defines
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "../common/platform.h"
#include "sdl_platform.h"

namespace sdlkit {
namespace platform {

// SDL falls back to its offscreen driver when no display is reachable, which
// would leave the game running unseen; only a driver asked for by name may be
// one that shows nothing.
bool display_reachable() {
    // SDL's software renderer (where no GPU renderer can be made, or one
    // chosen with SDL_RENDER_DRIVER=software) shows its pictures through the
    // window's framebuffer, which SDL would make a GPU texture: that loads
    // Mesa, with its software rasteriser where there is no GPU, for one copy
    // a frame (800 MB virtual, 120 MB resident against 190 and 25 without).
    // X11's shared-memory image shows the same pixels.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_getenv("SDL_VIDEODRIVER")) return true;
    if (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
        kit::error_line("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
        return false;
    }
    // Only the display systems that are there are tried, so a dead one
    // fails with one line instead of SDL falling through to the others.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, SDL_getenv("WAYLAND_DISPLAY") ? "wayland,x11" : "x11");
    return true;
}

std::string font_beside_game() { return std::string(); }

const char* no_font_line() { return "no usable font: install the Debian package fonts-unifont (unifont_jp.otf)"; }

// The kit's lines are written so that a failed write is let go
// (kit::error_line); libraries writing their own lines to stderr fail
// quietly too.
void outlive_closed_output() { std::signal(SIGPIPE, SIG_IGN); }

void keep_large_buffers_on_heap() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

void return_freed_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace platform
}  // namespace sdlkit
