#!/usr/bin/env bash
# The kit's digest of each frame, on the real backend: the same game played
# twice gives the same digest on every frame (nothing the machine decides
# gets in), another game gives others, and within a game the frames differ
# as the picture does. Two machines playing online compare exactly these.
#   frame_digests.sh SCRIPTED_GAME DAT REPLAY OTHER_REPLAY
set -u
game=$1 dat=$2 replay=$3 other=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/run"
ln -s "$dat" "$work/dat"
cd "$work/run" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
"$game" "$replay" digests >"$work/a" || fail "the first run ended with $?"
"$game" "$replay" digests >"$work/b" || fail "the second run ended with $?"
"$game" "$other" digests >"$work/c" || fail "the other game ended with $?"
frames=$(wc -l <"$work/a")
[ "$frames" -gt 100 ] || fail "only $frames frames"
cmp -s "$work/a" "$work/b" || { diff "$work/a" "$work/b" | head -5; fail "the same game gave other digests"; }
distinct=$(cut -d' ' -f2 "$work/a" | sort -u | wc -l)
[ "$distinct" -gt $((frames / 20)) ] || fail "only $distinct different digests in $frames frames"
draws=$(tail -1 "$work/a" | cut -d' ' -f3)
[ "$draws" -gt 0 ] || fail "no dice drawn in a whole game"
same=$(paste -d' ' "$work/a" "$work/c" | awk '$2 == $5' | wc -l)
[ "$same" -lt "$frames" ] || fail "another game gave the same digests"
echo "ok: $frames frames, $distinct different digests, $draws dice drawn; the same again on a second run"
