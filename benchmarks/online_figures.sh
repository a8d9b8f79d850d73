#!/usr/bin/env bash
# Figures of online play, two real games on 127.0.0.1 playing the committed
# online scripts (tests/replays/online_*.replay) through the tests' proxy:
#   the game's CPU per frame online (the host) against the same game played
#   back offline from its session record; the bytes each way per second of
#   play; the input delay and the time from starting --join to the first
#   shared frame, on loopback and at 250 ms each way; and, paced at 60
#   frames a second as players play, the frames that waited for the peer
#   per minute at 250 ms.
#   online_figures.sh ONLINE_SCRIPTED DAT REPLAYS
# Prints `online_NAME: VALUE` lines.
set -u
driver=$1 dat=$2 replays=$3
here=$(cd "$(dirname "$0")/../tests/net" && pwd)
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/run"
ln -s "$dat" "$work/dat"
cd "$work/run" || exit 1
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
frames=$(awk '/^frames /{print $2}' "$replays/online_host.replay")

await() {  # file pattern: up to 30 s
    for _ in $(seq 300); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
    echo "online_figures: no '$2' in $1" >&2
    return 1
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# One game: NAME, then the proxy's arguments. Leaves NAME.host.time (user
# and system seconds), NAME.host.out, NAME.guest.out, NAME.proxy.out and
# NAME.join_ms (from starting the guest to its first shared frame).
play() {
    local name=$1 port code proxy_port started
    shift
    /usr/bin/time -f '%U %S' -o "$work/$name.host.time" timeout 300 "$driver" "$replays/online_host.replay" \
        --host 0 --record "$work/$name.host.replay" --verbose >"$work/$name.host.out" 2>/dev/null &
    local host=$!
    await "$work/$name.host.out" '^host port' || return 1
    read -r _ _ port _ code <"$work/$name.host.out"
    timeout 300 python3 "$here/lag_proxy.py" --target "$port" "$@" >"$work/$name.proxy.out" 2>/dev/null &
    pids+=($!)
    await "$work/$name.proxy.out" '^proxy port' || return 1
    read -r _ _ proxy_port <"$work/$name.proxy.out"
    started=$(now_ms)
    timeout 300 "$driver" "$replays/online_guest.replay" --join "127.0.0.1:$proxy_port" "$code" \
        --record "$work/$name.guest.replay" --verbose >"$work/$name.guest.out" 2>/dev/null &
    local guest=$!
    await "$work/$name.guest.out" '^online delay' || return 1
    echo $(($(now_ms) - started)) >"$work/$name.join_ms"
    wait "$guest" "$host"
    await "$work/$name.proxy.out" '^proxy: ' || return 1
}
delay_of() { awk '/^online delay/{print $3}' "$work/$1.host.out"; }
cpu_ms_per_frame() { awk -v f="$frames" '{printf "%.3f", ($1 + $2) * 1000 / f}' "$1"; }

play loopback || exit 1
/usr/bin/time -f '%U %S' -o "$work/offline.time" "$driver" - --replay "$work/loopback.host.replay" >/dev/null
echo "online_cpu_ms_per_frame_online: $(cpu_ms_per_frame "$work/loopback.host.time")"
echo "online_cpu_ms_per_frame_offline: $(cpu_ms_per_frame "$work/offline.time")"
down=$(awk '/^proxy: /{print $7}' "$work/loopback.proxy.out")
up=$(awk '/^proxy: /{print $12}' "$work/loopback.proxy.out")
echo "online_bytes_per_s_host_to_guest: $((down * 60 / frames))"
echo "online_bytes_per_s_guest_to_host: $((up * 60 / frames))"
echo "online_delay_frames_loopback: $(delay_of loopback)"
echo "online_join_to_first_frame_ms_loopback: $(cat "$work/loopback.join_ms")"

export HARMOA_PACED=1
play lag250 --delay 250 --jitter 50 --seed 3 || exit 1
echo "online_delay_frames_250ms: $(delay_of lag250) (round trip $(awk '/^online delay/{print $7}' "$work/lag250.host.out") ms)"
echo "online_join_to_first_frame_ms_250ms: $(cat "$work/lag250.join_ms")"
# A frame that waited at all, and one that waited a frame's time or more
# (late on the screen), per minute of play, on each side.
for side in host guest; do
    stalled=$(awk '/^online frames/{print $5}' "$work/lag250.$side.out")
    late=$(awk '/^online frames/{print $13}' "$work/lag250.$side.out")
    longest=$(awk '/^online frames/{print $8}' "$work/lag250.$side.out")
    echo "online_stalled_frames_per_minute_250ms_$side: $(awk -v s="$stalled" -v f="$frames" 'BEGIN{printf "%.1f", s * 3600 / f}'), late $(awk -v s="$late" -v f="$frames" 'BEGIN{printf "%.1f", s * 3600 / f}') ($stalled and $late of $frames frames; longest wait $longest ms)"
done
