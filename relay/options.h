// harmoa-relay's command line.
#pragma once

#include <string>
#include <vector>

#include "hub.h"

namespace relay {

struct Options {
    unsigned port = 47131;
    std::string bind;  // empty: every address, IPv6 and IPv4 where possible
    std::string web;   // the page's folder, or none
    Limits limits;
    std::vector<std::string> allow_origins;
    int stats_seconds = 60;  // 0: no stats lines
    bool verbose = false;
    bool help = false;
};

// False, with `why`, for an unknown flag or a value out of its range.
bool parse_options(int argc, const char* const* argv, Options* out, std::string* why);
std::string usage();

}  // namespace relay
