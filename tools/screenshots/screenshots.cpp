// Plays one scripted human-against-human game through the real backend (no
// window needed: run it with SDL's dummy video driver) and saves the title,
// the select, a battle with dice, a cut-in, a critical and a victory as PNGs.
//
// Usage: screenshots OUTDIR   (run from a folder whose ../dat is the data)
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/scene_state.h"
#include "battle/battle_state.h"
#include "battle/damage.h"
#include "battle/driver.h"
#include "input/input.h"
#include "kit/sdl/sdl_testing.h"
#include "menu/character_select.h"
#include "menu/title_menu.h"
#include "support/roller.h"

namespace {

// The dice each side rolls, in order: 1P takes the initiative and wins the
// hit; 2P's ガルネア turns her dice over and still loses; 1P's damage is a
// chain of three criticals and a last pair, a knockout.
std::deque<int> dice_1p = {5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 1, 1};
std::deque<int> dice_2p = {2, 2, 1, 1};

int scripted_die(int) {
    std::deque<int>& q = side_rolling() == side_1p ? dice_1p : dice_2p;
    if (q.empty()) return 0;
    const int face = q.front();
    q.pop_front();
    return face - 1;
}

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

struct Shot {
    const char* name;
    bool taken;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : ".";
    if (game_start() != 0) return 1;
    sdl_set_pacing(false);
    sdl_set_random_source(scripted_die);
    char_1p = 0;  // ヨルネ
    char_2p = 4;  // ガルネア

    int title_frames = 0, result_frames = 0, victory_frames = 0, saved = 0;
    bool fate_fired = false, critical_taken = false, cutin_taken = false, select_taken = false;
    for (int frame = 1; frame < 5000 && saved < 6; ++frame) {
        const bool odd = frame % 2 == 1;
        // Keys for this pass, chosen from what the last pass left.
        if (func_state == 100) {
            if (++title_frames == 8 && save(out, "title")) ++saved;
            if (title_frames > 8 && odd) sdl_tap_key(menu_cursor == 1 ? SDL_SCANCODE_Z : SDL_SCANCODE_X);
        } else if (func_state == 310) {
            if (odd && !(confirmed_1p && confirmed_2p)) {
                sdl_tap_key(SDL_SCANCODE_Z);
                sdl_tap_key(SDL_SCANCODE_M);
            }
        } else if (func_state == 340) {
            const bool in_result = battle.battle_phase == phase_initiative && battle.initiative_step == 2;
            if (in_result && !fate_fired) {
                if (++result_frames == 20) {
                    sdl_tap_key(SDL_SCANCODE_N);
                    fate_fired = true;
                }
            } else if (battle.battle_phase == phase_victory && battle.fade_started == 0 && ++victory_frames < 30) {
                // the winner waits while the picture is taken
            } else if (odd) {
                sdl_tap_key(SDL_SCANCODE_Z);
                sdl_tap_key(SDL_SCANCODE_M);
            }
        }
        if (!game_pass()) break;
        // Pictures of what this pass drew.
        if (func_state == 310 && ready_timer == 40 && !select_taken) select_taken = save(out, "select") && ++saved;
        if (battle.battle_phase == phase_initiative && battle.initiative_step == 2 && result_frames == 10)
            saved += save(out, "battle");
        if (battle.initiative_step == 4 && battle.cutin_timer == 40 && !cutin_taken) cutin_taken = save(out, "cutin") && ++saved;
        if (battle.battle_phase == phase_damage && battle.damage_step == 1 && damage_work.pairs_rolled == 2 &&
            battle.rolled_1p == 1 && !critical_taken)
            critical_taken = save(out, "critical") && ++saved;
        if (battle.battle_phase == phase_victory && victory_frames == 20) saved += save(out, "victory");
    }
    game_end();
    std::printf("%d of 6 screenshots\n", saved);
    return saved == 6 ? 0 : 1;
}
