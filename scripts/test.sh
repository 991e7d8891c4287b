#!/usr/bin/env bash
# Sets up the machine (with the test tools), builds the debug preset (AddressSanitizer, UBSan,
# warnings as errors) and runs every test through ctest, and runs each fuzz target of the core's
# parsers for a minute (scripts/fuzz.sh). The fuzz targets build and run beside the debug build
# and the tests, sharing the processors with them; their report follows the tests'.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --test
cd "$root"
mkdir -p build
rm -f build/fuzz-build.log build/fuzz-run.log

# A session of its own, so that stopping it stops every fuzzer it started.
setsid bash -c '
    if ! "$0/scripts/build.sh" fuzz > build/fuzz-build.log 2>&1; then
        tail -n 40 build/fuzz-build.log
        echo "test: the fuzz targets did not build (build/fuzz-build.log)"
        exit 1
    fi
    "$0/scripts/fuzz.sh" 60' "$root" > build/fuzz-run.log 2>&1 &
fuzz=$!
stop_fuzz() { kill -- "-$fuzz" 2>/dev/null || true; }
trap stop_fuzz EXIT

"$root/scripts/build.sh" debug

# Here a test whose tool is missing (restic, a test server, the keyring, a display) fails.
export HALVET_REQUIRE_TEST_TOOLS=1
tests=0
ctest --preset debug -j"$(nproc)" || tests=$?

fuzzing=0
wait "$fuzz" || fuzzing=$?
trap - EXIT
cat build/fuzz-run.log
if [ "$tests" -ne 0 ]; then
    # The failed checks last, where a cut report still shows them.
    echo "test: failed checks (whole output in build/debug/Testing/Temporary/LastTest.log):"
    grep -h -A6 ': Failure$' build/debug/Testing/Temporary/LastTest.log | cut -c1-300 | head -n 80 || true
fi
if [ "$tests" -ne 0 ] || [ "$fuzzing" -ne 0 ]; then
    exit 1
fi
