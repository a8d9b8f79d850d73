// A whole scripted arcade on the recording backend: from scene 0 through
// four won battles and both congratulation screens back to the title, with
// the autopilot the tests use. The figure is the median of several runs,
// printed with its spread.
//   bench_arcade [runs]   run from a folder whose ../dat is the data
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "figures.h"

#include "app/scene_state.h"
#include "support/autopilot.h"
#include "support/game_run.h"

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        fresh_game();
        fly({0, side_1p, false, 2});
        headless::set_history_limit(2);
        const auto t0 = std::chrono::steady_clock::now();
        run_game(6000);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    int visits = 0, last = -1;
    for (int s : scenes_seen()) {
        if (s != last) ++visits;
        last = s;
    }
    std::printf("arcade_headless_scenes_visited: %d\n", visits);
    std::printf("arcade_headless_ms: %s\n", figures::spread(ms, "%.1f", "runs").c_str());
    return visits >= 12 ? 0 : 1;
}
