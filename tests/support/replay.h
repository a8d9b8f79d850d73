// Scripts on the recording backend: what a run did, kept as a script with
// every frame's digest, and a script played back from scene 0.
#pragma once

#include <cstdint>
#include <string>

#include "kit/common/script.h"

// Every kit op of a frame, as one comparable string, and its digest.
std::string frame_signature(int frame);
uint64_t frame_digest(int frame);

// The run just made by run_game(frames): its keys, its dice and its digests.
Script record_run(int frames);

// Plays a script from scene 0 (after fresh_game), put in the kit's seam as
// the source of keys and dice: its keys on their frames, its dice in order.
// Returns what the loop returned.
int play_script(const Script& s);
