#include "online_game.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "../kit/common/kit_common.h"
#include "../kit/common/platform.h"
#include "../kit/kit.h"
#include "../kit/online.h"
#include "../kit/sources.h"
#include "handshake.h"
#include "net/fingerprint.h"
#include "record.h"
#include "session.h"

namespace net {

namespace {

// What was copied from another program's output may bring its line ending
// (a Windows console writes \r\n) or spaces along.
std::string trimmed(const std::string& text) {
    const char* space = " \t\r\n";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

bool parse_code(const std::string& typed, Code* out) {
    const std::string text = trimmed(typed);
    if (text.size() != code_length) return false;
    Code c{};
    for (size_t i = 0; i < code_length; ++i) {
        char ch = text[i];
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        c[i] = ch;
    }
    if (!valid_code(c)) return false;
    *out = c;
    return true;
}

std::string code_text(const Code& c) { return std::string(c.begin(), c.end()); }

// A screen of lines (UTF-8) for the waits before the game: one pass of the
// kit's loop, drawn straight through the kit. False once the window closed
// or Escape was pressed.
bool show(const std::vector<std::string>& lines) {
    if (kit_process_messages() != 0) return false;
    kit_clear_screen();
    int y = 120;
    for (const std::string& line : lines) {
        if (!line.empty()) kit_draw_text(40, y, kit_colour(255, 255, 255), "%s", kit::utf8_to_cp932(line.c_str()).c_str());
        y += 24;
    }
    char keys[kit_key_count] = {};
    kit_read_keyboard(keys);
    kit_flip();
    return keys[0x01] == 0;
}

// The host's side until its guest is welcomed; false when the player left.
// The handshake is kept: through the game it tells newcomers the host has
// its guest.
bool host_handshake(const OnlineOptions& o, Connection* guest, int* delay, int* rtt, uint32_t* seed,
                    std::unique_ptr<TcpListener>* listener, std::unique_ptr<HostHandshake>* kept) {
    listener->reset(new TcpListener(o.port));
    if (!(*listener)->ok()) {
        kit::error_line("%s", (*listener)->why().c_str());
        return false;
    }
    const Code code = new_code();
    std::printf("host port %u code %s\n", static_cast<unsigned>((*listener)->port()), code_text(code).c_str());
    std::fflush(stdout);
    *seed = o.fixed_seed ? o.seed : kit::start_seed();
    kept->reset(new HostHandshake(**listener, Identity{build_fingerprint(), code}, *seed));
    HostHandshake& host = **kept;
    std::vector<std::string> screen = {
        "オンライン対戦：ホスト（1P）",
        "ゲストを待っています…",
        "",
        "コード　" + code_text(code) + "　　ポート　" + std::to_string((*listener)->port()),
        "このマシンのアドレス：",
    };
    for (const std::string& a : local_addresses()) screen.push_back("　" + a);
    screen.push_back("");
    screen.push_back("Escで終了");
    while (!host.done()) {
        host.poll(steady_ms());
        for (const std::string& line : host.take_lines()) kit::error_line("online: %s", line.c_str());
        if (!show(screen)) return false;
    }
    *guest = host.take_guest();
    *delay = host.delay();
    *rtt = host.rtt_ms();
    return true;
}

// The guest's side until the host welcomes it; false when it cannot be.
bool guest_handshake(const OnlineOptions& o, Connection* host_link, int* delay, uint32_t* seed) {
    std::string why;
    std::unique_ptr<TcpLink> link = connect_to(o.address, 5000, &why);
    if (!link) {
        kit::error_line("%s", why.c_str());
        return false;
    }
    GuestHandshake guest(std::move(link), Identity{build_fingerprint(), o.code});
    const std::vector<std::string> screen = {
        "オンライン対戦：ゲスト（2P）",
        "ホストの返事を待っています…",
        "",
        "Escで終了",
    };
    while (!guest.done()) {
        guest.poll(steady_ms());
        if (guest.failed()) {
            kit::error_line("%s", guest.why().c_str());
            return false;
        }
        if (!show(screen)) return false;
    }
    *host_link = guest.take_host();
    *delay = guest.delay();
    *seed = guest.seed();
    return true;
}

}  // namespace

const char* online_usage() {
    return "usage: harmoa [--host [PORT] | --join ADDRESS[:PORT] CODE] [--record FILE] [--verbose]\n"
           "       harmoa --replay FILE";
}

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
                if (o.mode != OnlineOptions::Mode::none) return fail("--replay plays alone");
                o.mode = OnlineOptions::Mode::replay;
            }
        } else if (a == "--host" && o.mode == OnlineOptions::Mode::none) {
            o.mode = OnlineOptions::Mode::host;
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                if (!parse_port(argv[++i], true, &o.port)) return fail(std::string("not a port: ") + argv[i]);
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
    if (o.mode == OnlineOptions::Mode::none && !o.record.empty()) return fail("--record is for --host or --join");
    *out = o;
    return true;
}

uint64_t build_fingerprint() { return HARMOA_BUILD_FINGERPRINT ^ protocol_version; }

Code new_code() {
    std::random_device entropy;
    Code c{};
    const size_t letters = std::strlen(code_alphabet);
    // Rejection keeps every character equally likely.
    for (size_t i = 0; i < code_length;) {
        const unsigned v = entropy() & 0xFF;
        if (v >= 256 - 256 % letters) continue;
        c[i++] = code_alphabet[v % letters];
    }
    return c;
}

int run_online_game(const OnlineOptions& o, const kit::GameSteps& game) {
    if (game.start() != 0) return -1;
    // Both machines wait on each other from the first handshake on: a
    // window without focus must not hold either (its keys read as released).
    kit_set_hold_while_inactive(false);
    Connection peer;
    std::unique_ptr<TcpListener> listener;
    std::unique_ptr<HostHandshake> handshake;
    int delay = 0, rtt = 0;
    uint32_t seed = 0;
    const bool hosting = o.mode == OnlineOptions::Mode::host;
    const bool ready = hosting ? host_handshake(o, &peer, &delay, &rtt, &seed, &listener, &handshake)
                               : guest_handshake(o, &peer, &delay, &seed);
    if (!ready) {
        game.end();
        return 1;
    }
    if (o.verbose) {
        std::printf("online delay %d frames%s\n", delay,
                    hosting ? (" round trip " + std::to_string(rtt) + " ms").c_str() : "");
        std::fflush(stdout);
    }
    SessionSetup setup;
    setup.side = hosting ? Side::host : Side::guest;
    setup.delay = delay;
    setup.seed = seed;
    Session session(std::move(peer), setup, o.own_keys ? *o.own_keys : kit_input_source());
    kit_set_input_source(&session);
    kit_set_dice_source(&session.dice());
    const std::string path = record_path(o.record, hosting ? "host" : "guest");
    const std::string about = std::string("A game played online as the ") + (hosting ? "host (1P)" : "guest (2P)") +
                              "; harmoa --replay plays it back.";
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
        std::printf("online frames %d stalled %d longest wait %llu ms\n", session.frames(), session.stalled_frames(),
                    static_cast<unsigned long long>(session.longest_wait_ms()));
        std::fflush(stdout);
    }
    session.leave();
    session.record().finish(kit_window_closed());
    if (path.empty()) {
        kit::error_line("online: no folder to keep the session record in");
    } else if (session.record().write(path, about)) {
        kit::error_line("online: session record %s", path.c_str());
    } else {
        kit::error_line("online: cannot write the session record %s", path.c_str());
    }
    kit_set_input_source(nullptr);
    kit_set_dice_source(nullptr);
    game.end();
    return 0;
}

}  // namespace net
