#!/usr/bin/env bash
# Lays out the demo disk, from any folder: A: holds the program's folder (CHIP.INI, the settings,
# the font), C: the music. CHIP.INI and QARVO.INI are laid fresh each time, so a demo run that
# changed the settings does not carry them into the next one.
#   tools/make_demo_disk.sh [DIR]   (default: build/demo in the repository; FONT=file takes
#                                    another build's font; --help says how)
# Installed (make install) it is qarvo-demo-disk [DIR] (default: ./qarvo-demo), and takes the
# font and its helpers from PREFIX/share/qarvo. At the end it says where the disk is.
set -euo pipefail
name=$(basename "$0")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ -f "$here/make_demo_music.sh" ]; then # tools/ of the repository
  tools=$here
  root=$(cd "$here/.." && pwd)
  default_out=$root/build/demo
  font=${FONT:-$root/build/release/fntd170.fnt}
  build_hint="build it first (./run release)"
  qarvo=$root/build/release/qarvo
else # PREFIX/bin, its files in PREFIX/share/qarvo
  tools=$(cd "$here/../share/qarvo" && pwd)
  default_out=qarvo-demo
  font=${FONT:-$tools/fntd170.fnt}
  build_hint="install it (make install)"
  qarvo=qarvo
fi

usage() {
  cat <<EOT
Usage: $name [DIR]
Lays the demo disk of the Qarvo jukebox in DIR (default: $default_out): DIR/A is the
program's folder (CHIP.INI, QARVO.INI with the default remote learnt, the font), DIR/C
the music (folders, playlists and short synthesised tracks; C:\BROKEN holds damaged
files). Both are laid fresh each time, so settings a run changed do not carry over.
Then start the jukebox on it:
  $qarvo --drive A=DIR/A --drive C=DIR/C
The environment's FONT=FILE takes another font than $font.
EOT
}
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  -*) echo "$name: unknown option '$1' (try $name --help)" >&2; exit 2 ;;
esac
if [ $# -gt 1 ]; then
  echo "$name: one folder at most (try $name --help)" >&2
  exit 2
fi
out=${1:-$default_out}
if [ ! -f "$font" ]; then
  echo "$name: no font at $font; $build_hint or name one with FONT=" >&2
  exit 1
fi
mkdir -p "$out/A" "$out/C"

# Writes its arguments as the lines of a DOS text file (CR LF line ends).
dos_lines() { printf '%s\r\n' "$@"; }

# The platform check's lines (the BIOS reads this file).
chip_ini() {
  dos_lines '[SERIAL]' 'COM_DMA=DISABLE' 'EXT_DMA=DISABLE' '[STDIO]' 'STDIN=TELNET' 'STDOUT=TELNET'
}

# The jukebox's settings as a new installation has them; one function per section.
settings_section() {
  dos_lines '[SETTINGS]' 'ROOT=C:\MUSIC' 'VOLUME=75' 'BALANCE=0' 'BASS_BOOST=0' 'BRIGHTNESS=100'
}
# The codes of qarvo's default remote (--remote nec) as the jukebox learns them, in the order the
# learning dialog stores them, so that the demo starts without the dialog. Without this section
# the jukebox asks for every button (see the README on learning a remote).
rc_keys_section() {
  dos_lines '[RC_KEYS]' \
    'FAST_REWIND=0x10ff0007' 'FAST_FORWARD=0x10ff0015' 'NEXT=0x10ff0040' 'PREV=0x10ff0044' \
    'PLAY=0x10ff0043' 'STOP=0x10ff0047' 'VOL_UP=0x10ff0009' 'VOL_DOWN=0x10ff0019' \
    'REPEAT=0x10ff000d' 'PAUSE=0x10ff0046' '0=0x10ff0016' '1=0x10ff000c' \
    '2=0x10ff0018' '3=0x10ff005e' '4=0x10ff0008' '5=0x10ff001c' \
    '6=0x10ff005a' '7=0x10ff0042' '8=0x10ff0052' '9=0x10ff004a' \
    'DIMMER=0x10ff0045' 'PITCH_UP=0x10ff000e' 'PITCH_DOWN=0x10ff000f' 'BAL_LEFT=0x10ff0010' \
    'BAL_RIGHT=0x10ff0011' 'MUTE=0x10ff0012' 'POWER=0x10ff0014' 'BASS_BOOST=0x10ff0013'
}
qarvo_ini() {
  settings_section
  rc_keys_section
}

chip_ini >"$out/A/CHIP.INI"
qarvo_ini >"$out/A/QARVO.INI"
rm -f "$out/A/QARVO.\$\$\$"
cp "$font" "$out/A/fntd170.fnt"
# The music, made afresh: folders, tracks and playlists on C:.
"$tools/make_demo_music.sh" "$out/C"
# Malformed files for trying the jukebox's survival, outside the music root (so the browser's
# lists do not show them): set AUTOPLAY=C:\BROKEN in QARVO.INI to play them in a row.
rm -rf "$out/C/BROKEN"
"$tools/make_bad_mp3s.sh" "$out/C/BROKEN"
out=$(cd "$out" && pwd)
echo "$name: the demo disk is in $out (A: the program's folder, C: the music)"
echo "Start the jukebox on it: $qarvo --drive A=$out/A --drive C=$out/C"
