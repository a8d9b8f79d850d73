// Online play as the desktop's entry starts it:
//   harmoa --online                      a lobby: host, or join by typing
//                                        the address and the code
//   harmoa --host [PORT]                 waits for a guest (port 47130 unless
//                                        given; 0 for any free one)
//   harmoa --join ADDRESS[:PORT] CODE    joins a host
//   harmoa --relay ADDRESS[:PORT]        makes a room on a relay (port 47131
//                                        unless given) and waits in it
//   harmoa --relay ADDRESS[:PORT] CODE   joins the room of that code
//   harmoa --replay FILE                 plays a session record back
//   --record FILE                        where the session record goes
//                                        (else the user's folder for the game)
//   --verbose                            says the input delay on stdout
// The host prints `host port N code XXXXXX` on stdout as soon as it listens,
// and a room's maker `relay code XXXXXX` as soon as the relay made it.
#pragma once

#include <cstdint>
#include <string>

#include "../kit/common/game_loop.h"
#include "../kit/sources.h"
#include "build.h"
#include "tcp.h"

namespace net {

struct OnlineOptions {
    enum class Mode { none, lobby, host, join, relay, replay } mode = Mode::none;
    uint16_t port = default_port;  // the host's
    Address address;               // the guest's way to the host, or the relay
    Code code{};                   // the guest's code, or the room's
    bool has_code = false;         // --relay: join this room rather than make one
    bool verbose = false;
    std::string record;            // --record, or --replay's file (absolute)

    // For tests that play a scripted game online: the host's seed instead of
    // one from the system's entropy, and this machine's keys from a source
    // of their own. The command line sets neither.
    bool fixed_seed = false;
    uint32_t seed = 0;
    kit::InputSource* own_keys = nullptr;
};

// Reads the program's arguments. False, with what is wrong, when they are
// not the game's; Mode::none when there are none.
bool parse_online_options(int argc, const char* const* argv, OnlineOptions* out, std::string* why);
// The usage lines for a wrong command line.
const char* online_usage();


// Runs the game online: the kit started, a waiting screen until the
// handshake is done, then the game from scene 0 with the session in the
// kit's seam. The program's exit status.
int run_online_game(const OnlineOptions& options, const kit::GameSteps& game);

}  // namespace net
