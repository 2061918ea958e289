#!/usr/bin/env bash
# Fetches Debian's GLEW source package (it carries the generated glew.c the Windows DLL compiles in) into
# DEST, and points DEST/glew at the unpacked tree. apt runs with a private deb-src list, state and cache, so
# /etc/apt and the system's package lists stay untouched.
# Usage: scripts/fetch-glew-source.sh DEST   (the Windows build uses build/windows)
set -euo pipefail
dest="${1:?usage: $0 DEST}"
mkdir -p "$dest"
dest="$(cd "$dest" && pwd)"

if [ -f "$dest/glew/src/glew.c" ]; then
    echo "GLEW source already in $dest/glew"
    exit 0
fi

# The Debian mirror and suite this machine installs from: the first "deb" entry that is neither a security
# nor an updates/backports suite, in the one-line list or the deb822 file. FX_DEBIAN_MIRROR and
# FX_DEBIAN_SUITE override what is found.
mirror="${FX_DEBIAN_MIRROR:-}"
suite="${FX_DEBIAN_SUITE:-}"
keyring=""
pick_entry() {
    local uri="$1" s="$2" key="$3"
    [ -n "$mirror" ] && [ -n "$suite" ] && return 0
    case "$uri" in *security*) return 0 ;; esac
    case "$s" in *-security | *-updates | *-backports | */*) return 0 ;; esac
    mirror="${mirror:-$uri}"
    suite="${suite:-$s}"
    keyring="$key"
}
if [ -f /etc/apt/sources.list ]; then
    while read -r type rest; do
        [ "$type" = deb ] || continue
        key=""
        if [[ "$rest" == \[* ]]; then
            options="${rest%%]*}"
            rest="${rest#*] }"
            [[ "$options" =~ signed-by=([^ \]]+) ]] && key="${BASH_REMATCH[1]}"
        fi
        read -r uri s _ <<<"$rest"
        pick_entry "$uri" "$s" "$key"
    done < <(grep -E '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list || true)
fi
for file in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    # One line per stanza: types|uris|suites|signed-by
    while IFS='|' read -r types uris suites key; do
        [[ " $types " == *" deb "* ]] || continue
        for uri in $uris; do
            for s in $suites; do pick_entry "$uri" "$s" "$key"; done
        done
    done < <(awk 'BEGIN { RS = ""; FS = "\n" }
        { t = u = s = k = ""
          for (i = 1; i <= NF; i++) {
              if ($i ~ /^Types:/) t = substr($i, 7)
              else if ($i ~ /^URIs:/) u = substr($i, 6)
              else if ($i ~ /^Suites:/) s = substr($i, 8)
              else if ($i ~ /^Signed-By:/) k = substr($i, 11)
          }
          gsub(/^ +| +$/, "", k)
          print t "|" u "|" s "|" k }' "$file")
done
if [ -z "$mirror" ] || [ -z "$suite" ]; then
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
    mirror="${mirror:-http://deb.debian.org/debian}"
    suite="${suite:-${codename:?cannot tell the Debian suite; set FX_DEBIAN_SUITE}}"
fi
if [ -z "$keyring" ] || [ ! -f "$keyring" ]; then
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
fi

apt_dir="$dest/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
echo "deb-src [signed-by=$keyring] $mirror $suite main" >"$apt_dir/sources.list"
echo "Fetching Debian's GLEW source from $mirror $suite (private list $apt_dir/sources.list)"
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
# Root's downloads would otherwise warn that the sandbox user cannot write into the build folder.
[ "$(id -u)" -eq 0 ] && apt_options+=(-o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" -qq update
rm -rf "$dest/glew-source"
mkdir -p "$dest/glew-source"
(cd "$dest/glew-source" && apt-get "${apt_options[@]}" -qq source glew >/dev/null)
tree="$(find "$dest/glew-source" -mindepth 3 -maxdepth 3 -path '*/src/glew.c' -printf '%h\n' | head -n 1)"
if [ -z "$tree" ]; then
    echo "error: the GLEW source package has no src/glew.c" >&2
    exit 1
fi
ln -sfn "$(dirname "$tree")" "$dest/glew"
echo "GLEW source in $dest/glew -> $(basename "$(dirname "$tree")")"
