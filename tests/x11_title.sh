#!/bin/sh
# On X11 both window titles say ハルモア: _NET_WM_NAME (UTF-8), and the
# legacy WM_NAME that tools and older window managers read, which must not
# hold the UTF-8 bytes labelled as Latin-1. Runs the game on a private Xvfb
# in the "C" locale, the usual one for a game started from a desktop entry.
game="$1"
cd "$(dirname "$0")" || exit 1
n=70
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
export DISPLAY=":$n"
i=0
until xdpyinfo >/dev/null 2>&1; do
    i=$((i + 1)); [ $i -gt 50 ] && { echo "Xvfb did not start"; exit 1; }; sleep 0.1
done
unset SDL_VIDEODRIVER
LC_ALL=C SDL_AUDIODRIVER=dummy timeout 20 "$game" >/dev/null 2>&1 &
game_pid=$!
id=""
i=0
while [ -z "$id" ]; do
    i=$((i + 1)); [ $i -gt 100 ] && { echo "no window appeared"; exit 1; }; sleep 0.1
    id=$(xdotool search --onlyvisible --name . 2>/dev/null | head -n1)
done
sleep 1
names=$(LC_ALL=C.UTF-8 xprop -id "$id" WM_NAME _NET_WM_NAME)
kill "$game_pid" 2>/dev/null
printf '%s\n' "$names" | grep -qx '_NET_WM_NAME(UTF8_STRING) = "ハルモア"' || { echo "bad _NET_WM_NAME: $names"; exit 1; }
printf '%s\n' "$names" | grep -qx 'WM_NAME(COMPOUND_TEXT) = "ハルモア"' || { echo "bad WM_NAME: $names"; exit 1; }
echo "ok"
