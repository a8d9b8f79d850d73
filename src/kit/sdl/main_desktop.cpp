// The desktop's entry (Linux and Windows): the game's passes run in a plain
// loop, and the kit holds each one to 60 a second at its flip.
#include "../common/game_loop.h"
#include "../common/platform.h"
#include "app/game.h"

int main() {
    // Where it cannot (no folder for the executable), the game runs where it
    // was started and names each data file it misses.
    kit::enter_game_folder();
    return kit::run_game_loop({game_start, game_pass, game_end});
}
