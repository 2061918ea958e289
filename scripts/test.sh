#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh default
ctest --preset default -j2 "$@"
# The shipped Windows DLL: cross-built, checked and run under Wine (FX_SKIP_WINDOWS=1 leaves it out locally).
if [ "${FX_SKIP_WINDOWS:-0}" != 1 ]; then
    scripts/windows.sh
fi
