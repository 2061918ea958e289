#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then configures and builds.
# Usage: scripts/setup.sh [preset]   (default preset: "default"; "asan" for the sanitizer build)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"

scripts/install-packages.sh cmake ninja-build g++ pkg-config libglew-dev libegl-dev libgl-dev libegl-mesa0 \
    libgl1-mesa-dri libgtest-dev libstb-dev libcli11-dev glslang-tools binutils \
    ffmpeg nlohmann-json3-dev libglfw3-dev libimgui-dev xvfb xauth fonts-dejavu-core

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
