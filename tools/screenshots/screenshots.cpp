// Plays the committed human-against-human replay (ヨルネ against ガルネア
// first) through the real backend (no window needed: run it with SDL's dummy
// video driver) and saves the title, the select, a battle with dice, a
// cut-in, a critical and a victory as PNGs.
//
// Usage: screenshots OUTDIR REPLAY   (run from a folder whose ../dat is the data)
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/scene_state.h"
#include "battle/battle_state.h"
#include "battle/contest.h"
#include "battle/damage.h"
#include "battle/driver.h"
#include "kit/sdl/sdl_testing.h"
#include "menu/character_select.h"
#include "support/real_script.h"
#include "kit/common/script.h"

namespace {

bool save(const std::string& dir, const char* name) {
    std::vector<uint32_t> px;
    if (!sdl_read_back_buffer(px)) return false;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), 640, 480, 32, 640 * 4, SDL_PIXELFORMAT_ARGB8888);
    for (uint32_t& p : px) p |= 0xFF000000u;
    const std::string path = dir + "/" + name + ".png";
    const bool ok = s && IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
    return ok;
}

// A picture of the first frame that shows each moment.
struct Shot {
    const char* name;
    bool (*now)();
    int after;  // frames of the moment to let pass first
    int seen = 0;
    bool taken = false;
};

bool on_title() { return func_state == 100; }
bool select_ready() { return func_state == 310 && ready_timer > 0; }
bool initiative_result() { return battle.battle_phase == phase_initiative && battle.initiative_step == contest_result; }
bool cutin_sliding() { return battle.battle_phase == phase_initiative && battle.initiative_step == contest_ability_2p; }
bool second_critical() {
    return battle.battle_phase == phase_damage && battle.damage_step == damage_rolling && damage_work.pairs_rolled == 2 &&
           battle.rolled_1p == 1;
}
bool victory_line() { return battle.battle_phase == phase_victory && battle.fade_started == 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: screenshots OUTDIR REPLAY\n");
        return 2;
    }
    const std::string out = argv[1];
    Script script;
    std::string error;
    if (!read_script(argv[2], &script, &error)) {
        std::fprintf(stderr, "screenshots: %s\n", error.c_str());
        return 2;
    }
    if (game_start() != 0) return 1;
    sdl_set_pacing(false);
    queue_script_dice(script);
    Shot shots[] = {{"title", on_title, 8},         {"select", select_ready, 40},      {"battle", initiative_result, 10},
                    {"cutin", cutin_sliding, 40},   {"critical", second_critical, 1}, {"victory", victory_line, 20}};
    int saved = 0;
    for (int frame = 1; frame <= script.frames && saved < 6; ++frame) {
        tap_script_keys(script, frame);
        if (!game_pass()) break;
        for (Shot& s : shots)
            if (!s.taken && s.now() && ++s.seen == s.after) {
                s.taken = save(out, s.name);
                saved += s.taken;
            }
    }
    game_end();
    std::printf("%d of 6 screenshots\n", saved);
    return saved == 6 ? 0 : 1;
}
