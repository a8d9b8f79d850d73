// Loading and memory on the real backend: how long each asset set takes to
// load, resident memory with everything loaded and the title track playing,
// and whether entering a mode 1,000 times costs memory again.
//
// Run from a folder whose ../dat is the data folder to measure.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "figures.h"

#include "assets/assets.h"
#include "kit/kit.h"
#include "kit/sdl/sdl_testing.h"

namespace {


double ms_since(uint64_t start) {
    return 1000.0 * static_cast<double>(SDL_GetPerformanceCounter() - start) / SDL_GetPerformanceFrequency();
}

}  // namespace

int main(int argc, char** argv) {
    const int entries = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (kit_init() != 0 || kit_set_draw_target_back() != 0) return 1;

    uint64_t t = SDL_GetPerformanceCounter();
    load_startup_assets();
    std::printf("load_startup_assets_ms: %.1f\n", ms_since(t));
    t = SDL_GetPerformanceCounter();
    load_mode_assets();
    std::printf("load_mode_assets_ms: %.1f\n", ms_since(t));

    bgm_controller.bgm_state = bgm_start;
    bgm_controller.bgm_track = track_title;
    update_bgm();
    kit_flip();
    SDL_Delay(500);  // let the stream run
    const long first = sdl_status_kb("VmRSS:");
    std::printf("rss_all_loaded_title_playing_mb: %.1f\n", first / 1024.0);

    double loading_ms = 0;
    for (int i = 1; i < entries; ++i) {
        // Each entry into a mode is followed by a shown frame, as in the game.
        t = SDL_GetPerformanceCounter();
        load_mode_assets();
        loading_ms += ms_since(t);
        kit_flip();
    }
    const double per_entry = loading_ms / (entries > 1 ? entries - 1 : 1);
    const long after = sdl_status_kb("VmRSS:");
    std::printf("load_mode_assets_mean_ms: %.1f\n", per_entry);
    std::printf("rss_after_%d_mode_entries_mb: %.1f\n", entries, after / 1024.0);
    std::printf("rss_growth_over_%d_mode_entries_kb: %ld\n", entries, after - first);
    // Flat: under a kilobyte an entry, so even one line texture (40 KB) or
    // one small picture kept per entry would show.
    const long limit_kb = entries;
    std::printf("goal_flat_over_%d_mode_entries: %s (growth %ld kB, limit %ld kB)\n", entries,
                figures::held(after - first <= limit_kb), after - first, limit_kb);
    kit_shutdown();
    return 0;
}
