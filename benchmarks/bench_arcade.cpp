// A whole scripted arcade on the recording backend: from scene 0 through
// four won battles and both congratulation screens back to the title, with
// the autopilot the tests use. Run from a folder whose ../dat is the data.
#include <chrono>
#include <cstdio>

#include "app/scene_state.h"
#include "support/autopilot.h"
#include "support/game_run.h"

int main() {
    double best = 1e9;
    int frames = 0;
    for (int run = 0; run < 5; ++run) {
        fresh_game();
        fly({0, side_1p, false, 2});
        headless::set_history_limit(2);
        const auto t0 = std::chrono::steady_clock::now();
        run_game(6000);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (ms < best) best = ms;
        frames = 0;
        for (int s : scenes_seen()) frames += s != 100 || frames == 0 ? 1 : 0;
    }
    int visits = 0, last = -1;
    for (int s : scenes_seen()) {
        if (s != last) ++visits;
        last = s;
    }
    std::printf("arcade_headless_scenes_visited: %d\n", visits);
    std::printf("arcade_headless_ms: %.1f\n", best);
    return visits >= 12 ? 0 : 1;
}
