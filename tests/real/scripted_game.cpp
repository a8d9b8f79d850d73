// The real game, played by a script (a replay recorded on the recording
// backend): its keys go in as SDL key events, its dice are queued in the
// kit. Run from a folder whose ../dat is the data, with SDL's dummy drivers.
// An optional second argument closes the window mid-way instead:
//   scripted_game REPLAY            play it all; exit status is the game's
//   scripted_game REPLAY load       close during the mode's load
//   scripted_game REPLAY select     close during the select
//   scripted_game REPLAY battle     close during the battle
//   scripted_game REPLAY digests    play it all, printing each frame's kit
//                                   digest and dice drawn so far
#include <SDL.h>

#include <cstdio>
#include <string>

#include "app/game.h"
#include "app/scene_state.h"
#include "battle/battle_state.h"
#include "kit/sdl/sdl_testing.h"
#include "kit/sources.h"
#include "support/real_script.h"
#include "kit/common/script.h"

namespace {

void close_window() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: scripted_game REPLAY [load|select|battle|digests]\n");
        return 2;
    }
    Script script;
    std::string error;
    if (!read_script(argv[1], &script, &error)) {
        std::fprintf(stderr, "scripted_game: %s\n", error.c_str());
        return 2;
    }
    const std::string close_at = argc > 2 ? argv[2] : "";
    if (game_start() != 0) return 255;
    sdl_set_pacing(false);
    queue_script_dice(script);
    for (int frame = 1; frame <= script.frames + 1; ++frame) {
        if (close_at == "load" && func_state == 300) close_window();
        if (close_at == "select" && func_state == 310 && frame % 50 == 0) close_window();
        if (close_at == "battle" && func_state == 340 && battle.battle_phase == phase_hit) close_window();
        tap_script_keys(script, frame);
        const bool more = game_pass();
        if (close_at == "digests")
            std::printf("%d %016llx %u\n", frame, static_cast<unsigned long long>(kit_frame_digest()),
                        kit_dice_draws());
        if (!more) {
            game_end();
            return 0;
        }
    }
    std::fprintf(stderr, "scripted_game: the script did not end the game\n");
    game_end();
    return 3;
}
