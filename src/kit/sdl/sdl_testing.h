// What tests and tools may ask of the real backend beyond the kit itself.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The 640x480 back buffer as ARGB8888, row by row; false without a window.
bool sdl_read_back_buffer(std::vector<uint32_t>& argb);
// Where the picture lands in a window of this pixel size.
SDL_Rect sdl_fit_viewport(int window_w, int window_h);
// Glyphs rasterised into the text atlas so far.
int sdl_cached_glyphs();
// Lines composed and kept as textures.
int sdl_cached_lines();
// Pictures holding a copy of themselves stretched to the size they are drawn
// at (the software renderer's stretched translucent draws).
int sdl_stretched_copies();
// A picture decoded from bytes by the same path as a file: a handle, or -1.
int sdl_load_picture_memory(const void* bytes, size_t size);
// Tools that play scripted runs: frames as fast as they come (no 60 Hz
// wait), and dice chosen ahead (raw values for the next kit_random calls).
void sdl_set_pacing(bool on);
void sdl_seed_random(uint32_t seed);
// The seed the last kit_init drew for the dice.
uint32_t sdl_start_seed();
void sdl_push_random(int raw_value);
// Consulted for kit_random(n) when nothing was pushed: returns 0..n.
void sdl_set_random_source(int (*source)(int n));
// A key pressed and released before the next frame reads the keyboard (the
// kit latches it, so the game sees one press).
void sdl_tap_key(SDL_Scancode key);
// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:", "RssAnon:"), or -1.
long sdl_status_kb(const char* field);
// Carries out every queued draw, so timing sees the real cost.
void sdl_flush();
// The renderer and the font file, for tools that compare against drawing
// text another way.
SDL_Renderer* sdl_renderer();
const char* sdl_font_path();
