#!/usr/bin/env bash
# Exits 0 when every test of the last ctest run in BUILD_DIR that failed carries the signature of
# LeakSanitizer's exit-time tracer crash ("Tracer caught signal", while Mesa's worker threads wind down after
# a test that passed), and 1 naming the others otherwise: only that crash may be retried, so a real leak, race
# or flaky failure is never hidden.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
failed_list=$build/Testing/Temporary/LastTestsFailed.log
log=$build/Testing/Temporary/LastTest.log
[ -s "$failed_list" ] || exit 0
numbers=$(cut -d: -f1 "$failed_list" | tr '\n' ' ')
awk -v failed="$numbers" '
    BEGIN { n = split(failed, list, " "); for (i = 1; i <= n; ++i) wanted[list[i]] = 1 }
    /^[0-9]+\/[0-9]+ Testing: / { split($1, part, "/"); current = part[1] }
    (current in wanted) && /Tracer caught signal/ { crashed[current] = 1 }
    END {
        bad = 0
        for (number in wanted)
            if (!(number in crashed)) { print "test " number " failed without the tracer crash"; bad = 1 }
        exit bad
    }' "$log"
