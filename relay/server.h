// The relay on the network: one port, one thread, Boost.Asio and Beast.
#pragma once

#include "options.h"
#include "web_files.h"

namespace relay {

// Listens, prints "relay port N", and serves until SIGTERM or SIGINT.
// `web` may be null. Returns the program's exit status.
int run_relay(const Options& options, const WebFiles* web);

}  // namespace relay
