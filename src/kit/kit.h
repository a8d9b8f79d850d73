// The platform kit: every operation the game asks of the machine.
//
// The game side includes only this header. Two backends implement it: the
// real one over SDL2 (src/kit/sdl) and a recording one for tests
// (src/kit/headless). Strings that cross this boundary (titles, texts,
// formats, paths) are Shift-JIS (CP932), as the game stores them; each
// backend converts at its own edge.
//
// Handles are small positive integers; -1 is the invalid handle and every
// operation given it does nothing and returns -1.
#pragma once

#include <cstdint>

// ---- window and frame ------------------------------------------------------

// Called before kit_init; the window created later carries this title.
int kit_set_window_title(const char* title_sjis);
// 1 = windowed, 0 = full screen. Called before kit_init.
int kit_set_window_mode(int windowed);
// Opens the window and the devices. 0 on success, -1 on failure (the reason
// goes to stderr as one line).
int kit_init();
// Makes the back buffer the drawing target. 0 on success.
int kit_set_draw_target_back();
// Dispatches pending window messages. While the window is inactive it keeps
// dispatching and sleeping here, so the game pauses. Non-zero once the window
// has been closed.
int kit_process_messages();
// Fills the back buffer with black. 0 on success.
int kit_clear_screen();
// Shows the back buffer, paced to 60 frames per second.
int kit_flip();
// Closes the window and releases the devices; safe to call more than once.
int kit_shutdown();

// ---- text ------------------------------------------------------------------

// A colour value for kit_draw_text; channels are clamped to 0..255.
uint32_t kit_colour(int r, int g, int b);
// printf-style text, formatted into 2048 bytes, drawn in the 16-pixel
// fixed-pitch face with its top-left corner at (x, y).
int kit_draw_text(int x, int y, uint32_t colour, const char* format_sjis, ...)
    __attribute__((format(printf, 4, 5)));
// Appends a printf-style line (formatted into 1024 bytes) to the on-screen
// log; from the first print on the log is drawn over every flipped frame.
int kit_debug_print(const char* format_sjis, ...) __attribute__((format(printf, 1, 2)));

// ---- input -----------------------------------------------------------------

enum : int { kit_key_count = 256 };
// Fills 256 bytes indexed by DirectInput key code: 1 while down, 0 while up.
int kit_read_keyboard(char keys[kit_key_count]);
// Pad 1 only (others read 0). Bit 0 down, 1 left, 2 right, 3 up, bit 4 + n
// for button n + 1 (up to 24 buttons); 0 when no pad is connected.
int kit_read_joypad(int pad);

// ---- pictures ---------------------------------------------------------------

// A handle, or -1 when the file is missing or not a decodable PNG/JPEG.
int kit_load_picture(const char* path_sjis);
// Cuts the picture into `count` cells of w x h, `across` per row and `down`
// rows, numbered left to right, top row first, into handles[0..count).
// Returns 0, or -1 (handles untouched) when the file cannot be loaded.
int kit_load_picture_cells(const char* path_sjis, int count, int across, int down, int w,
                           int h, int* handles);
// Releases a picture; its handle becomes invalid.
int kit_release_picture(int handle);
// At its own size, top-left at (x, y). transparent 1 honours alpha, 0 opaque.
int kit_draw_picture(int x, int y, int handle, int transparent);
// Scaled to the rectangle (x1, y1)-(x2, y2); x2 < x1 mirrors left-right.
int kit_draw_picture_stretched(int x1, int y1, int x2, int y2, int handle, int transparent);
// At its own size over x..x+w, y..y+h, mirrored left-right.
int kit_draw_picture_mirrored(int x, int y, int handle, int transparent);
// Width and height of a picture, for callers that lay things out.
int kit_picture_size(int handle, int* w, int* h);

enum : int { kit_blend_none = 0, kit_blend_alpha = 1 };
// Mode alpha with opacity p (clamped 0..255) applies to every picture and
// text drawn afterwards; kit_blend_none with 0 draws opaque again.
int kit_set_blend(int mode, int param);

// ---- sounds ------------------------------------------------------------------

enum : int { kit_play_once = 1, kit_play_loop = 3 };
// A handle with `buffers` voices, or -1 when missing or not decodable.
int kit_load_sound(const char* path_sjis, int buffers);
int kit_release_sound(int handle);
// Where a looping play goes on when it reaches the end, in ms from the start.
int kit_set_sound_loop_ms(int ms, int handle);
// Takes the sound's next voice in turn (restarting it if it still sounds).
int kit_play_sound(int handle, int play_type, int from_top);
int kit_stop_sound(int handle);

// ---- random ------------------------------------------------------------------

// Uniform integer 0..n from MT19937 seeded at kit_init.
int kit_random(int n);
