# Sourced by the X11 tests: a private Xvfb on the first free display from
# $first_display, and the game started on it with its window found.
#   x11_start SCREEN          (for example 800x600x24); sets DISPLAY, $xvfb
#   x11_start_game GAME SECS  sets $game_pid and $id, the game's window
# Both return non-zero, with a line saying why, when nothing appears.
x11_start() {
    n=${first_display:-70}
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 "$1" -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=":$n"
    i=0
    until xdpyinfo >/dev/null 2>&1; do
        i=$((i + 1)); [ $i -gt 50 ] && { echo "Xvfb did not start"; return 1; }; sleep 0.1
    done
    return 0
}

x11_start_game() {
    unset SDL_VIDEODRIVER
    SDL_AUDIODRIVER=dummy timeout "$2" "$1" >/dev/null 2>&1 &
    game_pid=$!
    id=""
    i=0
    while [ -z "$id" ]; do
        i=$((i + 1)); [ $i -gt 100 ] && { echo "no window appeared"; return 1; }; sleep 0.1
        id=$(xdotool search --onlyvisible --name . 2>/dev/null | head -n1)
    done
    return 0
}
