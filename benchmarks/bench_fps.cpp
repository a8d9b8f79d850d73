// Frames per second of the kit's own main-loop work on the real backend:
// each frame pumps messages, clears, draws five lines and flips, paced as
// the game is. It loads no data, so it runs where the game's files are not
// (the Windows build's check under wine prints it); it is a ceiling, not
// the game's rate. ./bench measures the game's own heaviest frames with
// bench_fps_game.
//   bench_fps [FRAMES [WxH]]   WxH: the window resized to that first (with no
//                              window manager, as a kit-made fullscreen is),
//                              to see what a large window costs per frame
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <ctime>

#include "kit/common/kit_common.h"
#include "kit/kit.h"

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
    kit_set_window_title(kit::utf8_to_cp932("ハルモア").c_str());
    kit_set_window_mode(1);
    if (kit_init() != 0 || kit_set_draw_target_back() != 0) return 1;
    int want_w = 0, want_h = 0;
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &want_w, &want_h) == 2) {
        SDL_Window* window = SDL_GetWindowFromID(1);
        if (window) {
            SDL_SetWindowPosition(window, 0, 0);
            SDL_SetWindowSize(window, want_w, want_h);
        }
        // Let the resize come back as events, and the kit put it within
        // its limits, before anything is timed.
        for (int i = 0; i < 30; ++i) {
            kit_process_messages();
            kit_flip();
        }
    }
    const std::string line = kit::utf8_to_cp932("1ラウンド目　ヨルネのターン");
    const uint64_t freq = SDL_GetPerformanceFrequency();
    uint64_t start = 0, last = 0;
    std::vector<double> interval_ms;
    std::clock_t cpu_start = 0;
    for (int f = 0; f <= frames; ++f) {
        if (kit_process_messages() != 0) break;
        kit_clear_screen();
        for (int i = 0; i < 5; ++i) kit_draw_text(20, 315 + 20 * i, kit_colour(255, 255, 255), "%s", line.c_str());
        kit_flip();
        const uint64_t now = SDL_GetPerformanceCounter();
        if (f == 0) {
            start = now;  // after the first present settles
            cpu_start = std::clock();
        }
        else
            interval_ms.push_back(1000.0 * static_cast<double>(now - last) / static_cast<double>(freq));
        last = now;
    }
    if (interval_ms.empty()) return 1;
    const double secs = static_cast<double>(last - start) / static_cast<double>(freq);
    const int n = static_cast<int>(interval_ms.size());
    int late = 0;  // intervals over 1.5 frames
    for (double d : interval_ms) late += d > 1.5 * 1000.0 / 60.0 ? 1 : 0;
    std::vector<double> sorted = interval_ms;
    std::sort(sorted.begin(), sorted.end());
    const double cpu_s = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    int ow = 0, oh = 0;
    SDL_RendererInfo info{};
    SDL_Renderer* renderer = SDL_GetRenderer(SDL_GetWindowFromID(1));
    if (renderer) SDL_GetRendererInfo(renderer, &info);
    // The window's size: the renderer's output is the back buffer between
    // frames.
    if (SDL_Window* window = SDL_GetWindowFromID(1)) SDL_GetWindowSize(window, &ow, &oh);

    std::printf("video_driver: %s\n", SDL_GetCurrentVideoDriver());
    std::printf("renderer: %s, window %dx%d\n", info.name ? info.name : "none", ow, oh);
#ifndef _WIN32
    // The process's CPU time, every thread's (a software GL driver draws on
    // several): on Windows clock() is the wall clock instead.
    std::printf("kit_loop_cpu_ms_per_frame: %.2f\n", 1000.0 * cpu_s / n);
#else
    (void)cpu_s;
#endif
    std::printf("kit_loop_fps_over_%d_frames: %.2f\n", n, n / secs);
    std::printf("kit_loop_frame_interval_p99_ms: %.1f (longest %.1f)\n", sorted[static_cast<size_t>((n - 1) * 99 / 100)], sorted.back());
    std::printf("kit_loop_frames_over_1.5_intervals: %d of %d\n", late, n);
    kit_shutdown();
    return 0;
}
