// The game against floor programs that issue the same work straight through
// SDL, measured side by side:
//   start: from nothing to the first title frame shown;
//   frame: CPU time per frame of a title, a select and a battle frame with a
//          cut-in and seven lines of text;
//   memory: peak resident memory while playing against the same window,
//          renderer, font and audio device with nothing loaded.
// Each half runs in a child process of its own, so neither inherits the
// other's memory. The halves alternate over several rounds (which goes first
// alternates too), each ratio is taken within a round, and the median of the
// rounds is the figure, printed with its spread and whether the goal holds.
//   bench_floor [rounds]   run from a folder whose ../dat is the data
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "figures.h"

#include "app/game.h"
#include "app/scene_state.h"
#include "assets/assets.h"
#include "battle/battle_state.h"
#include "kit/common/kit_common.h"
#include "kit/sdl/sdl_testing.h"
#include "menu/title_menu.h"

namespace {

double now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double cpu_ms() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}


constexpr int frames = 600;

// ---- the game ---------------------------------------------------------------


double game_frames(const std::function<void()>& before_each) {
    const double t0 = cpu_ms();
    for (int i = 0; i < frames; ++i) {
        before_each();
        game_pass();
    }
    return (cpu_ms() - t0) / frames;
}

void run_game_half(double start_t0) {
    if (game_start() != 0) std::exit(1);
    while (func_state != 100) game_pass();
    game_pass();  // the first title frame, shown
    std::printf("game_start_to_title_ms: %.1f\n", now_ms() - start_t0);
    sdl_set_pacing(false);
    const double title = game_frames([] {});
    // The select of the human-against-human mode, both sides choosing.
    sdl_tap_key(SDL_SCANCODE_X);
    game_pass();
    game_pass();
    sdl_tap_key(SDL_SCANCODE_Z);
    while (func_state != 310) game_pass();
    const double select = game_frames([] {});
    // A battle frame: 1P's ヨルネ on the effect frame of her cut-in, with the
    // header, announcement, effect, comparison and outcome lines and both
    // hit-point lines.
    char_1p = 0;
    char_2p = 4;
    func_state = 340;
    battle.battle_phase = 0;
    game_pass();
    battle.dice_1p = {3, 4};
    battle.dice_2p = {5, 5};
    battle.initiative_step = 3;
    const double fight = game_frames([] { battle.cutin_timer = 119; });
    std::printf("game_frame_title_cpu_us: %.0f\n", title * 1000);
    std::printf("game_frame_select_cpu_us: %.0f\n", select * 1000);
    std::printf("game_frame_battle_cpu_us: %.0f\n", fight * 1000);
    std::printf("game_peak_rss_mb: %.1f\n", sdl_status_kb("VmHWM:") / 1024.0);
    game_end();
}

// ---- the floor ----------------------------------------------------------------

struct Floor {
    SDL_Window* window = nullptr;
    SDL_Renderer* r = nullptr;
    SDL_Texture* back = nullptr;
    TTF_Font* font = nullptr;

    SDL_Texture* picture(const std::string& utf8) {
        SDL_Surface* s = IMG_Load(utf8.c_str());
        if (!s) return nullptr;
        SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
        SDL_FreeSurface(s);
        return t;
    }
    SDL_Texture* line(const std::string& utf8) {
        SDL_Surface* s = TTF_RenderUTF8_Solid(font, utf8.c_str(), SDL_Color{255, 255, 255, 255});
        SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
        SDL_FreeSurface(s);
        return t;
    }
    void copy(SDL_Texture* t, int x, int y, int w = 0, int h = 0, const SDL_Rect* src = nullptr) {
        int tw = 0, th = 0;
        SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
        SDL_Rect d{x, y, w ? w : (src ? src->w : tw), h ? h : (src ? src->h : th)};
        SDL_RenderCopy(r, t, src, &d);
    }
    void begin() {
        SDL_PumpEvents();
        SDL_SetRenderTarget(r, back);
        SDL_RenderClear(r);
    }
    void end() {
        SDL_SetRenderTarget(r, nullptr);
        SDL_RenderClear(r);
        SDL_RenderCopy(r, back, nullptr, nullptr);
        SDL_RenderPresent(r);
    }
};

bool open_floor(Floor& f, bool with_audio) {
    if (SDL_Init(SDL_INIT_VIDEO | (with_audio ? SDL_INIT_AUDIO : 0)) != 0) return false;
    f.window = SDL_CreateWindow("floor", 0, 0, 640, 480, SDL_WINDOW_RESIZABLE);
    f.r = SDL_CreateRenderer(f.window, -1, 0);
    f.back = SDL_CreateTexture(f.r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 640, 480);
    TTF_Init();
    f.font = TTF_OpenFont(sdl_font_path(), 16);
    if (with_audio) {
        SDL_AudioSpec want{};
        want.freq = 44100;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = [](void*, Uint8* s, int n) { std::memset(s, 0, static_cast<size_t>(n)); };
        SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        SDL_PauseAudioDevice(dev, 0);
    }
    return f.font != nullptr;
}

double floor_frames(Floor& f, const std::function<void()>& draw) {
    const double t0 = cpu_ms();
    for (int i = 0; i < frames; ++i) {
        f.begin();
        draw();
        f.end();
    }
    return (cpu_ms() - t0) / frames;
}

void run_floor_half(double start_t0) {
    Floor f;
    if (!open_floor(f, false)) std::exit(1);
    const char* files[] = {"ハルモア.png", "ウィンドウ.png", "背景4.jpg", "背景5.jpg"};
    std::vector<SDL_Texture*> board;
    for (const char* n : files) board.push_back(f.picture(std::string("../dat/img/board/") + n));
    std::vector<SDL_Texture*> dice;
    for (int d = 1; d <= 6; ++d) dice.push_back(f.picture("../dat/img/daice/" + std::to_string(d) + ".png"));
    f.begin();
    f.end();
    std::printf("floor_start_to_title_ms: %.1f\n", now_ms() - start_t0);

    const char* title_lines[] = {"製作　ーOBU　ーNIMBRO", "アーケードモード", "対人戦モード", "対ＣＰＵモード",
                                 "ヘルプ", "ゲーム終了"};
    std::vector<SDL_Texture*> tl;
    for (const char* l : title_lines) tl.push_back(f.line(l));
    const double title = floor_frames(f, [&] {
        f.copy(board[2], 0, 0);
        f.copy(board[0], 0, 0);
        for (size_t i = 0; i < tl.size(); ++i) f.copy(tl[i], i ? 40 : 360, i ? 100 + 50 * static_cast<int>(i) : 110);
    });

    const char* names[] = {"ヨルネ", "タルカ", "ソウビ", "シグ", "ガルネア"};
    std::vector<SDL_Texture*> sheets, cutins;
    for (const char* n : names) {
        sheets.push_back(f.picture(std::string("../dat/img/char/") + n + ".png"));
        cutins.push_back(f.picture(std::string("../dat/img/char/カットイン") + n + ".png"));
    }
    std::vector<SDL_Texture*> sl = {f.line("{キャラクターセレクト}"), f.line("1P select"), f.line("2P select")};
    const SDL_Rect cell0{0, 0, 96, 96};
    const double select = floor_frames(f, [&] {
        f.copy(board[2], 0, 0);
        // The window is drawn opaque on the select: its alpha is not blended.
        SDL_SetTextureBlendMode(board[1], SDL_BLENDMODE_NONE);
        f.copy(board[1], 0, 320, 640, 160);
        SDL_SetTextureBlendMode(board[1], SDL_BLENDMODE_BLEND);
        f.copy(sl[0], 10, 10);
        for (int i = 0; i < 5; ++i) f.copy(sheets[static_cast<size_t>(i)], 20 + 126 * i, 50, 0, 0, &cell0);
        f.copy(sl[1], 10, 35);
        f.copy(sl[2], 50, 141);
    });

    std::vector<SDL_Texture*> bl = {f.line("HP 30/30"),
                                    f.line("HP 30/30"),
                                    f.line("{先制判定}"),
                                    f.line("ヨルネの能力暴走が発動！！"),
                                    f.line("ヨルネの判定に+2！！"),
                                    f.line("ヨルネ→(3,4)＋2＝ 9 ＜ 10 ＝(5,5)←ガルネア"),
                                    f.line("だがガルネアに先手を取られた…")};
    const int line_y[] = {13, 13, 315, 335, 355, 375, 395};
    const int line_x[] = {90, 454, 15, 20, 20, 20, 20};
    const double fight = floor_frames(f, [&] {
        f.copy(board[3], 0, 0, 640, 480);
        f.copy(board[1], 10, 308, 620, 164);
        SDL_Rect d1{90, 26, 96, 96}, d2{454, 26, 96, 96};
        SDL_RenderCopyEx(f.r, sheets[0], &cell0, &d1, 0, nullptr, SDL_FLIP_HORIZONTAL);
        SDL_RenderCopy(f.r, sheets[4], &cell0, &d2);
        for (size_t i = 0; i < 2; ++i) f.copy(bl[i], line_x[i], line_y[i]);
        f.copy(bl[2], line_x[2], line_y[2]);
        SDL_SetTextureAlphaMod(cutins[0], 15);
        f.copy(cutins[0], 0, 140, 640, 160);
        for (size_t i = 3; i < bl.size(); ++i) f.copy(bl[i], line_x[i], line_y[i]);
    });
    std::printf("floor_frame_title_cpu_us: %.0f\n", title * 1000);
    std::printf("floor_frame_select_cpu_us: %.0f\n", select * 1000);
    std::printf("floor_frame_battle_cpu_us: %.0f\n", fight * 1000);
}

// Window, renderer, font and audio device, nothing loaded.
void run_memory_floor() {
    Floor f;
    if (!open_floor(f, true)) std::exit(1);
    for (int i = 0; i < 60; ++i) {
        f.begin();
        f.end();
    }
    std::printf("floor_peak_rss_mb: %.1f\n", sdl_status_kb("VmHWM:") / 1024.0);
}

using Figures = std::map<std::string, double>;

// Runs body in a child process and reads back the `name: value` lines it
// prints; empty when the child fails.
Figures child(const std::function<void(double)>& body) {
    std::fflush(stdout);
    int out[2];
    if (pipe(out) != 0) return {};
    const double t0 = now_ms();
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        dup2(out[1], 1);
        close(out[1]);
        body(t0);
        std::fflush(stdout);
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    Figures f;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) f[line.substr(0, colon)] = std::atof(line.c_str() + colon + 2);
        at = end + 1;
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    std::map<std::string, std::vector<double>> seen;  // every figure, round by round
    for (int round = 0; round < rounds; ++round) {
        // Which half goes first alternates, so a slow start of each round
        // (caches cold, another process waking) falls on both sides alike.
        Figures floor, game;
        if (round % 2 == 0) {
            floor = child(run_floor_half);
            game = child(run_game_half);
        } else {
            game = child(run_game_half);
            floor = child(run_floor_half);
        }
        Figures memory = child([](double) { run_memory_floor(); });
        if (floor.empty() || game.empty() || memory.empty()) {
            std::fprintf(stderr, "bench_floor: a half failed in round %d\n", round + 1);
            return 1;
        }
        for (Figures* f : {&floor, &game, &memory})
            for (const auto& [name, value] : *f) seen[name].push_back(value);
        for (const char* k : {"title", "select", "battle"}) {
            const std::string name(k);
            seen["frame_cpu_ratio_" + name].push_back(game["game_frame_" + name + "_cpu_us"] /
                                                      floor["floor_frame_" + name + "_cpu_us"]);
        }
        seen["start_to_title_ratio"].push_back(game["game_start_to_title_ms"] / floor["floor_start_to_title_ms"]);
        seen["peak_rss_above_floor_mb"].push_back(game["game_peak_rss_mb"] - memory["floor_peak_rss_mb"]);
    }
    using figures::median;
    using figures::spread;
    for (const char* side : {"floor", "game"}) {
        const std::string s(side);
        std::printf("%s_start_to_title_ms: %s\n", side, spread(seen[s + "_start_to_title_ms"], "%.1f").c_str());
        for (const char* k : {"title", "select", "battle"})
            std::printf("%s_frame_%s_cpu_us: %s\n", side, k,
                        spread(seen[s + "_frame_" + k + "_cpu_us"], "%.0f").c_str());
        std::printf("%s_peak_rss_mb: %s\n", side, spread(seen[s + "_peak_rss_mb"], "%.1f").c_str());
    }
    // Each ratio pairs the two halves of one round; the median is over rounds.
    double worst_frame = 0;
    for (const char* k : {"title", "select", "battle"}) {
        const std::vector<double>& r = seen[std::string("frame_cpu_ratio_") + k];
        std::printf("frame_cpu_ratio_%s: %s\n", k, spread(r).c_str());
        worst_frame = std::max(worst_frame, median(r));
    }
    const double start = median(seen["start_to_title_ratio"]);
    const double memory = median(seen["peak_rss_above_floor_mb"]);
    std::printf("start_to_title_ratio: %s\n", spread(seen["start_to_title_ratio"]).c_str());
    std::printf("peak_rss_above_floor_mb: %s\n", spread(seen["peak_rss_above_floor_mb"], "%.1f").c_str());
    std::printf("goal_frame_cpu_within_1.2x_floor: %s (worst median %.2f)\n", figures::held(worst_frame <= 1.2),
                worst_frame);
    std::printf("goal_start_within_1.5x_floor: %s (median %.2f)\n", figures::held(start <= 1.5), start);
    std::printf("goal_peak_rss_within_floor_plus_24_mb: %s (median %.1f MB above)\n", figures::held(memory <= 24),
                memory);
    // Tighter: the heaviest frame no dearer than the floor's own, and the
    // start within 1.3 times the floor's (on a quiet machine; a busy one
    // stretches the game's three frames to the title more than the floor's
    // one).
    const double battle = median(seen["frame_cpu_ratio_battle"]);
    std::printf("goal_battle_frame_cpu_within_1.00x_floor: %s (median %.2f)\n", figures::held(battle <= 1.0), battle);
    std::printf("goal_startup_within_1.30x_floor: %s (median %.2f)\n", figures::held(start <= 1.3), start);
    return 0;
}
