#!/usr/bin/env bash
# Makes the small MP3 clips in tests/fixtures/mp3: real streams from Debian's lame in the forms
# the player meets (MPEG-1, MPEG-2 and MPEG-2.5 Layer III; CBR and VBR; stereo, joint stereo and
# mono; with and without CRC; with a leading ID3v2 tag), and ID3v1 / ID3v1.1 tags written by lame
# and by the id3v2 tool; Layer II streams from Debian's twolame; and a Layer I stream. No Debian
# package encodes Layer I, so that one is built here from silent frames and checked with Debian's
# mpg123, which must decode every frame as Layer I. The clips are committed; run this again only
# to remake them (needs lame, twolame, sox, id3v2, eyeD3, mutagen and mpg123, which tools/setup.sh
# installs).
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

# ---- ID3v2 titles and artists: each version and text encoding, written by eyeD3, mutagen
# (its mid3v2 and its library), the id3v2 tool and lame, on the short clip without an ID3v1
# tag. A title longer than ID3v1's 30 characters, with characters Latin-1 has and has not.
long="Grüße aus 東京: ein Titel länger als dreißig Zeichen"
artist="Björk & 坂本"
v2clip() { # name: the short clip with no tag, to be tagged by a tool
    lame --quiet --nohist -b 16 --resample 8 --id3v2-only "$tmp/short.wav" "$out/$1.mp3"
}
v2clip v24_eyed3_utf8
eyeD3 -Q --to-v2.4 --encoding utf8 -t "$long" -a "$artist" "$out/v24_eyed3_utf8.mp3" >/dev/null
v2clip v24_eyed3_utf16be
eyeD3 -Q --to-v2.4 --encoding utf16-be -t "$long" -a "$artist" \
    "$out/v24_eyed3_utf16be.mp3" >/dev/null
v2clip v23_eyed3_utf16
eyeD3 -Q --to-v2.3 --encoding utf16 -t "$long" -a "$artist" "$out/v23_eyed3_utf16.mp3" >/dev/null
v2clip v24_mid3v2
mid3v2 -t "$long" -a "$artist" "$out/v24_mid3v2.mp3"
v2clip v23_mutagen
/usr/bin/python3 - "$out/v23_mutagen.mp3" "$long" "$artist" <<'PY'
import sys
from mutagen.id3 import ID3, TIT2, TPE1
tags = ID3()
tags.add(TIT2(encoding=1, text=sys.argv[2]))
tags.add(TPE1(encoding=1, text=sys.argv[3]))
tags.save(sys.argv[1], v2_version=3)
PY
v2clip v23_id3v2_latin1
id3v2 -2 -t "Café Noir, a title of more than thirty" -a "Zoë" "$out/v23_id3v2_latin1.mp3" >/dev/null
enc v23_lame_utf16 --add-id3v2 --id3v2-only --id3v2-utf16 -b 16 --resample 8 \
    --tt "Lame's own tag, longer than thirty" --ta "Ünal" "$tmp/short.wav"
# Both tags: the ID3v2 title (long) and the ID3v1 artist, which the ID3v2 tag lacks.
enc v2_title_v1_artist -b 16 --resample 8 --id3v1-only --tt "Short v1 title" --ta "V1 Artist" \
    "$tmp/short.wav"
mid3v2 -t "The whole title from the ID3v2 tag, not cut" "$out/v2_title_v1_artist.mp3"

lame --quiet --nohist -b 16 --resample 8 "$tmp/short.wav" "$tmp/short.mp3"
# Forms no Debian tool writes, built byte by byte as the ID3v2 standards lay them out: version
# 2.2 (three-letter frames, Latin-1 and UTF-16); 2.3 unsynchronised as a whole, with an extended
# header; 2.4 with unsynchronised frames, a data length indicator and a footer.
/usr/bin/python3 - "$out" "$tmp/short.mp3" <<'PY'
import sys
out, clip = sys.argv[1], sys.argv[2]
def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
def unsync(b):
    r = bytearray()
    for i, c in enumerate(b):
        r.append(c)
        if c == 0xFF and (i + 1 == len(b) or b[i + 1] == 0 or b[i + 1] >= 0xE0):
            r.append(0)
    return bytes(r)
audio = open(clip, "rb").read()
def write(name, tag):
    open(out + "/" + name + ".mp3", "wb").write(tag + audio)

# 2.2: TT2 in Latin-1, TP1 in UTF-16 with a big-endian byte-order mark, then padding.
def v22(fid, data):
    return fid + len(data).to_bytes(3, "big") + data
frames = v22(b"TT2", b"\x00" + "Version 2.2 title, three-letter frames".encode("latin-1")) + \
         v22(b"TP1", b"\x01\xfe\xff" + "Ådne".encode("utf-16-be")) + bytes(20)
write("v22_built", b"ID3\x02\x00\x00" + syncsafe(len(frames)) + frames)

# 2.3 unsynchronised: "ÿ" (0xFF) before "é" (0xE9) and at the text's end, a PRIV frame of 0xFF
# bytes before the title.
def v23(fid, data, flags=b"\x00\x00"):
    return fid + len(data).to_bytes(4, "big") + flags + data
title = b"\x00" + "Unsynchronised ÿé title ÿ".encode("latin-1") + b"\x00"
frames = v23(b"PRIV", b"x\x00" + b"\xff" * 252) + \
         v23(b"TIT2", title) + v23(b"TPE1", b"\x00\xff\xfbArtist")
body = unsync(frames)
write("v23_unsync", b"ID3\x03\x00\x80" + syncsafe(len(body)) + body)

# 2.4: an extended header, a TIT2 frame unsynchronised on its own with a data length indicator,
# a compressed TPE1 before the readable one (passed), and a footer.
def v24(fid, data, flags=b"\x00\x00"):
    return fid + syncsafe(len(data)) + flags + data
raw = b"\x00" + "Frame unsync ÿò, Latin-1 ÿ".encode("latin-1")
frames = syncsafe(6) + b"\x01\x00" + v24(b"TIT2", syncsafe(len(raw)) + unsync(raw), b"\x00\x03") + \
         v24(b"TPE1", b"\x00\x00\x00\x10" + b"\x78\x9c" + bytes(12), b"\x00\x09") + \
         v24(b"TPE1", b"\x03" + "Ørjan".encode("utf-8"))
write("v24_unsync_footer", b"ID3\x04\x00\x50" + syncsafe(len(frames)) + frames +
      b"3DI\x04\x00\x50" + syncsafe(len(frames)))
PY

# ---- Lengths of variable bit rates: a second of silence before nine of noise, so that the
# first frame's rate (the lowest) is far from the mean; lame's -V 0 and -V 9 write a Xing header,
# a constant rate an Info header. No Debian encoder writes VBRI: the -V 9 stream's Xing frame is
# made a VBRI frame of the same size, as Fraunhofer's layout has it (version 1, delay, quality,
# bytes, frames, an empty table).
sox -n -r 8000 -c 1 -b 16 "$tmp/quiet.wav" trim 0 1
sox -n -r 8000 -c 1 -b 16 "$tmp/loud.wav" synth 9 pinknoise gain -3
sox "$tmp/quiet.wav" "$tmp/loud.wav" "$tmp/vbr_source.wav"
lame --quiet --nohist -V 0 "$tmp/vbr_source.wav" "$out/vbr_v0_xing.mp3"
lame --quiet --nohist -V 9 "$tmp/vbr_source.wav" "$out/vbr_v9_xing.mp3"
lame --quiet --nohist -b 24 "$tmp/vbr_source.wav" "$out/cbr_info.mp3"
/usr/bin/python3 - "$out/vbr_v9_xing.mp3" "$out/vbr_v9_vbri.mp3" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
# 8 kHz mono is MPEG-2.5 Layer III: Xing 4 + 9 bytes into the frame, whose length is
# 72 x bit rate / 8000 (and the padding byte).
assert data[0] == 0xFF and (data[1] & 0xFE) == 0xE2, data[:2].hex()
rates = [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]
length = 72 * rates[data[2] >> 4] * 1000 // 8000 + ((data[2] >> 1) & 1)
at = data.find(b"Xing")
assert 0 < at < 64, at
flags = int.from_bytes(data[at + 4:at + 8], "big")
assert flags & 3 == 3
frames = int.from_bytes(data[at + 8:at + 12], "big")
size = int.from_bytes(data[at + 12:at + 16], "big")
assert length >= 36 + 26
data[4:length] = bytes(length - 4)  # the side information and the Xing header
vbri = b"VBRI" + (1).to_bytes(2, "big") + (576).to_bytes(2, "big") + (75).to_bytes(2, "big") + \
       size.to_bytes(4, "big") + frames.to_bytes(4, "big") + (0).to_bytes(2, "big") + \
       (1).to_bytes(2, "big") + (2).to_bytes(2, "big") + (0).to_bytes(2, "big")
data[36:36 + len(vbri)] = vbri
open(sys.argv[2], "wb").write(bytes(data))
PY
