// Random keys through the real game for many frames (SDL's dummy drivers,
// no frame pacing), printing resident memory after a warm-up and at the end.
//   soak_real [frames]   run from a folder whose ../dat is the data
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "app/game.h"
#include "app/scene_state.h"
#include "kit/sdl/sdl_testing.h"
#include "menu/title_menu.h"

namespace {


long rss_kb() { return sdl_status_kb("VmRSS:"); }


}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 100000;
    // The first stretch visits every screen, mode and track for the first
    // time (decoders, twins of opaque pictures, line textures); what counts
    // is that memory stays flat afterwards.
    const int warm_up = frames * 3 / 10;
    if (game_start() != 0) return 1;
    sdl_set_pacing(false);
    std::mt19937 rng(424242);
    std::uniform_int_distribution<int> d(0, 99);
    const SDL_Scancode keys[] = {SDL_SCANCODE_Z, SDL_SCANCODE_X, SDL_SCANCODE_M, SDL_SCANCODE_N};
    long after_warm_up = 0;
    int frame = 1;
    for (; frame <= frames; ++frame) {
        for (SDL_Scancode k : keys) {
            // Never confirm ゲーム終了.
            if (k == SDL_SCANCODE_Z && func_state == 100 && menu_cursor >= 3) continue;
            if (d(rng) < 30) sdl_tap_key(k);
        }
        if (!game_pass()) break;
        if (frame == warm_up) after_warm_up = rss_kb();
        if (std::getenv("HARMOA_RSS_CURVE") && frame % 10000 == 0)
            std::fprintf(stderr, "frame %d rss %ld kB anon %ld kB file %ld kB lines %d\n", frame, rss_kb(),
                         sdl_status_kb("RssAnon:"), sdl_status_kb("RssFile:"), sdl_cached_lines());
    }
    const long end = rss_kb();
    game_end();
    std::printf("soak_real_frames: %d\n", frame - 1);
    std::printf("soak_real_rss_after_warm_up_mb: %.1f\n", after_warm_up / 1024.0);
    std::printf("soak_real_rss_growth_kb: %ld\n", end - after_warm_up);
    return frame > frames ? 0 : 1;
}
