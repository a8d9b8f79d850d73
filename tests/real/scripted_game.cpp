// The real game, played by a script: the title, the human-against-human
// select and one battle that 1P wins by knockout, then back to the title and
// out through ゲーム終了. Keys go in as SDL key events, dice come from a
// fixed script. Run from a folder whose ../dat is the data, with SDL's dummy
// drivers. An optional argument closes the window mid-way instead:
//   scripted_game            play it all; exit status is the game's
//   scripted_game load       close during the mode's load
//   scripted_game select     close during the select
//   scripted_game battle     close during the battle
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/game.h"
#include "app/scene_state.h"
#include "battle/battle_state.h"
#include "battle/driver.h"
#include "kit/sdl/sdl_testing.h"
#include "menu/title_menu.h"
#include "support/roller.h"

namespace {

// 1P's dice come up 6 and 6, 2P's 1 and 1: 1P takes every contest and its
// damage chains criticals into a knockout.
int scripted_die(int) { return side_rolling() == side_1p ? 5 : 0; }

void close_window() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string close_at = argc > 1 ? argv[1] : "";
    if (game_start() != 0) return 255;
    sdl_set_pacing(false);
    sdl_set_random_source(scripted_die);
    int titles = 0;
    int last = -1;
    for (int frame = 1; frame < 20000; ++frame) {
        if (func_state == 100 && last != 100) ++titles;
        last = func_state;
        const bool odd = frame % 2 == 1;
        if (close_at == "load" && func_state == 300) close_window();
        if (close_at == "select" && func_state == 310 && frame % 50 == 0) close_window();
        if (close_at == "battle" && func_state == 340 && battle.battle_phase == phase_hit) close_window();
        if (odd) {
            if (func_state == 100) {
                const int want = titles >= 2 ? 4 : 1;  // 対人戦モード first, then ゲーム終了
                sdl_tap_key(menu_cursor == want ? SDL_SCANCODE_Z : SDL_SCANCODE_X);
            } else {
                sdl_tap_key(SDL_SCANCODE_Z);
                sdl_tap_key(SDL_SCANCODE_M);
            }
        }
        if (!game_pass()) {
            game_end();
            return 0;
        }
    }
    std::fprintf(stderr, "scripted_game: the script did not end the game\n");
    game_end();
    return 3;
}
