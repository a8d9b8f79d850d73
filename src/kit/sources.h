// The kit's seam for what the players press and what the dice show.
//
// The game reads keys, pad and dice through kit.h and knows nothing of where
// they come from. Behind those reads each backend has sources of its own:
// the real one this keyboard and pad 1, and its generator seeded at start;
// the recording one its script of keys and its scripted dice. An entry, a
// tool or a test may put another source in their place: a recorded game
// played back, or (for online play) a source that gives this keyboard's
// keys beside a network peer's. Each backend implements the functions below.
#pragma once

#include <cstdint>

#include "kit.h"

namespace kit {

// What is down in one pass of the main loop.
struct FrameInput {
    char keys[kit_key_count] = {};  // by DirectInput code, 1 while down
    uint32_t pad = 0;               // pad 1's bits, as kit_read_joypad gives them
};

class InputSource {
public:
    virtual ~InputSource() = default;
    // The keys and pad of pass `frame` (the backend's count of passes: the
    // first is 1). Asked once a pass, when the game first reads either.
    virtual FrameInput read(int frame) = 0;
};

class DiceSource {
public:
    virtual ~DiceSource() = default;
    // A roll for kit_random(n): 0..n (whatever comes back is held to that).
    virtual int roll(int n) = 0;
};

}  // namespace kit

// Puts a source behind the reads of keys and pad, or of dice; null puts the
// backend's own back. The kit does not own it: it must outlive its use.
// Returns the source installed before (null when it was the backend's own).
kit::InputSource* kit_set_input_source(kit::InputSource* source);
kit::DiceSource* kit_set_dice_source(kit::DiceSource* source);
// The source in use now, so that a new one can take from it (a network
// source sends what this keyboard gives).
kit::InputSource& kit_input_source();
kit::DiceSource& kit_dice_source();

// The digest of what the frame under way has drawn and played so far (the
// whole frame once the game's pass is over; see kit/common/frame_digest.h),
// and how many dice were drawn since the kit started: what two machines
// playing the same game compare frame by frame.
uint64_t kit_frame_digest();
uint32_t kit_dice_draws();
// The digest of the pass before the one under way, whole: what a source
// asked for this pass's keys knows of the frame that just ended.
uint64_t kit_previous_frame_digest();
