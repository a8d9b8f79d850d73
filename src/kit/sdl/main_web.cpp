// The browser's entry. The page loads the data into the virtual file system
// and calls main after the player's first click or key (a browser starts
// sound only after one).
//
// A browser's page may not wait inside a call, so the main loop runs in the
// pieces the tools already use: each animation frame the browser gives runs
// the passes that are due on the 60-a-second grid the desktop waits on
// (kit::FrameGrid), each pass one whole frame of the game as on the
// desktop. Keeping the loop and
// yielding at the flip instead would need Emscripten's Asyncify, which
// rewrites every function that can reach the flip (about half the game and
// kit) to unwind and rewind its stack: a bigger, slower module for nothing
// the game needs. Animation frames also stop while the tab is hidden, which
// pauses the game as an unfocused desktop window does.
//
// Online (the page's panel calls main with --relay URL [CODE]), the game
// plays through the relay: first the start's screens, an animation frame
// each, then the game's passes, each run only once both players' keys for
// it are here (a page may not wait inside a pass, as the desktop does). A
// hidden tab holds the game for both, and the peer is told it is away.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstring>
#include <memory>
#include <string>

#include "../common/frame_grid.h"
#include "../common/platform.h"
#include "../common/script.h"
#include "../common/seed.h"
#include "app/game.h"
#include "app/scene_state.h"  // the scene, for the page's tests
#include "kit/online.h"
#include "kit/sources.h"
#include "net/build.h"
#include "net/screens.h"
#include "net/session.h"
#include "net/starter.h"
#include "net/websocket_link.h"
#include "sdl_web.h"

namespace {

// On the page's millisecond clock, in microseconds.
kit::FrameGrid frame_grid{1000000, kit::FrameGrid::FirstTick::half_period_before};
double passes = 0;
bool running = false;
bool hidden = false;

// The game online: the relay's address and the room to join (none to
// make one), the start until both are in the game, then the session.
struct Online {
    bool wanted = false;
    std::string relay;
    bool joining = false;
    net::Code code{};
    std::unique_ptr<net::Starter> start;
    net::Ready ready;
    double play_at_ms = 0;  // a maker starts when its guest's welcome lands
    std::unique_ptr<net::Session> session;
    std::string record;
    bool written = false;
    // For the page's tests: this side's keys (and a maker's seed) from a
    // recorded script, as the desktop's scripted games play theirs.
    std::string keys_file;
    Script script;
    std::unique_ptr<ScriptKeys> keys;
} online;

// Tells the page's panel (UTF-8): what = "room" with the code, "playing",
// "failed" or "ended" with the reason.
void tell_page(const char* what, const std::string& text) {
    EM_ASM({ if (Module.harmoaOnline) Module.harmoaOnline(UTF8ToString($0), UTF8ToString($1)); }, what, text.c_str());
}

void write_record() {
    if (!online.session) return;
    online.session->record().write(online.record, "A game played online on the page; harmoa --replay plays it back.");
}

void end_game(int code) {
    running = false;
    emscripten_cancel_main_loop();
    if (online.session) {
        online.session->leave();
        online.session->record().finish(false);
        write_record();
        kit_set_input_source(nullptr);
        kit_set_dice_source(nullptr);
    }
    if (code == 0) game_end();
    EM_ASM({ if (Module.harmoaEnded) Module.harmoaEnded($0); }, code);
}

double now_ms() { return emscripten_get_now(); }

// One animation frame of the start: its screen, the link read. True once
// the game may begin.
bool step_start() {
    net::Starter& start = *online.start;
    start.poll(static_cast<uint64_t>(now_ms()));
    const std::string said = start.take_announcement();
    if (!said.empty()) tell_page("room", start.code());
    if (start.failed()) {
        tell_page("failed", start.why());
        end_game(0);
        return false;
    }
    if (!start.done()) {
        if (!net::show(start.lines())) end_game(0);
        return false;
    }
    online.ready = start.take_ready();
    online.start.reset();
    const bool hosting = online.ready.side == net::Side::host;
    online.play_at_ms = now_ms() + (hosting ? online.ready.typical_rtt / 2 : 0);
    return false;
}

void begin_session() {
    net::SessionSetup setup;
    setup.side = online.ready.side;
    setup.delay = online.ready.delay;
    setup.seed = online.ready.seed;
    kit::InputSource& own = online.keys ? static_cast<kit::InputSource&>(*online.keys) : kit_input_source();
    online.session.reset(new net::Session(std::move(online.ready.peer), setup, own));
    kit_set_input_source(online.session.get());
    kit_set_dice_source(&online.session->dice());
    online.record = online.ready.side == net::Side::host ? "/harmoa/online-host.replay" : "/harmoa/online-guest.replay";
    tell_page("playing", online.record);
    frame_grid.reset();
}

void animation_frame() {
    if (hidden) return;
    if (online.start) {
        step_start();
        return;
    }
    if (online.wanted && !online.session) {
        // The guest's welcome is on its way: start with it.
        if (now_ms() < online.play_at_ms) {
            if (!net::show({"オンライン対戦：ホスト（1P）", "ゲストが来ました。始めます…"})) end_game(0);
            return;
        }
        begin_session();
    }
    const int due = frame_grid.take_due(static_cast<uint64_t>(emscripten_get_now() * 1000.0));
    for (int i = 0; i < due; ++i) {
        if (online.session && !online.session->next_ready()) {
            // The last picture again, with the waiting line once it shows.
            if (kit_wait_within_pass(0) != 0) end_game(0);
            break;
        }
        passes += 1;
        if (!game_pass()) {
            end_game(0);
            return;
        }
        if (online.session && !online.session->online() && !online.written) {
            // Where the two games parted is kept at once.
            online.written = true;
            write_record();
            tell_page("ended", online.session->why());
        }
    }
}

EM_BOOL visibility_changed(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    hidden = e->hidden != 0;
    sdl_page_hidden(hidden);
    // The browser holds a hidden page's game: the peer waits the longer
    // time for it rather than giving it up.
    if (online.session) online.session->set_away(hidden);
    // Back from hiding: a new grid, so the game does not sprint to catch up.
    if (!hidden) frame_grid.reset();
    return EM_FALSE;
}

void begin() {
    // As on the desktop, a kit that cannot start ends the program at once
    // without shutting down.
    if (game_start() != 0) {
        end_game(-1);
        return;
    }
    running = true;
    frame_grid.reset();
    if (online.wanted) {
        kit_set_hold_while_inactive(false);
        online.session.reset();
        online.written = false;
        uint32_t seed = kit::start_seed();
        if (!online.keys_file.empty()) {
            std::string error;
            if (!read_script(online.keys_file, &online.script, &error)) {
                tell_page("failed", error);
                end_game(0);
                return;
            }
            online.keys.reset(new ScriptKeys(online.script));
            if (online.script.has_seed) seed = online.script.seed;
        }
        std::unique_ptr<net::Link> link(new net::WebSocketLink(online.relay));
        online.start = net::Starter::relay(std::move(link), online.relay, online.joining ? &online.code : nullptr,
                                           net::build_fingerprint(), seed);
    }
    emscripten_set_main_loop(animation_frame, 0, 0);
}

// --relay URL [CODE], as the page's panel passes them (and --keys FILE,
// as its tests do).
bool parse_arguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keys") == 0 && i + 1 < argc) {
            online.keys_file = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--relay") != 0 || i + 1 >= argc) return false;
        online.wanted = true;
        online.relay = argv[++i];
        const bool ws = online.relay.rfind("ws://", 0) == 0 || online.relay.rfind("wss://", 0) == 0;
        if (!ws || online.relay.size() > 2048) return false;
        if (i + 1 < argc && argv[i + 1][0] != '-') {
            if (!net::parse_code(argv[++i], &online.code)) return false;
            online.joining = true;
        }
    }
    return true;
}

}  // namespace

extern "C" {

// Game passes run since the page started: what the tests count.
EMSCRIPTEN_KEEPALIVE double harmoa_passes() { return passes; }
// What the sound device has taken from the mixer, and the gaps in the music.
EMSCRIPTEN_KEEPALIVE double harmoa_sound_frames() { return sdl_sound_frames(); }
EMSCRIPTEN_KEEPALIVE double harmoa_sound_gaps() { return sdl_sound_gaps(); }
// The scene the next pass runs.
EMSCRIPTEN_KEEPALIVE int harmoa_scene() { return func_state; }
// Online: the game's frames run with the peer (-1 before the session).
EMSCRIPTEN_KEEPALIVE int harmoa_online_frames() { return online.session ? online.session->frames() : -1; }
// Whether the session still plays with the peer.
EMSCRIPTEN_KEEPALIVE int harmoa_online() { return online.session && online.session->online() ? 1 : 0; }
// After the game has ended: the same game again from its loading screen.
EMSCRIPTEN_KEEPALIVE void harmoa_restart() {
    if (running) return;
    reset_game();
    begin();
}

}  // extern "C"

int main(int argc, char** argv) {
    if (!parse_arguments(argc, argv)) {
        tell_page("failed", "the page asked for online play in a way the game does not know");
        return -1;
    }
    if (!kit::enter_game_folder()) return -1;
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, visibility_changed);
    begin();
    return 0;
}
