#!/usr/bin/env bash
# Builds the plug-in and fxhost (nothing else) and renders the built-in "dancer" clip through the plug-in
# into out/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh default Zorb_Spotwhirl fxhost
mkdir -p out
build/default/host/fxhost render build/default/Zorb_Spotwhirl.so --demo dancer --size 640x360 --frames 48 \
    --fps 24 --out out/dancer_%04d.png "$@"
echo "Frames written to out/dancer_0000.png ... out/dancer_0047.png"
