#!/usr/bin/env bash
# Renders every window, page, sheet and popover of Halvet into PNG files, in English and Chinese,
# light and dark, offscreen: <out>/<entry>-<language>-<appearance>.png (default out:
# build/screenshots). The views run against a prepared workspace in a private home folder, so the
# user's own settings and workspace are never read. Extra arguments go to the renderer
# (--only <text> renders the entries whose name contains the text; --list lists them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=build/screenshots
if [ "${1:-}" = "--out" ]; then
    out=$2
    shift 2
fi
case "$out" in /*) ;; *) out="$root/$out" ;; esac

cd "$root"
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/halvet-ccache}
if [ ! -f build/debug/build.ninja ]; then
    cmake --preset debug >/dev/null
fi
cmake --build build/debug --target halvet_screenshots -- -j"$(nproc)" >/dev/null

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 0700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    XDG_STATE_HOME="$home/.local/state" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/runtime"
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 LANG=C.UTF-8

mkdir -p "$out"
exec "$root/build/debug/tests/halvet_screenshots" --out "$out" "$@"
