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

#include "../common/frame_grid.h"
#include "../common/platform.h"
#include "app/game.h"
#include "app/scene_state.h"  // the scene, for the page's tests
#include "net/online_page.h"
#include "sdl_web.h"

namespace {

// On the page's millisecond clock, in microseconds.
kit::FrameGrid frame_grid{1000000, kit::FrameGrid::FirstTick::half_period_before};
double passes = 0;
bool running = false;
bool hidden = false;

void end_game(int code) {
    running = false;
    emscripten_cancel_main_loop();
    net::page::end();
    if (code == 0) game_end();
    EM_ASM({ if (Module.harmoaEnded) Module.harmoaEnded($0); }, code);
}

void animation_frame() {
    if (hidden) return;
    if (!net::page::ready_to_play()) {
        if (net::page::ended()) end_game(0);
        // The grid starts with the first pass, not with the wait before it.
        frame_grid.reset();
        return;
    }
    const int due = frame_grid.take_due(static_cast<uint64_t>(emscripten_get_now() * 1000.0));
    for (int i = 0; i < due; ++i) {
        if (!net::page::next_pass_ready()) break;
        passes += 1;
        if (!game_pass()) {
            end_game(0);
            return;
        }
        net::page::after_pass();
    }
}

EM_BOOL visibility_changed(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    hidden = e->hidden != 0;
    sdl_page_hidden(hidden);
    net::page::hidden(hidden);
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
    net::page::begin();
    emscripten_set_main_loop(animation_frame, 0, 0);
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
EMSCRIPTEN_KEEPALIVE int harmoa_online_frames() { return net::page::frames(); }
// Whether the session still plays with the peer.
EMSCRIPTEN_KEEPALIVE int harmoa_online() { return net::page::together() ? 1 : 0; }
// After the game has ended: the same game again from its loading screen.
EMSCRIPTEN_KEEPALIVE void harmoa_restart() {
    if (running) return;
    reset_game();
    begin();
}

}  // extern "C"

int main(int argc, char** argv) {
    if (!net::page::parse(argc, argv)) {
        EM_ASM({ if (Module.harmoaOnline) Module.harmoaOnline('failed', 'the page asked for online play in a way the game does not know'); });
        return -1;
    }
    if (!kit::enter_game_folder()) return -1;
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, visibility_changed);
    begin();
    return 0;
}
