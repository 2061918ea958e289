#!/usr/bin/env bash
# Builds everything and runs every test: the formatting and clang-tidy checks, the Linux suite, the
# many-instances test under ThreadSanitizer (FX_SKIP_TSAN=1 leaves it out locally), the Linux suite under
# AddressSanitizer and UBSan (FX_SKIP_ASAN=1 leaves it out locally), a bounded run of the plugMain fuzzer over
# its seeds (FX_SKIP_FUZZ=1 leaves it out locally), and the shipped Windows DLL cross-built, checked and run
# under Wine (FX_SKIP_WINDOWS=1 leaves it out locally). Extra arguments go to the Linux ctest run.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each step says how far into the run it starts, which is what the CI time budget in the README is kept by.
step() {
    echo "== $1 ($((SECONDS / 60)) min $((SECONDS % 60)) s into the run)"
}
# One shader cache for the whole run, inside the build tree: the Linux suite fills it and every later step
# (ThreadSanitizer, ASan + UBSan, the fuzzer) draws the same programs from it instead of compiling them again
# in every test process. The test presets name the same folder.
export MESA_SHADER_CACHE_DIR="$PWD/build/mesa-shader-cache"
unset MESA_SHADER_CACHE_DISABLE MESA_GLSL_CACHE_DISABLE
step "Build"
scripts/setup.sh default
step "Formatting and static checks"
scripts/check-style.sh build/default
step "The Linux suite"
ctest --preset default -j2 "$@"
if [ "${FX_SKIP_TSAN:-0}" != 1 ]; then
    step "Many instances on two threads under ThreadSanitizer"
    # Only the test that drives instances from two threads is built with ThreadSanitizer (the whole layer
    # stack instrumented); any report fails the step. The suppressions cover only the GL driver (Mesa, LLVM).
    scripts/install-packages.sh g++ libtsan2
    cmake --preset tsan >/dev/null
    cmake --build --preset tsan
    TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp" \
        ctest --preset tsan --timeout 900
fi
if [ "${FX_SKIP_ASAN:-0}" != 1 ]; then
    step "The same tests under AddressSanitizer and UBSan"
    scripts/setup.sh asan
    # The Linux suite's per-test times, so that ctest starts the slowest tests first rather than leaving one
    # running alone at the end.
    if [ -f build/default/Testing/Temporary/CTestCostData.txt ]; then
        mkdir -p build/asan/Testing/Temporary
        cp build/default/Testing/Temporary/CTestCostData.txt build/asan/Testing/Temporary/
    fi
    # LeakSanitizer's exit-time tracer can crash while it scans the thread-local storage of libraries that
    # were loaded and unloaded ("Tracer caught signal 11" after a passing test). Only failures that carry
    # that signature are run again, up to three times, with the leak check made without the TLS scan (which
    # can only add reports, never hide one); any other failure fails at once.
    asan_ctest() {
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --preset asan --timeout 900 "$@"
    }
    # The long runs (label long: the soak and the many-instances test) are left out here: they measure
    # memory, which the sanitizer's quarantine blurs, and the threads run under ThreadSanitizer above.
    if ! asan_ctest -j2 -LE long; then
        passed=0
        for attempt in 1 2 3; do
            scripts/tracer-crash-only.sh build/asan
            echo "== Again, the tests that only hit the tracer crash (attempt $attempt)"
            if LSAN_OPTIONS=use_tls=0:suppressions=$PWD/scripts/lsan-without-tls.supp asan_ctest --rerun-failed; then
                passed=1
                break
            fi
        done
        [ "$passed" = 1 ]
    fi
fi
if [ "${FX_SKIP_FUZZ:-0}" != 1 ]; then
    step "Fuzzing plugMain call sequences"
    scripts/fuzz.sh bounded
fi
if [ "${FX_SKIP_WINDOWS:-0}" != 1 ]; then
    step "The Windows DLL"
    scripts/windows.sh
fi
step "Every test passed"
