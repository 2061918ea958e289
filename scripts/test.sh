#!/usr/bin/env bash
# Builds everything and runs every test: the Linux suite, the same suite under AddressSanitizer and UBSan
# (FX_SKIP_ASAN=1 leaves it out locally), and the shipped Windows DLL cross-built, checked and run under Wine
# (FX_SKIP_WINDOWS=1 leaves it out locally). Extra arguments go to the Linux ctest run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh default
ctest --preset default -j2 "$@"
if [ "${FX_SKIP_ASAN:-0}" != 1 ]; then
    echo "== The same tests under AddressSanitizer and UBSan"
    scripts/setup.sh asan
    # LeakSanitizer's exit-time tracer now and then crashes while Mesa's worker threads wind down ("Tracer
    # caught signal 11" after a passing test); a real leak or error repeats, so a failure gets two retries.
    MESA_SHADER_CACHE_DISABLE=true UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        ctest --preset asan -j2 --timeout 900 --repeat until-pass:3
fi
if [ "${FX_SKIP_WINDOWS:-0}" != 1 ]; then
    scripts/windows.sh
fi
