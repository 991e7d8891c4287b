#!/usr/bin/env bash
# Sets up the machine (with the test tools), builds the debug preset (AddressSanitizer, UBSan,
# warnings as errors) and runs every test through ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --test
"$root/scripts/build.sh" debug
cd "$root"
ctest --preset debug -j"$(nproc)"
