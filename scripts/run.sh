#!/usr/bin/env bash
# Sets up the machine, builds Halvet, installs it into build/install and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" release
cmake --install "$root/build/release" --prefix "$root/build/install" >/dev/null
app="$root/build/install/bin/halvet"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting Halvet on a virtual display (xvfb-run)." >&2
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$app" "$@"
fi
exec "$app" "$@"
