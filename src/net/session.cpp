#include "session.h"

#include <algorithm>
#include <chrono>

#include "../input/input.h"
#include "../kit/common/platform.h"
#include "../kit/online.h"

namespace net {

const char* const waiting_line = "相手を待っています…";
const char* const lost_line = "相手との通信が切れました。このまま続けます。";
const char* const desync_line = "相手の画面と食い違いました。このまま続けます。";

namespace {

// The keys online play shares, by the game's names for their DirectInput
// codes, and their bits on the wire.
const std::pair<int, uint8_t> shared_keys[] = {
    {key_z, bit_z},   {key_x, bit_x},       {key_m, bit_m},         {key_n, bit_n},
    {key_up, bit_up}, {key_down, bit_down}, {key_left, bit_left}, {key_right, bit_right},
};

// The pad button the game takes as Escape (bit 13 of pad 1, as the game's
// pad layout has it): it ends the program on this machine only, as the key
// does, so it is never sent.
const uint32_t pad_escape = 1u << 13;

}  // namespace

uint64_t steady_ms() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint8_t keys_to_bits(Side side, const kit::FrameInput& own) {
    auto down = [&](int dik) { return own.keys[dik] != 0; };
    uint8_t bits = 0;
    if (side == Side::host) {
        for (const auto& k : shared_keys)
            if (down(k.first)) bits = static_cast<uint8_t>(bits | k.second);
        return static_cast<uint8_t>(bits & host_keys);
    }
    // The guest plays 2P with the keys a player knows as its own: Z and X
    // stand for M and N, which work too.
    if (down(key_z) || down(key_m)) bits = static_cast<uint8_t>(bits | bit_m);
    if (down(key_x) || down(key_n)) bits = static_cast<uint8_t>(bits | bit_n);
    return bits;
}

void bits_to_keys(uint8_t bits, char keys[kit_key_count]) {
    for (const auto& k : shared_keys) keys[k.first] = (bits & k.second) ? 1 : 0;
}

Session::Session(Connection peer, const SessionSetup& setup, kit::InputSource& own)
    : peer_(std::move(peer)),
      setup_(setup),
      own_(own),
      lockstep_(setup.side, setup.delay),
      record_(setup.seed),
      dice_(record_) {
    if (!setup_.now_ms) setup_.now_ms = steady_ms;
    dice_.random.seed(setup_.seed);
    last_heard_ms_ = setup_.now_ms();
}

Session::~Session() { leave(); }

// Long enough for a peer in the middle of a frame to read the farewell and
// close in turn; a peer that does not is not waited for longer.
const int farewell_ms = 500;

void Session::leave() {
    if (state_ != State::online) return;
    peer_.messages->send(bye());
    peer_.link->close(farewell_ms);
    frames_together_ = next_frame_;
    state_ = State::alone;
    why_ = "this player left";
}

void Session::end(const std::string& why) {
    if (state_ != State::online) return;
    frames_together_ = next_frame_;
    state_ = State::alone;
    why_ = why;
    peer_.messages->send(bye());
    peer_.link->close(farewell_ms);
    kit::error_line("online play ended: %s; the game goes on here", why.c_str());
    const bool differ = why.rfind("the two games differ", 0) == 0;
    kit_set_overlay({differ ? desync_line : lost_line});
    lost_line_until_ = 0;  // from the frame read() is at
}

bool Session::take_messages() {
    MessageLink& m = *peer_.messages;
    const bool open = m.poll();
    const uint64_t now = setup_.now_ms();
    if (!m.inbox().empty()) last_heard_ms_ = now;
    while (!m.inbox().empty()) {
        const Message msg = m.inbox().front();
        m.inbox().pop_front();
        std::string why;
        switch (msg.type) {
        case Type::input:
            if (!lockstep_.remote(msg.input, &why)) {
                end(why);
                return false;
            }
            break;
        case Type::ping: m.send(pong(msg.number)); break;
        case Type::away: peer_away_ = msg.away; break;
        case Type::pong: break;
        case Type::bye: end("the other player left"); return false;
        default: end("the other game spoke out of turn"); return false;
        }
    }
    if (!open) {
        end(m.why());
        return false;
    }
    const uint64_t silence = peer_away_ ? setup_.away_silence_ms : setup_.silence_ms;
    if (now - last_heard_ms_ > silence) {
        end("the other game was silent for " + std::to_string(silence / 1000) + " s");
        return false;
    }
    return true;
}

void Session::set_away(bool away) {
    if (state_ != State::online || away == away_) return;
    away_ = away;
    peer_.messages->send(net::away(away));
}

void Session::stalling() {
    const uint64_t now = setup_.now_ms();
    if (!stalled_) {
        stalled_ = true;
        stall_since_ms_ = now;
    }
    if (now - stall_since_ms_ >= setup_.waiting_line_ms && !overlay_shown_) {
        kit_set_overlay({waiting_line});
        overlay_shown_ = true;
    }
}

void Session::stall_over() {
    if (stalled_) {
        stalled_ = false;
        const uint64_t waited = setup_.now_ms() - stall_since_ms_;
        ++stalled_frames_;
        if (waited >= 17) ++late_frames_;
        longest_wait_ms_ = std::max(longest_wait_ms_, waited);
    }
    if (overlay_shown_ && state_ == State::online) {
        kit_set_overlay({});
        overlay_shown_ = false;
    }
}

bool Session::next_ready() {
    const int t = next_frame_;
    // Between passes the frame just run is the kit's current one.
    if (state_ == State::online && prepared_ != t)
        prepare(t, Digest{kit_frame_digest(), kit_dice_draws()});
    if (state_ == State::online && !lockstep_.ready(t)) take_messages();
    if (state_ != State::online || lockstep_.ready(t)) {
        stall_over();
        return true;
    }
    stalling();
    return false;
}

void Session::wait_for(int t) {
    while (state_ == State::online && !lockstep_.ready(t)) {
        if (!take_messages() || lockstep_.ready(t)) break;
        stalling();
        // The socket is listened to most of the time; the window is served
        // about once a frame, and shows the last picture (with the line).
        peer_.messages->wait(12);
        if (kit_wait_within_pass(0) != 0) {
            leave();
            break;
        }
    }
    stall_over();
}

kit::FrameInput Session::shared_input(int t, const kit::FrameInput& own) const {
    kit::FrameInput in;
    const FrameKeys k = lockstep_.keys(t);
    bits_to_keys(k.keys, in.keys);
    in.pad = k.pad & ~pad_escape;
    // Escape, from the key or the pad, ends the program here only.
    in.keys[key_escape] = own.keys[key_escape];
    in.pad |= own.pad & pad_escape;
    return in;
}

kit::FrameInput Session::read(int) {
    // The session's own count: the kit's passes include those of the
    // waiting screen, which differ between the two machines.
    const int t = next_frame_++;
    const kit::FrameInput in = input_for(t);
    record_.frame_read(t, in);
    return in;
}

void Session::prepare(int t, const Digest& last) {
    prepared_ = t;
    // This machine's keys are asked for by the game frame they act on
    // (counted from 1, as the kit counts passes): online, D frames on.
    prepared_own_ = own_.read(t + 1 + (state_ == State::online ? setup_.delay : 0));
    const kit::FrameInput& own = prepared_own_;
    if (state_ == State::online) {
        // This machine has finished frame t - 1: its digest goes with the
        // keys for t + delay.
        std::string why;
        if (t > 0 && !lockstep_.finished(t - 1, last, &why)) end(why);
    }
    if (state_ == State::online) {
        const uint16_t pad = setup_.side == Side::host ? static_cast<uint16_t>(own.pad & ~pad_escape) : 0;
        // A peer that said goodbye and closed makes the send fail: what it
        // said is read first, so the player hears that it left.
        if (!peer_.messages->send(input(lockstep_.local(t, keys_to_bits(setup_.side, own), pad))) &&
            take_messages())
            end(peer_.messages->why());
    }
    if (state_ == State::online && (own.keys[key_escape] || (own.pad & pad_escape))) {
        // The game ends this pass; the peer hears so at once.
        leave();
    }
}

kit::FrameInput Session::input_for(int t) {
    // Within the pass the frame just run is the kit's previous one.
    if (prepared_ != t) prepare(t, Digest{kit_previous_frame_digest(), kit_dice_draws()});
    const kit::FrameInput own = prepared_own_;
    if (state_ == State::online) {
        wait_for(t);
        if (state_ == State::online) return shared_input(t, own);
    }
    // Alone: this keyboard plays both sides, from this very frame.
    if (lost_line_until_ == 0) lost_line_until_ = t + setup_.lost_line_frames;
    if (lost_line_until_ > 0 && t >= lost_line_until_) {
        kit_set_overlay({});
        lost_line_until_ = -1;
    }
    return own;
}

}  // namespace net
