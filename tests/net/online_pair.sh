#!/usr/bin/env bash
# Two real games on this machine (127.0.0.1, SDL's dummy drivers), one
# hosting and one joining: the handshake, then lockstep from scene 0, every
# frame's digest checked by the other side (a difference would end the
# session with its line). A wrong code and a second guest are refused with
# the reason; the guest quitting leaves the host playing on alone.
#   online_pair.sh HARMOA DAT
set -u
game=$1 dat=$2
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/run"
ln -s "$dat" "$work/dat"
cd "$work/run" || exit 1
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
fail() {
    echo "FAIL: $*"
    for f in "$work"/*.out "$work"/*.err; do [ -s "$f" ] && sed "s|^|  $(basename "$f"): |" "$f"; done
    exit 1
}
# Waits up to 20 s for a line matching $2 in file $1.
await() {
    for _ in $(seq 200); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
    return 1
}

timeout 60 "$game" --host 0 --verbose >"$work/host.out" 2>"$work/host.err" &
pids+=($!)
host=$!
await "$work/host.out" '^host port [0-9]* code [A-Z2-9]\{6\}$' || fail "the host printed no port and code"
read -r _ _ port _ code <"$work/host.out"

# A stranger with the wrong code hears why, and the host waits on.
wrong=AAAAAA
[ "$code" = "$wrong" ] && wrong=BBBBBB
timeout 20 "$game" --join "127.0.0.1:$port" "$wrong" >"$work/wrong.out" 2>"$work/wrong.err"
status=$?
[ "$status" -eq 1 ] || fail "a guest with the wrong code ended with $status"
grep -q "the host refused: wrong session code" "$work/wrong.err" || fail "the wrong code was not said"
await "$work/host.err" "refused a guest: wrong session code" || fail "the host did not say it refused a guest"

timeout 60 "$game" --join "127.0.0.1:$port" "$code" --verbose >"$work/guest.out" 2>"$work/guest.err" &
pids+=($!)
guest=$!
await "$work/guest.out" '^online delay [0-9]* frames' || fail "the guest was not welcomed"
await "$work/host.out" '^online delay [0-9]* frames round trip [0-9]* ms' || fail "the host did not start the game"
delay=$(awk '/^online delay/{print $3}' "$work/guest.out")
[ "$delay" = "$(awk '/^online delay/{print $3}' "$work/host.out")" ] || fail "the two sides disagree on the delay"
[ "$delay" -ge 2 ] || fail "a delay of $delay frames"

# A second guest, with the right code, is told the host has one.
timeout 20 "$game" --join "[::1]:$port" "$code" >"$work/second.out" 2>"$work/second.err" ||
    timeout 20 "$game" --join "127.0.0.1:$port" "$code" >"$work/second.out" 2>"$work/second.err"
grep -q "the host already has a guest" "$work/second.err" || fail "a second guest was not refused"

# Five seconds of lockstep: neither side may end the session.
sleep 5
kill -0 "$host" 2>/dev/null || fail "the host ended"
kill -0 "$guest" 2>/dev/null || fail "the guest ended"
grep -q "online play ended" "$work/host.err" "$work/guest.err" && fail "the session ended while both played"

# The guest closes its window: the host hears it and plays on alone.
kill "$guest"
wait "$guest"
await "$work/host.err" "online play ended: the other player left" || fail "the host did not hear the guest leave"
sleep 1
kill -0 "$host" 2>/dev/null || fail "the host ended with its guest"
echo "ok: delay $delay frames; wrong code and second guest refused; 5 s in lockstep; the host plays on after its guest left"
