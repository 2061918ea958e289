#!/usr/bin/env bash
# The house style, checked: every C++ file exactly as clang-format writes it (.clang-format), and the
# plug-in's and fxhost's sources free of clang-tidy findings (.clang-tidy: every finding is an error).
# Needs a configured build for its compile_commands.json (scripts/setup.sh makes one).
# Usage: scripts/check-style.sh [build dir]   (default: build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
scripts/install-packages.sh clang-format clang-tidy

echo "== clang-format"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

echo "== clang-tidy"
mapfile -t sources < <(git ls-files 'platform/*.cpp' 'glhelpers/*.cpp' 'ffgl/*.cpp' 'framework/*.cpp' \
    'effects/*.cpp' 'plugin/*.cpp' 'host/*.cpp')
run-clang-tidy -p "$build" -quiet -j "$(nproc)" "${sources[@]/#/$PWD/}" >"$build/clang-tidy.log" 2>&1 || {
    grep -E 'warning:|error:' "$build/clang-tidy.log" | sort -u
    echo "clang-tidy: findings above (full output in $build/clang-tidy.log)"
    exit 1
}
echo "clang-tidy: no findings in ${#sources[@]} files"
