#!/usr/bin/env bash
# Lays out the demo disk's music drive: a few folders (one nested), a dozen short tracks
# synthesised with sox and encoded with lame at different rates and modes (128 kbit/s stereo,
# VBR, 22.05 kHz mono, 32 kHz), three longer pieces of one to three minutes (bells, a blues, a
# waltz) at low rates, ID3v1 tags (two titles in wide capitals, wider than the glass,
# so that they scroll), one track without a tag, and two playlists: one with a display name, one
# with a stream line and a missing file. Everything is made here, so the disk is free of anyone's
# recordings.
#
#   tools/make_demo_music.sh DIR     (DIR becomes drive C:; the music root is C:\MUSIC)
set -euo pipefail
out=${1:?usage: make_demo_music.sh DIR}
for tool in sox lame; do
  command -v "$tool" >/dev/null || { echo "make_demo_music: $tool is missing (tools/setup.sh installs it)" >&2; exit 1; }
done
music="$out/MUSIC"
rm -rf "$music"
mkdir -p "$music/AMBIENT/NIGHT" "$music/CHORDS"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One plucked chord of four notes, strummed, for DUR seconds.
chord() { # DUR N1 N2 N3 N4
  printf 'synth %s pluck %s pluck %s pluck %s pluck %s delay 0 .03 .06 .09 remix - - : ' "$@"
}
# A progression of chords (one "N1 N2 N3 N4" word each) repeated ROUNDS times, as 44.1 kHz stereo.
progression() { # WAV DUR ROUNDS CHORD...
  local wav=$1 dur=$2 rounds=$3
  shift 3
  local chain="" i c
  for ((i = 0; i < rounds; i++)); do
    for c in "$@"; do
      # shellcheck disable=SC2086
      chain+=$(chord "$dur" $c)
    done
  done
  # shellcheck disable=SC2086
  sox -R -D -n -r 44100 -c 2 -b 16 "$wav" ${chain% : } gain -6 fade 0.02 -0 0.3
}
# A sustained pad of sine tones with a slow tremolo, for SECONDS.
pad() { # WAV SECONDS F1 F2 F3
  sox -R -D -n -r 44100 -c 2 -b 16 "$1" synth "$2" sine "$3" sine "$4" sine "$5" remix 1,2,3 1,2,3 \
    tremolo 0.3 40 gain -9 fade 1 -0 1
}
# The longer pieces are made at 22.05 kHz mono: half the samples to synthesise and encode, so
# that laying the disk stays quick, and small files.
# A line of notes (one word each, "-" a rest), NOTE seconds apiece, ROUNDS times. KIND: "pluck"
# (a plucked string), "bell" (a sine dying away) or "bass" (a square wave, darkened, cut short).
line() { # WAV KIND NOTE ROUNDS NOTE...
  local wav=$1 kind=$2 dur=$3 rounds=$4
  shift 4
  local chain="" n
  for n in "$@"; do
    if [ "$n" = - ]; then
      chain+="synth $dur sine 0 vol 0 : "
    else
      case $kind in
      pluck) chain+="synth $dur pluck $n : " ;;
      bell) chain+="synth $dur sine $n fade l 0.005 $dur $dur : " ;;
      bass) chain+="synth $dur square $n lowpass 500 fade t 0.01 $dur 0.12 : " ;;
      esac
    fi
  done
  # One round synthesised, the others repeated: much quicker than a chain per note.
  # shellcheck disable=SC2086
  sox -R -D -n -r 22050 -c 1 -b 16 "$tmp/round.wav" ${chain% : }
  sox -R -D "$tmp/round.wav" "$wav" repeat $((rounds - 1))
}
# A chord of four strummed notes on every step of the progression, ROUNDS times, at 22.05 kHz.
stabs() { # WAV DUR ROUNDS CHORD...
  local wav=$1 dur=$2 rounds=$3
  shift 3
  local chain="" c
  for c in "$@"; do
    # shellcheck disable=SC2086
    chain+=$(printf 'synth %s pluck %s pluck %s pluck %s pluck %s delay 0 .03 .06 .09 remix - : ' "$dur" $c)
  done
  # shellcheck disable=SC2086
  sox -R -D -n -r 22050 -c 1 -b 16 "$tmp/round.wav" ${chain% : } gain -6
  sox -R -D "$tmp/round.wav" "$wav" repeat $((rounds - 1))
}
# A low drone of three sines with a slow swell (one every 5 s), SECONDS long (a multiple of
# 10), at 22.05 kHz.
drone() { # WAV SECONDS F1 F2 F3
  sox -R -D -n -r 22050 -c 1 -b 16 "$tmp/round.wav" synth 10 sine "$3" sine "$4" sine "$5" \
    remix - tremolo 0.2 30 gain -12
  sox -R -D "$tmp/round.wav" "$1" repeat $(($2 / 10 - 1))
}
# Two or more of these mixed into one, with a room's echo, a fade at the end and GAIN dB (set by
# ear, so that the pieces play about as loud as each other and never clip).
mix() { # OUT GAIN IN...
  local out=$1 gain=$2
  shift 2
  sox -R -D -m "$@" "$out" fade 0.05 -0 3 reverb 40 gain "$gain"
}

# Encodes WAV into FILE with lame's OPTIONS (an array name), tagging it when a title is given.
encode() { # WAV FILE TITLE ARTIST ALBUM TRACK OPTIONS...
  local wav=$1 file=$2 title=$3 artist=$4 album=$5 track=$6
  shift 6
  local tag=()
  [ -n "$title" ] && tag=(--id3v1-only --tt "$title" --ta "$artist" --tl "$album" --ty 2026 --tn "$track" --tg "Ambient")
  lame --quiet --nohist "$@" "${tag[@]}" "$wav" "$file"
}

progression "$tmp/c1.wav" 0.6 3 "C3 E3 G3 C4" "A2 E3 A3 C4" "F2 C3 F3 A3" "G2 D3 G3 B3"
progression "$tmp/c2.wav" 0.45 3 "D3 F#3 A3 D4" "B2 F#3 B3 D4" "G2 D3 G3 B3" "A2 E3 A3 C#4"
progression "$tmp/c3.wav" 0.8 2 "E2 B2 E3 G3" "C3 G3 C4 E4" "D3 A3 D4 F#4" "B2 F#3 B3 D4"
progression "$tmp/c4.wav" 0.3 4 "A2 C3 E3 A3" "A2 C3 E3 G3" "D3 F3 A3 C4" "E3 G#3 B3 E4"
pad "$tmp/p1.wav" 9 110 165 220
pad "$tmp/p2.wav" 7 98 147 196
pad "$tmp/p3.wav" 8 130.8 196 261.6
# Three longer pieces, one to three minutes, each its own tempo, key and sound.
# Sundown Bells: a slow pentatonic tune of bells in E over a drone, 2:20.
line "$tmp/bells.wav" bell 1.25 7 E5 G5 A5 B5 D6 B5 A5 G5 E5 D5 E5 G5 A5 - G5 E5
drone "$tmp/drone.wav" 140 82.4 123.5 164.8
mix "$tmp/l1.wav" 4 "$tmp/bells.wav" "$tmp/drone.wav"
# Walking Bass Blues: a twelve-bar blues in E, a walking bass under a chord on every bar, 1:48.
blues_bar() { # the bass of one bar on the chord's root: E, A or B
  case $1 in
  E) echo E2 G#2 B2 C#3 ;;
  A) echo A2 C#3 E3 F#3 ;;
  B) echo B2 D#3 F#3 A3 ;;
  esac
}
blues_chord() {
  case $1 in
  E) echo "E3 G#3 B3 D4" ;;
  A) echo "A3 C#4 E4 G4" ;;
  B) echo "B3 D#4 F#4 A4" ;;
  esac
}
bars=(E E E E A A E E B A E B)
walk=() chords=()
for b in "${bars[@]}"; do
  # shellcheck disable=SC2207
  walk+=($(blues_bar "$b"))
  chords+=("$(blues_chord "$b")")
done
line "$tmp/walk.wav" bass 0.45 5 "${walk[@]}"
stabs "$tmp/stabs.wav" 1.8 5 "${chords[@]}"
mix "$tmp/l2.wav" -2 "$tmp/walk.wav" "$tmp/stabs.wav"
# Music Box Waltz: quick arpeggios high in G major over a low note on every bar, 1:14.
line "$tmp/box.wav" pluck 0.22 7 \
  G5 B5 D6 B5 D6 G6  D5 F#5 A5 F#5 A5 D6  E5 G5 B5 G5 B5 E6  C5 E5 G5 E5 G5 C6 \
  G5 B5 D6 B5 D6 G6  D5 F#5 A5 F#5 A5 D6  C5 E5 G5 E5 G5 C6  D5 F#5 A5 C6 A5 F#5
line "$tmp/low.wav" pluck 1.32 7 G2 D2 E2 C2 G2 D2 C2 D2
mix "$tmp/l3.wav" 0 "$tmp/box.wav" "$tmp/low.wav"

# The root of the music: tracks of every kind.
encode "$tmp/c1.wav" "$music/MORNING.MP3" "Morning Chords in C Major, Slowly Strummed" "The Demo Band" "Qarvo Demo" 1 -b 128 -m j
encode "$tmp/c2.wav" "$music/BRIGHT.MP3" "Bright" "The Demo Band" "Qarvo Demo" 2 -V 4
encode "$tmp/c3.wav" "$music/EVENING.MP3" "Evening (22 kHz mono)" "The Demo Band" "Qarvo Demo" 3 -m m --resample 22.05 -b 40
encode "$tmp/c4.wav" "$music/NOTAG.MP3" "" "" "" 0 -b 96
# The long pieces, at the end of the root's list (tracks 5 to 7): 22.05 kHz mono, 32 kbit/s.
encode "$tmp/l1.wav" "$music/SUNDOWN.MP3" "Sundown Bells" "The Demo Band" "Qarvo Demo" 5 -b 32 -q 7
encode "$tmp/l2.wav" "$music/WALKBASS.MP3" "Walking Bass Blues" "The Demo Band" "Qarvo Demo" 6 -b 32 -q 7
encode "$tmp/l3.wav" "$music/WALTZ.MP3" "Music Box Waltz" "The Demo Band" "Qarvo Demo" 7 -b 32 -q 7
# Chords: a folder of the same progressions at other rates.
encode "$tmp/c1.wav" "$music/CHORDS/C_MAJOR.MP3" "C Major" "Strings Ensemble" "Chords" 1 -b 192 -m s
encode "$tmp/c2.wav" "$music/CHORDS/D_MAJOR.MP3" "D Major, a Little Faster Than the Others" "Strings Ensemble" "Chords" 2 -b 128 --resample 32
encode "$tmp/c3.wav" "$music/CHORDS/E_MINOR.MP3" "E Minor" "Strings Ensemble" "Chords" 3 -V 2
encode "$tmp/c4.wav" "$music/CHORDS/A_MINOR.MP3" "A Minor" "Strings Ensemble" "Chords" 4 -b 64 -m m
# Ambient, with a nested folder.
encode "$tmp/p1.wav" "$music/AMBIENT/DRONE_A.MP3" "Drone in A" "Sine Waves" "Ambient" 1 -b 128
encode "$tmp/p2.wav" "$music/AMBIENT/DRONE_G.MP3" "WARM MEMORIES OF MOONLIT WAVES" "Sine Waves" "Ambient" 2 -V 6 -m m
encode "$tmp/p3.wav" "$music/AMBIENT/NIGHT/STARS.MP3" "Stars" "Sine Waves" "Night" 1 -b 112 --resample 22.05
encode "$tmp/p1.wav" "$music/AMBIENT/NIGHT/MOON.MP3" "MOON OVER THE QUIET WARM WATER" "Sine Waves" "Night" 2 -b 160

# Playlists, with DOS line ends as a DOS machine writes them.
printf '#QARVO dispname=Party Mix\r\nBRIGHT.MP3\r\nCHORDS\\D_MAJOR.MP3\r\nC:\\MUSIC\\AMBIENT\\NIGHT\\STARS.MP3\r\nNOTAG.MP3\r\n' >"$music/PARTY.M3U"
# A track, then a stream: it is listed, but no stream can be opened here, so playing the list
# stops there, as on the device; the missing file is left out of the list.
printf '# a track, a stream and a missing file\r\nMORNING.MP3\r\nhttp://radio.example/live\r\nMISSING.MP3\r\n' >"$music/RADIO.M3U"
