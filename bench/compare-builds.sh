#!/usr/bin/env bash
# Compares the frame time of two builds of a plug-in in one run: fxhost bench on each in turn, several
# rounds, at each size given. Prints every median and, per size, the ratio of the new build's median to the
# old one's (the median over the rounds). A shared machine varies by 2x: only the ratio means anything.
#
#   bench/compare-builds.sh OLD.so NEW.so [SIZE ...]      e.g. 64x36 1280x720 (the default)
#   ROUNDS=3 FRAMES=20 and FXHOST=path/to/fxhost change the run.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
    echo "usage: $0 OLD_PLUGIN NEW_PLUGIN [SIZE ...]" >&2
    exit 2
fi
old=$1 new=$2
shift 2
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(64x36 1280x720)
fxhost=${FXHOST:-build/default/host/fxhost}
rounds=${ROUNDS:-3}
frames=${FRAMES:-20}

median_of() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
effect_median() { "$fxhost" -q bench "$1" --size "$2" --frames "$frames" | awk '$1 == "effect" { print $3 }'; }

for size in "${sizes[@]}"; do
    old_times=() new_times=()
    for ((round = 1; round <= rounds; ++round)); do
        old_times+=("$(effect_median "$old" "$size")")
        new_times+=("$(effect_median "$new" "$size")")
    done
    old_median=$(printf '%s\n' "${old_times[@]}" | median_of)
    new_median=$(printf '%s\n' "${new_times[@]}" | median_of)
    echo "$size  old ${old_times[*]} ms  new ${new_times[*]} ms"
    awk -v o="$old_median" -v n="$new_median" -v s="$size" \
        'BEGIN { printf "%s  new / old = %.2f (medians %.1f / %.1f ms)\n", s, n / o, n, o }'
done
