// The program's entry and one pass of its main loop.
#pragma once

// Starts the kit and runs the main loop: 0 after a normal end, -1 when the
// kit cannot start.
int game_main();
// The same in pieces, for tools that play scripted runs frame by frame:
// start the kit (0, or -1 when it cannot start), run one pass (false once
// the program should end), shut down.
int game_start();
bool game_pass();
void game_end();
// Every static record of the game back to its start-up value, so a test can
// run the game again from scene 0.
void reset_game();
