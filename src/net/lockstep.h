// Lockstep between two machines: a frame runs only once both players' keys
// for it are known, so both run the same frames with the same keys.
//
// A key read at the start of frame t takes effect on frame t + delay on both
// machines: it is sent at once, and has `delay` frames to arrive before the
// peer needs it. Frames 0 .. delay-1 run with no keys. Each message also
// carries the sender's digest of its last finished frame, and a digest that
// differs from this machine's own for that frame is a desync, caught on the
// frame it happened rather than guessed from what the screens later show.
//
// Nothing here reads a clock or a socket: the caller feeds it what this
// machine read and what arrived, and asks whether a frame may run.
#pragma once

#include <map>
#include <string>

#include "messages.h"

namespace net {

enum class Side { host, guest };

// The keys one side may send: the host 1P's (and its pad), the guest 2P's.
uint8_t side_keys(Side side);

// Both players' keys of one frame.
struct FrameKeys {
    uint8_t keys = 0;
    uint16_t pad = 0;
    bool operator==(const FrameKeys& o) const { return keys == o.keys && pad == o.pad; }
};

class Lockstep {
public:
    // The delay is at least 1 frame (the caller chooses at least 2).
    Lockstep(Side side, int delay);

    Side side() const { return side_; }
    int delay() const { return delay_; }

    // This machine's keys, read at the start of frame `now` (0, 1, 2, ...
    // in turn), for frame now + delay: the message that carries them, with
    // this machine's digest of frame now - 1 (given to finished() first).
    // Keys outside this side's slots are dropped.
    Input local(int now, uint8_t keys, uint16_t pad);

    // A message from the peer. False, with the reason, when it breaks the
    // rules: a frame other than the next, or further ahead than the peer can
    // be, or a digest that differs from this machine's. The session then
    // ends. Keys outside the peer's slots are dropped.
    bool remote(const Input& in, std::string* why);

    // Whether both players' keys for `frame` are here.
    bool ready(int frame) const;
    // Both players' keys for `frame` (once ready; none before the delay).
    FrameKeys keys(int frame) const;

    // This machine's digest of a frame it has just run. False, with the
    // reason, when the peer's digest of it came first and differs.
    bool finished(int frame, const Digest& d, std::string* why);

    // Keys and digests held: a frame's are let go once it has run and both
    // digests of it agree, so this stays within a few times the delay
    // however long the session (for tests).
    size_t held() const { return mine_.size() + theirs_.size() + my_digests_.size() + their_digests_.size(); }

private:
    Side side_;
    int delay_;
    int next_local_ = 0;  // the next `now` local() expects
    int next_remote_;     // the frame the peer's next message must be for
    int last_finished_ = -1;
    Digest last_digest_;  // this machine's digest of last_finished_
    std::map<int, FrameKeys> mine_, theirs_;
    // Digests still waiting for the other side's of the same frame.
    std::map<int, Digest> my_digests_, their_digests_;
};

}  // namespace net
