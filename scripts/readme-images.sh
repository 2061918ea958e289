#!/usr/bin/env bash
# Remakes the README's pictures from the tests that draw them: the preview window is the screenshot of the
# scripted preview test (a virtual X display, started by the test). Needs a configured build.
# Usage: scripts/readme-images.sh [build dir]   (default: build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
cmake --build "$build" --target fxhost fxhost_preview_tests Zorb_Spotwhirl
ctest --test-dir "$build" --output-on-failure -R '^PreviewTest\.ScriptedRun'
mkdir -p docs/images
cp "$build/tests/e2e/output/preview/scripted/window.png" docs/images/preview.png
echo "wrote docs/images/preview.png"
