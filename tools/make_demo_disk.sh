#!/usr/bin/env bash
# Lays out the demo disk: A: holds the program's folder (chip.ini, settings, font), C: the music.
set -euo pipefail
out=${1:-build/demo}
mkdir -p "$out/A" "$out/C"
if [ ! -f "$out/A/CHIP.INI" ]; then
  printf '[SERIAL]\r\nCOM_DMA=DISABLE\r\nEXT_DMA=DISABLE\r\n[STDIO]\r\nSTDIN=TELNET\r\nSTDOUT=TELNET\r\n' >"$out/A/CHIP.INI"
fi
# The system font, as the build made it (FONT=path to take another build's).
font=${FONT:-build/release/fntd170.fnt}
if [ -f "$font" ]; then
  cp "$font" "$out/A/fntd170.fnt"
else
  echo "make_demo_disk: $font not built yet; the LCD shows no text" >&2
fi
