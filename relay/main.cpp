// harmoa-relay: the room server two players meet through when neither can
// take the other's connection (a page in a browser never can).
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "options.h"
#include "server.h"
#include "web_files.h"

int main(int argc, char** argv) {
    relay::Options options;
    std::string why;
    if (!relay::parse_options(argc, argv, &options, &why)) {
        std::fprintf(stderr, "harmoa-relay: %s (see harmoa-relay --help)\n", why.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(relay::usage().c_str(), stdout);
        return 0;
    }
    // Every player is a descriptor: as many as the hard limit allows.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    relay::WebFiles web;
    if (!options.web.empty()) {
        if (!web.load(options.web, &why)) {
            std::fprintf(stderr, "harmoa-relay: cannot serve --web %s: %s\n", options.web.c_str(), why.c_str());
            return 1;
        }
        std::fprintf(stderr, "harmoa-relay: serving %zu files (%zu KB) from %s\n", web.count(), web.bytes() / 1024,
                     options.web.c_str());
    }
    return relay::run_relay(options, options.web.empty() ? nullptr : &web);
}
