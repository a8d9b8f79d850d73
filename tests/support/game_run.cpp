#include "game_run.h"

#include "app/game.h"
#include "app/scene_state.h"
#include "kit/common/game_loop.h"

#include <map>

namespace {
std::vector<int> seen;
std::multimap<int, std::function<void()>> actions;
std::function<void(int, char*)> every_frame;
}  // namespace

void on_frame(int frame, std::function<void()> action) { actions.emplace(frame, std::move(action)); }
void on_every_frame(std::function<void(int, char*)> script) { every_frame = std::move(script); }

void fresh_game() {
    headless::reset();
    headless::seed_random(12345);
    reset_game();
    seen.clear();
    actions.clear();
    every_frame = nullptr;
}

int run_game(int frames) {
    headless::close_window_at(frames + 1);
    // The input is read at the start of every pass, before the scene runs,
    // which makes it the place to see which scene the pass is about to run.
    headless::set_input_script([](int frame, char* keys, uint32_t&) {
        auto range = actions.equal_range(frame);
        for (auto it = range.first; it != range.second; ++it) it->second();
        if (every_frame) every_frame(frame, keys);
        seen.push_back(func_state);
    });
    return kit::run_game_loop({game_start, game_pass, game_end});
}

const std::vector<int>& scenes_seen() { return seen; }
