#!/usr/bin/env bash
# A whole game between two people online: two real game processes on
# 127.0.0.1 (SDL's dummy drivers), each playing its side from a script, the
# link through a proxy of the test's own (lag_proxy.py) that delays, holds
# and cuts it. Checks that the game online is the game the scripts were
# recorded from, that both sides saw the same frames, and that each side's
# session record plays back offline to the same digests.
#   online_versus.sh ONLINE_SCRIPTED DAT REPLAYS CASE
# CASE: direct       no delay: the whole game
#       lag          50 ms each way, 20 ms jitter, the link held 2 s: the
#                    whole game
#       cut          250 ms each way, 50 ms jitter, the link cut in the
#                    battle: both sides go on alone
#       relay        through harmoa-relay (RELAY), the host making a room and
#                    the guest joining it by its code: the whole game
set -u
driver=$1 dat=$2 replays=$3 case=$4 relay=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/run"
ln -s "$dat" "$work/dat"
cd "$work/run" || exit 1
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
fail() {
    echo "FAIL ($case): $*"
    for f in "$work"/*.out "$work"/*.err; do [ -s "$f" ] && tail -5 "$f" | sed "s|^|  $(basename "$f"): |"; done
    exit 1
}
# Waits up to $3 s (20 unless given) for a line matching $2 in file $1.
await() {
    for _ in $(seq $((${3:-20} * 10))); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
    return 1
}
syncs() { grep '^sync ' "$1"; }
frames_of() { awk '/^frames /{print $2}' "$1"; }

proxy_args=()
case $case in
direct | relay) ;;
lag) proxy_args=(--delay 50 --jitter 20 --seed 7 --hold-at 8 --hold-for 2) ;;
cut) proxy_args=(--delay 250 --jitter 50 --seed 11 --cut-at 20) ;;
*) fail "no such case" ;;
esac

if [ "$case" = relay ]; then
    # Both players reach the relay; neither listens for the other. The
    # scripted games run unpaced, many times faster than players' 60 frames
    # a second, so the relay's rate per client is raised to let them.
    timeout 200 "$relay" --port 0 --bind 127.0.0.1 --rate 100000 --burst 100000 >"$work/relay.out" 2>"$work/relay.err" &
    pids+=($!)
    await "$work/relay.out" '^relay port [0-9]' || fail "the relay did not listen"
    read -r _ _ relay_port <"$work/relay.out"
    timeout 200 "$driver" "$replays/online_host.replay" --relay "127.0.0.1:$relay_port" --record "$work/host.replay" \
        --verbose >"$work/host.out" 2>"$work/host.err" &
    host=$!
    pids+=($host)
    await "$work/host.out" '^relay code [A-Z2-9]\{6\}$' || fail "the host printed no room code"
    read -r _ _ code <"$work/host.out"
    join=(--relay "127.0.0.1:$relay_port" "$code")
else
    timeout 200 "$driver" "$replays/online_host.replay" --host 0 --record "$work/host.replay" --verbose \
        >"$work/host.out" 2>"$work/host.err" &
    host=$!
    pids+=($host)
    await "$work/host.out" '^host port [0-9]* code ' || fail "the host printed no port and code"
    read -r _ _ port _ code <"$work/host.out"
    timeout 200 python3 "$here/lag_proxy.py" --target "$port" "${proxy_args[@]}" >"$work/proxy.out" 2>"$work/proxy.err" &
    pids+=($!)
    await "$work/proxy.out" '^proxy port ' || fail "the proxy did not listen"
    read -r _ _ proxy_port <"$work/proxy.out"
    join=(--join "127.0.0.1:$proxy_port" "$code")
fi
started=$(date +%s%N)
timeout 200 "$driver" "$replays/online_guest.replay" "${join[@]}" \
    --record "$work/guest.replay" --verbose >"$work/guest.out" 2>"$work/guest.err" &
guest=$!
pids+=($guest)
await "$work/guest.out" '^online delay' 30 || fail "the guest was not welcomed"
delay=$(awk '/^online delay/{print $3}' "$work/host.out")
rtt=$(awk '/^online delay/{print $7}' "$work/host.out")

if [ "$case" = cut ]; then
    # Both hear the link go and play on, each from its own keys.
    await "$work/host.err" "online play ended" 60 || fail "the host did not notice the cut"
    await "$work/guest.err" "online play ended" 60 || fail "the guest did not notice the cut"
    sleep 2
    kill -0 "$host" 2>/dev/null || fail "the host stopped after the cut"
    kill -0 "$guest" 2>/dev/null || fail "the guest stopped after the cut"
    # Closing the window ends each as a player would.
    kill "$host" "$guest"
fi
wait "$host"
host_status=$?
wait "$guest"
guest_status=$?
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
[ "$host_status" -eq 0 ] || fail "the host ended with $host_status"
[ "$guest_status" -eq 0 ] || fail "the guest ended with $guest_status"
for side in host guest; do
    [ -s "$work/$side.replay" ] || fail "the $side wrote no session record"
    out=$("$driver" - --replay "$work/$side.replay") || fail "the $side's record played back otherwise: $out"
done

recorded=$(frames_of "$replays/online_host.replay")
if [ "$case" = cut ]; then
    # Each side says the link went, not that its peer left.
    for side in host guest; do
        grep -Eq "online play ended: (the link broke|the peer closed the link)" "$work/$side.err" ||
            fail "the $side gave another reason: $(grep 'online play ended' "$work/$side.err")"
    done
    # Up to the cut the two games were one: every frame both ran together
    # is alike (the digest of a frame travels with the keys D frames on, so
    # the last D of them may not have been compared before the cut).
    together=$(awk '/^online frames/{print $11}' "$work/host.out" "$work/guest.out" | sort -n | head -n 1)
    [ "$together" -gt 300 ] || fail "only $together frames together, though the link was cut 20 s in"
    cmp -s <(syncs "$work/host.replay" | head -n "$together") <(syncs "$work/guest.replay" | head -n "$together") ||
        fail "the frames before the cut differ"
    echo "ok (cut): delay $delay frames (round trip $rtt ms); $together frames together, alike on both sides; after the cut both went on alone and closed with status 0; each record plays back to its digests"
    exit 0
fi

for side in host guest; do
    [ "$(frames_of "$work/$side.replay")" = "$recorded" ] || fail "the $side's game took $(frames_of "$work/$side.replay") frames, the script's $recorded"
    grep -q '^quits' "$work/$side.replay" || fail "the $side's game did not end by itself"
done
cmp -s <(syncs "$work/host.replay") <(syncs "$work/guest.replay") ||
    fail "the two sides' frames differ: $(diff <(syncs "$work/host.replay") <(syncs "$work/guest.replay") | head -2)"
grep -q "online play ended" "$work/host.err" "$work/guest.err" && fail "the session ended before the game did"
stalls=$(awk '/^online frames/{print $5, $8}' "$work/host.out")
if [ "$case" = lag ]; then
    # The held link shows as one wait of about its length, and the game
    # carried on after it.
    longest=${stalls#* }
    [ "$longest" -ge 1500 ] || fail "the longest wait was $longest ms though the link was held for 2 s"
fi
if [ "$case" = relay ]; then
    # The relay kept no code of a live room in its log.
    grep -q "$code" "$work/relay.err" && fail "the relay's log shows the room's code"
fi
echo "ok ($case): delay $delay frames (round trip $rtt ms); $recorded frames alike on both sides and in both records' playback; $elapsed_ms ms; host stalled frames and longest wait: $stalls; $(grep -s '^proxy:' "$work/proxy.out")"
