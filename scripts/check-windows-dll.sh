#!/usr/bin/env bash
# Checks a built Windows plug-in DLL: 64-bit PE, exactly the two FFGL entry points exported by their plain
# names, and only DLLs that every Windows installation has among its imports (a missing runtime DLL such as
# libstdc++-6.dll is the classic "plug-in not found on another PC").
# Usage: scripts/check-windows-dll.sh PATH/Zorb_Spotwhirl.dll
set -euo pipefail
dll="${1:?usage: $0 DLL}"
objdump=x86_64-w64-mingw32-objdump
failed=0
fail() { echo "FAIL: $*"; failed=1; }

format="$($objdump -f "$dll" | sed -n 's/.*file format //p')"
[ "$format" = pei-x86-64 ] || fail "file format is '$format', not pei-x86-64"

headers="$($objdump -p "$dll")"
exports="$(awk '/\[Ordinal\/Name Pointer\] Table/ { inTable = 1; next }
                inTable && NF == 0 { exit }
                inTable { print $NF }' <<<"$headers" | sort | paste -sd ' ')"
if [ "$exports" = "SetLogCallback plugMain" ]; then
    echo "ok: exports are exactly plugMain and SetLogCallback"
else
    fail "exports are '${exports}', expected exactly 'SetLogCallback plugMain'"
fi

imports="$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | sort -u)"
[ -n "$imports" ] || fail "no import table found"
for name in $imports; do
    lower="$(tr '[:upper:]' '[:lower:]' <<<"$name")"
    case "$lower" in
        kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | opengl32.dll | msvcrt.dll | ucrtbase.dll | \
            api-ms-win-crt-*.dll)
            echo "ok: imports $name" ;;
        *) fail "imports $name, which is not a system DLL" ;;
    esac
done
exit $failed
