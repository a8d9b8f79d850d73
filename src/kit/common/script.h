// One format for every scripted player (the autopilot's records, the real
// game played by a script, the screenshot player, the committed replays):
// the keys down on each frame, by DirectInput code, and the dice in the
// order the game asks for them (raw values 0..5 of kit_random(5)). A replay
// adds a digest of every frame's kit operations, so that a change which
// alters what the game draws or plays shows as a diff in review.
//
// Text, one item a line, '#' starts a comment:
//   frames 2501          how many passes the game runs
//   quits                the game ends by itself on the last frame (else
//                        the window closes there)
//   dice 5 5 2 2 ...     appended in order; any number of such lines
//   keys 12 Z M          keys down on frame 12 (names below, or 0xNN)
//   digest 12 0123...    frame 12's digest (64-bit, hex)
//   pad 12 0x0001        pad 1's bits on frame 12
//   seed 3141592653      the seed the dice were drawn from (kept for whoever
//                        reads the file: the dice lines are what plays)
//   sync 12 0123... 40   the kit's own digest of frame 12 and the dice drawn
//                        by its end, as two machines playing online compare
//                        them (a session record has these)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../sources.h"

struct Script {
    // A file may come from anywhere (a session record sent along with a
    // report): what it may ask to be held is bounded.
    static constexpr int most_frames = 10 * 60 * 60 * 60;

    int frames = 0;
    bool quits = false;
    std::vector<std::vector<int>> keys;  // index frame - 1
    std::vector<int> dice;
    std::vector<uint64_t> digests;       // index frame - 1; empty for a plain script
    std::vector<uint32_t> pads;          // index frame - 1; may be shorter
    bool has_seed = false;
    uint32_t seed = 0;
    struct Sync {
        uint64_t digest = 0;
        uint32_t draws = 0;
        bool known = false;
    };
    std::vector<Sync> syncs;             // index frame - 1; may be shorter

    const std::vector<int>& keys_on(int frame) const;
    uint32_t pad_on(int frame) const;
};

std::string script_to_text(const Script& s, const std::string& comment = "");
// False, with the line at fault in *error, when the text is not a script.
bool script_from_text(const std::string& text, Script* out, std::string* error);
bool read_script(const std::string& path, Script* out, std::string* error);
bool write_script(const std::string& path, const Script& s, const std::string& comment = "");

// A script as the kit's sources (kit/sources.h), on either backend: its keys
// on their frames, and its dice in order, then the dice of the source it
// was put in front of. The script must outlive them.
class ScriptKeys : public kit::InputSource {
public:
    explicit ScriptKeys(const Script& s) : script_(s) {}
    kit::FrameInput read(int frame) override;

private:
    const Script& script_;
};

class ScriptDice : public kit::DiceSource {
public:
    ScriptDice(const Script& s, kit::DiceSource& after) : script_(s), after_(after) {}
    int roll(int n) override;

private:
    const Script& script_;
    kit::DiceSource& after_;
    size_t next_ = 0;
};

// FNV-1a, 64 bits: the digest of a frame's operations as one string.
uint64_t digest_of(const std::string& bytes);
