// The session record: what a game online played, frame by frame, in the
// project's replay format (kit/common/script.h) so that it plays back
// offline on one machine. Both players' keys as the game read them, the pad,
// the dice as drawn, the seed they came from, and the kit's digest of every
// frame with the dice drawn by its end: a desync's record shows where the
// two games parted when played back beside the other side's.
#pragma once

#include <string>

#include "../kit/common/game_loop.h"
#include "../kit/common/script.h"
#include "../kit/sources.h"

namespace net {

class SessionRecord {
public:
    explicit SessionRecord(uint32_t seed);

    // The game's frame `t` (from 0) reads `input`: the frame before is over,
    // and its digest is the kit's previous one.
    void frame_read(int t, const kit::FrameInput& input);
    // A die the game drew.
    void drew(int value) { script_.dice.push_back(value); }
    // The game's last pass is over: its digest is the kit's current one,
    // unless the window closed during it, when the pass that stopped part
    // way is left out (a playback would run it whole).
    void finish(bool window_closed);

    const Script& script() const { return script_; }
    bool write(const std::string& path, const std::string& about) const;

private:
    Script script_;
    int frames_read_ = 0;
    bool finished_ = false;
};

// Where this session's record goes: `chosen` when given, else a new name in
// the kit's folder for this user, keeping only the newest few records there.
// Empty when there is nowhere to write.
std::string record_path(const std::string& chosen, const char* side);

// Plays a record back on this machine from scene 0: its keys and pad through
// the kit's seam, its dice in order. Says on stdout whether every frame's
// digest matched the record's, or the first that did not. The exit status:
// 0 when all matched, 1 when one did not, 2 when the file cannot be read.
int play_record(const std::string& path, const kit::GameSteps& game);

}  // namespace net
