// Game frames per second on the real backend: each frame pumps messages,
// clears, draws a few lines and flips, exactly as the main loop does.
#include <SDL.h>

#include <algorithm>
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
    uint64_t start = 0, last = 0, longest = 0;
    int late = 0;  // frames that took more than 1.5 frames
    for (int f = 0; f <= frames; ++f) {
        if (kit_process_messages() != 0) break;
        kit_clear_screen();
        for (int i = 0; i < 5; ++i) kit_draw_text(20, 315 + 20 * i, kit_colour(255, 255, 255), "%s", line.c_str());
        kit_flip();
        const uint64_t now = SDL_GetPerformanceCounter();
        if (f == 0) {
            start = now;  // after the first present settles
        } else {
            longest = std::max(longest, now - last);
            if ((now - last) * 60 * 2 > freq * 3) ++late;
        }
        last = now;
    }
    const double secs = static_cast<double>(last - start) / freq;
    std::printf("video_driver: %s\n", SDL_GetCurrentVideoDriver());
    std::printf("game_fps_over_%d_frames: %.2f\n", frames, frames / secs);
    std::printf("longest_frame_ms: %.1f\n", 1000.0 * static_cast<double>(longest) / freq);
    std::printf("frames_over_1.5_frames: %d\n", late);
    kit_shutdown();
    return 0;
}
