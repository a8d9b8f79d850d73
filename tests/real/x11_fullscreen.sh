#!/bin/sh
# F11 and Alt+Enter with no window manager running (a bare X server, a kiosk):
# fullscreen covers the display with the picture at its integer scale, and
# the second toggle puts the window back where it was, showing the same
# picture. Before, SDL assumed fullscreen was granted and drew for the
# display into the unchanged window: only a shifted corner showed.
game="$1"
cd "$(dirname "$0")/.." || exit 1
. ./real/x11_session.sh
work=$(mktemp -d)
trap 'kill $game_pid $xvfb 2>/dev/null; rm -rf "$work"' EXIT
first_display=80
# Twice the picture each way, so fullscreen shows it at scale 2.
x11_start 1280x960x24 || exit 1
x11_start_game "$game" 40 || exit 1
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
