#!/usr/bin/env bash
# Bytes a second on the wire for each watcher of a network match: a host
# and a guest on the loopback, one watcher there from the start and one
# that comes SECONDS/2 in (and so catches up first), each on an X server
# of its own. From each watcher's "Watching:" line, both ways together:
# ENet's bytes, and those with the 28 bytes of IPv4 and UDP headers of
# each datagram.
#   bash bench/watch_bytes.sh BUILD_DIR [SECONDS]
# Prints "watch_payload B/s V", "watch_wire B/s V" (the watcher from the
# start) and "watch_wire_late B/s V" (the late one).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: bench/watch_bytes.sh BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-40}
export ZELBRIK_BIN=$build/zelbrik ZELBRIK_ASSET_DIR=$build/assets
here=$root/tests/program
. "$here/harness.sh"
. "$here/netns_lib.sh"

port=$(( 20000 + ($$ + 101) % 20000 ))
while ss -Hlun "sport = :$port" | grep -q .; do port=$((port + 1)); done

# watcher N: its own Xvfb and game; its pid in W_PID[N].
declare -A W_PID
watcher()
{
    local n=$1 dir="$HARNESS_TMP/w$1"
    start_more_x "w$n"
    mkdir -p "$dir"
    ( cd "$dir" && exec env DISPLAY="$MORE_DISPLAY" stdbuf -oL "$ZELBRIK_BIN" --fullscreen \
        --watch "127.0.0.1:$port" ) < /dev/null > "$dir.out" 2> "$dir.err" &
    W_PID[$n]=$!
    at_exit kill "${W_PID[$n]}"
}

start_x
start_guest_x
start_game "$ZELBRIK_BIN" --fullscreen --host "$port"
wait_until 30 "the host" sh -c "ss -Hlun 'sport = :$port' | grep -q ."
watcher 1
start_guest "$HARNESS_TMP/guest" "$ZELBRIK_BIN" --fullscreen --join "127.0.0.1:$port"
wait_until 60 "the match" grep -q "input delay" "$GAME_ERR"
sleep $((seconds / 2))
watcher 2
sleep $((seconds - seconds / 2))
on_guest xdotool keydown Escape; sleep 0.1; on_guest xdotool keyup Escape
sleep 0.5
on_guest xdotool keydown y; sleep 0.1; on_guest xdotool keyup y
for n in 1 2; do
    wait_until 60 "watcher $n's figures" grep -q "^Watching:" "$HARNESS_TMP/w$n.out"
done
# Watching: S s, R bytes received, T sent, D datagrams, N ticks
rate() { awk -v h="$2" '/^Watching:/ { printf "%.0f", ($4 + $7 + h * $9) / $2 }' "$HARNESS_TMP/w$1.out"; }
echo "watch_payload B/s $(rate 1 0)"
echo "watch_wire B/s $(rate 1 28)"
echo "watch_wire_late B/s $(rate 2 28)"
grep -h "^Watching:" "$HARNESS_TMP"/w?.out >&2
