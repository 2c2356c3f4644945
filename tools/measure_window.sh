#!/usr/bin/env bash
# The host CPU the jukebox costs at the wall clock's pace, in % of one core (user + system time
# from /proc over SECONDS of wall clock, the median of RUNS runs), under an Xvfb of its own with
# SDL's dummy sound driver (live sound queued as on a sound card, played nowhere):
#   window learning no remote learnt: the window on the learning dialog, whose passes redraw the
#                   LCD without pause, as on the device (the jukebox's busiest loop)
#   window idle     the window on the folder list, nothing playing
#   window playing  the window, the first track of the demo disk's music playing
#   none playing    no front end (--ui none --pace realtime): the board, the firmware, the
#                   decoding and the live sound alone, the window's share being the difference
# The X server's own time (what the window's drawing costs it) is given beside the window's.
#
#   tools/measure_window.sh build/release/qarvo build/release/demo-disk [RUNS] [SECONDS]
set -euo pipefail
. "$(dirname "$0")/cpu_common.sh"

qarvo=${1:?usage: $0 QARVO DEMO_DISK [RUNS] [SECONDS]}
disk=${2:?usage: $0 QARVO DEMO_DISK [RUNS] [SECONDS]}
runs=${3:-3}
seconds=${4:-30}
for tool in Xvfb; do
  command -v "$tool" >/dev/null || { echo "$0: needs $tool (tools/setup.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d)
xpid=
trap '[ -n "$xpid" ] && kill "$xpid" 2>/dev/null; rm -rf "$work"' EXIT

# An X server of our own, on the display number it picks.
Xvfb -displayfd 4 -screen 0 1600x1000x24 -nolisten tcp -noreset 4>"$work/display" \
  >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
display=:$(head -n1 "$work/display")

# A minute of the first track from 2 s on, or of nothing.
write_scripts "$work" "$seconds"

# The demo disk's program folder without its learnt remote: the learning dialog runs.
cp -r "$disk/A" "$work/learn"
sed -i '/^\[RC_KEYS\]/,$d' "$work/learn/QARVO.INI"

# One run: "qarvo% xvfb%".
measure() {
  local ui=$1 script=$2 a=${3:-$disk/A}
  DISPLAY=$display SDL_AUDIODRIVER=dummy "$qarvo" --ui "$ui" --pace realtime \
    --drive "A=$a" --drive "C=$disk/C" --script "$work/$script" \
    >/dev/null 2>"$work/err.txt" </dev/null &
  local pid=$!
  sleep 5 # booted, the track started
  local q0 x0 q1 x1
  q0=$(ticks "$pid") x0=$(ticks "$xpid")
  sleep "$seconds"
  q1=$(ticks "$pid") x1=$(ticks "$xpid")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$(percent $((q1 - q0)) "$seconds") $(percent $((x1 - x0)) "$seconds")"
}

report() {
  local label=$1 ui=$2 script=$3 a=${4:-$disk/A} all=()
  for _ in $(seq "$runs"); do
    all+=("$(measure "$ui" "$script" "$a")")
  done
  local q x
  q=$(printf '%s\n' "${all[@]}" | cut -d' ' -f1 | median)
  x=$(printf '%s\n' "${all[@]}" | cut -d' ' -f2 | median)
  printf '%-16s qarvo %5.2f %%   Xvfb %5.2f %%   (runs: %s)\n' "$label" "$q" "$x" \
    "$(printf '%s ' "${all[@]}" | cut -c1-200)"
}

echo "median of $runs runs of $seconds s, % of one core"
report "window learning" window idle.txt "$work/learn"
report "window idle" window idle.txt
report "window playing" window play.txt
report "none playing" none play.txt
