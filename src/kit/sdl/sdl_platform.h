// What differs per platform in the SDL backend. Each platform has a file of
// its own, chosen in CMakeLists.txt: sdl_platform_desktop.cpp (Linux),
// sdl_platform_windows.cpp and sdl_platform_web.cpp (a browser's page). The
// two with a real window share sdl_windowed.cpp.
#pragma once

#include <SDL.h>

#include <string>

namespace sdlkit {
namespace platform {

// False, after the kit's one line saying why, when no display can show the
// game: the kit then ends at once rather than run unseen.
bool display_reachable();
// The face that travels with the game (beside harmoa.exe, among the page's
// files), or empty; either way the kit then looks where Debian's
// fonts-unifont puts it.
std::string font_beside_game();
// The kit's line when no face is found: what the player can do about it.
const char* no_font_line();

// The game window's flags, besides fullscreen.
Uint32 window_flags();
// The renderer to try first, or null: the kit falls back to SDL's software
// renderer.
SDL_Renderer* first_renderer(SDL_Window* window);
// Alt+Enter or F11: fullscreen on and off.
void toggle_fullscreen();
// Called once the renderer is there and after each change of the window's
// size: a window larger than any display, or than the renderer can draw,
// is made as large as it may be (see window_limit in sdl_internal.h).
void keep_window_drawable();

// Whether the kit waits for the next frame at each flip; a page's loop is
// paced by the browser's animation frames instead (main_web.cpp).
extern const bool waits_at_flip;
// Whether an unfocused or minimised window holds the game inside
// kit_process_messages. A page cannot wait inside a call: it pauses by
// getting no animation frames while hidden.
extern const bool holds_while_inactive;

// A write to a pipe whose reader went away (a launcher that closed its log)
// must fail rather than end the game: on POSIX systems the signal it raises
// is ignored. Called first thing at the kit's start.
void outlive_closed_output();

// Picture-sized buffers come and go while the game loads (a decoded file on
// its way to a texture): from the heap, one takes the pages another gave
// back, where glibc would map each above 128 kB afresh and unmap it when
// freed, a page fault every 4 kB each time. return_freed_memory hands freed
// heap back after releases.
void keep_large_buffers_on_heap();
// After a frame that released pictures or sounds: hands the freed heap back
// to the system, where the C library keeps it otherwise.
void return_freed_memory();

}  // namespace platform
}  // namespace sdlkit
