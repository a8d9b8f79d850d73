# Sourced by every script that builds or tests: installs the Debian packages
# that are missing, running apt-get update at most once per call, and names
# the font file that the packages of the game carry.

harmoa_missing_packages() {
    local p missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    echo "${missing[@]:-}"
}

harmoa_install() {
    local missing
    missing=$(harmoa_missing_packages "$@")
    [ -z "$missing" ] && return 0
    local sudo=""
    if [ "$(id -u)" != 0 ]; then
        if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
            echo "harmoa: missing Debian packages: $missing (run as root to install them)" >&2
            return 1
        fi
    fi
    echo "harmoa: installing $missing"
    $sudo apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
}

# What building and running the game needs (python3-markdown renders the
# manual to HTML for the install; harmoa-relay is built on Boost.Asio and
# Beast, header-only in libboost-dev).
HARMOA_BUILD_PACKAGES="cmake make g++ pkg-config libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libvorbis-dev fonts-unifont python3-markdown libboost-dev"
# What the tests and benchmarks need on top (nginx-light and openssl put
# harmoa-relay behind TLS; systemd's systemd-analyze checks its unit).
HARMOA_TEST_PACKAGES="libgtest-dev libbenchmark-dev desktop-file-utils appstream xvfb xauth x11-utils xdotool imagemagick python3-fonttools nginx-light openssl systemd"
# What platform/linux/build needs on top of the build's to make the .deb
# (dpkg-buildflags, dpkg-shlibdeps, strip).
HARMOA_DEB_PACKAGES="dpkg-dev binutils"
# What tests/linux/deb_test needs: lintian, and the game's window on a
# virtual X display.
HARMOA_DEB_TEST_PACKAGES="lintian xvfb xauth x11-utils xdotool imagemagick"
# What fuzz/run.sh needs on top: libFuzzer comes with clang.
HARMOA_FUZZ_PACKAGES="clang-14 libclang-rt-14-dev"
# What platform/windows/build needs to cross-build the Windows zip.
HARMOA_WINDOWS_PACKAGES="cmake make pkg-config dpkg-dev xz-utils python3 python3-markdown g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev unzip fonts-unifont"
# What running the Windows build's tests needs on top: wine on a virtual X display.
HARMOA_WINDOWS_TEST_PACKAGES="wine64 wine xvfb xauth xdotool x11-utils imagemagick python3"
# What platform/web/build needs to build the browser version: Debian's Emscripten
# (with its own clang and node modules) and the source-package tools.
HARMOA_WEB_PACKAGES="emscripten node-acorn cmake make pkg-config dpkg-dev xz-utils python3 python3-fonttools python3-markdown fonts-unifont"
# What its tests need on top: Debian's Chromium, driven headless from node
# (Debian's nodejs and npm only where the machine has no node of its own).
HARMOA_WEB_TEST_PACKAGES="chromium python3"

# The game's face, where fonts-unifont installs it (the kit looks there
# first; src/kit/sdl/sdl_kit.cpp).
HARMOA_FONT=/usr/share/fonts/opentype/unifont/unifont_jp.otf
