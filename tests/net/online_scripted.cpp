// The real game online, this machine's keys from a script: each of two
// such processes plays one side of a scripted game, or plays a session
// record back. Unpaced (each side runs as fast as its peer lets it; with
// HARMOA_PACED=1 at 60 frames a second, as a player's game), with SDL's
// dummy drivers, from a folder whose ../dat is the data.
//   online_scripted SCRIPT --host [PORT] --record FILE [--verbose]
//   online_scripted SCRIPT --join ADDRESS[:PORT] CODE --record FILE
//   online_scripted - --replay FILE
// The host draws the dice from the script's seed, so that the game goes as
// the script was recorded; a real host takes its seed from the system.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/game.h"
#include "kit/common/script.h"
#include "kit/sdl/sdl_testing.h"
#include "net/online_game.h"
#include "net/record.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: online_scripted SCRIPT|- ONLINE-OPTIONS...\n");
        return 2;
    }
    Script script;
    std::string error;
    const std::string script_path = argv[1];
    if (script_path != "-" && !read_script(script_path, &script, &error)) {
        std::fprintf(stderr, "online_scripted: %s\n", error.c_str());
        return 2;
    }
    net::OnlineOptions options;
    // The options as the game's own command line has them (argv[1] stands
    // in for the program's name).
    if (!net::parse_online_options(argc - 1, argv + 1, &options, &error)) {
        std::fprintf(stderr, "online_scripted: %s\n", error.c_str());
        return 2;
    }
    const char* paced = std::getenv("HARMOA_PACED");
    if (!paced || std::string(paced) != "1") sdl_set_pacing(false);
    const kit::GameSteps game{game_start, game_pass, game_end};
    if (options.mode == net::OnlineOptions::Mode::replay) return net::play_record(options.record, game);
    ScriptKeys keys(script);
    options.own_keys = &keys;
    options.fixed_seed = script.has_seed;
    options.seed = script.seed;
    return net::run_online_game(options, game);
}
