#!/usr/bin/env bash
# Makes the small MP3 clips in tests/fixtures/mp3: real streams from Debian's lame in the forms
# the player meets (MPEG-1, MPEG-2 and MPEG-2.5 Layer III; CBR and VBR; stereo, joint stereo and
# mono; with and without CRC; with a leading ID3v2 tag), and ID3v1 / ID3v1.1 tags written by lame
# and by the id3v2 tool; Layer II streams from Debian's twolame; and a Layer I stream. No Debian
# package encodes Layer I, so that one is built here from silent frames and checked with Debian's
# mpg123, which must decode every frame as Layer I. The clips are committed; run this again only
# to remake them (needs lame, twolame, sox, id3v2 and mpg123, which tools/setup.sh installs).
set -euo pipefail
out="${1:-$(dirname "$0")/../tests/fixtures/mp3}"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Sources: a second of a two-tone chord in stereo, half a second of pink noise.
sox -n -r 44100 -c 2 -b 16 "$tmp/tone.wav" synth 1 sine 440 sine 660 gain -6
sox -n -r 44100 -c 2 -b 16 "$tmp/noise.wav" synth 0.5 pinknoise gain -12
sox -n -r 48000 -c 2 -b 16 "$tmp/tone48.wav" synth 0.5 sine 440 sine 554 gain -6

enc() { # name, lame options..., input last
    local name=$1
    shift
    lame --quiet --nohist "$@" "$out/$name.mp3"
}

# ---- streams (no tags, except a leading ID3v2 on one)
enc mpeg1_32k      -b 32  --resample 32 -m m        "$tmp/tone.wav"
enc mpeg1_128k     -b 128 -m j --add-id3v2 --id3v2-only --tt "Leading ID3v2" "$tmp/tone.wav"
enc mpeg1_320k     -b 320 -m s                      "$tmp/tone48.wav"
enc mpeg2_22k      -b 64  --resample 22.05 -m j     "$tmp/tone.wav"
enc mpeg2_16k_mono -b 24  --resample 16 -m m        "$tmp/tone.wav"
enc mpeg25_8k      -b 16  --resample 8 -m m         "$tmp/tone.wav"
enc mpeg25_11k     -b 32  --resample 11.025 -m s    "$tmp/tone.wav"
enc mono_crc       -b 96  -m m -p                   "$tmp/noise.wav"
enc vbr            -V 2                             "$tmp/noise.wav"

# ---- Layer II: MPEG-1 at 44.1 kHz (padded frames) and MPEG-2 at 22.05 kHz with CRC, whose
# frames are counted like MPEG-1's (144 x bitrate / frequency), not like its Layer III.
sox "$tmp/tone.wav" -r 22050 -c 1 "$tmp/tone22m.wav" trim 0 0.5
twolame --quiet -b 192 -m s -d "$tmp/noise.wav" "$out/layer2_44k.mp3"
twolame --quiet -b 64 -m m -p -d "$tmp/tone22m.wav" "$out/layer2_22k_crc.mp3"

# ---- Layer I: MPEG-1 mono at 64 kbit/s and 44.1 kHz, 40 frames of silence (every bit
# allocation 0). A frame is 12 x bitrate / frequency 4-byte slots, one more when padded; the
# padding keeps the mean rate, as an encoder does.
l1="$out/layer1_44k.mp3"
: >"$l1"
rest=0
for ((i = 0; i < 40; i++)); do
    slots=$((12 * 64000 / 44100))
    rest=$((rest + 12 * 64000 % 44100))
    pad=0
    if ((rest >= 44100)); then
        rest=$((rest - 44100))
        pad=1
    fi
    if ((pad)); then printf '\xff\xff\x22\xc4' >>"$l1"; else printf '\xff\xff\x20\xc4' >>"$l1"; fi
    head -c $(((slots + pad) * 4 - 4)) /dev/zero >>"$l1"
done
# mpg123 finds its own way from frame to frame: it must see 40 Layer I frames and nothing else.
report=$(mpg123 -t -v "$l1" 2>&1)
grep -q "MPEG 1.0 L I " <<<"$report"
grep -q "> 40+00 " <<<"$report"
! grep -qi "illegal\|resync\|skipp" <<<"$report"

# ---- ID3v1 tags on a short clip
sox -n -r 8000 -c 1 -b 16 "$tmp/short.wav" synth 0.2 sine 440 gain -6
# lame: ID3v1.1, NUL-padded, with fields of full length.
enc tag_lame_full --id3v1-only -b 16 --resample 8 \
    --tt "Thirty Characters Title Field!" --ta "An Artist Of Exactly Thirty Ch" \
    --tl "Album Name Thirty Chars Long.." --ty 2026 --tc "Comment of 28 chars, v1.1 ok" \
    --tn 7 --tg 17 "$tmp/short.wav"
# lame: ID3v1.1, blank-padded short fields, two words with an inner blank.
enc tag_lame_space --id3v1-only --space-id3v1 -b 16 --resample 8 \
    --tt "Two Words" --ta "Someone" --tl "Live" --ty 1999 --tc "short" --tn 12 --tg 133 \
    "$tmp/short.wav"
# id3v2 tool: ID3v1 without track (NUL-padded), then ID3v1.1 with a track number.
enc tag_id3v2_v10 -b 16 --resample 8 "$tmp/short.wav"
id3v2 -1 -t "Plain Title" -a "Tool Artist" -A "Tool Album" -y 2001 \
    -c "A comment that is 30 chars ok!" -g 80 "$out/tag_id3v2_v10.mp3" >/dev/null
enc tag_id3v2_v11 -b 16 --resample 8 "$tmp/short.wav"
id3v2 -1 -t "Track Title" -a "Tool Artist" -A "Tool Album" -y 2002 -c "With track" -T 3 \
    -g 147 "$out/tag_id3v2_v11.mp3" >/dev/null

# The genre list of the id3v2 tool, to check the firmware's genre names against.
id3v2 -L >"$out/genres_id3v2.txt"
