// Ten lines of forty full-width characters a frame: drawn through the kit's
// glyph atlas, and rendered line by line with SDL_ttf as a naive kit would.
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "kit/common/kit_common.h"
#include "kit/kit.h"
#include "kit/sdl/sdl_testing.h"

namespace {

std::string line_utf8(int i) {
    static const char32_t pool[] = U"ハルモアの勝利ラウンド目ターン命中力回避力先手判定能力暴走絶対先制運命転換";
    std::u32string s;
    for (int k = 0; k < 40; ++k) s += pool[(i * 7 + k) % (sizeof pool / sizeof pool[0] - 1)];
    return kit::codepoints_to_utf8(s);
}

void BM_TextAtlas(benchmark::State& state) {
    std::string lines[10];
    for (int i = 0; i < 10; ++i) lines[i] = kit::utf8_to_cp932(line_utf8(i));
    const uint32_t white = kit_colour(255, 255, 255);
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) kit_draw_text(0, 16 * i, white, "%s", lines[i].c_str());
        sdl_flush();
    }
}

void BM_TtfPerLine(benchmark::State& state) {
    TTF_Font* font = TTF_OpenFont(sdl_font_path(), 16);
    std::string lines[10];
    for (int i = 0; i < 10; ++i) lines[i] = line_utf8(i);
    SDL_Renderer* r = sdl_renderer();
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            SDL_Surface* s = TTF_RenderUTF8_Solid(font, lines[i].c_str(), SDL_Color{255, 255, 255, 255});
            SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
            SDL_Rect dst{0, 16 * i, s->w, s->h};
            SDL_RenderCopy(r, t, nullptr, &dst);
            SDL_DestroyTexture(t);
            SDL_FreeSurface(s);
        }
        sdl_flush();
    }
    TTF_CloseFont(font);
}

BENCHMARK(BM_TextAtlas)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TtfPerLine)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per frame so the ratio can be printed. The
// table is printed without colour: its escapes would land at the start of
// the figure lines that follow and hide them from a line filter.
class Capture : public benchmark::ConsoleReporter {
public:
    Capture() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) ns[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (kit_init() != 0 || kit_set_draw_target_back() != 0) return 1;
    benchmark::Initialize(&argc, argv);
    Capture rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    const double atlas = rep.ns["BM_TextAtlas"], ttf = rep.ns["BM_TtfPerLine"];
    if (atlas > 0 && ttf > 0) {
        std::printf("text_atlas_us_per_frame: %.1f\n", atlas);
        std::printf("text_ttf_per_line_us_per_frame: %.1f\n", ttf);
        std::printf("text_atlas_speedup: %.1f\n", ttf / atlas);
    }
    kit_shutdown();
    return 0;
}
