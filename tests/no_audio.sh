#!/bin/sh
# With no audio device the game still starts, runs and ends cleanly: it is
# closed by SIGINT after a few seconds, which SDL turns into a window close.
game="$1"
cd "$(dirname "$0")" || exit 1
err=$(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=no_such_device timeout --preserve-status -s INT 3 "$game" 2>&1 >/dev/null)
status=$?
[ "$status" -eq 0 ] || { echo "exit status $status, expected 0"; printf '%s\n' "$err"; exit 1; }
printf '%s\n' "$err" | grep -q 'runs silently' || { echo "no word of the missing audio: $err"; exit 1; }
echo "ok"
