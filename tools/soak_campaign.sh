#!/usr/bin/env bash
# A soak campaign: many seeded days of play (qarvo_soak), one seed a job, run by GNU parallel on
# this machine or on many, with a job log that a campaign cut short resumes from. Each seed is
# deterministic, so a failing seed is reported with the command that replays it.
#
#   tools/soak_campaign.sh [--seeds FIRST-LAST] [--hours H] [--tracks N] [--jobs N]
#                          [--out DIR] [--resume] [--sshloginfile FILE] [--soak PROGRAM]
#
#   --seeds 1-200       the seeds (default 1-200)
#   --hours 24          virtual hours of play a seed (default 24)
#   --tracks 200        tracks on each seed's disk (default 200)
#   --jobs 4            jobs at once on each machine (default 4: a shared machine)
#   --out DIR           the campaign's folder: job log, one log a seed, the summary
#                       (default build/soak-campaign)
#   --resume            run only the seeds the job log does not show as run
#   --sshloginfile F    GNU parallel's list of machines (ssh logins, ":" for this one); the
#                       program and its clips must lie at the same path on each (a shared
#                       checkout), and each seed's log comes back on standard output
#   --soak PROGRAM      the soak program (default build/release/qarvo_soak)
#
# Exit status: 0 when every seed held, 1 when any failed, 2 for a bad command line.
set -uo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
seeds=1-200
hours=24
tracks=200
jobs=4
out="$here/build/soak-campaign"
resume=()
ssh=()
soak="$here/build/release/qarvo_soak"

usage() {
    sed -n '2,20s/^# \{0,1\}//p' "$0" >&2
    exit 2
}
while (($# > 0)); do
    case "$1" in
    --seeds) seeds="${2:?}"; shift 2 ;;
    --hours) hours="${2:?}"; shift 2 ;;
    --tracks) tracks="${2:?}"; shift 2 ;;
    --jobs) jobs="${2:?}"; shift 2 ;;
    --out) out="${2:?}"; shift 2 ;;
    --resume) resume=(--resume); shift ;;
    --sshloginfile) ssh=(--sshloginfile "${2:?}"); shift 2 ;;
    --soak) soak="${2:?}"; shift 2 ;;
    -h | --help) usage ;;
    *) echo "soak_campaign: unknown option $1" >&2; usage ;;
    esac
done
if [[ ! "$seeds" =~ ^([0-9]+)-([0-9]+)$ ]] || ((BASH_REMATCH[1] > BASH_REMATCH[2])); then
    echo "soak_campaign: --seeds wants FIRST-LAST, e.g. 1-200" >&2
    exit 2
fi
first="${BASH_REMATCH[1]}"
last="${BASH_REMATCH[2]}"
command -v parallel >/dev/null || { echo "soak_campaign: GNU parallel is missing (tools/setup.sh)" >&2; exit 2; }
[[ -x "$soak" ]] || { echo "soak_campaign: no soak program at $soak (make release)" >&2; exit 2; }

mkdir -p "$out/logs"
joblog="$out/joblog"
work="${TMPDIR:-/tmp}/qarvo-soak-campaign.$$"
# One seed: its own disk folder, its report kept in the logs (and shown on standard output for
# a remote machine), the folder removed, the soak's status as the job's.
job="s={}; w='$work'/\$s; '$soak' --seed \$s --hours $hours --tracks $tracks --folder \"\$w\" \
> '$out/logs/seed-'\$s.log 2>&1; r=\$?; rm -rf \"\$w\"; exit \$r"
if ((${#ssh[@]} > 0)); then
    job="s={}; w='$work'/\$s; '$soak' --seed \$s --hours $hours --tracks $tracks --folder \"\$w\" \
2>&1; r=\$?; rm -rf \"\$w\"; exit \$r"
fi

started=$(date +%s)
if ((${#ssh[@]} > 0)); then
    # Each seed's report comes back on standard output, into its log here.
    parallel --will-cite --jobs "$jobs" --joblog "$joblog" "${resume[@]}" "${ssh[@]}" \
        --results "$out/remote" "$job" ::: $(seq "$first" "$last") >/dev/null
    for s in $(seq "$first" "$last"); do
        f="$out/remote/1/$s/stdout"
        [[ -f "$f" ]] && cp "$f" "$out/logs/seed-$s.log"
    done
else
    parallel --will-cite --jobs "$jobs" --joblog "$joblog" "${resume[@]}" "$job" \
        ::: $(seq "$first" "$last")
fi
elapsed=$(($(date +%s) - started))

# The job log: one line a job run (Seq Host Starttime JobRuntime Send Receive Exitval Signal
# Command); with --resume the earlier lines stay, and a seed run again counts by its last line.
summary="$out/summary"
awk -v first="$first" -v last="$last" -v hours="$hours" -v tracks="$tracks" -v soak="$soak" \
    -v logs="$out/logs" -v elapsed="$elapsed" '
    NR > 1 {
        n = split($0, f, "\t")
        if (match(f[9], /s=[0-9]+/) == 0) next
        seed = substr(f[9], RSTART + 2, RLENGTH - 2) + 0
        if (seed < first || seed > last) next
        status[seed] = f[7]; sig[seed] = f[8]; runtime[seed] = f[4]
    }
    END {
        run = 0; failed = 0; cpu = 0; faults = 0
        for (s = first; s <= last; ++s) {
            if (!(s in status)) continue
            ++run; cpu += runtime[s]
            file = logs "/seed-" s ".log"
            while ((getline line < file) > 0) {
                if (match(line, /board faults: [0-9]+/)) {
                    faults += substr(line, RSTART + 14, RLENGTH - 14)
                }
            }
            close(file)
            if (status[s] != 0 || sig[s] != 0) {
                ++failed
                printf "seed %d FAILED (status %d, signal %d); replay: %s --seed %d --hours %s --tracks %s (log: %s)\n",
                    s, status[s], sig[s], soak, s, hours, tracks, file
            }
        }
        printf "seeds run: %d of %d, failed: %d, board faults: %d, virtual hours: %g, job time: %.0f s, wall time: %d s\n",
            run, last - first + 1, failed, faults, run * hours, cpu, elapsed
        exit (failed > 0 || run < last - first + 1) ? 1 : 0
    }' "$joblog" | tee "$summary"
status=${PIPESTATUS[0]}
exit $((status != 0))
