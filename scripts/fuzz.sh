#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, AddressSanitizer, UBSan) and runs every fuzz target
# for a bounded time, all at once, from its seeds (fuzz/seeds/<target>, and restic 0.18's real
# output in tests/data for the restic readers). Prints the executions of each target; fails when
# one finds a crash, a sanitizer report, a leak, a time-out or a broken property, and leaves the
# input that shows it in build/fuzz/artifacts.
#   scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
"$root/scripts/build.sh" fuzz
cd "$root/build/fuzz"
mkdir -p artifacts logs

targets=()
for source in "$root"/fuzz/*Fuzzer.cpp; do
    targets+=("$(basename "$source" .cpp)")
done

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/fuzz/lsan-suppressions.txt
export QT_LOGGING_RULES='*=false'

pids=()
for target in "${targets[@]}"; do
    seeds=("$root/fuzz/seeds/$target")
    case "$target" in
        ResticJSONStreamParserFuzzer|ResticNodeLineReaderFuzzer) seeds+=("$root/tests/data/restic") ;;
    esac
    # New inputs the run finds go into the target's own corpus (kept between local runs).
    mkdir -p "corpus/$target"
    "./fuzz/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="artifacts/$target-" "corpus/$target" "${seeds[@]}" \
        >"logs/$target.log" 2>&1 &
    pids+=($!)
done

failed=0
for index in "${!targets[@]}"; do
    target=${targets[$index]}
    if wait "${pids[$index]}"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "logs/$target.log" | tail -1)
        echo "fuzz: $target: ${runs:-?} executions in ${seconds} s, clean"
    else
        failed=$((failed + 1))
        echo "fuzz: $target FAILED (log: build/fuzz/logs/$target.log)" >&2
        tail -n 40 "logs/$target.log" >&2
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "fuzz: $failed of ${#targets[@]} targets failed" >&2
    exit 1
fi
echo "fuzz: all ${#targets[@]} targets clean"
