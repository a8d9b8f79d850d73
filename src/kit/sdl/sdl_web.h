// What the browser's entry (src/app/main_web.cpp) asks of the real backend
// beyond the kit.
#pragma once

// The page was hidden (true) or shown again (false): the game gets no passes
// meanwhile, and its sound holds.
void sdl_page_hidden(bool hidden);
