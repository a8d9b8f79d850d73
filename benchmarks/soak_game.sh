#!/usr/bin/env bash
# The real game left alone, as a player who walked away would leave it: on
# the title, or in the first arcade battle (Z on the title), in a window on
# a private Xvfb, with SDL's disk audio driver (the mix written to a file,
# as a recording would) or its dummy driver. The sound device's callback,
# the mixer's decode-ahead thread and the game's own run all the while.
# At the end the game is asked to close (SIGTERM, which SDL makes a quit),
# so its shutdown is part of the run.
#
#   soak_game.sh [--build release|malloc-check|asan|tsan] [--scene title|battle]
#                [--audio disk|dummy] [--seconds N] [--name NAME]
#
#   release       build/bench (as ./bench builds it), glibc's heap as shipped
#   malloc-check  the same program on glibc's checking heap (MALLOC_CHECK_=3,
#                 with libc_malloc_debug preloaded, which glibc 2.34 on needs)
#                 and MALLOC_PERTURB_ (freed and fresh memory filled with a
#                 byte, random unless MALLOC_PERTURB_ is set)
#   asan          build/soak-asan, AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan          build/soak-tsan, ThreadSanitizer
#
# Prints `NAME_...: value` lines: the seconds it ran, the seconds of sound
# the device took (disk audio), the CPU seconds the game used, sanitizer
# reports, and a goal line, held when the game lived to the end, ended
# cleanly when asked and no sanitizer spoke. A death or report prints its
# status, signal and the tail of the game's stderr. Defaults: release,
# battle, disk audio, 60 seconds. The game's output is kept in
# build/soak-logs/NAME.log.
set -uo pipefail
# Read whole before it starts: bash reads a script as it runs, and a soak
# lasts long enough for the file to be edited under it.
{
root=$(cd "$(dirname "$0")/.." && pwd)

build=release
scene=battle
audio=disk
seconds=60
name=""
while [ $# -gt 0 ]; do
    case $1 in
        --build) build=$2; shift 2 ;;
        --scene) scene=$2; shift 2 ;;
        --audio) audio=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        --name) name=$2; shift 2 ;;
        *) echo "soak_game.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
case $build in release | malloc-check | asan | tsan) ;; *) echo "soak_game.sh: --build release|malloc-check|asan|tsan" >&2; exit 2 ;; esac
case $scene in title | battle) ;; *) echo "soak_game.sh: --scene title|battle" >&2; exit 2 ;; esac
case $audio in disk | dummy) ;; *) echo "soak_game.sh: --audio disk|dummy" >&2; exit 2 ;; esac
name=${name:-soak_${build//-/_}_${scene}_${audio}}

# The variant's program, built when it is missing or out of date.
case $build in
    release | malloc-check) dir=$root/build/bench; options=(-DCMAKE_BUILD_TYPE=Release) ;;
    asan) dir=$root/build/soak-asan; options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DHARMOA_SANITIZE=ON -DHARMOA_TESTS=OFF) ;;
    tsan) dir=$root/build/soak-tsan; options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DHARMOA_TSAN=ON -DHARMOA_TESTS=OFF) ;;
esac
if [ -z "${HARMOA_SOAK_NO_BUILD:-}" ]; then
    cmake -S "$root" -B "$dir" "${options[@]}" >/dev/null || exit 1
    cmake --build "$dir" -j2 --target harmoa >/dev/null || exit 1
fi
game=$dir/harmoa

. "$root/tests/support/x11_session.sh"
logs=$root/build/soak-logs
mkdir -p "$logs"
log=$logs/$name.log
work=$(mktemp -d)
trap 'x11_stop; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# What each variant sets in the game's environment.
game_env=(SDL_AUDIODRIVER="$audio" SDL_DISKAUDIOFILE="$work/mix.raw")
case $build in
    malloc-check)
        game_env+=(LD_PRELOAD=/lib/x86_64-linux-gnu/libc_malloc_debug.so.0 MALLOC_CHECK_=3
                   MALLOC_PERTURB_="${MALLOC_PERTURB_:-$((RANDOM % 255 + 1))}") ;;
    asan)
        # Leaks are not what this looks for, and the X and GL libraries
        # keep some to the end.
        game_env+=(ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
                   UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}") ;;
    tsan)
        # Every race reported, the game going on after each; 66 at exit
        # says there were some. Mesa's rasteriser is left out (see the file).
        game_env+=(TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=0:exitcode=66:second_deadlock_stack=1:suppressions=$root/benchmarks/soak_tsan.supp}") ;;
esac
echo "$name: ${game_env[*]}" >&2

x11_start 800x600x24 || exit 1
unset SDL_VIDEODRIVER
# The game reads ../dat: it runs in build/, as ./play starts it.
(cd "$root/build" && exec env "${game_env[@]}" "$game") >"$log" 2>&1 &
game_pid=$!
started=$SECONDS
x11_await_window "$game_pid" "$log" || exit 1
x11_await_title || exit 1

if [ "$scene" = battle ]; then
    # Z on the title's first line starts the arcade; its first battle is
    # in when the picture is far from the title's (the battle's background
    # covers it).
    x11_shot "$work/title.png"
    xdotool windowfocus "$x11_window" 2>/dev/null || true
    xdotool key --window "$x11_window" z
    in_battle() {
        x11_shot "$work/now.png" || return 1
        [ "$(x11_differ "$work/title.png" "$work/now.png")" -gt 150000 ] 2>/dev/null
    }
    x11_until "the arcade's first battle did not show" in_battle || exit 1
    cp "$work/now.png" "$logs/$name.png"
fi

# The disk driver writes the mix on and on; the file is emptied now and
# then, and its size (where the next write lands) stays the bytes written.
cpu_seconds() { awk -v hz="$(getconf CLK_TCK)" '{printf "%.1f", ($14 + $15) / hz}' "/proc/$1/stat" 2>/dev/null; }
soak_start=$SECONDS
died=""
while [ $((SECONDS - soak_start)) -lt "$seconds" ]; do
    sleep 1
    if ! kill -0 "$game_pid" 2>/dev/null; then
        died=$((SECONDS - soak_start))
        break
    fi
    [ -f "$work/mix.raw" ] && truncate -s 0 "$work/mix.raw" 2>/dev/null
    cpu=$(cpu_seconds "$game_pid")
done
ran=$((SECONDS - soak_start))
sound_bytes=$(stat -c %s "$work/mix.raw" 2>/dev/null || echo 0)

status=0
if [ -z "$died" ]; then
    # Asked to close as a window manager would; a game that does not end
    # within a minute is stuck, and is killed.
    kill -TERM "$game_pid" 2>/dev/null
    for _ in $(seq 600); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$game_pid" 2>/dev/null; then
        kill -KILL "$game_pid" 2>/dev/null
        wait "$game_pid" 2>/dev/null
        status=stuck
    else
        wait "$game_pid" 2>/dev/null
        status=$?
    fi
else
    wait "$game_pid" 2>/dev/null
    status=$?
fi
game_pid=""

reports=$(grep -cE '^(WARNING: ThreadSanitizer|==[0-9]+==ERROR: AddressSanitizer|SUMMARY: UndefinedBehaviorSanitizer)|runtime error:|(free|malloc|realloc|double free|corrupted)[^:]*\(\)|malloc\(\): |free\(\): ' "$log")

describe() {
    case $1 in
        stuck) echo "did not end within a minute of SIGTERM; killed" ;;
        0) echo "status 0" ;;
        *) if [ "$1" -gt 128 ]; then echo "status $1, signal $(kill -l $(($1 - 128)))"; else echo "status $1"; fi ;;
    esac
}

echo "${name}_seconds: $ran"
echo "${name}_total_seconds: $((SECONDS - started))"
[ "$audio" = disk ] && awk -v b="$sound_bytes" -v n="$name" 'BEGIN{printf "%s_sound_seconds: %.1f\n", n, b / (44100 * 4)}'
echo "${name}_cpu_seconds: ${cpu:-0}"
echo "${name}_sanitizer_reports: $reports"
if [ -n "$died" ]; then
    echo "${name}_outcome: died after $died s ($(describe "$status"))"
else
    echo "${name}_outcome: alive for $ran s, then closed ($(describe "$status"))"
fi
if [ -n "$died" ] || [ "$status" != 0 ] || [ "$reports" -gt 0 ]; then
    echo "${name}: the game's stderr ends (all of it in $log):"
    tail -n 40 "$log" | sed 's/^/  /'
    echo "goal_${name}_alive: MISSED"
    exit 1
fi
echo "goal_${name}_alive: held"
exit 0
}
