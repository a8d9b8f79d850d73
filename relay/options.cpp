/*
 * Turns the command line into an Options value and writes the help text. parse_options walks the
 * arguments once, matches each flag by name and has whole, real or origin_form check the values
 * that have a set form or range. Results gather in a local Options that reaches the caller only if
 * every argument was good; the first bad one stops the parse with its reason in *why.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace relay {

namespace {

// Parses a decimal number that must fill the whole text and lie from lo to hi. *out is written
// only on success, so a caller's earlier value survives a failure.
bool whole(const std::string& text, long long lo, long long hi, long long* out) {
    // strtoll itself would accept a sign or leading space, so these are turned away first.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    // strtoll reports overflow only through errno and never clears it, so an old error would
    // otherwise look like a bad number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // A leftover character means trailing text: for "12x" end points at the x and the value is
    // refused.
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Works like whole, but for fractions; strtod also reads exponents, so "1e3" is 1000.
bool real(const std::string& text, double lo, double hi, double* out) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod accepts "nan", and both range comparisons are false for it, so without isfinite it
    // would pass as a valid rate.
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// An origin as a browser sends it: a scheme, "://" and a host, nothing after.
bool origin_form(const std::string& o) {
    const size_t at = o.find("://");
    // There must be at least one character on each side of the "://".
    if (at == std::string::npos || at == 0 || at + 3 >= o.size()) return false;
    // Only these four characters are refused after the scheme, so a host with a port passes while
    // a trailing slash does not.
    for (size_t i = at + 3; i < o.size(); ++i)
        if (o[i] == '/' || o[i] == ' ' || o[i] == '?' || o[i] == '#') return false;
    return true;
}

}  // namespace

std::string usage() {
    // The limits' defaults are read from here, so the text follows a change to Limits. Those for
    // --port and --stats are written in the text itself and have to be changed by hand.
    const Limits d;
    // Limits holds milliseconds and the flags take seconds: 360'000 prints as 360.
    auto s = [](Millis ms) { return std::to_string(ms / 1000); };
    return "usage: harmoa-relay [options]\n"
           "Meets two players of ハルモア in a room by its code and passes their messages on.\n"
           "Desktop games connect over TCP, pages over a WebSocket at /relay, on the same port.\n"
           "\n"
           "  --port PORT                  port to listen on (default 47131; 0 takes a free one)\n"
           "  --bind ADDRESS               address to listen on (default: all, IPv6 and IPv4)\n"
           "  --web DIR                    serve the page's files from DIR (read at start; needs index.html)\n"
           "  --allow-origin ORIGIN        a page's origin also allowed to open a WebSocket (repeatable;\n"
           "                               the relay's own origin is always allowed)\n"
           "  --max-message BYTES          longest game message payload passed on (default " +
           std::to_string(d.max_message) +
           ")\n"
           "  --rate N                     messages a second per client (default " +
           std::to_string(static_cast<int>(d.rate)) +
           ")\n"
           "  --burst N                    messages a client may send at once (default " +
           std::to_string(static_cast<int>(d.burst)) +
           ")\n"
           "  --handshake-timeout SECONDS  from connecting to a create or join (default " +
           s(d.handshake_timeout) +
           ")\n"
           "  --idle-timeout SECONDS       silence from a player before the game's room ends (default " +
           s(d.idle_timeout) +
           ")\n"
           "  --room-life SECONDS          longest a room lives (default " +
           s(d.room_life) +
           ")\n"
           "  --code-quarantine SECONDS    an ended room's code is not given again for this long (default " +
           s(d.code_quarantine) +
           ")\n"
           "  --max-conns-per-address N    open connections from one address or IPv6 /64 (default " +
           std::to_string(d.max_conns_per_address) +
           ")\n"
           "  --max-rooms-per-address N    rooms created a minute from one address or /64 (default " +
           std::to_string(d.max_rooms_per_address) +
           ")\n"
           "  --max-rooms N                rooms in all (default " +
           std::to_string(d.max_rooms) +
           ")\n"
           "  --max-clients N              connections in all (default " +
           std::to_string(d.max_clients) +
           ")\n"
           "  --send-queue BYTES           bytes waiting for a client before it is dropped (default " +
           std::to_string(d.send_queue) +
           ")\n"
           "  --stats SECONDS              a stats line this often on stderr (default 60; 0: none)\n"
           "  --verbose                    room codes in the log too\n"
           "  --help                       this text\n";
}

bool parse_options(int argc, const char* const* argv, Options* out, std::string* why) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            // Parsing goes on after this, so a bad argument behind --help still makes the call
            // fail.
            o.help = true;
            continue;
        }
        if (flag == "--verbose") {
            o.verbose = true;
            continue;
        }
        // Flags without a value were handled above; from here on each one takes the argument after
        // it.
        if (i + 1 >= argc) {
            *why = flag.rfind("--", 0) == 0 ? flag + " needs a value" : "unknown argument " + flag;
            return false;
        }
        // Steps i past the value, so the loop does not read it as a flag. It is taken as it
        // stands, even if it begins with a dash.
        const std::string v = argv[++i];
        long long n = 0;
        double x = 0;
        // Always returns false, so "check || bad(...)" sets the reason and gives false in one
        // expression.
        auto bad = [&](const char* range) {
            *why = flag + " " + v + ": " + range;
            return false;
        };
        auto seconds = [&](Millis* to, long long lo) {
            // The ceiling is 30 days, 2,592,000 seconds. Times 1000 that is 2,592,000,000, too big
            // for 32 bits but well within Millis.
            if (!whole(v, lo, 30LL * 24 * 3600, &n)) return bad("a whole number of seconds");
            *to = n * 1000;
            return true;
        };
        auto count = [&](size_t* to, long long lo, long long hi) {
            // The temporary string behind c_str() lives until bad has returned, and bad copies the
            // text into *why.
            if (!whole(v, lo, hi, &n)) return bad(("a whole number from " + std::to_string(lo) + " to " + std::to_string(hi)).c_str());
            *to = static_cast<size_t>(n);
            return true;
        };
        Limits& l = o.limits;
        bool ok = true;
        if (flag == "--port") {
            ok = whole(v, 0, 65535, &n) || bad("a port from 0 to 65535");
            // If the check failed, n may still be 0, but that does no harm: o is discarded when ok
            // is false.
            o.port = static_cast<unsigned>(n);
        } else if (flag == "--bind") {
            o.bind = v;
        } else if (flag == "--web") {
            o.web = v;
        } else if (flag == "--allow-origin") {
            ok = origin_form(v) || bad("an origin such as https://example.org");
            // Adds to a list, so the flag can be repeated; for the other flags with a value, the
            // last one given wins.
            o.allow_origins.push_back(v);
        } else if (flag == "--max-message") {
            ok = count(&l.max_message, 1, 65535);
        } else if (flag == "--rate") {
            ok = real(v, 0.01, 1e9, &x) || bad("a number of messages a second");
            l.rate = x;
        } else if (flag == "--burst") {
            // At least 1, because TokenBucket::take needs a whole token: with a smaller burst the
            // bucket could never hold one, and each game message would be refused.
            ok = real(v, 1, 1e9, &x) || bad("a number of messages, 1 or more");
            l.burst = x;
        } else if (flag == "--handshake-timeout") {
            ok = seconds(&l.handshake_timeout, 1);
        } else if (flag == "--idle-timeout") {
            ok = seconds(&l.idle_timeout, 1);
        } else if (flag == "--room-life") {
            ok = seconds(&l.room_life, 1);
        } else if (flag == "--code-quarantine") {
            // Zero is allowed here, unlike the other times: the code then comes free at the next
            // tick.
            ok = seconds(&l.code_quarantine, 0);
        } else if (flag == "--max-conns-per-address") {
            ok = count(&l.max_conns_per_address, 1, 1'000'000);
        } else if (flag == "--max-rooms-per-address") {
            ok = count(&l.max_rooms_per_address, 1, 1'000'000);
        } else if (flag == "--max-rooms") {
            ok = count(&l.max_rooms, 1, 10'000'000);
        } else if (flag == "--max-clients") {
            ok = count(&l.max_clients, 1, 10'000'000);
        } else if (flag == "--send-queue") {
            ok = count(&l.send_queue, 1024, 1LL << 30);
        } else if (flag == "--stats") {
            ok = whole(v, 0, 86400, &n) || bad("a whole number of seconds");
            // The range check keeps n at 86400, one day, or less, so it fits an int.
            o.stats_seconds = static_cast<int>(n);
        } else {
            *why = "unknown flag " + flag;
            return false;
        }
        if (!ok) return false;
    }
    *out = o;
    return true;
}

}  // namespace relay
