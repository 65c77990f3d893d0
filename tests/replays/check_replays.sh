#!/usr/bin/env bash
# The golden replays: --check-replay of the real program must give, for
# each file, the line recorded beside it in expected.txt.
#   check_replays.sh ZELBRIK DIR
set -uo pipefail
game=$1 dir=$2
failed=0
while read -r name want; do
    got=$("$game" --check-replay "$dir/$name" 2>&1)
    status=$?
    if [ "$status" -ne 0 ] || [ "$got" != "$want" ]; then
        echo "FAIL: $name (status $status)"
        echo "  expected: $want"
        echo "  actual:   $got"
        failed=1
    else
        echo "ok: $name"
    fi
done < "$dir/expected.txt"
exit $failed
