#!/usr/bin/env bash
# Measures the host time of a 30-minute album played headless on the demo disk's program drive:
# without a sound sink, with --wav, and mpg123 writing a WAV of the same files. The album is ten
# synthesised tracks of three minutes at 128 kbit/s (tools/make_album.sh), played through with
# AUTOPLAY.
#
#   tools/measure_album.sh QARVO FONT [RATE]   (QARVO: the built program, FONT: the build's font,
#                                              RATE: the tracks' sample rate, 44100 by default)
set -euo pipefail
qarvo=${1:?usage: measure_album.sh QARVO FONT [RATE]}
font=${2:?usage: measure_album.sh QARVO FONT [RATE]}
rate=${3:-44100}
command -v mpg123 >/dev/null || { echo "measure_album: mpg123 is missing" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$here/make_album.sh" "$tmp/disk" "$font" "$rate"
cp -r "$tmp/disk/A" "$tmp/A.orig"

run() { # LABEL ARGS...
  local label=$1
  shift
  rm -rf "$tmp/disk/A" && cp -r "$tmp/A.orig" "$tmp/disk/A"
  /usr/bin/time -f "$label: %e s wall, %U s user, %S s system, %M KiB peak" \
    "$qarvo" --headless --drive "A=$tmp/disk/A" --drive "C=$tmp/disk/C" \
    --script "$tmp/disk/album.script" --until 2000 "$@" >/dev/null
}
run "headless, no sink"
run "headless, --wav" --wav "$tmp/album.wav"
/usr/bin/time -f "mpg123 -q -w: %e s wall, %U s user, %S s system" \
  mpg123 -q -w "$tmp/mpg123.wav" "$tmp/disk/C/ALBUM"/*.MP3
