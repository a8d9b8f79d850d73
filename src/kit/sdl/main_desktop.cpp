// The desktop's entry (Linux and Windows): the game's passes run in a plain
// loop, and the kit holds each one to 60 a second at its flip.
#include "../common/game_loop.h"
#include "../common/platform.h"
#include "app/game.h"

int main() {
    // On Windows a double-click, a shortcut or a command prompt elsewhere all
    // start the game where it finds ../dat; elsewhere the folder is the
    // player's own choice and this does nothing.
    kit::start_in_executable_folder();
    return kit::run_game_loop({game_start, game_pass, game_end});
}
