// The desktop's entry (Linux and Windows): the game's passes run in a plain
// loop, and the kit holds each one to 60 a second at its flip. With
// --host or --join, the same game is played with a peer (net/online_game.h);
// with --replay, a session record of such a game is played back.
#include <cstdio>
#include <string>

#include "../common/game_loop.h"
#include "../common/platform.h"
#include "app/game.h"
#include "net/online_game.h"
#include "net/record.h"

int main(int argc, char** argv) {
    net::OnlineOptions online;
    std::string why;
    if (!net::parse_online_options(argc, argv, &online, &why)) {
        std::fprintf(stderr, "harmoa: %s\n%s\n", why.c_str(), net::online_usage());
        return 2;
    }
    // Where it cannot (no folder for the executable), the game runs where it
    // was started and names each data file it misses.
    kit::enter_game_folder();
    const kit::GameSteps game{game_start, game_pass, game_end};
    if (online.mode == net::OnlineOptions::Mode::replay) return net::play_record(online.record, game);
    if (online.mode != net::OnlineOptions::Mode::none) return net::run_online_game(online, game);
    return kit::run_game_loop(game);
}
