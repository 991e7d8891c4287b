#!/usr/bin/env bash
# Brings a Debian 12 machine (as root) to a state where Halvet builds, runs and is tested.
#   scripts/setup.sh          packages for building and running
#   scripts/setup.sh --test   also the packages and tools the test suite needs
# Quick no-op when everything is present. Waits for a busy dpkg lock instead of failing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

groups="build"
[ "${1:-}" = "--test" ] && groups="build test"

wanted=()
while read -r group pkg _; do
    case "$group" in ''|'#'*) continue ;; esac
    for g in $groups; do [ "$g" = "$group" ] && wanted+=("$pkg"); done
done < "$here/debian-packages.txt"

missing=()
for p in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$p")
done
# node and npm come from Debian unless the machine already has its own.
if [[ " $groups " == *" test "* ]]; then
    command -v node >/dev/null 2>&1 || missing+=(nodejs)
    command -v npm >/dev/null 2>&1 || missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt_opts=(-o DPkg::Lock::Timeout=600 -y -q)
    # apt-get update takes the lists lock, which DPkg::Lock::Timeout does not cover: retry.
    for attempt in 1 2 3 4 5 6 7 8 9 10; do
        apt-get "${apt_opts[@]}" update >&2 && break
        [ "$attempt" = 10 ] && exit 1
        echo "setup: apt-get update failed (lock busy?), retrying in 15 s" >&2
        sleep 15
    done
    apt-get "${apt_opts[@]}" install --no-install-recommends "${missing[@]}" >&2
fi

# restic 0.18 (Debian 12 ships 0.14, too old) into the project's tool folder.
"$here/get-restic.sh" "$root/.tools/bin" >/dev/null

if [[ " $groups " == *" test "* ]]; then
    "$here/get-s3rver.sh" "$root/.tools/s3rver" >/dev/null
fi
