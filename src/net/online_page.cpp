/*
 * Plays the online game inside a web page, where a loop that waits would freeze the browser, so
 * the work is split into steps that return. One shared state, online, carries the game between
 * calls: parse() fills in what is wanted, begin() opens the relay link, and ready_to_play() polls
 * the starter until it can build the session. From then on next_pass_ready() says whether a pass
 * may run, after_pass() notices a lost peer, and end() writes the record and takes the session out
 * of the kit.
 */
#include "online_page.h"

#include <emscripten.h>

#include <cstring>
#include <memory>
#include <string>

#include "../kit/common/script.h"
#include "../kit/common/seed.h"
#include "../kit/online.h"
#include "../kit/sources.h"
#include "build.h"
#include "screens.h"
#include "session.h"
#include "starter.h"
#include "websocket_link.h"

namespace net {
namespace page {

namespace {

struct Online {
    bool wanted = false;
    std::string relay;
    bool joining = false;
    Code code{};
    std::unique_ptr<Starter> start;
    Ready ready;
    bool ended = false;
    std::unique_ptr<Session> session;
    std::string record;
    bool written = false;
    std::string keys_file;
    Script script;
    std::unique_ptr<ScriptKeys> keys;
} online;

// Tells the page's panel (UTF-8): "room" with the code, "playing" with the
// record's path, "failed" or "ended" with the reason.
void tell_page(const char* what, const std::string& text) {
    // Both texts are copied into JavaScript strings within the call. A page without a harmoaOnline
    // function is told nothing.
    EM_ASM({ if (Module.harmoaOnline) Module.harmoaOnline(UTF8ToString($0), UTF8ToString($1)); }, what, text.c_str());
}

double now_ms() { return emscripten_get_now(); }

void write_record() {
    if (!online.session) return;
    online.session->record().write(online.record, "A game played online on the page; harmoa --replay plays it back.");
}

void fail(const std::string& why) {
    tell_page("failed", why);
    online.ended = true;
}

// Moves the peer out of ready, so it can run once per handshake; ready_to_play() returns early
// once session is set.
void begin_session() {
    SessionSetup setup;
    setup.side = online.ready.side;
    setup.delay = online.ready.delay;
    setup.seed = online.ready.seed;
    kit::InputSource& own = online.keys ? static_cast<kit::InputSource&>(*online.keys) : kit_input_source();
    online.session.reset(new Session(std::move(online.ready.peer), setup, own));
    kit_set_input_source(online.session.get());
    kit_set_dice_source(&online.session->dice());
    online.record = online.ready.side == Side::host ? "/harmoa/online-host.replay" : "/harmoa/online-guest.replay";
    tell_page("playing", online.record);
}

}  // namespace

// Writes straight into online: after false, wanted may already be set, so begin() must not follow.
bool parse(int argc, char** argv) {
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
            if (!parse_code(argv[++i], &online.code)) return false;
            online.joining = true;
        }
    }
    return true;
}

bool wanted() { return online.wanted; }
// Tells of a start that failed or was left; losing the peer in play does not set it.
bool ended() { return online.ended; }

void begin() {
    if (!online.wanted) return;
    // Both games wait on each other: a page hidden is told to its peer
    // instead (hidden()).
    kit_set_hold_while_inactive(false);
    // The old session goes before the keys it was given are replaced. end() must have run by now,
    // or the kit would still point to it.
    online.session.reset();
    online.written = false;
    online.ended = false;
    uint32_t seed = kit::start_seed();
    if (!online.keys_file.empty()) {
        std::string error;
        if (!read_script(online.keys_file, &online.script, &error)) return fail(error);
        online.keys.reset(new ScriptKeys(online.script));
        if (online.script.has_seed) seed = online.script.seed;
    }
    std::unique_ptr<Link> link(new WebSocketLink(online.relay));
    online.start = Starter::relay(std::move(link), online.relay, online.joining ? &online.code : nullptr,
                                  build_fingerprint(), seed);
}

// begin() must come first when online play is wanted: with neither starter nor session this would
// go on to begin_session() with an empty ready.
bool ready_to_play() {
    if (!online.wanted || online.session) return true;
    if (online.ended) return false;
    if (online.start) {
        Starter& start = *online.start;
        start.poll(static_cast<uint64_t>(now_ms()));
        if (!start.take_announcement().empty()) tell_page("room", start.code());
        if (start.failed()) {
            fail(start.why());
            return false;
        }
        if (!start.done()) {
            // The player left the waiting screen: ended is set without a word to the page, since
            // nothing failed.
            if (!show(start.lines())) online.ended = true;
            return false;
        }
        online.ready = start.take_ready();
        online.start.reset();
    }
    begin_session();
    return true;
}

bool next_pass_ready() {
    if (!online.session || online.session->next_ready()) return true;
    // The last picture again, with the waiting line once it shows.
    if (kit_wait_within_pass(0) != 0) online.session->leave();
    return false;
}

void after_pass() {
    if (online.session && !online.session->online() && !online.written) {
        online.written = true;
        write_record();
        tell_page("ended", online.session->why());
    }
}

void hidden(bool hidden) {
    // The browser holds a hidden page's game: the peer waits the longer
    // time for it rather than giving it up.
    if (online.session) online.session->set_away(hidden);
}

// The record is finished before it is written. The session itself stays until the next begin(), so
// frames() still gives its count.
void end() {
    if (!online.session) return;
    online.session->leave();
    online.session->record().finish(false);
    write_record();
    kit_set_input_source(nullptr);
    kit_set_dice_source(nullptr);
}

int frames() { return online.session ? online.session->frames() : -1; }
bool together() { return online.session && online.session->online(); }

}  // namespace page
}  // namespace net
