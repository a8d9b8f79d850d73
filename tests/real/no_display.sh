#!/bin/sh
# The game started with no display must end at once with status -1 (255)
# and say why in one line.
game="$1"
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 "$game" 2>&1 >/dev/null)
status=$?
lines=$(printf '%s\n' "$err" | grep -c .)
[ "$status" -eq 255 ] || { echo "exit status $status, expected 255"; exit 1; }
[ "$lines" -eq 1 ] || { echo "expected one line on stderr, got $lines:"; printf '%s\n' "$err"; exit 1; }
printf '%s\n' "$err" | grep -q 'no display' || { echo "unclear message: $err"; exit 1; }
echo "ok: $err"
