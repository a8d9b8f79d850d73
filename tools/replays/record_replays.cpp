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
    return 0;
}
