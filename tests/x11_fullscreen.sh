#!/bin/sh
# F11 and Alt+Enter with no window manager running (a bare X server, a kiosk):
# fullscreen covers the display with the picture at its integer scale, and
# the second toggle puts the window back where it was, showing the same
# picture. Before, SDL assumed fullscreen was granted and drew for the
# display into the unchanged window: only a shifted corner showed.
game="$1"
cd "$(dirname "$0")" || exit 1
n=80
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
# Twice the picture each way, so fullscreen shows it at scale 2.
Xvfb ":$n" -screen 0 1280x960x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY=":$n"
i=0
until xdpyinfo >/dev/null 2>&1; do
    i=$((i + 1)); [ $i -gt 50 ] && { echo "Xvfb did not start"; exit 1; }; sleep 0.1
done
unset SDL_VIDEODRIVER
SDL_AUDIODRIVER=dummy timeout 40 "$game" >/dev/null 2>&1 &
game_pid=$!
trap 'kill $game_pid $xvfb 2>/dev/null; rm -rf "$work"' EXIT
id=""
i=0
while [ -z "$id" ]; do
    i=$((i + 1)); [ $i -gt 100 ] && { echo "no window appeared"; exit 1; }; sleep 0.1
    id=$(xdotool search --onlyvisible --name . 2>/dev/null | head -n1)
done
sleep 2
geometry() { xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x","y" "w"x"h}'; }
# Pixels that differ between two pictures of the same size.
differ() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
before=$(geometry)
import -window "$id" "$work/windowed.png"

xdotool key --window "$id" F11
sleep 1.5
full=$(geometry)
[ "$full" = "0,0 1280x960" ] || { echo "F11: window is $full, not covering the 1280x960 display"; exit 1; }
import -window root "$work/root.png"
convert "$work/root.png" -sample 50% "$work/full_halved.png"
d=$(differ "$work/windowed.png" "$work/full_halved.png")
[ "$d" -le 200 ] || { echo "F11: the fullscreen picture is not the window's at scale 2 ($d pixels differ)"; exit 1; }

xdotool key --window "$id" alt+Return
sleep 1.5
after=$(geometry)
[ "$after" = "$before" ] || { echo "Alt+Enter: window is $after, was $before"; exit 1; }
import -window "$id" "$work/back.png"
d=$(differ "$work/windowed.png" "$work/back.png")
[ "$d" -le 200 ] || { echo "Alt+Enter: the picture did not come back ($d pixels differ)"; exit 1; }
echo "ok"
