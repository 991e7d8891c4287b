#!/usr/bin/env bash
# Runs a command while every core is kept busy (one busy loop per core, at normal priority),
# to show that the tests wait for what they need rather than for a time. The loops end with the
# command, however it ends.
#   scripts/under-load.sh [--times N] [--loops N] COMMAND [ARGUMENT...]
#   scripts/under-load.sh --times 3 ctest --preset debug -j"$(nproc)"
# --times runs the command N times in a row (default 1) and stops at the first failure;
# --loops sets the number of busy loops (default: one per core). Prints each run's wall time.
set -euo pipefail
times=1
loops=$(nproc)
while [ $# -gt 0 ]; do
    case "$1" in
        --times) times=${2:?--times takes a number}; shift 2 ;;
        --loops) loops=${2:?--loops takes a number}; shift 2 ;;
        --) shift; break ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--times N] [--loops N] COMMAND [ARGUMENT...]" >&2; exit 2; }

pids=()
stop_load() {
    [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap stop_load EXIT
trap 'exit 130' INT TERM
for _ in $(seq "$loops"); do
    ( trap - INT TERM; while :; do :; done ) &
    pids+=($!)
done
echo "under-load: $loops busy loops on $(nproc) cores" >&2

for run in $(seq "$times"); do
    start=$(date +%s)
    status=0
    "$@" || status=$?
    echo "under-load: run $run of $times: exit $status after $(( $(date +%s) - start )) s (load $(cut -d' ' -f1 /proc/loadavg))" >&2
    [ "$status" -eq 0 ] || exit "$status"
done
