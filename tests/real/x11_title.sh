#!/usr/bin/env bash
# On X11 both window titles say ハルモア: _NET_WM_NAME (UTF-8), and the
# legacy WM_NAME that tools and older window managers read, which must not
# hold the UTF-8 bytes labelled as Latin-1. Runs the game on a private Xvfb
# in the "C" locale, the usual one for a game started from a desktop entry.
game="$1"
cd "$(dirname "$0")/.." || exit 1
. ./support/x11_session.sh
trap x11_stop EXIT

# The kit writes WM_NAME again after SDL has written it.
titles_hold() {
    names=$(LC_ALL=C.UTF-8 xprop -id "$x11_window" WM_NAME _NET_WM_NAME)
    printf '%s\n' "$names" | grep -qx '_NET_WM_NAME(UTF8_STRING) = "ハルモア"' &&
        printf '%s\n' "$names" | grep -qx 'WM_NAME(COMPOUND_TEXT) = "ハルモア"'
}

x11_start 800x600x24 || exit 1
export LC_ALL=C
x11_start_game "$game" 300 || exit 1
x11_until "the titles did not both say ハルモア" titles_hold || { echo "bad titles: $names"; exit 1; }
echo "ok"
