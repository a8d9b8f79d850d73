# Sourced (by bash) by what runs the game on X11: tests/real/x11_*.sh,
# tests/windows/test and ./bench. A private Xvfb, and the game's window and
# pictures found on it.
#   x11_start SCREEN          an Xvfb of its own, SCREEN as 800x600x24; sets
#                             DISPLAY and x11_server (its pid)
#   x11_start_game GAME SECS  the native GAME on it for at most SECS seconds,
#                             silent; sets game_pid and x11_window
#   x11_await_window PID LOG  waits for the window titled ハルモア of the program
#                             PID (whose output goes to LOG); sets x11_window
#   x11_shot FILE             the 640x480 picture of that window
#   x11_await_title           waits until it shows the title
#   x11_differ A B            how many pixels differ between two pictures
#   x11_until WHAT COMMAND... runs COMMAND until it succeeds
#   x11_stop                  ends the game and the server
# Each returns non-zero with lines saying why (on stderr) when what it waits
# for does not come.
#
# Every wait is for the thing itself, up to a minute: a busy machine or a
# sanitizer build can take many seconds to open a window, and a fixed
# pause that is long enough there is wasted everywhere else.
x11_limit=60

x11_start() {
    # Xvfb picks a free display itself and names it once it accepts
    # connections; display numbers guessed from lock files race with any
    # other test starting at the same moment. By default an X server starts
    # itself afresh when its last client leaves, refusing clients meanwhile:
    # a game connecting just after the check below left was refused ("x11
    # not available") one start in 25 under the sanitizers.
    local fd display
    x11_dir=$(mktemp -d)
    exec {fd}< <(exec Xvfb -displayfd 3 -noreset -screen 0 "$1" -nolisten tcp 3>&1 >/dev/null 2>"$x11_dir/xvfb.log")
    x11_server=$!
    if ! read -r -t "$x11_limit" display <&"$fd"; then
        exec {fd}<&-
        echo "Xvfb did not start:" >&2
        sed 's/^/  /' "$x11_dir/xvfb.log" >&2
        return 1
    fi
    exec {fd}<&-
    export DISPLAY=":$display"
    # Named is not always answering yet on a loaded machine: a game started
    # at once was seen to find no display. Wait until a client gets in.
    x11_until "Xvfb on :$display did not answer" x11_answers
}

x11_answers() { xdpyinfo >/dev/null 2>&1; }

x11_start_game() {
    unset SDL_VIDEODRIVER
    SDL_AUDIODRIVER=dummy timeout "$2" "$1" >"$x11_dir/game.log" 2>&1 &
    game_pid=$!
    x11_await_window "$game_pid" "$x11_dir/game.log"
}

# x11_until WHAT COMMAND...: runs COMMAND every tenth of a second until it
# succeeds; after x11_limit seconds says that WHAT did not happen and fails.
x11_until() {
    local what=$1 end=$((SECONDS + x11_limit))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || { echo "$what within $x11_limit s" >&2; return 1; }
        sleep 0.1
    done
}

x11_await_window() {
    local pid=$1 log=$2 end=$((SECONDS + x11_limit)) id
    while :; do
        # xdotool's own name match does not take non-ASCII patterns.
        for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
            if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = ハルモア ]; then
                x11_window=$id
                return 0
            fi
        done
        if ! kill -0 "$pid" 2>/dev/null; then
            local status=0
            wait "$pid" 2>/dev/null || status=$?
            echo "no window titled ハルモア appeared: the program ended with status $status; its output:" >&2
            break
        fi
        if [ "$SECONDS" -ge "$end" ]; then
            echo "no window titled ハルモア appeared within $x11_limit s; the program's output so far:" >&2
            break
        fi
        sleep 0.1
    done
    sed 's/^/  /' "$log" >&2
    return 1
}

# The game's picture: the window's own pixels, cut to the 640x480 of the
# picture when the window is larger.
x11_shot() {
    local file=$1 size
    import -window "$x11_window" "$file.full.png" || return 1
    size=$(identify -format '%wx%h' "$file.full.png")
    if [ "$size" = 640x480 ]; then mv "$file.full.png" "$file"; else
        convert "$file.full.png" -gravity center -crop 640x480+0+0 +repage "$file"
    fi
}

# The title is the first picture that is not (nearly) black, which the
# loading screen is.
x11_await_title() {
    x11_until "the title did not show" x11_shows_more_than_black
}

x11_shows_more_than_black() {
    local mean
    x11_shot "$x11_dir/poll.png" || return 1
    mean=$(convert "$x11_dir/poll.png" -format '%[fx:mean]' info:)
    awk "BEGIN{exit !($mean > 0.05)}"
}

# Anything on the black: a screen of text, as the online lobby is.
x11_shows_something() {
    local mean
    x11_shot "$x11_dir/poll.png" || return 1
    mean=$(convert "$x11_dir/poll.png" -format '%[fx:mean]' info:)
    awk "BEGIN{exit !($mean > 0.001)}"
}

# Pictures of different sizes give compare's complaint instead of a number.
x11_differ() { { compare -metric AE "$1" "$2" null: 2>&1 || true; } | cut -d' ' -f1; }

x11_stop() {
    kill ${game_pid:+"$game_pid"} ${x11_server:+"$x11_server"} 2>/dev/null || true
    rm -rf ${x11_dir:+"$x11_dir"}
}
