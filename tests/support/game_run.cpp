#include "game_run.h"

#include "app/game.h"
#include "app/scene_state.h"

namespace {
std::vector<int> seen;
}

void fresh_game() {
    headless::reset();
    headless::seed_random(12345);
    reset_game();
    seen.clear();
}

int run_game(int frames) {
    headless::close_window_at(frames + 1);
    // The input is read at the start of every pass, before the scene runs,
    // which makes it the place to see which scene the pass is about to run.
    headless::set_input_script([](int, char*, uint32_t&) { seen.push_back(func_state); });
    return game_main();
}

const std::vector<int>& scenes_seen() { return seen; }
