#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then configures and builds.
# Usage: scripts/setup.sh [preset] [target...]
#   preset: "default" (the default) or "asan" for the sanitizer build
#   targets: build only these (scripts/demo.sh builds the plug-in and fxhost alone); none builds everything,
#            and then the packages the tests and fxhost's video, preview and Windows runs use come too.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
shift || true

# What configuring and building the plug-in and fxhost need.
packages=(cmake ninja-build g++ pkg-config libglew-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
          libgtest-dev libstb-dev libcli11-dev nlohmann-json3-dev libglfw3-dev libimgui-dev)
if [ $# -eq 0 ]; then
    # The rest of what the tests and a user's own clips need: FFmpeg's programs (video in and out), glslang
    # (the assembled programs checked), the virtual display and the preview's font, binutils (the export check).
    packages+=(glslang-tools binutils ffmpeg xvfb xauth fonts-dejavu-core)
fi
scripts/install-packages.sh "${packages[@]}"

cmake --preset "$preset" >/dev/null
if [ $# -eq 0 ]; then
    cmake --build --preset "$preset"
else
    cmake --build --preset "$preset" --target "$@"
fi
