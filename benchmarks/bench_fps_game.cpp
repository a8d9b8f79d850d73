// Frames per second of the real game with an ability's cut-in showing, in a
// real window, paced as the game is. The game itself is played by keys into
// the human-against-human mode (1P ヨルネ, 2P ガルネア); both roll the
// initiative and 1P fires her ability. Two stretches are measured:
//   course: the cut-in's whole course over and over (the portrait slides
//           across the band, holds, fades, and its effect lands);
//   effect: held on the effect frame, the heaviest of the battle: the
//           portrait blended over the board, both sprites, both hit-point
//           lines and the header, announcement, effect, comparison and
//           outcome lines, and the effect's sound started.
//   bench_fps_game [frames]   run from a folder whose ../dat is the data
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "figures.h"

#include "app/game.h"
#include "app/scene_state.h"
#include "battle/battle_state.h"
#include "battle/contest.h"
#include "battle/cutin.h"
#include "battle/driver.h"
#include "kit/sdl/sdl_testing.h"
#include "menu/character_select.h"
#include "menu/title_menu.h"
#include "support/roller.h"

namespace {

// 1P's dice come up 3 and 3, 2P's 5 and 5: ヨルネ's +2 still falls short, so
// the outcome line is drawn too.
int scripted_die(int) { return side_rolling() == side_1p ? 2 : 4; }

double cpu_ms() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

bool cutin_shown_or_sliding() {
    return func_state == 340 && battle.battle_phase == phase_initiative &&
           battle.initiative_step == contest_ability_1p;
}

bool cutin_shown() { return cutin_shown_or_sliding() && battle.cutin_timer >= cutin_effect_frame; }

// Paces `frames` frames of the game, each after `before_each`, and prints
// the rate, the intervals between shown frames and the CPU the process spent
// on them; returns the rate.
double measure(const char* name, int frames, void (*before_each)()) {
    const uint64_t freq = SDL_GetPerformanceFrequency();
    std::vector<double> interval_ms;
    interval_ms.reserve(static_cast<size_t>(frames));
    uint64_t start = 0, last = 0;
    double cpu0 = 0;
    for (int f = 0; f <= frames; ++f) {
        before_each();
        if (!game_pass() || !cutin_shown_or_sliding()) {
            std::fprintf(stderr, "bench_fps_game: the cut-in ended while measured\n");
            std::exit(1);
        }
        const uint64_t now = SDL_GetPerformanceCounter();
        if (f == 0) {
            start = now;  // after the first paced present settles
            cpu0 = cpu_ms();
        } else {
            interval_ms.push_back(1000.0 * static_cast<double>(now - last) / static_cast<double>(freq));
        }
        last = now;
    }
    const double fps = frames / (static_cast<double>(last - start) / static_cast<double>(freq));
    const double late_ms = 1.5 * 1000.0 / 60.0;
    int late = 0;
    for (double d : interval_ms) late += d > late_ms ? 1 : 0;
    std::printf("%s_fps_over_%d_frames: %.2f\n", name, frames, fps);
    std::printf("%s_frame_interval_p99_ms: %.1f (median %.1f, longest %.1f)\n", name,
                figures::quantile(interval_ms, 0.99), figures::median(interval_ms), figures::quantile(interval_ms, 1));
    std::printf("%s_frames_over_1.5_intervals: %d of %d\n", name, late, frames);
    std::printf("%s_process_cpu_ms_per_frame: %.2f\n", name, (cpu_ms() - cpu0) / frames);
    std::fflush(stdout);
    return fps;
}

// One frame of keys as a player would press them (every other frame, so
// each tap is a fresh press) on the way to 1P's cut-in.
void press_towards_cutin(int frame) {
    if (frame % 2 == 0) return;
    if (func_state == 100) {
        sdl_tap_key(menu_cursor == 1 ? SDL_SCANCODE_Z : SDL_SCANCODE_X);  // 対人戦モード
        return;
    }
    if (func_state == 310) {
        sdl_tap_key(SDL_SCANCODE_Z);
        sdl_tap_key(confirmed_2p == 0 && char_2p != 4 ? SDL_SCANCODE_N : SDL_SCANCODE_M);
        return;
    }
    if (func_state == 340 && battle.battle_phase == phase_initiative) {
        if (battle.initiative_step == contest_result) sdl_tap_key(SDL_SCANCODE_X);  // the ability, no ack
        if (battle.initiative_step == contest_ability_1p) return;                   // let it run
        if (battle.initiative_step != contest_rolling) return;
    }
    sdl_tap_key(SDL_SCANCODE_Z);
    sdl_tap_key(SDL_SCANCODE_M);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
    if (game_start() != 0) return 1;
    sdl_set_random_source(scripted_die);
    // The way there runs unpaced; only the measured frames are paced.
    sdl_set_pacing(false);
    int frame = 1;
    for (; frame < 20000 && !cutin_shown(); ++frame) {
        press_towards_cutin(frame);
        if (!game_pass()) break;
    }
    if (!cutin_shown()) {
        std::fprintf(stderr, "bench_fps_game: the script did not reach the cut-in (scene %d)\n", func_state);
        game_end();
        return 1;
    }
    sdl_set_pacing(true);
    // The course: after its effect frame the cut-in starts sliding in again.
    const double course = measure("battle_cutin_course", frames, [] {
        if (battle.cutin_timer >= cutin_effect_frame) cutin_reset();
    });
    const double effect = measure("battle_cutin_effect", frames, [] { battle.cutin_timer = cutin_effect_frame - 1; });
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(sdl_renderer(), &info);
    std::printf("fps_video_driver: %s, renderer %s\n", SDL_GetCurrentVideoDriver(), info.name ? info.name : "?");
    // 60.0 as printed to one decimal.
    std::printf("goal_60_fps_with_cutin: %s (course %.2f, effect frame %.2f)\n",
                figures::held(std::min(course, effect) >= 59.95), course, effect);
    game_end();
    return cutin_shown() ? 0 : 1;
}
