/*
 * Runs a two-player game over the network on the desktop. parse_online_options() turns the
 * arguments into options, and run_online_game() gets a connected peer from them, through the lobby
 * or directly. Both ways use start_online(), which picks a Starter, and start_until_ready(), which
 * polls it until a Ready holds the peer, side, seed and delay. A Session built from that Ready
 * then serves as the kit's input and dice source while the game's passes run, and is taken out
 * again before it is destroyed.
 */
#include "online_game.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "../kit/common/kit_common.h"
#include "../kit/common/platform.h"
#include "../kit/kit.h"
#include "../kit/online.h"
#include "../kit/sources.h"
#include "../input/input.h"
#include "handshake.h"
#include "lobby.h"
#include "build.h"
#include "record.h"
#include "session.h"
#include "screens.h"
#include "starter.h"

namespace net {

namespace {

// A start under way until it is done (true, with r filled), it failed
// (false, with why) or the player left (false, why empty): a screen of its
// lines each pass, the link listened to between passes.
bool start_until_ready(Starter& start, Ready* r, std::string* why) {
    while (!start.done()) {
        start.poll(steady_ms());
        const std::string said = start.take_announcement();
        if (!said.empty()) {
            std::printf("%s\n", said.c_str());
            // Stdout may be a pipe, which is buffered in blocks: without the flush a program
            // waiting for the port and code would not see them yet.
            std::fflush(stdout);
        }
        for (const std::string& line : start.take_log_lines()) kit::error_line("online: %s", line.c_str());
        if (start.failed()) {
            *why = start.why();
            return false;
        }
        if (start.done()) break;
        // why stays untouched when the player leaves: callers take an empty why as leaving and a
        // filled one as a failure.
        if (!show(start.lines())) return false;
    }
    *r = start.take_ready();
    return true;
}

// Starts the way asked: hosting, joining a host, or through a relay.
bool start_online(Way way, const OnlineOptions& o, const Address& address, const Code* code, Ready* r,
                  std::string* why) {
    // Hosting and both relay ways are handed this seed; a guest joining directly is not, as the
    // host's welcome brings it.
    const uint32_t seed = o.fixed_seed ? o.seed : kit::start_seed();
    std::unique_ptr<Starter> start;
    if (way == Way::host) {
        std::unique_ptr<TcpListener> listener(new TcpListener(o.port));
        if (!listener->ok()) {
            *why = listener->why();
            return false;
        }
        // Asked of the listener because o.port may be 0, any free port, and read into a local
        // first since the next line moves the listener away.
        const uint16_t port = listener->port();
        start = Starter::host(std::move(listener), port, local_addresses(), new_code(), build_fingerprint(), seed);
    } else {
        std::unique_ptr<TcpLink> link = connect_to(address, 5000, why);
        if (!link) return false;
        // A join reads *code without a check, so it must not be null there. For a relay, null asks
        // for a new room and a code joins that room.
        if (way == Way::join) {
            start = Starter::join(std::move(link), *code, build_fingerprint());
        } else {
            // A host with colons of its own gets brackets to keep the port apart: host h and port
            // 47131 give h:47131, an IPv6 host gives [host]:47131.
            const std::string shown = address.host.find(':') != std::string::npos
                                          ? "[" + address.host + "]:" + std::to_string(address.port)
                                          : address.host + ":" + std::to_string(address.port);
            start = Starter::relay(std::move(link), shown, code, build_fingerprint(), seed);
        }
    }
    return start_until_ready(*start, r, why);
}

// The relay the player last met through, offered again in the lobby.
std::string remembered_relay_file() {
    const std::string folder = kit_user_folder();
    // No separator is added, so the folder's name has to end in one. An empty result means the
    // address is not kept.
    return folder.empty() ? "" : folder + "relay.txt";
}
std::string remembered_relay() {
    const std::string file = remembered_relay_file();
    if (file.empty()) return "";
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return "";
    // Room for the longest address, its newline and a closing zero. Anything longer in the file is
    // cut off, and trimmed() drops the newline.
    char line[Lobby::address_most + 2] = {};
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    return trimmed(std::string(line, n));
}
void remember_relay(const std::string& text) {
    const std::string file = remembered_relay_file();
    if (file.empty() || text.empty()) return;
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fprintf(f, "%s\n", text.c_str());
        std::fclose(f);
    }
}

// Keys just pressed this frame, against the frame before.
struct KeyEdges {
    // read() moves now into before, so a press lasts for one read: 0 then 1 is pressed, 1 then 1
    // is merely held. A second read in the same pass would swallow the press.
    char before[kit_key_count] = {};
    char now[kit_key_count] = {};
    void read() {
        std::memcpy(before, now, sizeof now);
        kit_read_keyboard(now);
    }
    // After a screen of its own, what is still held is not pressed anew.
    void settle() {
        kit_read_keyboard(now);
        std::memcpy(before, now, sizeof now);
    }
    bool pressed(int dik) const { return now[dik] && !before[dik]; }
    bool held(int dik) const { return now[dik] != 0; }
};

// The lobby until the player has hosted or joined (true, with r filled), or
// has left it (false).
bool lobby_until_ready(const OnlineOptions& o, Ready* r) {
    // The lobby's own keys beside the game's (DirectInput codes).
    enum : int { dik_backspace = 0x0E, dik_tab = 0x0F, dik_enter = 0x1C, dik_lctrl = 0x1D, dik_v = 0x2F,
                 dik_numpad_enter = 0x9C, dik_rctrl = 0x9D };
    Lobby lobby(remembered_relay());
    KeyEdges keys;
    keys.settle();
    for (;;) {
        kit_set_typing(lobby.typing());
        if (kit_process_messages() != 0) return false;
        keys.read();
        LobbyInput in;
        in.up = keys.pressed(key_up);
        in.down = keys.pressed(key_down);
        in.x = keys.pressed(key_x);
        in.z = keys.pressed(key_z);
        in.enter = keys.pressed(dik_enter) || keys.pressed(dik_numpad_enter);
        in.tab = keys.pressed(dik_tab);
        in.backspace = keys.pressed(dik_backspace);
        in.escape = keys.pressed(key_escape);
        const bool ctrl = keys.held(dik_lctrl) || keys.held(dik_rctrl);
        in.typed = kit_take_typed();
        if (ctrl && keys.pressed(dik_v)) in.pasted = kit_clipboard_text();
        const Lobby::Action action = lobby.step(in);
        if (action == Lobby::Action::leave) return false;
        if (action != Lobby::Action::none) {
            kit_set_typing(false);
            std::string why;
            // none and leave are dealt with above, so the last arm stands for relay_join. A new
            // Action would land there too unless it gets an arm of its own.
            const Way way = action == Lobby::Action::host           ? Way::host
                            : action == Lobby::Action::join         ? Way::join
                            : action == Lobby::Action::relay_create ? Way::relay_create
                                                                    : Way::relay_join;
            const bool relay = way == Way::relay_create || way == Way::relay_join;
            // Kept before the attempt, so the address is offered again even if this connection
            // fails.
            if (relay) remember_relay(lobby.relay_text());
            const bool ready = start_online(way, o, lobby.address(), way == Way::relay_create ? nullptr : &lobby.code(),
                                            r, &why);
            if (ready) return true;
            if (kit_window_closed()) return false;
            *r = Ready();
            if (!why.empty()) kit::error_line("online: %s", why.c_str());
            lobby.failed(why.empty() ? "" : "つながりませんでした：" + why);
            // Other screens ran since the last read(), so now is stale: without this, the key that
            // left them would count as pressed here as well.
            keys.settle();
            continue;
        }
        draw_lines(lobby.lines());
        kit_flip();
    }
}

}  // namespace

const char* online_usage() {
    return "usage: harmoa [--online | --host [PORT] | --join ADDRESS[:PORT] CODE | --relay ADDRESS[:PORT] [CODE]]\n"
           "              [--record FILE] [--verbose]\n"
           "       harmoa --replay FILE";
}

// Everything is collected in a local copy that reaches out at the end, so a failed parse leaves
// the caller's options as they were. The mode can be set once: in --host --join the second finds
// it taken, matches no branch and is refused as an unknown argument.
bool parse_online_options(int argc, const char* const* argv, OnlineOptions* out, std::string* why) {
    OnlineOptions o;
    auto fail = [&](const std::string& what) {
        if (why) *why = what;
        return false;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--verbose") {
            o.verbose = true;
        } else if ((a == "--record" || a == "--replay") && o.record.empty()) {
            if (i + 1 >= argc) return fail(a + " needs a file");
            // The game moves into its own folder before it starts: the
            // file is named from where the player was.
            std::error_code ec;
            o.record = std::filesystem::absolute(argv[++i], ec).string();
            if (ec) return fail(std::string("not a file name: ") + argv[i]);
            if (a == "--replay") {
                if (o.mode != OnlineOptions::Mode::none) return fail("--replay plays a record alone");
                o.mode = OnlineOptions::Mode::replay;
            }
        } else if (a == "--online" && o.mode == OnlineOptions::Mode::none) {
            o.mode = OnlineOptions::Mode::lobby;
        } else if (a == "--host" && o.mode == OnlineOptions::Mode::none) {
            o.mode = OnlineOptions::Mode::host;
            // The port may be left out: --host 47130 takes the number, while in --host --verbose
            // the dash marks the next option and the default port stays.
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                if (!parse_port(argv[++i], true, &o.port)) return fail(std::string("not a port: ") + argv[i]);
            }
        } else if (a == "--relay" && o.mode == OnlineOptions::Mode::none) {
            o.mode = OnlineOptions::Mode::relay;
            if (i + 1 >= argc) return fail("--relay needs the relay's address (and a room's code to join it)");
            std::string what;
            if (!parse_address(trimmed(argv[++i]), &o.address, &what, default_relay_port)) return fail(what);
            // A dash is not in the code alphabet, so it marks an option. has_code later decides
            // between joining that room and making a new one.
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                if (!parse_code(argv[++i], &o.code))
                    return fail(std::string("not a room code (six letters and digits): ") + argv[i]);
                o.has_code = true;
            }
        } else if (a == "--join" && o.mode == OnlineOptions::Mode::none) {
            o.mode = OnlineOptions::Mode::join;
            if (i + 2 >= argc) return fail("--join needs the host's address and the session code");
            std::string what;
            if (!parse_address(trimmed(argv[++i]), &o.address, &what)) return fail(what);
            if (!parse_code(argv[++i], &o.code))
                return fail(std::string("not a session code (six letters and digits): ") + argv[i]);
        } else {
            return fail("unknown argument: " + a);
        }
    }
    // Checked after the loop so that --record may stand before its mode. A replay passes, as it
    // sets a mode along with its file.
    if (o.mode == OnlineOptions::Mode::none && !o.record.empty()) return fail("--record is for online play");
    *out = o;
    return true;
}

// Returns -1 when the game cannot start, 1 when a start asked for on the command line fails or is
// left, and otherwise 0, even if the record could not be written. Once game.start() has succeeded,
// both ways out call game.end().
int run_online_game(const OnlineOptions& o, const kit::GameSteps& game) {
    if (game.start() != 0) return -1;
    // Both machines wait on each other from the first handshake on: a
    // window without focus must not hold either (its keys read as released).
    kit_set_hold_while_inactive(false);
    Ready r;
    std::string why;
    bool ready = false;
    if (o.mode == OnlineOptions::Mode::lobby) {
        ready = lobby_until_ready(o, &r);
    } else {
        // Whatever is not lobby, host or join is taken for a relay here, so the caller has to
        // handle none and replay itself.
        const Way way = o.mode == OnlineOptions::Mode::host   ? Way::host
                        : o.mode == OnlineOptions::Mode::join ? Way::join
                        : o.has_code                          ? Way::relay_join
                                                              : Way::relay_create;
        ready = start_online(way, o, o.address, way == Way::join || way == Way::relay_join ? &o.code : nullptr, &r,
                             &why);
        if (!why.empty()) kit::error_line("%s", why.c_str());
    }
    if (!ready) {
        game.end();
        // Leaving the lobby is the way out of it, not a failure.
        return o.mode == OnlineOptions::Mode::lobby ? 0 : 1;
    }
    const bool hosting = r.side == Side::host;
    const int delay = r.delay, rtt = r.rtt;
    const uint32_t seed = r.seed;
    Connection peer = std::move(r.peer);
    // The handshake stays in r and is used through this reference, so r has to live until the game
    // loop is over.
    std::unique_ptr<HostHandshake>& handshake = r.handshake;
    if (o.verbose) {
        std::printf("online delay %d frames%s\n", delay,
                    hosting ? (" round trip " + std::to_string(rtt) + " ms").c_str() : "");
        std::fflush(stdout);
    }
    SessionSetup setup;
    setup.side = hosting ? Side::host : Side::guest;
    setup.delay = delay;
    setup.seed = seed;
    // The kit's source is asked for before the next line puts the session in its place, so the
    // session is not given itself to read from.
    Session session(std::move(peer), setup, o.own_keys ? *o.own_keys : kit_input_source());
    kit_set_input_source(&session);
    kit_set_dice_source(&session.dice());
    const std::string path = record_path(o.record, hosting ? "host" : "guest");
    const std::string about = std::string("A game played online as the ") + (hosting ? "host (1P)" : "guest (2P)") +
                              "; harmoa --replay plays it back.";
    // Set on the first pass that finds the session offline, so the early write is tried once. The
    // finished record goes to the same path after the loop.
    bool written = false;
    while (game.pass()) {
        // Whoever else comes is told the host has its guest.
        if (handshake) {
            handshake->refuse_newcomers(steady_ms());
            for (const std::string& line : handshake->take_lines()) kit::error_line("online: %s", line.c_str());
        }
        // Where the two games parted is kept at once, whatever follows.
        if (!session.online() && !written) {
            written = true;
            if (!path.empty()) session.record().write(path, about);
        }
    }
    if (o.verbose) {
        std::printf("online frames %d stalled %d longest wait %llu ms together %d late %d\n", session.frames(),
                    session.stalled_frames(), static_cast<unsigned long long>(session.longest_wait_ms()),
                    session.frames_together(), session.late_frames());
        std::fflush(stdout);
    }
    // Leave, finish, then write: the file is to hold the session up to its end.
    session.leave();
    session.record().finish(kit_window_closed());
    if (path.empty()) {
        kit::error_line("online: no folder to keep the session record in");
    } else if (session.record().write(path, about)) {
        kit::error_line("online: session record %s", path.c_str());
    } else {
        kit::error_line("online: cannot write the session record %s", path.c_str());
    }
    // The session is a local of this function: the kit must let go of it and its dice first, or it
    // would be left with dangling pointers.
    kit_set_input_source(nullptr);
    kit_set_dice_source(nullptr);
    game.end();
    return 0;
}

}  // namespace net
