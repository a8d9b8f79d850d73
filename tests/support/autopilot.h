// Plays whole games on the recording backend: taps the keys a player would
// (every other frame, so each tap is a fresh press) and picks the dice so
// that the chosen side wins every contest and every damage roll is big.
#pragma once

#include <string>
#include <vector>

#include "battle/battle_state.h"

struct Autopilot {
    int title_entry = 0;      // the title entry to confirm
    Side favoured = side_1p;  // whose dice come up 6, 6 (the other side's 3, 3)
    bool press_m = false;     // also play 2P's keys (a human 2P)
    int title_visits = 2;     // stop pressing once the title has been reached this often
};

// Installs the pilot for the next run_game (after fresh_game).
void fly(const Autopilot& pilot);

// Every kit op of a frame, as one comparable string.
std::string frame_signature(int frame);
