#!/usr/bin/env bash
# The host CPU the jukebox costs with its web page open in a browser, at the wall clock's pace,
# in % of one core (user + system time from /proc over SECONDS of wall clock, the median of RUNS
# runs), with SDL's dummy sound driver (live sound queued as on a sound card, played nowhere):
#   web idle       --ui web with one page open in headless chromium, the folder list
#   web playing    the same, the first track of the demo disk's music playing
#   none playing   no front end (--ui none --pace realtime): the board, the firmware, the
#                  decoding and the live sound alone, the web page's share being the difference
# The browser's own time (all its processes) is given beside the program's.
#
#   tools/measure_web.sh build/release/qarvo build/release/demo-disk [RUNS] [SECONDS]
set -euo pipefail
. "$(dirname "$0")/cpu_common.sh"

qarvo=${1:?usage: $0 QARVO DEMO_DISK [RUNS] [SECONDS]}
disk=${2:?usage: $0 QARVO DEMO_DISK [RUNS] [SECONDS]}
runs=${3:-3}
seconds=${4:-30}
command -v chromium >/dev/null || { echo "$0: needs chromium (tools/setup.sh installs it)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
write_scripts "$work" "$seconds"

# The clock ticks of a process and all its descendants.
tree_ticks() {
  local total=0 p
  for p in $(pgrep -g "$(ps -o pgid= "$1" | tr -d ' ')" 2>/dev/null); do
    total=$((total + $(ticks "$p" 2>/dev/null || echo 0)))
  done
  echo "$total"
}

# One run: "qarvo% chromium%".
measure() {
  local ui=$1 script=$2 url="" bpid="" sandbox=()
  [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
  SDL_AUDIODRIVER=dummy "$qarvo" --ui "$ui" --pace realtime \
    --drive "A=$disk/A" --drive "C=$disk/C" --script "$work/$script" \
    >/dev/null 2>"$work/err.txt" </dev/null &
  local pid=$!
  if [ "$ui" = web ]; then
    for _ in $(seq 100); do
      url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/?token=[0-9a-f]*' "$work/err.txt" || true)
      [ -n "$url" ] && break
      sleep 0.1
    done
    setsid chromium --headless --disable-gpu --disable-quic --no-first-run \
      --disable-background-networking --disable-component-update --disable-sync \
      --mute-audio "${sandbox[@]}" --user-data-dir="$work/profile" "$url" \
      >/dev/null 2>&1 </dev/null &
    bpid=$!
  fi
  sleep 5 # booted, the page loaded, the track started
  local q0 b0=0 q1 b1=0
  q0=$(ticks "$pid")
  [ -n "$bpid" ] && b0=$(tree_ticks "$bpid")
  sleep "$seconds"
  q1=$(ticks "$pid")
  [ -n "$bpid" ] && b1=$(tree_ticks "$bpid")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  if [ -n "$bpid" ]; then
    kill -- -"$bpid" 2>/dev/null || true
    wait "$bpid" 2>/dev/null || true
  fi
  rm -rf "$work/profile"
  echo "$(percent $((q1 - q0)) "$seconds") $(percent $((b1 - b0)) "$seconds")"
}

report() {
  local label=$1 ui=$2 script=$3 all=()
  for _ in $(seq "$runs"); do
    all+=("$(measure "$ui" "$script")")
  done
  local q b
  q=$(printf '%s\n' "${all[@]}" | cut -d' ' -f1 | median)
  b=$(printf '%s\n' "${all[@]}" | cut -d' ' -f2 | median)
  printf '%-14s qarvo %5.2f %%   chromium %6.2f %%   (runs: %s)\n' "$label" "$q" "$b" \
    "$(printf '%s ' "${all[@]}" | cut -c1-200)"
}

echo "median of $runs runs of $seconds s, % of one core"
report "web idle" web idle.txt
report "web playing" web play.txt
report "none playing" none play.txt
