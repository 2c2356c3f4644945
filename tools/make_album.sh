#!/usr/bin/env bash
# Lays a disk with a 30-minute album on it for timing the sound path: the demo disk's program
# drive (A), and C:\ALBUM with ten synthesised tracks of three minutes, lame at 128 kbit/s
# stereo, played through at start (AUTOPLAY=C:\ALBUM); and a script that switches off after it.
#
#   tools/make_album.sh DIR FONT [RATE]    (RATE: the tracks' sample rate, 44100 when left out)
#
# DIR/A and DIR/C are the drives, DIR/album.script the script (run with --until 2000).
set -euo pipefail
dir=${1:?usage: make_album.sh DIR FONT [RATE]}
font=${2:?usage: make_album.sh DIR FONT [RATE]}
rate=${3:-44100}
for tool in sox lame; do
  command -v "$tool" >/dev/null || { echo "make_album: $tool is missing" >&2; exit 1; }
done
here=$(cd "$(dirname "$0")" && pwd)
FONT=$font "$here/make_demo_disk.sh" "$dir" >/dev/null
album="$dir/C/ALBUM"
mkdir -p "$album"
pids=()
for i in 01 02 03 04 05 06 07 08 09 10; do
  (
    f=$((100 + 10#$i * 20))
    sox -R -D -n -r "$rate" -c 2 -b 16 "$album/T$i.wav" synth 180 pluck $f pluck $((f * 3 / 2)) \
      sine $((f * 2)) tremolo 0.5 30 gain -9
    lame --quiet -b 128 --tt "Track $i" --ta "Album" "$album/T$i.wav" "$album/T$i.MP3"
    rm "$album/T$i.wav"
  ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid"
done
# Play the album at once (DOS line ends, as the settings file has them).
sed -i 's/^\[SETTINGS\]\r$/[SETTINGS]\r\nAUTOPLAY=C:\\ALBUM\r/' "$dir/A/QARVO.INI"
printf 'wait 1850\nkey x\n' >"$dir/album.script"
