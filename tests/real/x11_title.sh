#!/bin/sh
# On X11 both window titles say ハルモア: _NET_WM_NAME (UTF-8), and the
# legacy WM_NAME that tools and older window managers read, which must not
# hold the UTF-8 bytes labelled as Latin-1. Runs the game on a private Xvfb
# in the "C" locale, the usual one for a game started from a desktop entry.
game="$1"
cd "$(dirname "$0")/.." || exit 1
. ./real/x11_session.sh
trap 'kill $game_pid $xvfb 2>/dev/null' EXIT
x11_start 800x600x24 || exit 1
export LC_ALL=C
x11_start_game "$game" 20 || exit 1
sleep 1
names=$(LC_ALL=C.UTF-8 xprop -id "$id" WM_NAME _NET_WM_NAME)
kill "$game_pid" 2>/dev/null
printf '%s\n' "$names" | grep -qx '_NET_WM_NAME(UTF8_STRING) = "ハルモア"' || { echo "bad _NET_WM_NAME: $names"; exit 1; }
printf '%s\n' "$names" | grep -qx 'WM_NAME(COMPOUND_TEXT) = "ハルモア"' || { echo "bad WM_NAME: $names"; exit 1; }
echo "ok"
