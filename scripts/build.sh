#!/usr/bin/env bash
# Configures and builds one preset (debug, release, bench or fuzz) of the CMake presets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-debug}
cd "$root"
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/halvet-ccache}
# Paths inside this folder are hashed relative to it, so another clone or work tree of the
# project reuses what one has compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
ccache --max-size=5G >/dev/null 2>&1 || true
if [ ! -f "build/$preset/build.ninja" ]; then
    cmake --preset "$preset" >/dev/null
fi
cmake --build --preset "$preset" -- -j"$(nproc)"
