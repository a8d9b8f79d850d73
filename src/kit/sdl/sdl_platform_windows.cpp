// The SDL backend on Windows: the desktop is always there, and the portable
// folder carries the font beside the game.
#include "../common/platform.h"
#include "sdl_platform.h"

namespace sdlkit {
namespace platform {

bool display_reachable() { return true; }

std::string font_beside_game() { return kit::executable_folder_utf8() + "\\unifont_jp.otf"; }

const char* no_font_line() { return "no usable font: unifont_jp.otf is missing beside harmoa.exe"; }

// Windows has no SIGPIPE: a write to a closed pipe only fails.
void outlive_closed_output() {}

// The C runtime's heap gives freed memory back by itself.
void keep_large_buffers_on_heap() {}
void return_freed_memory() {}

}  // namespace platform
}  // namespace sdlkit
