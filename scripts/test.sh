#!/usr/bin/env bash
# Sets up the machine (with the test tools), builds the debug preset (AddressSanitizer, UBSan,
# warnings as errors) and runs every test through ctest, then runs each fuzz target of the core's
# parsers for a minute (scripts/fuzz.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --test
"$root/scripts/build.sh" debug
cd "$root"
ctest --preset debug -j"$(nproc)"
"$root/scripts/fuzz.sh" 60
