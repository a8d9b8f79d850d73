#!/usr/bin/env bash
# Writes the starting corpus of each fuzz target into fuzz/seeds/<target>/.
# Every file is made here from nothing, small and reproducible (no dates, no
# dither noise, fixed Ogg serial numbers), so running it again gives the same
# bytes.
# Needs ImageMagick (convert), sox, oggenc and iconv.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
seeds="$here/seeds"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rm -rf "$seeds"
mkdir -p "$seeds/fuzz_picture" "$seeds/fuzz_sound" "$seeds/fuzz_text"

# ---- pictures: the game ships PNG (some with alpha) and JPEG ----------------
png_opts=(-strip -define png:exclude-chunks=date,time)
pic="$seeds/fuzz_picture"
# Translucent pixels make the backend keep a surface for its opaque twin.
convert -size 8x6 gradient:'rgba(255,0,0,0.2)-rgba(0,0,255,1)' "${png_opts[@]}" "PNG32:$pic/alpha.png"
# Opaque and palettised: the path where no second texture is made.
convert -size 5x3 xc:'#336699' -fill '#ffcc00' -draw 'point 2,1' "${png_opts[@]}" "PNG8:$pic/palette.png"
convert -size 7x5 gradient:white-black -interlace PNG "${png_opts[@]}" "PNG24:$pic/interlaced.png"
convert -size 9x7 gradient:yellow-blue -strip -quality 40 "JPEG:$pic/tiny.jpg"
convert -size 9x7 gradient:green-red -strip -quality 40 -interlace JPEG "JPEG:$pic/progressive.jpg"
convert -size 4x4 xc:gray50 -strip -colorspace Gray -quality 40 "JPEG:$pic/gray.jpg"

# ---- sounds: WAV decoded into memory, Ogg Vorbis streamed --------------------
snd="$seeds/fuzz_sound"
# Already at the mixer's format: no conversion.
sox -R -n -r 44100 -c 2 -b 16 "$snd/stereo44k.wav" synth 0.004 sine 440
# 8-bit mono at a low rate goes through SDL's converter.
sox -R -n -r 11025 -c 1 -b 8 "$snd/mono11k_u8.wav" synth 0.01 square 300
sox -R -n -r 44100 -c 2 -b 16 "$work/a.wav" synth 0.02 sine 660
sox -R -n -r 22050 -c 1 -b 16 "$work/b.wav" synth 0.02 sine 220
oggenc -Q -q -1 -s 1 -o "$snd/stereo44k.ogg" "$work/a.wav"
# Not 44.1 kHz stereo: the streamed voice converts through an SDL audio stream.
oggenc -Q -q -1 -s 2 -o "$work/mono22k.ogg" "$work/b.wav"
# Two logical streams back to back (a chained Ogg) whose second link has
# another rate and channel count than the one the voice was set up for.
cat "$snd/stereo44k.ogg" "$work/mono22k.ogg" > "$snd/chained.ogg"

# ---- texts: CP932, as the game stores and formats them -----------------------
txt="$seeds/fuzz_text"
printf '%s' 'ハルモアの勝ち！' | iconv -f UTF-8 -t CP932 > "$txt/kanji.txt"
printf '%s' 'HP 12 / 30  ﾊﾙﾓｱ ①②' | iconv -f UTF-8 -t CP932 > "$txt/halfwidth_nec.txt"
printf '1P の番\n2P の番\n' | iconv -f UTF-8 -t CP932 > "$txt/two_lines.txt"
printf 'damage %%d x %%s %%5.2f %%%%' > "$txt/conversions.txt"
# A lead byte with no trail, a trail-less lead at the end, bytes CP932 lacks.
printf 'a\x81 b\xa0\xfd\xff c\x82' > "$txt/broken.txt"
