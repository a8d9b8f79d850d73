#!/usr/bin/env bash
# The display going away under the game (the X server ends, the session is
# closed) ends it from inside Xlib, which calls exit() there and then. The
# sound device's thread must not be mixing into the kit's buffers while the
# program's static records are torn down: it once wrote into freed memory
# there, which the sanitizers caught (or hung over) and a release build
# could take as heap corruption. The game ends within seconds, by Xlib's
# exit status, without a signal or a sanitizer's report.
game="$1"
# Ended from inside Xlib, the program frees nothing on its way out, and the
# system's D-Bus library keeps an allocation to the end: leaks are not this
# test's to judge.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
cd "$(dirname "$0")/.." || exit 1
. ./support/x11_session.sh
failures=0
for round in 1 2 3; do
    x11_start 800x600x24 || exit 1
    x11_start_game "$game" 120 || exit 1
    x11_await_title || exit 1
    # A while with the title's music mixing, then the server goes.
    sleep 1
    kill -9 "$x11_server"
    status=0
    for _ in $(seq 300); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$game_pid" 2>/dev/null; then
        echo "FAIL (round $round): the game was still there 30 s after its display went"
        kill -9 "$game_pid" 2>/dev/null
        failures=$((failures + 1))
    else
        wait "$game_pid" 2>/dev/null || status=$?
        if [ "$status" -ne 1 ] || grep -q "Sanitizer" "$x11_dir/game.log"; then
            echo "FAIL (round $round): status $status"
            failures=$((failures + 1))
        fi
    fi
    [ "$failures" -eq 0 ] || sed 's/^/  game: /' "$x11_dir/game.log" | grep -v "^  game:     #" | head -20
    x11_server=""
    x11_stop
    [ "$failures" -eq 0 ] || exit 1
done
echo "ok: three times the display went and the game ended with status 1, cleanly"
