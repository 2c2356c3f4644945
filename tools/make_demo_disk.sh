#!/usr/bin/env bash
# Lays out the demo disk, from any folder: A: holds the program's folder (CHIP.INI, the settings,
# the font), C: the music. CHIP.INI and QARVO.INI are laid fresh each time, so a demo run that
# changed the settings does not carry them into the next one.
#   tools/make_demo_disk.sh [DIR]   (default: build/demo in the repository; FONT=file takes
#                                    another build's font)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/build/demo}
font=${FONT:-$root/build/release/fntd170.fnt}
if [ ! -f "$font" ]; then
  echo "make_demo_disk: no font at $font; build it first (./run release) or name one with FONT=" >&2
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
  dos_lines '[SETTINGS]' 'ROOT=C:\' 'VOLUME=75' 'BALANCE=0' 'BASS_BOOST=0' 'BRIGHTNESS=100'
}
qarvo_ini() {
  settings_section
}

chip_ini >"$out/A/CHIP.INI"
qarvo_ini >"$out/A/QARVO.INI"
rm -f "$out/A/QARVO.\$\$\$"
cp "$font" "$out/A/fntd170.fnt"
