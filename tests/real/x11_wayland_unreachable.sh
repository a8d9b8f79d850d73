#!/usr/bin/env bash
# WAYLAND_DISPLAY set but no Wayland to reach (XDG_RUNTIME_DIR unset, as
# after su or in a bare session): libwayland says so itself on stderr before
# SDL tries X11. The player sees the kit's one line when neither display
# can be had, and nothing when the game plays on X11.
game="$1"
cd "$(dirname "$0")/.." || exit 1
. ./support/x11_session.sh
trap x11_stop EXIT
failures=0
export SDL_AUDIODRIVER=dummy WAYLAND_DISPLAY=wayland-harmoa-none
unset XDG_RUNTIME_DIR SDL_VIDEODRIVER

err=$(env -u DISPLAY timeout 20 "$game" 2>&1 >/dev/null)
status=$?
lines=$(printf '%s\n' "$err" | grep -c .)
if [ "$status" -ne 255 ] || [ "$lines" -ne 1 ] || ! printf '%s\n' "$err" | grep -q '^harmoa: cannot open the display'; then
    echo "FAIL: no display: status $status (expected 255), expected the kit's one line, got:"
    printf '%s\n' "$err" | sed 's/^/  /'
    failures=$((failures + 1))
fi

x11_start 800x600x24 || exit 1
# Under the sanitizers the end of this run must be as quiet: the system's
# D-Bus library, which SDL starts on X11, keeps what it allocated to the end
# (the game's own leaks are the other sanitizer tests' to find).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
err=$(timeout -s INT --preserve-status 4 "$game" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 0 ] || [ -n "$err" ]; then
    echo "FAIL: on X11: status $status (expected 0), expected no output, got:"
    printf '%s\n' "$err" | sed 's/^/  /'
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || exit 1
echo "ok"
