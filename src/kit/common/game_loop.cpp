/*
 * Blocks its caller until pass() returns false or start() fails.
 */
#include "game_loop.h"

namespace kit {

int run_game_loop(const GameSteps& game) {
    if (game.start() != 0) return -1;
    while (game.pass()) {
    }
    game.end();
    return 0;
}

}  // namespace kit
