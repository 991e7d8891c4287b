#!/usr/bin/env bash
# Sets up the machine (with the test tools), builds the debug preset (AddressSanitizer, UBSan,
# warnings as errors) and runs every test through ctest, then runs each fuzz target of the core's
# parsers for a minute (scripts/fuzz.sh). The fuzz targets build at the lowest priority while the
# tests run, on the processor time the tests leave.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --test
"$root/scripts/build.sh" debug
cd "$root"

mkdir -p build
nice -n 19 "$root/scripts/build.sh" fuzz > build/fuzz-build.log 2>&1 &
fuzz_build=$!
stop_fuzz_build() { kill "$fuzz_build" 2>/dev/null || true; }
trap stop_fuzz_build EXIT

# Here a test whose tool is missing (restic, a test server, the keyring, a display) fails.
export HALVET_REQUIRE_TEST_TOOLS=1
ctest --preset debug -j"$(nproc)"

if ! wait "$fuzz_build"; then
    tail -n 40 build/fuzz-build.log >&2
    echo "test: the fuzz targets did not build (build/fuzz-build.log)" >&2
    exit 1
fi
trap - EXIT
"$root/scripts/fuzz.sh" 60
