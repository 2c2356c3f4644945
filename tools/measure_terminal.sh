#!/usr/bin/env bash
# The host CPU the jukebox costs in the terminal at the wall clock's pace, in % of one core (user +
# system time from /proc over SECONDS of wall clock, the median of RUNS runs), in a tmux of its
# own (120 x 40) with SDL's dummy sound driver (live sound queued as on a sound card, played
# nowhere):
#   learning dialog  no remote learnt: the dialog's passes redraw the LCD without pause, as on
#                    the device (the jukebox's busiest loop)
#   browser idle     the folder list, nothing playing
#   playing          the first track of the demo disk's music playing
#
#   tools/measure_terminal.sh build/release/qarvo build/release/demo-disk [RUNS] [SECONDS]
set -euo pipefail
. "$(dirname "$0")/cpu_common.sh"

qarvo=${1:?usage: $0 QARVO DEMO_DISK [RUNS] [SECONDS]}
disk=${2:?usage: $0 QARVO DEMO_DISK [RUNS] [SECONDS]}
runs=${3:-3}
seconds=${4:-30}
command -v tmux >/dev/null || { echo "$0: needs tmux (tools/setup.sh installs it)" >&2; exit 2; }
qarvo=$(realpath "$qarvo")

work=$(mktemp -d)
server=qarvo-measure-$$
trap 'tmux -L "$server" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

# The demo disk's program folder without its learnt remote: the learning dialog runs.
cp -r "$disk/A" "$work/learn"
sed -i '/^\[RC_KEYS\]/,$d' "$work/learn/QARVO.INI"

write_scripts "$work" "$seconds"

# One run: "qarvo%".
measure() {
  local a=$1 script=$2
  tmux -L "$server" new-session -d -x 120 -y 40 \
    "SDL_AUDIODRIVER=dummy exec '$qarvo' --drive 'A=$a' --drive 'C=$disk/C' --script '$work/$script' 2>/dev/null"
  local pid
  pid=$(tmux -L "$server" display-message -p '#{pane_pid}')
  sleep 5 # booted, the track started
  local q0 q1
  q0=$(ticks "$pid")
  sleep "$seconds"
  q1=$(ticks "$pid")
  tmux -L "$server" kill-server
  # Gone before the next run starts: a program folder is one program's at a time.
  while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  echo "$(percent $((q1 - q0)) "$seconds")"
}

report() {
  local label=$1 a=$2 script=$3 all=()
  for _ in $(seq "$runs"); do
    all+=("$(measure "$a" "$script")")
  done
  printf '%-16s qarvo %5.2f %%   (runs: %s)\n' "$label" \
    "$(printf '%s\n' "${all[@]}" | median)" "$(printf '%s ' "${all[@]}")"
}

echo "median of $runs runs of $seconds s, % of one core"
report "learning dialog" "$work/learn" idle.txt
report "browser idle" "$disk/A" idle.txt
report "playing" "$disk/A" play.txt
