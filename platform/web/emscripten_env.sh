# Sourced by the web build: the environment Debian's Emscripten needs.
harmoa_web_env() {
    # Debian's package ships a frozen cache of its system libraries; a cache
    # of our own would try to build them again.
    unset EM_CACHE
    # Emscripten's JavaScript optimizer needs acorn, which Debian keeps in
    # its own node modules folder; the node on PATH may not be Debian's.
    # (awk reads the whole list: a reader that stops early fails the
    # pipeline with SIGPIPE under pipefail)
    local acorn
    acorn=$(dpkg -L node-acorn | awk '/\/acorn\/package.json$/ && !n++')
    export NODE_PATH="${acorn%/acorn/package.json}${NODE_PATH:+:$NODE_PATH}"
    # CMake's probes run their programs with Emscripten's node (see there).
    EM_NODE_JS="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/node"
    export EM_NODE_JS
}
