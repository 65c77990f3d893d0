#!/usr/bin/env bash
# Runs a fuzzer for a fixed time in a fresh working corpus, starting from
# the given inputs (files, or directories of them); every input is run
# first, then mutated. Any finding (a crash, a sanitizer report, an input
# slower than a minute, an allocation over 64 MB) fails the run and is kept
# in WORK_DIR/findings; the last line gives the number of executions.
#   run_fuzzer.sh FUZZER SECONDS MAX_LEN WORK_DIR INPUT...
# The tests run it for a few seconds; a long run, for example ten minutes:
#   tests/fuzz/run_fuzzer.sh build/fuzz/fuzz_datafile 600 2097152 build/fuzz/long \
#       build/zelbrik.dat tests/fuzz/seeds tests/fuzz/cases
set -euo pipefail
fuzzer=$1 seconds=$2 max_len=$3 work=$4
shift 4
rm -rf "$work"
mkdir -p "$work/corpus" "$work/inputs" "$work/findings"
for input in "$@"; do
    if [ -d "$input" ]; then
        find "$input" -maxdepth 1 -type f ! -name '*.txt' -exec cp {} "$work/inputs/" \;
    else
        cp "$input" "$work/inputs/"
    fi
done
if ! "$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=60 \
        -malloc_limit_mb=64 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/findings/" "$work/corpus" "$work/inputs" > "$work/log" 2>&1; then
    tail -n 80 "$work/log"
    echo "FAIL: $(basename "$fuzzer") found a problem; the input is kept in $work/findings:" >&2
    ls -l "$work/findings" >&2
    exit 1
fi
grep -E '^(stat::number_of_executed_units|stat::new_units_added|fuzz_)' "$work/log"
