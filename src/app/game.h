// What the game offers each platform's entry (src/kit/sdl/main_*.cpp) and
// the tools that play it frame by frame: the game knows no platform, and
// the entry decides how its passes are driven.
#pragma once

// Starts the kit: 0, or -1 when it cannot start.
int game_start();
// One pass of the main loop: false once the program should end.
bool game_pass();
// Shuts the kit down.
void game_end();
// Every static record of the game back to its start-up value, so a test can
// run the game again from scene 0.
void reset_game();
