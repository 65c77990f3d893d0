#!/usr/bin/env bash
# Matches by join code through the lab of home routers of the router test
# (tests/program/router_lab_lib.sh), one path at a time: punched (two
# endpoint-independent routers), relayed (a symmetric router and a
# filtering one) and mapped (the host behind the router that maps ports,
# the guest behind the symmetric one). For each, the time from the start
# of the guest's `--join CODE` to its first tick (the line with the input
# delay, which the match's first tick follows at once), and the round trip
# the host timed the link at; the relay's added round trip is the relayed
# one less the punched one. The host is mapped before the guest starts, as
# it is while a code is read to a friend. Run as root:
#
#   bench/router_paths.sh BUILD_DIR [ROUNDS]
#
# Prints "NAME UNIT VALUE" lines, one a round (ROUNDS, default 5).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: bench/router_paths.sh BUILD_DIR [ROUNDS]}" && pwd)
rounds=${2:-5}

export ZELBRIK_BIN=$build/zelbrik ZELBRIK_SERVER=$build/zelbrik-server ZELBRIK_ASSET_DIR=$build/assets
here=$root/tests/program
. "$here/harness.sh"
. "$here/netns_lib.sh"
. "$here/router_lab_lib.sh"
note() { echo "  $*" >&2; }

make_router_lab
start_x
start_guest_x

# stamped FILE: each line read, after the nanoseconds it came at.
stamped() { while IFS= read -r line; do echo "$(date +%s%N) $line"; done > "$1"; }
# at FILE PATTERN: the nanoseconds of the first line that matches.
at() { awk -v p="$2" '$0 ~ p { print $1; exit }' "$1"; }

# path, host, guest. Each round hosts on a port of its own: the server
# takes a host that was killed for still playing at its old endpoint.
port=24680
for path in "punched A A2" "relayed B C" "mapped M B"; do
    read -r name h g <<< "$path"
    for ((r = 1; r <= rounds; r++)); do
        clear_routers
        dir="$HARNESS_TMP/$name-$r"
        mkdir -p "$dir/host" "$dir/guest"
        port=$((port + 1))
        ( cd "$dir/host" && exec ip netns exec "${P}p$h" stdbuf -oL "$ZELBRIK_BIN" --fullscreen --host "$port" \
            --server 198.51.100.10 ) < /dev/null > "$dir/host.out" 2> >(stamped "$dir/host.err") &
        host=$!
        wait_until 30 "the host's code" grep -q '^Join code: ' "$dir/host.out"
        wait_until 30 "the host's router mapping" grep -q '^Router mapping: ' "$dir/host.out"
        code=$(sed -n 's/^Join code: //p' "$dir/host.out")
        start=$(date +%s%N)
        ( cd "$dir/guest" && exec env DISPLAY="$GUEST_DISPLAY" ip netns exec "${P}p$g" stdbuf -oL \
            "$ZELBRIK_BIN" --fullscreen --join "$code" --server 198.51.100.10 ) \
            < /dev/null > >(stamped "$dir/guest.out") 2> >(stamped "$dir/guest.err") &
        guest=$!
        wait_until 60 "the guest's first tick ($name)" grep -q 'input delay' "$dir/guest.err"
        wait_until 30 "the host's delay ($name)" grep -q 'round trip' "$dir/host.err"
        kill "$guest" "$host" 2> /dev/null
        wait "$guest" "$host" 2> /dev/null
        got=$(sed -n 's/^[0-9]* Path: //p' "$dir/guest.out")
        case $name in
        relayed) [[ $got == relayed* ]] ;;
        mapped) [[ $got == mapped* ]] ;;
        punched) [[ $got == direct* ]] ;;
        esac || { echo "router_paths: the $name round took the path '$got'" >&2; continue; }
        echo "net_join_tick_$name ms $(( ($(at "$dir/guest.err" 'input delay') - start) / 1000000 ))"
        echo "net_rtt_$name ms $(sed -n 's/.*round trip \([0-9]*\) ms.*/\1/p' "$dir/host.err")"
    done
done | tee "$HARNESS_TMP/figures" | sed -u 's/^/  /' >&2
cat "$HARNESS_TMP/figures"
awk '$1 == "net_rtt_relayed" { r[++nr] = $3 } $1 == "net_rtt_punched" { p[++np] = $3 }
     END { for (i = 1; i <= nr && i <= np; i++) print "net_relay_added_rtt ms", r[i] - p[i] }' "$HARNESS_TMP/figures"
