#!/usr/bin/env bash
# Builds the fuzz targets into build/fuzz and runs each one, one after the
# other in a single process, over its seeds and its saved regressions.
# Exits non-zero when any target crashes, leaks, hangs or trips a sanitizer.
#
#   fuzz_picture_header  a picture file's signature, claimed size, PNG chunk
#                        lengths and JPEG scan count, as the kit checks them
#                        before any decoder sees the bytes; nothing is decoded
#   fuzz_picture_decode  the bytes decoded from memory and from a file, and
#                        decoded again into the opaque twin a translucent
#                        picture from a file gets when drawn opaque
#   fuzz_picture         the bytes decoded and drawn every way the game draws
#                        a picture; drawing is slow, so it gets a tenth of the
#                        budget
#   fuzz_sound           WAV and Ogg Vorbis through the mixer
#   fuzz_text            CP932 text through formatting and drawing
#   fuzz_net_messages    bytes from the network through the online messages'
#                        decoder and into a lockstep session
#   fuzz_replay_script   a replay or session record, read and written again
#   fuzz_relay_messages  connections, bytes and time through harmoa-relay's
#                        rooms and limits on a fake clock
#
# The picture targets share the seeds and regressions in fuzz_picture's
# folders, on top of their own.
#
#   fuzz/run.sh          20000 inputs per target
#   fuzz/run.sh 1000000  that many inputs per target
#   fuzz/run.sh 300s     about five minutes per target
#   fuzz/run.sh 1000000 fuzz_picture_decode fuzz_sound   only those targets
#
# The mutations follow a fixed seed, so a run (CI's short one above all)
# meets the same inputs each time and cannot fail by chance on a fault it
# did not meet before; HARMOA_FUZZ_SEED=N takes another path, 0 a random one.
#
# New corpus entries go to a temporary folder, never into the repository;
# crash inputs go to build/fuzz/artifacts/<target>/ and the full output of
# each run to build/fuzz/logs/<target>.log.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build="$root/build/fuzz"

all_targets=(fuzz_picture_header fuzz_picture_decode fuzz_picture fuzz_sound fuzz_text fuzz_net_messages fuzz_replay_script
  fuzz_relay_messages)
usage="usage: $0 [runs | seconds followed by s] [target...]"
budget=${1:-20000}
case "$budget" in
  *[!0-9]*s | s) echo "$usage" >&2; exit 2 ;;
  *s) unit=s; amount=${budget%s} ;;
  *[!0-9]* | '') echo "$usage" >&2; exit 2 ;;
  *) unit=; amount=$budget ;;
esac
shift $(($# > 0))
targets=("$@")
((${#targets[@]})) || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $t "* ]] || { echo "$usage; targets: ${all_targets[*]}" >&2; exit 2; }
done

# The limit libFuzzer is given for one target.
limit_for() {
  local n=$amount
  # Every input the drawing target keeps is drawn a dozen ways on the
  # software renderer, at a few hundred inputs a second; its decoding is
  # fuzzed at full length by fuzz_picture_decode, so a tenth will do.
  if [ "$1" = fuzz_picture ]; then n=$(( (n + 9) / 10 )); fi
  if [ -n "$unit" ]; then echo "-max_total_time=$n"; else echo "-runs=$n"; fi
}

# ---- what the build needs ----------------------------------------------------
. "$root/platform/deps.sh"
# shellcheck disable=SC2086
harmoa_install $HARMOA_BUILD_PACKAGES $HARMOA_FUZZ_PACKAGES

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

# ---- the runs ------------------------------------------------------------------
# No display or sound card is needed: the kit accepts SDL's dummy drivers
# when they are asked for by name.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# Allocation stacks are walked in full: SDL and libvorbisfile are built
# without frame pointers, and the quick walk stops inside them, so a leak's
# report would never reach the kit's own frames and the suppression could not
# match. Eight frames deep is enough for both and keeps the cost down.
# A request too big to ever succeed (a picture header may claim any size)
# gets null, as it would from glibc, instead of stopping the run; anything
# large but possible is still caught by libFuzzer's own limit.
# Options already in the environment come after these, so they win.
asan="fast_unwind_on_malloc=0:malloc_context_size=8:allocator_may_return_null=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
lsan="suppressions=$here/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
ubsan="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# fuzz_picture_decode writes each input to a file there; a run that stops on
# a crash cannot remove it itself.
export TMPDIR="$work"
mkdir -p "$build/logs"

failed=()
for target in "${targets[@]}"; do
  inputs=()
  case "$target" in
    fuzz_picture_*) inputs+=("$here/seeds/fuzz_picture" "$here/regressions/fuzz_picture") ;;
  esac
  for d in "$here/seeds/$target" "$here/regressions/$target"; do
    [ -d "$d" ] && inputs+=("$d")
  done
  limit=$(limit_for "$target")
  rm -rf "$build/artifacts/$target"
  mkdir -p "$work/$target" "$build/artifacts/$target"
  log="$build/logs/$target.log"
  # The kit points stderr at /dev/null while a decoder runs, so sanitizer
  # reports go to files of their own (one per process, .<pid> appended).
  reports="$build/logs/$target.sanitizer"
  rm -f "$reports".*
  export ASAN_OPTIONS="$asan:log_path=$reports"
  export LSAN_OPTIONS="$lsan"
  export UBSAN_OPTIONS="$ubsan:log_path=$reports"
  echo "fuzz: $target ($limit)"
  # Any single input is done in well under a second; 25 s means a hang
  # (a PNG chunk claiming gigabytes once kept libpng busy for minutes,
  # which the kit now refuses from the chunk lengths). No one allocation
  # the kit makes for a picture it accepts comes near 512 MB (even the
  # game's own 2048 x 2048 limit is 16 MB of ARGB; the fuzz build's 512 x 512
  # is 1 MB), so one that does is a decoder trusting a header.
  if "$build/$target" "$limit" -seed="${HARMOA_FUZZ_SEED:-1}" -timeout=25 -rss_limit_mb=2048 -malloc_limit_mb=512 -print_final_stats=1 \
       -artifact_prefix="$build/artifacts/$target/" "$work/$target" "${inputs[@]}" >"$log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::average_exec_per_sec)' "$log" | sed 's/^/  /'
  else
    failed+=("$target")
    # The decoders' one-line complaints about bad input are noise here.
    grep -v '^harmoa: ' "$log" | tail -n 40 | sed 's/^/  /'
    for r in "$reports".*; do
      if [ -e "$r" ]; then sed 's/^/  /' "$r"; fi
    done
    echo "fuzz: $target FAILED; inputs kept: $(ls "$build/artifacts/$target/" | tr '\n' ' ')"
    echo "fuzz:   under $build/artifacts/$target/, full output in $log"
  fi
done

if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
echo "fuzz: all targets passed"
