#!/usr/bin/env bash
# Builds the bench preset and runs every benchmark with its default size, one after another, then
# prints one table: each figure, its goal and whether it is met, with the machine's load at the
# start and at the end (wall times on a busy machine are slower and vary more).
#
#   scripts/bench.sh [--no-build] [--bin=DIR] [name ...]
#
# A name (folder_browsing, busy_screens, startup, snapshot_listing, browser_lists, whole_restore) runs only that
# benchmark. --no-build runs what is built; --bin runs the benchmarks of another build (of another
# work tree, say, to compare a change with what it started from). Each benchmark's whole output is
# kept in build/bench-results/<name>.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build=1
bin="$root/build/bench/bench"
names=()
for argument in "$@"; do
    case "$argument" in
        --no-build) build=0 ;;
        --bin=*) bin=${argument#--bin=} ;;
        -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "bench: unknown option $argument" >&2; exit 2 ;;
        *) names+=("$argument") ;;
    esac
done
if [ ${#names[@]} -eq 0 ]; then
    names=(snapshot_listing folder_browsing browser_lists busy_screens whole_restore startup)
fi

load() { cut -d' ' -f1-3 /proc/loadavg; }
load_start=$(load)
started=$(date '+%Y-%m-%d %H:%M:%S')

if [ "$build" -eq 1 ]; then
    "$root/scripts/build.sh" bench
fi

results="$root/build/bench-results"
mkdir -p "$results"
failed=()
for name in "${names[@]}"; do
    executable="$bin/bench_$name"
    if [ ! -x "$executable" ]; then
        echo "bench: $executable is not built" >&2
        failed+=("$name")
        continue
    fi
    echo "== bench_$name (load $(load))" >&2
    if ! "$executable" > "$results/$name.log" 2>&1; then
        tail -n 20 "$results/$name.log" >&2
        failed+=("$name")
    fi
done
load_end=$(load)

echo
echo "Benchmarks of $started, $(nproc) cores; load (1, 5, 15 min) at the start $load_start, at the end $load_end"
printf '%-17s %-48s %12s %-6s %10s  %s\n' benchmark figure value unit goal met
for name in "${names[@]}"; do
    [ -f "$results/$name.log" ] || continue
    awk -F'\t' '$1 == "figure" {
        met = "-"
        if ($6 ~ /^<= /) { goal = substr($6, 4) + 0; met = ($4 + 0 <= goal) ? "yes" : "NO" }
        printf "%-17s %-48s %12.3f %-6s %10s  %s\n", $2, $3, $4, $5, $6, met
    }' "$results/$name.log"
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "bench: failed or not built: ${failed[*]} (build/bench-results/<name>.log)" >&2
    exit 1
fi
