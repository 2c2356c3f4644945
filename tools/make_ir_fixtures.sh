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
