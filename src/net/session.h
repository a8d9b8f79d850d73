// An online game under way: the kit's source of keys and dice while two
// machines play one game.
//
// Put in the kit's seam in place of this keyboard, it reads this keyboard
// once a pass, sends its keys for `delay` frames later, and gives the game
// both players' keys for the pass once the peer's are in, waiting (the
// window answering, a line over the picture after half a second) until
// they are. The dice are the kit's own formula, seeded with the session's
// seed. When the link goes (the peer quits, breaks off or is silent for 15
// seconds) or the two games differ, a line says so for three seconds and
// the game plays on here as on one keyboard, from the same frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../kit/common/dice.h"
#include "../kit/sources.h"
#include "link.h"
#include "lockstep.h"
#include "record.h"

namespace net {

// The lines the players read over the game.
extern const char* const waiting_line;  // 「相手を待っています…」
extern const char* const lost_line;     // 「相手との通信が切れました。このまま続けます。」
extern const char* const desync_line;   // the two games' frames differ

// Milliseconds on a steady clock: the sessions' and handshakes' time.
uint64_t steady_ms();

struct SessionSetup {
    Side side = Side::host;
    int delay = 2;
    uint32_t seed = 0;
    // Milliseconds on a steady clock (tests give their own).
    std::function<uint64_t()> now_ms;
    // How long the peer may be silent, and how long a stall goes before the
    // waiting line shows.
    uint64_t silence_ms = 15000;
    uint64_t waiting_line_ms = 500;
    // How long the lost line stays, in frames.
    int lost_line_frames = 180;
    // How long a peer that said it is away (a hidden page, whose game the
    // browser holds) may be silent before it is given up.
    uint64_t away_silence_ms = 300000;
};

class Session : public kit::InputSource {
public:
    // `own` is this machine's keyboard and pad, the source the session was
    // put in front of. It is asked once a frame, by the game's frame (from
    // 1) its keys will act on: while online that is `delay` frames on, so a
    // script of this player's keys plays as it would on one keyboard.
    Session(Connection peer, const SessionSetup& setup, kit::InputSource& own);
    ~Session() override;

    kit::FrameInput read(int frame) override;
    // For a loop that may not wait inside a pass (a page's), asked between
    // passes: whether the game's next frame can run now, both players' keys
    // for it being here (or the session over). The first ask for a frame
    // reads and sends this machine's keys, as read() would; while it is no,
    // the waiting line shows after a while, as it does for a desktop's wait.
    bool next_ready();
    // This machine's game is held (a hidden page) or goes on: the peer is
    // told, and waits longer before it gives this side up.
    void set_away(bool away);
    // Whether the peer said its game is held.
    bool peer_away() const { return peer_away_; }
    // The dice both machines draw alike.
    kit::DiceSource& dice() { return dice_; }

    // Whether both machines still play together.
    bool online() const { return state_ == State::online; }
    // Why the session ended (empty while it is on).
    const std::string& why() const { return why_; }
    // The game's frames read so far, and those read while both played.
    int frames() const { return next_frame_; }
    int frames_together() const { return state_ == State::online ? next_frame_ : frames_together_; }
    // Frames that waited for the peer, and the longest wait in ms.
    int stalled_frames() const { return stalled_frames_; }
    // Frames whose wait took a frame's time or more: those a player sees
    // come late (a shorter wait fits in the frame's own time).
    int late_frames() const { return late_frames_; }
    uint64_t longest_wait_ms() const { return longest_wait_ms_; }
    // The player here leaves: the peer is told, and plays on alone.
    void leave();
    // Everything the game read and drew since frame 0, online or alone.
    SessionRecord& record() { return record_; }

private:
    enum class State { online, alone };
    struct Dice : kit::DiceSource {
        explicit Dice(SessionRecord& r) : record(r) {}
        kit::Random random;
        SessionRecord& record;
        int roll(int n) override {
            const int v = random.next(n);
            record.drew(v);
            return v;
        }
    };

    // Messages that came in; false once the session cannot go on.
    bool take_messages();
    // Frame t's first read: this machine's keys for it, the digest of the
    // frame before checked and sent with the keys t + delay is to have.
    void prepare(int t, const Digest& last);
    // A wait for the peer's keys begins or goes on (the waiting line after
    // a while), or is over.
    void stalling();
    void stall_over();
    // Waits until the peer's keys for `t` are in, or the session ends.
    void wait_for(int t);
    void end(const std::string& why);
    kit::FrameInput shared_input(int t, const kit::FrameInput& own) const;
    kit::FrameInput input_for(int t);

    Connection peer_;
    SessionSetup setup_;
    kit::InputSource& own_;
    Lockstep lockstep_;
    SessionRecord record_;
    Dice dice_;
    State state_ = State::online;
    int next_frame_ = 0;  // the game's frame the next read is for, from 0
    int frames_together_ = 0;
    std::string why_;
    uint64_t last_heard_ms_ = 0;
    int lost_line_until_ = -1;  // the frame the lost line goes at
    int prepared_ = -1;         // the frame whose keys were read and sent
    kit::FrameInput prepared_own_;
    bool peer_away_ = false;
    bool away_ = false;
    bool stalled_ = false;
    uint64_t stall_since_ms_ = 0;
    bool overlay_shown_ = false;
    int stalled_frames_ = 0;
    int late_frames_ = 0;
    uint64_t longest_wait_ms_ = 0;
};

// The bits a side sends for this machine's keys and pad: the host's Z, X
// and arrows as 1P's, the guest's Z and X (and M and N) as 2P's M and N.
uint8_t keys_to_bits(Side side, const kit::FrameInput& own);
// The game's keys for both players' bits.
void bits_to_keys(uint8_t bits, char keys[kit_key_count]);

}  // namespace net
