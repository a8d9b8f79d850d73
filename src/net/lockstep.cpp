/*
 * Pairs the two players' keys by frame and compares the digests of what both machines ran. For
 * each frame the caller gives its keys to local() and sends the result, feeds arrivals to
 * remote(), waits for ready(), runs the frame with keys() and then calls finished(). Digests meet
 * in either order: the first waits in a map, and the second is compared with it and clears it.
 */
#include "lockstep.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace net {

namespace {

Side other(Side s) { return s == Side::host ? Side::guest : Side::host; }

FrameKeys masked(Side from, uint8_t keys, uint16_t pad) {
    return FrameKeys{static_cast<uint8_t>(keys & side_keys(from)), from == Side::host ? pad : uint16_t{0}};
}

std::string desync_line(int frame, const Digest& mine, const Digest& theirs) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "the two games differ from frame %d (here %016" PRIx64 " after %" PRIu32
                  " dice draws, there %016" PRIx64 " after %" PRIu32 ")",
                  frame, mine.hash, mine.draws, theirs.hash, theirs.draws);
    return line;
}

}  // namespace

uint8_t side_keys(Side side) { return side == Side::host ? host_keys : guest_keys; }

// next_remote_ starts from the clamped delay_, because the peer's first message is for frame
// `delay`; the frames before it run without keys.
Lockstep::Lockstep(Side side, int delay) : side_(side), delay_(std::max(1, delay)), next_remote_(delay_) {}

Input Lockstep::local(int now, uint8_t keys, uint16_t pad) {
    next_local_ = now + 1;
    Input in;
    in.frame = static_cast<uint32_t>(now + delay_);
    const FrameKeys k = masked(side_, keys, pad);
    in.keys = k.keys;
    in.pad = k.pad;
    // At frame 0 last_finished_ is still -1, so the condition holds and the default digest goes
    // out; the peer ignores it.
    if (last_finished_ == now - 1) in.last = last_digest_;
    mine_[now + delay_] = k;
    return in;
}

bool Lockstep::remote(const Input& in, std::string* why) {
    const int64_t frame = in.frame;
    if (frame != next_remote_) {
        if (why) *why = "the peer sent frame " + std::to_string(frame) + " where " + std::to_string(next_remote_) +
                        " was next";
        return false;
    }
    // The peer finishes a frame only with this machine's keys for it, sent
    // up to `delay` frames ahead of the last frame read here; it then reads
    // the next, whose keys go `delay` further.
    const int64_t furthest = static_cast<int64_t>(next_local_) + 2 * static_cast<int64_t>(delay_);
    if (frame > furthest) {
        if (why)
            *why = "the peer sent frame " + std::to_string(frame) + ", further ahead than it can be (this side at " +
                   std::to_string(next_local_ - 1) + ")";
        return false;
    }
    ++next_remote_;
    theirs_[static_cast<int>(frame)] = masked(other(side_), in.keys, in.pad);
    // Undoes what the peer's local() did: with delay 3, a message for frame 8 was read at frame 5
    // and carries the digest of frame 4. The first message gives -1, which has nothing to compare.
    const int of = static_cast<int>(frame) - delay_ - 1;
    if (of < 0) return true;
    const auto mine = my_digests_.find(of);
    if (mine == my_digests_.end()) {
        // The peer ran this frame first, so its digest waits for finished().
        their_digests_[of] = in.last;
        return true;
    }
    const Digest d = mine->second;
    my_digests_.erase(mine);
    if (d == in.last) return true;
    if (why) *why = desync_line(of, d, in.last);
    return false;
}

bool Lockstep::ready(int frame) const {
    // No keys are ever stored for these frames, so waiting for them would stall the start.
    if (frame < delay_) return true;
    return mine_.count(frame) != 0 && theirs_.count(frame) != 0;
}

// Combining with OR gives the same result whichever side is local, as both machines need. A frame
// with nothing stored yields no keys.
FrameKeys Lockstep::keys(int frame) const {
    FrameKeys k;
    const auto m = mine_.find(frame);
    const auto t = theirs_.find(frame);
    if (m != mine_.end()) k = m->second;
    if (t != theirs_.end()) {
        k.keys = static_cast<uint8_t>(k.keys | t->second.keys);
        k.pad = static_cast<uint16_t>(k.pad | t->second.pad);
    }
    return k;
}

bool Lockstep::finished(int frame, const Digest& d, std::string* why) {
    last_finished_ = frame;
    last_digest_ = d;
    // The keys are gone from here on, so keys() must be read for a frame before it is finished.
    mine_.erase(frame);
    theirs_.erase(frame);
    const auto theirs = their_digests_.find(frame);
    if (theirs == their_digests_.end()) {
        my_digests_[frame] = d;
        return true;
    }
    const Digest t = theirs->second;
    their_digests_.erase(theirs);
    if (t == d) return true;
    if (why) *why = desync_line(frame, d, t);
    return false;
}

}  // namespace net
