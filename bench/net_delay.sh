#!/usr/bin/env bash
# What the input delay buys and costs, on the real game: two games in two
# network namespaces joined by a wirefilter link (as in the network tests)
# at round trips of 50, 100 and 150 ms, and for each `[network] delay`
# setting, 0 to 5 and auto (the host's, which the guest takes), a match in
# which both players press keys in turn while the host's screen is watched
# (paddle_watch, a look every few milliseconds at each paddle):
#
# - the local tail: from a host's key going down (xdotool) to the first
#   look that shows its own paddle moved, the 90th percentile and the
#   slowest of the presses;
# - the other paddle's corrections: a jump is a change between two looks
#   of more than one tick's move (3 px) of the guest's paddle on the
#   host's screen, a rollback putting it right; their number for each
#   key change of the guest (down or up), and their median and largest
#   size.
#
# Run as root, from a build with the benchmarks (./bench.sh runs it once):
#
#   bench/net_delay.sh BUILD_DIR [PRESSES] [ROUND_TRIPS] [SETTINGS]
#
# PRESSES (default 8) presses of each side per match. Prints samples as
# "NAME UNIT VALUE" lines (bench/figures.txt, group 9) and a line of the
# table per match on standard error.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: bench/net_delay.sh BUILD_DIR [PRESSES] [ROUND_TRIPS] [SETTINGS]}" && pwd)
presses=${2:-8}
trips=${3:-50 100 150}
settings=${4:-0 1 2 3 4 5 auto}

export ZELBRIK_BIN=$build/zelbrik ZELBRIK_ASSET_DIR=$build/assets
# sprite_find as ./bench.sh builds it, or as the tests do.
SPRITE_FIND=$build/bench/bench_sprite_find
[ -x "$SPRITE_FIND" ] || SPRITE_FIND=$build/tests/sprite_find
export SPRITE_FIND
WATCH=$build/bench/paddle_watch
here=$root/tests/program
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/netns_lib.sh"

# one_match RTT SETTING: a match at that setting over the link made for
# RTT; its samples on standard output.
one_match()
{
    local rtt=$1 setting=$2 host_dir="$HARNESS_TMP/host-$rtt-$setting" guest_dir
    local left="$HARNESS_TMP/left.txt" right="$HARNESS_TMP/right.txt" keys="$HARNESS_TMP/keys.txt"
    guest_dir="$HARNESS_TMP/guest-$rtt-$setting"
    mkdir -p "$host_dir" "$guest_dir"
    printf '[network]\ndelay = %s\n' "$setting" > "$host_dir/zelbrik.cfg"
    WORKDIR=$host_dir
    start_guest_x
    start_game ip netns exec "$NS_H" "$ZELBRIK_BIN" --fullscreen --host
    wait_until 30 "the host" sh -c "ip netns exec '$NS_H' ss -Hlun | grep -q ':24680'"
    start_guest "$guest_dir" ip netns exec "$NS_G" "$ZELBRIK_BIN" --fullscreen --join "$ADDR_H"
    local shot="$HARNESS_TMP/match.ppm"
    shot_until 60 "the match to start" "$shot" match_shown
    local delay
    delay=$(sed -n 's/^Zelbrik: input delay \([0-9]*\) ticks.*/\1/p' "$GAME_ERR")

    # Both paddles watched on the host's screen while each side presses in
    # turn, up then down, 0.4 s held and 0.4 s apart.
    local seconds=$((presses * 2 * 8 / 10 + 3))
    "$WATCH" 10 "$seconds" > "$left" &
    local lpid=$!
    "$WATCH" 310 "$seconds" > "$right" &
    local rpid=$!
    : > "$keys"
    sleep 0.5
    local i key
    for ((i = 0; i < presses; i++)); do
        key=w
        [ $((i % 2)) = 1 ] && key=s
        echo "host $(now_ms)" >> "$keys"
        xdotool keydown "$key"
        sleep 0.4
        xdotool keyup "$key"
        sleep 0.4
        echo "guest $(now_ms)" >> "$keys"
        on_guest xdotool keydown "$key"
        sleep 0.4
        echo "guest $(now_ms)" >> "$keys"
        on_guest xdotool keyup "$key"
        sleep 0.4
    done
    wait "$lpid" "$rpid"
    stop_game
    stop_guest

    # The figures: the local presses from the left paddle's looks, the
    # corrections from the right's.
    local name="${rtt}_d${setting}"
    awk -v name="$name" -v delay="$delay" -v rtt="$rtt" -v setting="$setting" '
        FILENAME == ARGV[1] { if ($1 == "host") host[++nh] = $2; else guest[++ng] = $2; next }
        FILENAME == ARGV[2] { lt[++nl] = $1; lr[nl] = $2; next }
        { rt[++nr] = $1; rr[nr] = $2 }
        function sort(a, n,   i, j, t) {
            for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
        }
        END {
            # Local: the first look after the key whose row differs from
            # the last one before it.
            n = 0
            for (k = 1; k <= nh; k++) {
                before = -2
                for (i = 1; i <= nl; i++) {
                    if (lt[i] < host[k]) { if (lr[i] >= 0) before = lr[i]; continue }
                    if (lr[i] >= 0 && before >= 0 && lr[i] != before) { late[++n] = lt[i] - host[k]; break }
                }
            }
            sort(late, n)
            p90 = n ? late[int(0.9 * (n - 1) + 1.5)] : -1
            worst = n ? late[n] : -1
            # Remote: jumps between two looks that both show the paddle.
            jumps = 0; m = 0; prev = -1
            for (i = 1; i <= nr; i++) {
                if (rr[i] < 0) continue
                if (prev >= 0 && (rr[i] - prev > 3 || prev - rr[i] > 3)) { size[++m] = rr[i] > prev ? rr[i] - prev : prev - rr[i]; jumps++ }
                prev = rr[i]
            }
            sort(size, m)
            med = m ? size[int((m + 1) / 2)] : 0
            big = m ? size[m] : 0
            per = ng ? jumps / ng : 0
            printf "delay_press_p90_%s ms %.0f\n", name, p90
            printf "delay_press_max_%s ms %.0f\n", name, worst
            printf "delay_jumps_%s per_change %.2f\n", name, per
            printf "delay_jump_px_%s px %d\n", name, med
            printf "delay_jump_max_px_%s px %d\n", name, big
            printf "net_delay: %3d ms, setting %-4s (delay %s): press p90 %4.0f ms, slowest %4.0f ms; %.2f jumps a key change, median %d px, largest %d px (%d presses, %d key changes)\n", rtt, setting, delay, p90, worst, per, med, big, n, ng > "/dev/stderr"
        }' "$keys" "$left" "$right"
}

start_x
for rtt in $trips; do
    make_link $((rtt / 2)) 0 0
    for setting in $settings; do
        one_match "$rtt" "$setting" || echo "net_delay: the match at $rtt ms, setting $setting failed" >&2
    done
    remove_link
done
