#!/bin/bash
# Every data file, once missing and once spoilt (cut short, then garbage):
# the real game still plays from start-up through the title, a select and a
# battle, ends cleanly, and says once on stderr which file it could not use.
# Also: no audio device, and the window closed during a load, a select and a
# battle.
#   fault_runs.sh SCRIPTED_GAME DATA_DIR REPLAY
set -u
game="$1"
data="$2"
replay="$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Runs the game in a fresh copy of the data; sets $status and $err.
run_case() {  # spoil-command (given the file path) or "", file, closing point
    rm -rf "$work/dat" "$work/run"
    cp -r "$data" "$work/dat"
    mkdir -p "$work/run"
    [ -n "$1" ] && "$1" "$work/dat/$2"
    err=$(cd "$work/run" && timeout 120 "$game" "$replay" $3 2>&1 >/dev/null)
    status=$?
}

missing() { rm -f "$1"; }
cut_short() { head -c 64 "$1" >"$1.part" && mv "$1.part" "$1"; }
garbage() { head -c 4096 /dev/urandom >"$1"; }

count=0
while IFS= read -r -d '' file; do
    rel=${file#"$data"/}
    for spoil in missing cut_short garbage; do
        run_case "$spoil" "$rel" ""
        count=$((count + 1))
        [ "$status" -eq 0 ] || fail "$rel $spoil: exit status $status"
        lines=$(printf '%s\n' "$err" | grep -c .)
        named=$(printf '%s\n' "$err" | grep -cF "$rel")
        if [ "$lines" -ne 1 ] || [ "$named" -ne 1 ]; then
            fail "$rel $spoil: expected one stderr line naming the file, got:"
            printf '%s\n' "$err" | sed 's/^/    /'
        fi
    done
done < <(find "$data" -type f ! -name '.*' -print0 | sort -z)

run_case "" "" ""
[ "$status" -eq 0 ] && [ -z "$err" ] || fail "whole data: status $status, stderr: $err"
SDL_AUDIODRIVER=no_such_device run_case "" "" ""
[ "$status" -eq 0 ] || fail "no audio device: status $status"
for point in load select battle; do
    run_case "" "" "$point"
    [ "$status" -eq 0 ] || fail "window closed during the $point: status $status"
done

echo "$count spoilt-data runs and 5 other runs, $failures failures"
[ "$failures" -eq 0 ]
