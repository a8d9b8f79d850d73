// Records the committed replays again: each game played by the autopilot on
// the recording backend, kept as its keys, its dice and every frame's
// digest. Run it (through tools/record_replays) when a change is meant to
// alter what the game draws or plays; the diff shows which frames changed.
//   record_replays REPOSITORY_ROOT
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "input/input.h"
#include "support/autopilot.h"
#include "support/game_run.h"
#include "support/replay.h"
#include "kit/common/script.h"

namespace {

struct Recording {
    const char* name;
    const char* about;
    Autopilot pilot;
    int frames;  // at most
};

Autopilot versus(std::vector<Autopilot::Match> matches) {
    Autopilot p;
    p.matches = std::move(matches);
    p.press_m = true;
    p.final_entry = 4;  // ゲーム終了
    p.fire_abilities = true;
    p.result_wait = 10;
    p.title_wait = 10;
    p.victory_wait = 30;
    return p;
}

Autopilot against_the_computer() {
    Autopilot p;
    p.matches = {{1, 3, side_1p}};  // タルカ against the computer's シグ
    p.match_entry = 2;
    return p;
}

// One player's part of a game between two people, as that player presses
// it on a keyboard of their own online: the host 1P's keys, the guest 2P's
// M and N as its own Z and X. The dice come from the seed.
Script side_of(const Script& whole, bool host) {
    Script s;
    s.frames = whole.frames;
    s.quits = whole.quits;
    s.has_seed = true;
    s.seed = whole.seed;
    for (const std::vector<int>& down : whole.keys) {
        std::vector<int> mine;
        for (int k : down) {
            if (host && (k == key_z || k == key_x || k == key_up || k == key_down || k == key_left || k == key_right))
                mine.push_back(k);
            if (!host && (k == key_m || k == key_n)) mine.push_back(k == key_m ? key_z : key_x);
        }
        s.keys.push_back(mine);
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: record_replays REPOSITORY_ROOT\n");
        return 2;
    }
    // The game reads ../dat: from tests/, the repository's data.
    std::filesystem::current_path(std::filesystem::path(argv[1]) / "tests");
    const Recording recordings[] = {
        {"arcade_won", "The arcade won against all four: the congratulations, back to the title.",
         {0, side_1p, false, 2}, 6000},
        {"arcade_lost", "The arcade's first battle lost: back to the title.", {0, side_2p, false, 2}, 3000},
        // ヨルネ (+2) against ガルネア (dice turned over); タルカ (re-roll)
        // against ソウビ (first move); シグ draining ヨルネ.
        {"versus_every_ability", "Three games between two people, every ability fired, then ゲーム終了.",
         versus({{0, 4, side_1p}, {1, 2, side_1p}, {3, 0, side_1p}}), 20000},
        {"versus_one_game",
         "One game between two people (ヨルネ against ガルネア, both abilities fired), then ゲーム終了.\n"
         "The real game plays it (tests/real/scripted_game, the fault runs) and so do the screenshots.",
         versus({{0, 4, side_1p}}), 10000},
        {"versus_cpu", "タルカ against the computer's シグ, won: back to the title.", against_the_computer(), 3000},
    };
    for (const Recording& r : recordings) {
        fresh_game();
        fly(r.pilot);
        run_game(r.frames);
        const Script s = record_run(r.frames);
        const std::string path = std::string("replays/") + r.name + ".replay";
        if (!write_script(path, s, std::string(r.about) + "\nRecorded by tools/record_replays; tests/game/test_replays.cpp plays it back.")) {
            std::fprintf(stderr, "record_replays: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %d frames, %zu dice%s\n", path.c_str(), s.frames, s.dice.size(), s.quits ? ", quits" : "");
    }
    // A game online: the dice a session with this seed draws, each side's
    // keys a script of its own (tests/net/online_versus.sh plays them).
    Autopilot online = versus({{0, 4, side_1p}});
    online.dice_seed = 20261218;
    // Online, keys act some frames after they are pressed (at most a
    // second's worth): the script presses nothing before it could act, and
    // waits a while on the title, so that any delay plays the same game.
    online.quiet_frames = 120;
    online.title_wait = 120;
    fresh_game();
    fly(online);
    run_game(20000);
    Script whole = record_run(20000);
    whole.seed = online.dice_seed;
    for (const bool host : {true, false}) {
        const std::string path = std::string("replays/online_") + (host ? "host" : "guest") + ".replay";
        const std::string about = std::string("One game between two people online (ヨルネ against ガルネア), then ゲーム終了:\n") +
                                  (host ? "the host's keys (1P)" : "the guest's keys (2P, pressed as its own Z and X)") +
                                  ", the dice from the seed.\nRecorded by tools/record_replays; tests/net/online_versus.sh plays it.";
        if (!write_script(path, side_of(whole, host), about)) {
            std::fprintf(stderr, "record_replays: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %d frames%s\n", path.c_str(), whole.frames, whole.quits ? ", quits" : "");
    }
    return 0;
}
