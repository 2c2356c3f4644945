#!/usr/bin/env bash
# Lays a folder of the files a jukebox meets on a neglected card, between two good tracks, so
# that a test (or a person on the demo disk) plays them in a row and hears the jukebox survive:
#   01GOOD.MP3   3 s of a chord, 128 kbit/s, 44.1 kHz (the folder's normal files)
#   02GARBGE.MP3 bytes from a seeded noise source: no frame anywhere
#   03EMPTY.MP3  nothing at all
#   04TRUNC.MP3  a good track cut in the middle of a frame
#   05BIGTAG.MP3 a good track behind a 10 MB ID3v2 tag (mostly padding)
#   06FREE.MP3   a free-format stream (bitrate index 0) at 400 kbit/s
#   07RATE22.MP3 a 22.05 kHz MPEG-2 stream among the 44.1 kHz files
#   08GOOD.MP3   another good track: it must play after all of the above
# Everything is made here from sox and Debian's lame, so the repository holds no big files.
#   tools/make_bad_mp3s.sh DIR     (BIGTAG_BYTES=N makes the tag N bytes long instead)
set -euo pipefail
out=${1:?usage: make_bad_mp3s.sh DIR}
tag_bytes=${BIGTAG_BYTES:-10485760}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

sox -R -n -r 44100 -c 2 -b 16 "$tmp/chord.wav" synth 3 sine 440 sine 660 gain -6
sox -R -n -r 44100 -c 2 -b 16 "$tmp/low.wav" synth 3 sine 330 sine 495 gain -6
enc() { lame --quiet --nohist --noreplaygain "$@"; }

enc -b 128 -m j "$tmp/chord.wav" "$out/01GOOD.MP3"
# -R: sox's repeatable random numbers, so every build lays the same garbage. 48 s of it (384 KB):
# the decoder races through what it is fed, and the watchdog judges the rate only once two rings
# of the file are read, which at the player's pace of reading takes more than a second.
sox -R -n -t raw -r 8000 -b 8 -e unsigned -c 1 "$out/02GARBGE.MP3" synth 48 whitenoise
: >"$out/03EMPTY.MP3"
# 417 bytes is one 128 kbit/s frame at 44.1 kHz: cut 200 bytes into the 40th.
head -c $((417 * 39 + 200)) "$out/01GOOD.MP3" >"$out/04TRUNC.MP3"

# ID3v2.3 header: "ID3", version 3.0, no flags, the size after the header in four 7-bit bytes;
# one title frame, then zero padding to the size.
{
  size=$((tag_bytes - 10))
  printf 'ID3\x03\x00\x00'
  printf "\\x$(printf %02x $(((size >> 21) & 127)))\\x$(printf %02x $(((size >> 14) & 127)))"
  printf "\\x$(printf %02x $(((size >> 7) & 127)))\\x$(printf %02x $((size & 127)))"
  title='A tag of ten megabytes'
  printf "TIT2\\x00\\x00\\x00\\x$(printf %02x $((${#title} + 1)))\\x00\\x00\\x00%s" "$title"
  head -c $((size - 10 - ${#title} - 1)) /dev/zero
  enc -b 128 -m j "$tmp/low.wav" -
} >"$out/05BIGTAG.MP3"

enc --freeformat -b 400 -m j "$tmp/chord.wav" "$out/06FREE.MP3"
enc -b 64 --resample 22.05 -m j "$tmp/low.wav" "$out/07RATE22.MP3"
enc -b 128 -m j "$tmp/low.wav" "$out/08GOOD.MP3"
