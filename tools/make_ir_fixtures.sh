#!/usr/bin/env bash
# Makes the infrared fixtures in tests/fixtures/ir/: mode2 text (pulse/space lines) rendered by
# LIRC's irsimsend from a remote definition that irrecord measured on a real remote, as Debian's
# lirc-compat-remotes package ships it (the Leadtek RM-0010, an NEC remote: address 0x03).
# Needs the lirc package (irsimsend); fetches lirc-compat-remotes with apt-get download.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$root/tests/fixtures/ir
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get download lirc-compat-remotes >/dev/null
dpkg-deb -x lirc-compat-remotes_*.deb x
conf=x/usr/share/lirc/remotes/leadtek/lircd.conf.RM-0010
irsimsend -k KEY_POWER "$conf" >/dev/null
mkdir -p "$out"
{
  echo "# Leadtek RM-0010 (NEC, address 0x03), button KEY_POWER (command 0x00): LIRC's irsimsend"
  echo "# rendering of lirc-compat-remotes' remotes/leadtek/lircd.conf.RM-0010 (GPL-2.0+)."
  cat simsend.out
} >"$out/leadtek_rm0010_power.mode2"

# The same press twice as the kernel's LIRC device delivers it (/dev/lirc0 in mode2): 32-bit
# samples in little-endian order, the kind in the top byte (0x01 pulse, 0x00 space,
# 0x02 carrier frequency, 0x03 timeout: the end of a message), microseconds in the low 24 bits.
python3 - "$out/leadtek_rm0010_power.mode2" "$out/leadtek_rm0010_power_twice.lirc" <<'PY'
import struct, sys
samples = [(0x02, 38000)]
for line in open(sys.argv[1]):
    word, _, value = line.partition(' ')
    if word in ('pulse', 'space'):
        samples.append((0x01 if word == 'pulse' else 0x00, int(value)))
body = samples[1:-1]                       # the frame, without irsimsend's trailing gap
frames = body + [(0x03, 125000)] + body + [(0x03, 125000)]
with open(sys.argv[2], 'wb') as out:
    for kind, us in samples[:1] + frames:
        out.write(struct.pack('<I', (kind << 24) | us))
PY
