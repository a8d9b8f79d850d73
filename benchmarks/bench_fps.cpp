// Game frames per second on the real backend: each frame pumps messages,
// clears, draws a few lines and flips, exactly as the main loop does.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "kit/common/kit_common.h"
#include "kit/kit.h"

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    kit_set_window_title(kit::utf8_to_cp932("ハルモア").c_str());
    kit_set_window_mode(1);
    if (kit_init() != 0 || kit_set_draw_target_back() != 0) return 1;
    const std::string line = kit::utf8_to_cp932("1ラウンド目　ヨルネのターン");
    const uint64_t freq = SDL_GetPerformanceFrequency();
    uint64_t start = 0;
    for (int f = 0; f <= frames; ++f) {
        if (f == 1) start = SDL_GetPerformanceCounter();  // after the first present settles
        if (kit_process_messages() != 0) break;
        kit_clear_screen();
        for (int i = 0; i < 5; ++i) kit_draw_text(20, 315 + 20 * i, kit_colour(255, 255, 255), "%s", line.c_str());
        kit_flip();
    }
    const double secs = static_cast<double>(SDL_GetPerformanceCounter() - start) / freq;
    std::printf("video_driver: %s\n", SDL_GetCurrentVideoDriver());
    std::printf("game_fps_over_%d_frames: %.2f\n", frames, frames / secs);
    kit_shutdown();
    return 0;
}
