// What the browser's entry (main_web.cpp) asks of the real backend
// beyond the kit.
#pragma once

// The page was hidden (true) or shown again (false): the game gets no passes
// meanwhile, and its sound holds.
void sdl_page_hidden(bool hidden);
// Frames the sound device has taken from the mixer, and the gaps in the
// music (pieces of the mix that found the decoded music short).
double sdl_sound_frames();
double sdl_sound_gaps();
