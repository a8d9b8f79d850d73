#include "../kit/common/platform.h"
#include "game.h"

int main() {
    // On Windows a double-click, a shortcut or a command prompt elsewhere all
    // start the game where it finds ../dat; elsewhere the folder is the
    // player's own choice and this does nothing.
    kit::start_in_executable_folder();
    return game_main();
}
