#!/usr/bin/env bash
# Figures of harmoa-relay under load on this machine: rooms of two desktop
# clients each (benchmarks/relay_load.cpp) sending the game's input message
# 60 times a second, on 127.0.0.1, a fresh relay for every room count. For
# each count: the forward latency (p50, p99, worst), what went missing or
# came wrong, the relay's CPU and peak memory and the load tool's own CPU.
# Then the most rooms that kept p99 under 10 ms with nothing lost, and the
# bandwidth one room takes, each way, as payload and on a wire.
#   relay_figures.sh RELAY LOAD [--short]
#     long:    100 250 500 1000 1500 2000 rooms, 10 s each after 2 s of
#              warmup, then halving the gap between the last count that held
#              and the first that did not
#     --short: 100 and 1000 rooms, 5 s each
# Prints `relay_NAME: VALUE` lines and the goal's `goal_...: held` or MISSED.
# The load tool shares the machine's cores with the relay, as it must on a
# two-core box: the goal holds for the two together.
set -u
relay=$1 load=$2
short=0
[ "${3:-}" = --short ] && short=1
work=$(mktemp -d)
relay_timeout=
stop_relay() {
    [ -n "$relay_timeout" ] || return 0
    kill "$relay_timeout" 2>/dev/null
    wait "$relay_timeout" 2>/dev/null
    relay_timeout=
}
trap 'stop_relay; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

if [ "$short" = 1 ]; then
    counts=(100 1000) seconds=5
else
    counts=(100 250 500 1000 1500 2000) seconds=10
fi
warmup=2
goal_rooms=1000 goal_p99_ms=10

# The relay and the load tool each on a core of its own when there are two:
# as the scheduler pleases, they share one now and then, and the same run
# gives the relay anywhere from 80 to 97% of a core. Pinned, the figures
# repeat, and the one at 100% is the one that ran out.
cpus=()
if command -v taskset >/dev/null; then
    allowed=$(awk '/^Cpus_allowed_list/{print $2}' /proc/self/status)
    for range in ${allowed//,/ }; do
        for ((c = ${range%-*}; c <= ${range#*-} && ${#cpus[@]} < 2; c++)); do cpus+=("$c"); done
    done
fi
pin_relay=() pin_load=()
if [ ${#cpus[@]} -ge 2 ]; then
    pin_relay=(taskset -c "${cpus[0]}") pin_load=(taskset -c "${cpus[1]}")
    echo "relay_cores: relay on CPU ${cpus[0]}, load tool on CPU ${cpus[1]}"
else
    echo "relay_cores: relay and load tool unpinned"
fi

# A fresh relay on 127.0.0.1 with its per-address caps raised: every client
# here comes from the one address. Sets relay_port and relay_pid.
start_relay() {
    : >"$work/relay.out"
    # The shell writes its own PID and becomes the relay (taskset, too,
    # becomes what it runs), so the PID the load tool reads /proc for is the
    # relay's, not timeout's.
    # shellcheck disable=SC2016
    timeout -k 5 600 "${pin_relay[@]}" sh -c 'echo $$ >"$0"; exec "$@"' "$work/relay.pid" "$relay" --bind 127.0.0.1 --port 0 \
        --max-conns-per-address 25000 --max-rooms-per-address 100000 --max-rooms 12000 --max-clients 25000 \
        --stats 3600 >"$work/relay.out" 2>"$work/relay.err" &
    relay_timeout=$!
    for _ in $(seq 100); do
        grep -q '^relay port ' "$work/relay.out" 2>/dev/null && break
        kill -0 "$relay_timeout" 2>/dev/null || break
        sleep 0.1
    done
    relay_port=$(awk '/^relay port /{print $3}' "$work/relay.out")
    relay_pid=$(cat "$work/relay.pid" 2>/dev/null)
    if [ -z "$relay_port" ] || [ -z "$relay_pid" ]; then
        echo "relay_figures: the relay did not start:" >&2
        tail -5 "$work/relay.err" >&2
        stop_relay
        return 1
    fi
}

# One load run of N rooms; leaves its figures in $work/N.out. Held when the
# tool finished, p99 is under the goal's bound, nothing was lost, out of
# order or changed, no client was closed or stuck, and the tool kept its
# 60 a second (a slot missed by a whole period means the box could not).
run() {
    local n=$1
    start_relay || return 1
    timeout -k 5 $((seconds + warmup + 120)) "${pin_load[@]}" "$load" --port "$relay_port" --rooms "$n" --seconds "$seconds" \
        --warmup "$warmup" --relay-pid "$relay_pid" >"$work/$n.out" 2>"$work/$n.err"
    local status=$?
    stop_relay
    sed "s/^/relay_${n}_rooms_/" "$work/$n.out"
    if [ "$status" != 0 ]; then
        echo "relay_${n}_rooms_failed: $(tail -1 "$work/$n.err")"
        echo MISSED >"$work/$n.held"
        return 0
    fi
    awk -v bound="$goal_p99_ms" '
        { v[$1] = $2 }
        END {
            why = ""
            due = v["clients:"] * v["rate_per_client:"]
            if (v["send_slots_missed:"] > 0)
                why = why sprintf(", the load tool sent only %d of the %d messages a second due", v["messages_per_second:"], due)
            if (v["latency_p99_ms:"] >= bound) why = why ", p99 over " bound " ms"
            if (v["drops:"] > 0) why = why ", messages lost or wrong"
            if (v["closed_by_relay:"] > 0) why = why ", clients closed"
            if (v["stalled_clients:"] > 0) why = why ", clients stuck"
            print why == "" ? "held" : "MISSED (" substr(why, 3) ")"
        }' "$work/$n.out" >"$work/$n.held"
}
held() { [ "$(cat "$work/$1.held" 2>/dev/null)" = held ]; }
value() { awk -v k="$2:" '$1 == k {print $2}' "$work/$1.out"; }

# Without a relay there is nothing to measure, and the goal is not met.
give_up() {
    echo "goal_relay_${goal_rooms}_rooms_p99_under_${goal_p99_ms}ms_no_drops: MISSED (the relay did not start)"
    exit 1
}

tried=()
for n in "${counts[@]}"; do
    run "$n" || give_up
    tried+=("$n")
done

# The most rooms that held, counting up from the fewest until one did not;
# in the long form, the gap to the first that did not is halved a few times.
best=0 worst=0
for n in "${counts[@]}"; do
    if held "$n"; then best=$n; else worst=$n; break; fi
done
if [ "$short" = 0 ] && [ "$worst" != 0 ]; then
    for _ in 1 2 3; do
        mid=$(((best + worst) / 2 / 50 * 50))
        if [ "$mid" -le "$best" ] || [ "$mid" -ge "$worst" ]; then break; fi
        run "$mid" || give_up
        tried+=("$mid")
        if held "$mid"; then best=$mid; else worst=$mid; fi
    done
fi

for n in $(printf '%s\n' "${tried[@]}" | sort -n); do
    echo "relay_summary_${n}_rooms: p50 $(value "$n" latency_p50_ms) ms, p99 $(value "$n" latency_p99_ms) ms," \
        "max $(value "$n" latency_max_ms) ms, drops $(value "$n" drops), relay CPU $(value "$n" relay_cpu_percent)%," \
        "relay RSS $(value "$n" relay_rss_peak_kb) kB, load tool CPU $(value "$n" load_cpu_percent)%," \
        "machine $(value "$n" machine_cpu_busy_percent)% of $(($(value "$n" machine_cores) * 100))%:" \
        "$(cat "$work/$n.held")"
done
if [ "$worst" = 0 ]; then
    echo "relay_most_rooms_p99_under_${goal_p99_ms}ms_no_drops: $best or more (the most tried)"
else
    echo "relay_most_rooms_p99_under_${goal_p99_ms}ms_no_drops: $best (not at $worst)"
fi

# One room's bandwidth each way (one player's messages to the other): the
# game's bytes, then on a wire with Ethernet (14), IPv4 (20) and TCP with
# timestamps (32) headers on every segment, pure acknowledgements counted
# as loopback showed them. The relay carries each way twice, in and out.
n=${counts[0]}
awk -v rate="$(value "$n" rate_per_client)" -v size="$(value "$n" message_bytes)" \
    -v segments="$(value "$n" tcp_segments_per_message_hop)" 'BEGIN {
    if (segments == "") segments = 1
    payload = rate * size
    wire = rate * (size + 66 * segments)
    printf "relay_room_bytes_per_s_each_way_payload: %d (%d messages of %d bytes)\n", payload, rate, size
    printf "relay_room_bytes_per_s_each_way_wire: %d (%.3f TCP segments a message)\n", wire, segments
    printf "relay_mbit_per_s_each_direction_at_the_relay_per_1000_rooms: %.1f\n", wire * 2 * 1000 * 8 / 1e6
}'

if held "$goal_rooms"; then result=held; else result=MISSED; fi
echo "goal_relay_${goal_rooms}_rooms_p99_under_${goal_p99_ms}ms_no_drops: $result"
