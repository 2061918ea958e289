#!/usr/bin/env bash
# The shipped Windows DLL: cross-builds Zorb_Spotwhirl.dll with mingw-w64, checks its export and import
# tables, and runs the Windows test programs against it under Wine on a virtual display.
# Usage: scripts/windows.sh   (run by scripts/test.sh; works alone on a fresh machine)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="$root/build/windows"
started=$SECONDS
step() { echo "[windows $((SECONDS - started))s] $*"; }

step "packages"
scripts/install-packages.sh cmake ninja-build dpkg-dev binutils g++-mingw-w64-x86-64 wine wine64 xvfb xauth

step "GLEW source"
scripts/fetch-glew-source.sh "$build"

step "configure and build (preset windows)"
cmake --preset windows >/dev/null
cmake --build --preset windows

dll="$build/Zorb_Spotwhirl.dll"
step "checking $dll"
scripts/check-windows-dll.sh "$dll"

# Each Wine session gets its own virtual display (24-bit: the default 8-bit screen offers no OpenGL visual)
# and ends only when the prefix's wineserver has wound down, so that no Wine process outlives its display
# and the next session starts clean.
wine_session() {
    timeout --kill-after=10 300 xvfb-run -a -s "-screen 0 640x480x24" \
        bash -c '"$@"; status=$?; wineserver -w; exit $status' wine-session "$@"
}

step "Wine prefix"
export WINEPREFIX="$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.fx-ready" ]; then
    rm -rf "$WINEPREFIX"
    wine_session wineboot --init
    # A crash would otherwise open a dialog that waits for ever on the virtual display.
    wine_session wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
    touch "$WINEPREFIX/.fx-ready"
fi

step "platform services under Wine"
wine_session wine "$build/tests/windows/WinPlatformTest.exe"
# Wine's drive Z: is the Unix root.
dll_windows="Z:${dll//\//\\}"
step "plug-in in a WGL host under Wine: $dll_windows"
wine_session wine "$build/tests/windows/WinHostTest.exe" "$dll_windows"
