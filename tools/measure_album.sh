#!/usr/bin/env bash
# Measures the host time of a 30-minute album played headless on the demo disk's program drive:
# without a sound sink, with --wav, and libmpg123 (the mpg123 program) decoding the same files
# alone. The album is ten synthesised tracks of three minutes at 128 kbit/s, played through with
# AUTOPLAY.
#
#   tools/measure_album.sh QARVO FONT     (QARVO: the built program, FONT: the build's font)
set -euo pipefail
qarvo=${1:?usage: measure_album.sh QARVO FONT}
font=${2:?usage: measure_album.sh QARVO FONT}
for tool in sox lame mpg123; do
  command -v "$tool" >/dev/null || { echo "measure_album: $tool is missing" >&2; exit 1; }
done
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
FONT=$font "$here/make_demo_disk.sh" "$tmp/disk" >/dev/null
album="$tmp/disk/C/ALBUM"
mkdir -p "$album"
for i in 01 02 03 04 05 06 07 08 09 10; do
  f=$((100 + 10#$i * 20))
  sox -R -D -n -r 44100 -c 2 -b 16 "$tmp/t.wav" synth 180 pluck $f pluck $((f * 3 / 2)) \
    sine $((f * 2)) tremolo 0.5 30 gain -9
  lame --quiet -b 128 --tt "Track $i" --ta "Album" "$tmp/t.wav" "$album/T$i.MP3"
done
rm "$tmp/t.wav"
# Play the album at once (DOS line ends, as the settings file has them).
sed -i 's/^\[SETTINGS\]\r$/[SETTINGS]\r\nAUTOPLAY=C:\\ALBUM\r/' "$tmp/disk/A/QARVO.INI"
printf 'wait 1850\nkey x\n' >"$tmp/album.script"
cp -r "$tmp/disk/A" "$tmp/A.orig"

run() { # LABEL ARGS...
  local label=$1
  shift
  rm -rf "$tmp/disk/A" && cp -r "$tmp/A.orig" "$tmp/disk/A"
  /usr/bin/time -f "$label: %e s wall, %U s user, %S s system, %M KiB peak" \
    "$qarvo" --headless --drive "A=$tmp/disk/A" --drive "C=$tmp/disk/C" \
    --script "$tmp/album.script" --until 2000 "$@" >/dev/null
}
run "headless, no sink"
run "headless, --wav" --wav "$tmp/album.wav"
/usr/bin/time -f "mpg123 alone: %e s wall, %U s user, %S s system" mpg123 -q -t "$album"/*.MP3
