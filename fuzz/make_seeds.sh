#!/usr/bin/env bash
# Writes the starting corpus of each fuzz target into fuzz/seeds/<target>/.
# The picture seeds in fuzz_picture are every picture target's (run.sh hands
# them to all three); fuzz_picture_header and fuzz_picture_decode hold only
# what each adds. Every file is made here from nothing, small and
# reproducible (no dates, no dither noise, fixed Ogg serial numbers), so
# running it again gives the same bytes.
# Needs ImageMagick (convert), sox, oggenc and iconv.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
seeds="$here/seeds"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rm -rf "$seeds"
mkdir -p "$seeds/fuzz_picture" "$seeds/fuzz_picture_header" "$seeds/fuzz_picture_decode" \
         "$seeds/fuzz_sound" "$seeds/fuzz_text"

# ---- pictures: the game ships PNG (some with alpha) and JPEG ----------------
png_opts=(-strip -define png:exclude-chunks=date,time)
pic="$seeds/fuzz_picture"
# Translucent pixels: drawn opaque, a picture loaded from a file gets a twin.
convert -size 8x6 gradient:'rgba(255,0,0,0.2)-rgba(0,0,255,1)' "${png_opts[@]}" "PNG32:$pic/alpha.png"
# Opaque and palettised: the path where no second texture is made.
convert -size 5x3 xc:'#336699' -fill '#ffcc00' -draw 'point 2,1' "${png_opts[@]}" "PNG8:$pic/palette.png"
convert -size 7x5 gradient:white-black -interlace PNG "${png_opts[@]}" "PNG24:$pic/interlaced.png"
convert -size 9x7 gradient:yellow-blue -strip -quality 40 "JPEG:$pic/tiny.jpg"
convert -size 9x7 gradient:green-red -strip -quality 40 -interlace JPEG "JPEG:$pic/progressive.jpg"
convert -size 4x4 xc:gray50 -strip -colorspace Gray -quality 40 "JPEG:$pic/gray.jpg"

# What the header checks walk past: ancillary chunks before and after IDAT,
# a comment segment before the frame header, fill bytes before a marker; and
# what they refuse: a PNG cut inside its IDAT, a JPEG of 101 empty scans.
hdr="$seeds/fuzz_picture_header"
convert -size 5x3 xc:'#336699' -define png:exclude-chunks=date,time -set comment 'ハルモア' "PNG24:$hdr/chunks.png"
convert -size 9x7 gradient:yellow-blue -strip -set comment 'ハルモア' -quality 40 "JPEG:$hdr/comment.jpg"
{ printf '\xff\xd8\xff'; tail -c +3 "$pic/tiny.jpg"; } > "$hdr/fill_bytes.jpg"
head -c 60 "$pic/interlaced.png" > "$hdr/cut_in_idat.png"
{ printf '\xff\xd8'; for _ in $(seq 101); do printf '\xff\xda\x00\x02'; done; printf '\xff\xd9'; } > "$hdr/101_scans.jpg"

# Translucent in the two other ways a PNG can be (grey with alpha, a palette
# with a transparency chunk), so that the opaque twin is made from each kind
# of decoder output; and a picture whose last byte, after its end marker,
# has its file gone before the twin is made.
dec="$seeds/fuzz_picture_decode"
convert -size 6x6 gradient:'rgba(0,0,0,0)-rgba(255,255,255,1)' -colorspace Gray "${png_opts[@]}" "PNG:$dec/gray_alpha.png"
convert -size 6x4 xc:'rgba(255,0,0,0.5)' -fill blue -draw 'point 1,1' "${png_opts[@]}" "PNG8:$dec/palette_trns.png"
{ cat "$pic/alpha.png"; printf '\x03'; } > "$dec/file_gone.png"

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
