# What the CPU measuring tools share (sourced by tools/measure_terminal.sh and
# tools/measure_window.sh): the scripts they run the jukebox on, a process's CPU time from /proc
# and the median of runs.

# The two scripts, in folder $1, each long enough for a measurement of $2 seconds after the start:
# play.txt plays the first track from 2 s on, idle.txt leaves the jukebox where it starts.
write_scripts() {
  printf 'wait 2\npress PLAY\nwait %d\n' $(($2 + 60)) >"$1/play.txt"
  printf 'wait %d\n' $(($2 + 60)) >"$1/idle.txt"
}

# User + system clock ticks of process $1 so far.
ticks() {
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# $1 clock ticks over $2 seconds of wall clock, in % of one core.
percent() {
  awk -v t="$1" -v s="$2" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", 100 * t / hz / s }'
}

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
