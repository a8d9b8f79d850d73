// The SDL backend in a browser's page: a 640x480 canvas that the page scales
// and puts in fullscreen itself, the loop run from animation frames
// (main_web.cpp), the font among the page's files.
#include "sdl_platform.h"

namespace sdlkit {
namespace platform {

bool display_reachable() { return true; }  // the page's canvas

// The page puts the face in the game's working folder.
std::string font_beside_game() { return "unifont_jp.otf"; }

const char* no_font_line() { return "no usable font: install the Debian package fonts-unifont (unifont_jp.otf)"; }

// The canvas stays 640x480; the page scales it by whole multiples.
Uint32 window_flags() { return 0; }

// Drawn in memory and put on a 2D canvas: the same pixels as the desktop's
// software renderer, without a WebGL context to set up.
SDL_Renderer* first_renderer(SDL_Window*) { return nullptr; }

// The page puts its own frame in fullscreen.
void toggle_fullscreen() {}

// The canvas keeps its size; the page scales it.
void keep_window_drawable() {}

const bool waits_at_flip = false;
const bool holds_while_inactive = false;

// A page's output is the browser's console.
void outlive_closed_output() {}
void keep_large_buffers_on_heap() {}
void return_freed_memory() {}

}  // namespace platform
}  // namespace sdlkit
