#!/usr/bin/env bash
# Builds the plugMain fuzz target (the fuzz preset: clang, libFuzzer, ASan + UBSan) and runs it over the
# seed corpus (tests/fuzz/seeds) and the inputs of faults found before (tests/fuzz/regressions, once there
# are any). Any crash, leak or UBSan report fails the run; the input that did it lands in
# build/fuzz/artifacts.
# Usage: scripts/fuzz.sh [bounded]        a fixed number of executions from a fixed seed (CI; FX_FUZZ_RUNS)
#        scripts/fuzz.sh long [SECONDS]   a run of SECONDS (default 1500) that keeps what it finds in
#                                         build/fuzz/corpus
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-bounded}"

scripts/install-packages.sh cmake ninja-build pkg-config libglew-dev libegl-dev libgl-dev libegl-mesa0 \
    libgl1-mesa-dri clang libclang-rt-14-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# The committed seeds are the seed writer's output.
written=$(mktemp -d)
trap 'rm -rf "$written"' EXIT
build/fuzz/tests/fuzz/fx_plugmain_fuzz_seeds "$written"
if ! diff -r tests/fuzz/seeds "$written" >/dev/null; then
    echo "tests/fuzz/seeds is not what fx_plugmain_fuzz_seeds writes: run it on tests/fuzz/seeds and commit"
    exit 1
fi

# The driver's shader cache in the build tree (the test command's, when it runs this), so that programs an
# earlier run compiled are not compiled again.
export MESA_SHADER_CACHE_DIR="${MESA_SHADER_CACHE_DIR:-$PWD/build/mesa-shader-cache}"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tests/fuzz/lsan-driver.supp:print_suppressions=0
mkdir -p build/fuzz/artifacts
inputs=(tests/fuzz/seeds)
if [ -d tests/fuzz/regressions ]; then inputs+=(tests/fuzz/regressions); fi
fuzzer=(build/fuzz/tests/fuzz/fx_plugmain_fuzzer -artifact_prefix=build/fuzz/artifacts/ -max_len=2048
        -timeout=120 -rss_limit_mb=4096 -print_final_stats=1)
case "$mode" in
    bounded)
        # New inputs go to a scratch folder emptied first, so that every run starts from the same corpus.
        rm -rf build/fuzz/corpus-bounded
        mkdir -p build/fuzz/corpus-bounded
        "${fuzzer[@]}" -runs="${FX_FUZZ_RUNS:-200}" -seed=1 \
            build/fuzz/corpus-bounded "${inputs[@]}"
        ;;
    long)
        mkdir -p build/fuzz/corpus
        "${fuzzer[@]}" -max_total_time="${2:-1500}" build/fuzz/corpus "${inputs[@]}"
        ;;
    *)
        echo "usage: scripts/fuzz.sh [bounded | long [SECONDS]]" >&2
        exit 2
        ;;
esac
