// Plays whole games on the recording backend: taps the keys a player would
// (every other frame, so each tap is a fresh press) and picks the dice so
// that the chosen side wins every contest and every damage roll is big.
// What it played can be kept as a script (see replay.h).
#pragma once

#include <string>
#include <vector>

#include "battle/battle_state.h"
#include "roster/roster.h"

struct Autopilot {
    Autopilot(int entry = 0, Side favoured_side = side_1p, bool also_m = false, int visits = 2)
        : title_entry(entry), favoured(favoured_side), press_m(also_m), title_visits(visits) {}

    int title_entry;    // the title entry to confirm
    Side favoured;      // whose dice come up 6, 6 (the other side's 3, 3)
    bool press_m;       // also play 2P's keys (a human 2P)
    int title_visits;   // stop pressing once the title has been reached this often

    // Games one after another: on each visit to the title `match_entry` is
    // confirmed (1: 対人戦モード, 2: 対ＣＰＵモード), the match's characters
    // picked on the select and its favoured side given the dice; after the
    // last, the title confirms `final_entry` (4: ゲーム終了; -1: nothing).
    // Empty: title_entry as above.
    struct Match {
        CharacterId c1, c2;
        Side favoured;
    };
    std::vector<Match> matches;
    int match_entry = 1;
    int final_entry = -1;
    // Each contest's result waits this many frames, then one side fires its
    // ability if it has one that acts there (2P first, then by turns).
    bool fire_abilities = false;
    int result_wait = 0;
    int title_wait = 0;    // frames on the title before the first key
    int victory_wait = 0;  // frames the victory line shows before it is confirmed
    // Nothing is pressed before this frame (a game online cannot press
    // anything in its first frames: its keys take effect some frames on).
    int quiet_frames = 0;
    // Not 0: the dice are the kit's own draws from this seed, as a game
    // online with it would roll them, and no side is favoured.
    uint32_t dice_seed = 0;
};

// Installs the pilot for the next run_game (after fresh_game).
void fly(const Autopilot& pilot);
