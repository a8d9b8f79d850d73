/*
 * Turns what the recording backend logged of a run into a script, and plays a script by standing
 * in for the kit's sources of keys and dice. Comparing digests then shows the first frame where
 * two runs part.
 */
#include "replay.h"

#include <sstream>

#include "game_run.h"
#include "headless.h"

std::string frame_signature(int frame) {
    std::ostringstream o;
    const headless::Frame& f = headless::frame(frame);
    o << f.index << (f.flipped ? "F" : "") << ':';
    for (const headless::Op& op : f.ops)
        o << static_cast<int>(op.kind) << ',' << op.x << ',' << op.y << ',' << op.x2 << ',' << op.y2 << ','
          << op.handle << ',' << op.mirrored << op.transparent << ',' << op.opacity << ',' << op.colour << ','
          << op.play_type << op.from_top << ',' << op.ms << ',' << op.text << ';';
    return o.str();
}

uint64_t frame_digest(int frame) { return digest_of(frame_signature(frame)); }

Script record_run(int frames) {
    Script s;
    s.frames = headless::current_frame();
    // After run_game(100) the window closes on pass 101: a count of 101 means it was closed, 80
    // that the game quit.
    s.quits = s.frames <= frames;  // it ended before the window closed
    for (int f = 1; f <= s.frames; ++f) {
        s.keys.push_back(headless::frame(f).keys_down);
        s.digests.push_back(frame_digest(f));
    }
    s.dice = headless::random_log();
    return s;
}

int play_script(const Script& s) {
    ScriptKeys keys(s);
    // Takes the dice source in use as its fallback, so it must be built before being installed.
    ScriptDice dice(s, kit_dice_source());
    kit_set_input_source(&keys);
    kit_set_dice_source(&dice);
    // A run that did not end by itself ended with the window closing on its
    // last frame.
    const int result = run_game(s.quits ? s.frames + 1 : s.frames - 1);
    // Both sources are locals, so the kit must let go of them before they die.
    kit_set_input_source(nullptr);
    kit_set_dice_source(nullptr);
    return result;
}
