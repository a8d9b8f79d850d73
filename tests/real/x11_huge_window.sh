#!/usr/bin/env bash
# With no window manager to refuse it, any client may resize the game's
# window to anything: 32767 pixels square once had the software rasteriser
# ask for 4 GB and crash, 10000 square drew 5 frames a second. The window is
# put back within the largest display (and what the renderer can draw), and
# the picture goes on being drawn at its whole scale, letterboxed.
game="$1"
cd "$(dirname "$0")/.." || exit 1
. ./support/x11_session.sh
work=$(mktemp -d)
trap 'x11_stop; rm -rf "$work"' EXIT
failures=0

size() { xwininfo -id "$x11_window" | awk '/Width:/{w=$NF} /Height:/{h=$NF} END{print w"x"h}'; }

# The window is the size asked for, the game alive and showing the title
# it showed before; or why not.
settled_at() {
    local d
    why="the game ended"
    kill -0 "$game_pid" 2>/dev/null || return 1
    why="window is $(size), not $1"
    [ "$(size)" = "$1" ] || return 1
    x11_shot "$work/now.png" || return 1
    d=$(x11_differ "$work/title.png" "$work/now.png")
    why="the title is not drawn at the new size ($d pixels differ)"
    [ "$d" -le 200 ] 2>/dev/null
}

x11_start 1024x768x24 || exit 1
x11_start_game "$game" 300 || exit 1
x11_await_title || exit 1
x11_shot "$work/title.png"

# Asked for, then what the window must be: the display is 1024x768.
cases=("32767x32767 1024x768" "10000x10000 1024x768" "800x600 800x600" "5000x700 1024x700")
for c in "${cases[@]}"; do
    read -r asked expect <<<"$c"
    kill -0 "$game_pid" 2>/dev/null || { echo "FAIL: the game ended before $asked was asked"; failures=$((failures + 1)); break; }
    # From the display's corner, so that all of the window can be seen.
    xdotool windowmove "$x11_window" 0 0
    xdotool windowsize "$x11_window" "${asked%x*}" "${asked#*x}"
    if ! x11_until "the window did not settle" settled_at "$expect"; then
        echo "FAIL: asked $asked: $why"
        failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ] || { sed 's/^/  game: /' "$x11_dir/game.log"; exit 1; }
echo "ok"
