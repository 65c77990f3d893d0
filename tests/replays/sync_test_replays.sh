#!/usr/bin/env bash
# The golden replays played by --sync-test: every tick rolled back and
# played again gives the hashes of the first time and of the recording.
#   sync_test_replays.sh ZELBRIK DIR
set -uo pipefail
game=$1 dir=$2
failed=0 count=0
for file in "$dir"/*.zbr; do
    count=$((count + 1))
    got=$(env -u DISPLAY "$game" --sync-test "$file" 2>&1)
    status=$?
    if [ "$status" -ne 0 ] || [ "$got" != ok ]; then
        echo "FAIL: $(basename "$file") (status $status): $got"
        failed=1
    else
        echo "ok: $(basename "$file")"
    fi
done
[ "$count" -gt 0 ] || { echo "FAIL: no replays in $dir"; failed=1; }
exit $failed
