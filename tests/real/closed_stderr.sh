#!/usr/bin/env bash
# A game started from a launcher whose log reader went away, or stopped
# reading, plays on: its lines on stderr (no audio device, two data files
# missing) neither end it with SIGPIPE nor hold it in a write. Each run is
# closed after a few seconds by SIGINT, or SIGTERM for the one started in
# the background (where the shell has it ignore SIGINT), which SDL makes a
# window close; it must end with status 0.
#   closed_stderr.sh GAME DATA_DIR
set -u
game=$(realpath "$1")
data="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=no_such_device
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The data with the title's logo and an effect missing, so that lines come
# after the reader is gone as well as at the start.
cp -rs "$(cd "$data" && pwd)" "$work/dat"
rm "$work/dat/img/board/ハルモア.png" "$work/dat/se/サイコロ.wav"
mkdir "$work/run"
cd "$work/run" || exit 1

# The game for a few seconds, then SIGINT; never more than a few seconds
# beyond.
run_game() {
    timeout -k 10 --preserve-status -s INT 3 "$game"
}

# The reader closes at once, and after the first line.
for reader in true "head -n 1"; do
    status=$({ { run_game 2>&1 >/dev/null; echo $? >&3; } | $reader >/dev/null; } 3>&1)
    [ "$status" = 0 ] || fail "reader '$reader' gone: exit status $status (141 is SIGPIPE)"
done

# A reader that stays but never reads: the pipe is full before the game
# starts. A write that waited for room would hold the game's thread in the
# kernel's pipe_write (anon_pipe_write on newer kernels) until the reader
# went on, which this one never does.
mkfifo "$work/pipe"
exec 4<>"$work/pipe"
# Whole pages until the pipe takes no more (dd then fails on EAGAIN).
dd if=/dev/zero of=/dev/fd/4 bs=4096 count=1024 oflag=nonblock 2>/dev/null
"$game" 2>&4 >/dev/null &
pid=$!
held=0
for _ in $(seq 30); do
    sleep 0.1
    case $(cat "/proc/$pid/wchan" 2>/dev/null) in *pipe_write) held=$((held + 1)) ;; esac
done
kill -TERM "$pid"
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -KILL "$pid" 2>/dev/null
wait "$pid"
status=$?
exec 4<&-
[ "$held" -eq 0 ] || fail "full pipe: the game waited in a write to stderr ($held of 30 looks)"
[ "$status" -eq 0 ] || fail "full pipe: exit status $status"

[ "$failures" -eq 0 ] || exit 1
echo "ok"
