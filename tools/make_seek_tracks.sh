#!/usr/bin/env bash
# Lays three long tracks for seeking about in: a sine sweep from 100 Hz to 8 kHz (every moment
# of it sounds different, so a moment heard can be found in the track again), encoded with
# Debian's lame at a constant 128 kbit/s, VBR (-V 2), and 32 kbit/s mono MPEG-2 at 22.05 kHz.
#   tools/make_seek_tracks.sh DIR
set -euo pipefail
out=${1:?usage: make_seek_tracks.sh DIR}
for tool in sox lame; do
  command -v "$tool" >/dev/null || { echo "make_seek_tracks: $tool is missing (tools/setup.sh installs it)" >&2; exit 1; }
done
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sox -R -D -n -r 44100 -c 2 -b 16 "$tmp/sweep.wav" synth 60 sine 100-8000 gain -6
enc() { lame --quiet --nohist --noreplaygain "$@"; }
enc -b 128 -m j "$tmp/sweep.wav" "$out/CBR128.MP3"
enc -V 2 "$tmp/sweep.wav" "$out/VBR.MP3"
sox "$tmp/sweep.wav" -r 22050 -c 1 "$tmp/sweep22.wav" trim 0 40
enc -b 32 -m m "$tmp/sweep22.wav" "$out/MONO22.MP3"
