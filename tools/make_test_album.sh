#!/usr/bin/env bash
# Lays a folder of short tracks of the kinds a real collection mixes, for playing a whole album
# through and checking every sample of every track. Each track is a few seconds of its own
# tones, made with sox, encoded with Debian's lame and tagged with independent tools:
#   01CBR.MP3    128 kbit/s joint stereo, 44.1 kHz; an ID3v1 tag from lame
#   02COVER.MP3  VBR (-V 5), 44.1 kHz; an ID3v2.3 tag with cover art (an APIC frame of
#                COVER_BYTES, 300 KB unless set) written by mutagen
#   03MONO22.MP3 48 kbit/s mono MPEG-2 at 22.05 kHz; an ID3v2.4 tag from mid3v2
#   04LOW8.MP3   8 kbit/s mono MPEG-2.5 at 8 kHz (two seconds of it fill the decoder's FIFO);
#                no tag at all
#   05TWOTAG.MP3 256 kbit/s stereo, 32 kHz, behind two ID3v2 tags in a row (id3v2's v2.3 tag
#                and, before it, one of mutagen's)
#   06S48.MP3    192 kbit/s stereo, 48 kHz; ID3v1 and ID3v2 from lame
# The picture's bytes are seeded noise standing in for a JPEG (full of 0xFF bytes, as a JPEG
# is), so every run lays the same files.
#   tools/make_test_album.sh DIR     (COVER_BYTES=N for another size of cover art)
set -euo pipefail
out=${1:?usage: make_test_album.sh DIR}
cover_bytes=${COVER_BYTES:-307200}
py=/usr/bin/python3 # Debian's, with python3-mutagen
for tool in sox lame id3v2 mid3v2 "$py"; do
  command -v "$tool" >/dev/null || { echo "make_test_album: $tool is missing (tools/setup.sh installs it)" >&2; exit 1; }
done
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

tone() { # WAV RATE CHANNELS SECONDS SOX-SYNTH...
  local wav=$1 rate=$2 channels=$3 seconds=$4
  shift 4
  sox -R -D -n -r "$rate" -c "$channels" -b 16 "$wav" synth "$seconds" "$@" gain -8 fade 0.05 -0 0.2
}
enc() { lame --quiet --nohist --noreplaygain "$@"; }

tone "$tmp/a.wav" 44100 2 3 pluck C3 pluck E3
tone "$tmp/b.wav" 44100 2 3.5 sine 300-900 sine 450
tone "$tmp/c.wav" 22050 1 3 square 220 sine 330
tone "$tmp/d.wav" 8000 1 4 sine 200-600
tone "$tmp/e.wav" 32000 2 2.5 pluck A2 pluck E3
tone "$tmp/f.wav" 48000 2 3 triangle 180 sine 540

enc -b 128 -m j --id3v1-only --tt "Constant Rate" --ta "Album Test" "$tmp/a.wav" "$out/01CBR.MP3"

enc -V 5 "$tmp/b.wav" "$out/02COVER.MP3"
sox -R -n -t raw -r 8000 -b 8 -e unsigned -c 1 "$tmp/noise" synth $((cover_bytes / 8000 + 1)) whitenoise
head -c "$cover_bytes" "$tmp/noise" >"$tmp/cover.jpg"
"$py" - "$out/02COVER.MP3" "$tmp/cover.jpg" <<'EOF'
import sys
from mutagen.id3 import ID3, APIC, TIT2, TPE1
tags = ID3()
tags.add(TIT2(encoding=1, text="Cover Art"))
tags.add(TPE1(encoding=1, text="Album Test"))
with open(sys.argv[2], "rb") as f:
    tags.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=f.read()))
tags.save(sys.argv[1], v2_version=3)
EOF

enc -b 48 -m m "$tmp/c.wav" "$out/03MONO22.MP3"
mid3v2 --song "Mono at 22 kHz" --artist "Album Test" "$out/03MONO22.MP3"

enc -b 8 -m m "$tmp/d.wav" "$out/04LOW8.MP3"

enc -b 256 -m s "$tmp/e.wav" "$tmp/e.mp3"
id3v2 --song "Two Tags" --artist "Album Test" "$tmp/e.mp3"
id3v2 --delete-v1 "$tmp/e.mp3" >/dev/null
: >"$tmp/front.tag"
"$py" - "$tmp/front.tag" <<'EOF'
import sys
from mutagen.id3 import ID3, TIT2
tags = ID3()
tags.add(TIT2(encoding=3, text="A tag before the tag"))
tags.save(sys.argv[1], v2_version=4)
EOF
cat "$tmp/front.tag" "$tmp/e.mp3" >"$out/05TWOTAG.MP3"

enc -b 192 -m s --add-id3v2 --tt "Stereo at 48 kHz" --ta "Album Test" "$tmp/f.wav" "$out/06S48.MP3"
