#!/usr/bin/env bash
# F11 and Alt+Enter with no window manager running (a bare X server, a kiosk):
# fullscreen covers the display with the picture at its integer scale, and
# the second toggle puts the window back where it was, showing the same
# picture. Before, SDL assumed fullscreen was granted and drew for the
# display into the unchanged window: only a shifted corner showed.
game="$1"
cd "$(dirname "$0")/.." || exit 1
. ./support/x11_session.sh
work=$(mktemp -d)
trap 'x11_stop; rm -rf "$work"' EXIT

geometry() { xwininfo -id "$x11_window" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x","y" "w"x"h}'; }

# The window covers the display, showing the windowed picture at scale 2;
# or why not.
fullscreen_shown() {
    local full d
    full=$(geometry)
    why="window is $full, not covering the 1280x960 display"
    [ "$full" = "0,0 1280x960" ] || return 1
    import -window root "$work/root.png"
    convert "$work/root.png" -sample 50% "$work/full_halved.png"
    d=$(x11_differ "$work/windowed.png" "$work/full_halved.png")
    why="the fullscreen picture is not the window's at scale 2 ($d pixels differ)"
    [ "$d" -le 200 ] 2>/dev/null
}

# The window is back where it was, showing the windowed picture; or why not.
windowed_again() {
    local after d
    after=$(geometry)
    why="window is $after, was $before"
    [ "$after" = "$before" ] || return 1
    import -window "$x11_window" "$work/back.png"
    d=$(x11_differ "$work/windowed.png" "$work/back.png")
    why="the picture did not come back ($d pixels differ)"
    [ "$d" -le 200 ] 2>/dev/null
}

# Twice the picture each way, so fullscreen shows it at scale 2.
x11_start 1280x960x24 || exit 1
x11_start_game "$game" 300 || exit 1
x11_await_title || exit 1
before=$(geometry)
import -window "$x11_window" "$work/windowed.png"

xdotool key --window "$x11_window" F11
x11_until "F11 did not make the window fullscreen" fullscreen_shown || { echo "F11: $why"; exit 1; }
xdotool key --window "$x11_window" alt+Return
x11_until "Alt+Enter did not put the window back" windowed_again || { echo "Alt+Enter: $why"; exit 1; }
echo "ok"
