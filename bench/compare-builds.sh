#!/usr/bin/env bash
# Compares the frame time of two builds of a plug-in: per size, one fxhost bench run with both builds
# interleaved frame by frame (each round draws one frame of each, in rotating order, with a second instance
# of the old build as a check and the host's pass-through). Prints fxhost's table and, per size, the median
# over the rounds of new / old, next to the check's (old / old), which shows the run's noise. A shared
# machine varies by 2x: only ratios measured in one run mean anything.
#
#   bench/compare-builds.sh OLD.so NEW.so [SIZE ...]      e.g. 64x36 1280x720 (the default)
#   FRAMES=30 WARMUP=3 and FXHOST=path/to/fxhost change the run; STAGES=1 adds the fenced stage split
#   (a build without FX_PASS_TIMES=cpu shows none).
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
frames=${FRAMES:-30}
warmup=${WARMUP:-3}
stages=()
[ -z "${STAGES:-}" ] || stages=(--stages)

csv=$(mktemp)
trap 'rm -f "$csv"' EXIT
summary=()
for size in "${sizes[@]}"; do
    "$fxhost" -q bench "$old" "$new" --size "$size" --frames "$frames" --warmup "$warmup" --csv "$csv" \
        "${stages[@]}"
    echo
    # The figures are the last fields of a row: a path with a comma in it is quoted, and counts as more.
    summary+=("$(awk -F, -v s="$size" '
        $1 == "2" { new = $(NF - 3); newMs = $(NF - 6) }
        $1 == "1" { oldMs = $(NF - 6) }
        $1 == "check" { check = $(NF - 3) }
        END { printf "%s  new / old = %.3f  (check old / old = %.3f; medians %.2f / %.2f ms)", s, new, check, newMs, oldMs }
    ' "$csv")")
done
printf '%s\n' "${summary[@]}"
