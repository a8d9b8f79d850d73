#!/bin/sh
# With no audio device the game still starts, runs and ends cleanly: it is
# closed by SIGINT after a few seconds, which SDL turns into a window close.
game="$1"
cd "$(dirname "$0")/.." || exit 1
err=$(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=no_such_device timeout --preserve-status -s INT 3 "$game" 2>&1 >/dev/null)
status=$?
[ "$status" -eq 0 ] || { echo "exit status $status, expected 0"; printf '%s\n' "$err"; exit 1; }
printf '%s\n' "$err" | grep -q 'runs silently' || { echo "no word of the missing audio: $err"; exit 1; }
# ALSA with nothing to play on prints its own complaints before SDL gives
# up; the player sees the game's one line only.
alsa_conf=$(mktemp)
trap 'rm -f "$alsa_conf"' EXIT
printf '</usr/share/alsa/alsa.conf>\npcm.!default { type plug slave.pcm "no_such_pcm" }\n' >"$alsa_conf"
err=$(ALSA_CONFIG_PATH="$alsa_conf" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=alsa \
    timeout --preserve-status -s INT 3 "$game" 2>&1 >/dev/null)
status=$?
[ "$status" -eq 0 ] || { echo "ALSA: exit status $status, expected 0"; printf '%s\n' "$err"; exit 1; }
lines=$(printf '%s\n' "$err" | grep -c .)
[ "$lines" -eq 1 ] && printf '%s\n' "$err" | grep -q 'runs silently' ||
    { echo "ALSA: expected one line about the missing audio, got $lines:"; printf '%s\n' "$err"; exit 1; }
echo "ok"
