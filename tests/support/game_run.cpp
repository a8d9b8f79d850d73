#include "game_run.h"

#include "app/game.h"
#include "app/scene_state.h"
#include "kit/common/game_loop.h"
#include "kit/sources.h"

#include <map>

namespace {
std::vector<int> seen;
std::multimap<int, std::function<void()>> actions;
std::function<void(int, char*)> every_frame;

// The hooks of a run ride on the source of keys, put in front of the one in
// use: a pass reads its keys at its start, before the scene runs, which
// makes it the place to act and to see which scene the pass is about to run.
class PassHooks : public kit::InputSource {
public:
    explicit PassHooks(kit::InputSource& keys) : keys_(keys) {}
    kit::FrameInput read(int frame) override {
        auto range = actions.equal_range(frame);
        for (auto it = range.first; it != range.second; ++it) it->second();
        kit::FrameInput in = keys_.read(frame);
        if (every_frame) every_frame(frame, in.keys);
        seen.push_back(func_state);
        return in;
    }

private:
    kit::InputSource& keys_;
};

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
    PassHooks hooks(kit_input_source());
    kit::InputSource* before = kit_set_input_source(&hooks);
    const int result = kit::run_game_loop({game_start, game_pass, game_end});
    kit_set_input_source(before);
    return result;
}

const std::vector<int>& scenes_seen() { return seen; }
