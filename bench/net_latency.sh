#!/usr/bin/env bash
# The local paddle's input-to-screen latency on the real game: from the
# moment a key goes down (xdotool) to the first look at the X screen that
# shows the left paddle moved, in local two-player play and in a network
# match at round trips of 0 ms (the loopback) and 50, 100 and 150 ms (two
# network namespaces joined by a wirefilter link, as in the network tests).
# Run as root, by hand, from a test build (it needs sprite_find and
# paddle_watch):
#
#   bench/net_latency.sh BUILD_DIR [ROUNDS]
#
# Prints "net_screen_latency_local ms VALUE", "..._0", "..._50" and so on:
# the median of ROUNDS (default 9) presses. The delay of xdotool itself is
# in every figure alike.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: bench/net_latency.sh BUILD_DIR [ROUNDS]}" && pwd)
rounds=${2:-9}
mode=${3:-all}

if [ "$mode" = all ]; then
    for m in local 0 50 100 150; do
        "$0" "$build" "$rounds" "$m" || echo "net_latency: the run at $m failed" >&2
    done
    exit 0
fi

export ZELBRIK_BIN=$build/zelbrik ZELBRIK_ASSET_DIR=$build/assets
export SPRITE_FIND=$build/tests/sprite_find WAV_PROBE=$build/tests/wav_probe
WATCH=$build/bench/paddle_watch
here=$root/tests/program
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/netns_lib.sh"

start_x
case "$mode" in
local)
    to_menu
    menu_go 1
    ;;
0)
    start_guest_x
    start_game "$ZELBRIK_BIN" --fullscreen --host 24681
    wait_until 30 "the host" sh -c "ss -Hlun 'sport = :24681' | grep -q ."
    start_guest "$HARNESS_TMP/guest" "$ZELBRIK_BIN" --fullscreen --join 127.0.0.1:24681
    ;;
*)
    make_link $((mode / 2)) 0 0
    start_guest_x
    start_game ip netns exec "$NS_H" "$ZELBRIK_BIN" --fullscreen --host
    wait_until 30 "the host" sh -c "ip netns exec '$NS_H' ss -Hlun | grep -q ':24680'"
    start_guest "$HARNESS_TMP/guest" ip netns exec "$NS_G" "$ZELBRIK_BIN" --fullscreen --join "$ADDR_H"
    ;;
esac
shot="$HARNESS_TMP/match.ppm"
shot_until 60 "the match to start" "$shot" match_shown

# One press: the key that moves the paddle away from the nearer edge,
# held while the screen is watched; prints the milliseconds to the move.
one_press()
{
    local watch="$HARNESS_TMP/watch.txt" y key pid t_key
    y=$("$WATCH" 10 0.05 | awk '$2 >= 0 { y = $2 } END { print y + 0 }')
    key=s
    [ "$y" -gt 90 ] && key=w
    "$WATCH" 10 1.0 > "$watch" &
    pid=$!
    sleep 0.3
    t_key=$(now_ms)
    xdotool keydown "$key"
    wait "$pid"
    xdotool keyup "$key"
    awk -v t="$t_key" '$1 < t { before = $2; next }
                      $2 != before && $2 >= 0 { printf "%.0f\n", $1 - t; found = 1; exit }
                      END { if (!found) print "none" }' "$watch"
}

results=()
for ((i = 0; i < rounds; i++)); do
    game_running || break
    r=$(one_press)
    [ "$r" = none ] || results+=("$r")
    sleep 0.3
done
[ ${#results[@]} -gt 0 ] || fail "the paddle never moved"
median=$(printf '%s\n' "${results[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
echo "net_screen_latency_$mode ms $median   (presses: ${results[*]})"
stop_game
stop_guest 2>/dev/null || true
