# Two network namespaces made by the caller's test, the host's and the
# guest's, joined by a link with delay and loss: each has a tap, the host's
# on a vde2 hub, and wirefilter carries frames between the hub and the
# guest's tap, delaying each way (this kernel has no netem); nftables drops
# a share of the UDP datagrams arriving in each. Also the guest's own X
# server and game, for tests of two games. Source after harness.sh.
#
#   make_link DELAY_MS JITTER_MS LOSS_PERCENT
#
# A missing tool fails the test (scripts/install-deps.sh --test installs
# them); the test is skipped (77) only on a machine that cannot give it
# namespaces and tap devices: not root, or a kernel or container without
# them.
# Then NS_H and NS_G name the namespaces, ADDR_H and ADDR_G their addresses;
# everything is removed at exit.

link_skip() { echo "SKIP: this machine cannot run the test: $*" >&2; exit 77; }

make_link()
{
    local delay=$1 jitter=$2 loss=$3 ns tool
    [ "$(id -u)" = 0 ] || link_skip "needs root for network namespaces"
    for tool in ip nft vde_switch wirefilter; do
        command -v "$tool" > /dev/null || fail "no $tool (scripts/install-deps.sh --test installs it)"
    done
    NS_H="zelbrik-h-$$" NS_G="zelbrik-g-$$"
    ADDR_H=10.216.0.1 ADDR_G=10.216.0.2
    LINK="$HARNESS_TMP/link"
    mkdir -p "$LINK"
    at_exit remove_link
    ip netns add "$NS_H" 2> /dev/null || link_skip "it cannot make network namespaces"
    ip netns add "$NS_G" || fail "cannot make the guest's namespace"
    for ns in "$NS_H" "$NS_G"; do ip -n "$ns" link set lo up; done
    ip -n "$NS_H" tuntap add dev ztap mode tap && ip -n "$NS_G" tuntap add dev ztap mode tap ||
        link_skip "it cannot make tap devices"
    ip -n "$NS_H" addr add "$ADDR_H/24" dev ztap
    ip -n "$NS_G" addr add "$ADDR_G/24" dev ztap
    ip -n "$NS_H" link set ztap up
    ip -n "$NS_G" link set ztap up
    ip netns exec "$NS_H" vde_switch --daemon --hub --tap ztap --sock "$LINK/switch" \
        --pidfile "$LINK/switch.pid" < /dev/null > "$LINK/switch.log" 2>&1 || fail "vde_switch did not start"
    wait_until 15 "the vde hub" test -S "$LINK/switch/ctl"
    ip netns exec "$NS_G" setsid -f sh -c "echo \$\$ > '$LINK/wirefilter.pgid'; sleep infinity |
        wirefilter -v '$LINK/switch:tap://ztap' -d $delay+$jitter" < /dev/null > "$LINK/wirefilter.log" 2>&1
    wait_until 15 "wirefilter" test -s "$LINK/wirefilter.pgid"
    [ "$loss" -gt 0 ] || return 0
    for ns in "$NS_H" "$NS_G"; do
        ip netns exec "$ns" nft -f - <<NFT || fail "nft could not set the loss in $ns"
table inet zelbrik_loss {
    chain input {
        type filter hook input priority 0;
        meta l4proto udp numgen random mod 100 < $loss drop
    }
}
NFT
    done
}

remove_link()
{
    [ -f "$LINK/wirefilter.pgid" ] && kill -- "-$(cat "$LINK/wirefilter.pgid")" 2>/dev/null
    [ -f "$LINK/switch.pid" ] && kill "$(cat "$LINK/switch.pid")" 2>/dev/null
    ip netns del "$NS_H" 2>/dev/null
    ip netns del "$NS_G" 2>/dev/null
    true
}

# start_guest_x: a second Xvfb for the guest's game; GUEST_DISPLAY names it,
# and on_guest runs a command on it.
GUEST_X_PID= GUEST_PID=
start_guest_x()
{
    at_exit stop_guest
    start_more_x guest
    GUEST_X_PID=$MORE_X_PID GUEST_DISPLAY=$MORE_DISPLAY
}
on_guest() { DISPLAY=$GUEST_DISPLAY "$@"; }

# start_guest DIR ARGS...: the guest's game in DIR on the guest's display;
# its output in $HARNESS_TMP/guest.out and guest.err.
start_guest()
{
    local dir=$1
    shift
    mkdir -p "$dir"
    ( cd "$dir" && exec env DISPLAY="$GUEST_DISPLAY" timeout -k 3 "${GAME_TIME_LIMIT:-300}" \
        stdbuf -oL "$@" ) < /dev/null > "$HARNESS_TMP/guest.out" 2> "$HARNESS_TMP/guest.err" &
    GUEST_PID=$!
}

stop_guest()
{
    [ -z "$GUEST_PID" ] || kill "$GUEST_PID" 2>/dev/null || true
    [ -z "$GUEST_PID" ] || wait "$GUEST_PID" 2>/dev/null || true
    GUEST_PID=
    [ -z "$GUEST_X_PID" ] || kill "$GUEST_X_PID" 2>/dev/null || true
    GUEST_X_PID=
}

# match_playing SHOT.ppm: neither countdown picture at its place: play runs.
match_playing()
{
    local n
    for n in 3 4; do
        [ -f "$HARNESS_TMP/count$n.ppm" ] || convert "$(asset_file "$n")" "$HARNESS_TMP/count$n.ppm" ||
            fail "cannot convert datafile object $n"
        ! "$SPRITE_FIND" "$1" "$HARNESS_TMP/count$n.ppm" 115 75 115 75 > /dev/null || return 1
    done
}

# match_shown SHOT.ppm: the left paddle stands on the screen and the
# countdown is over (the waiting screen has neither paddle nor countdown).
match_shown()
{
    [ -f "$HARNESS_TMP/paddle.ppm" ] || convert "$(asset_file 2)" "$HARNESS_TMP/paddle.ppm" ||
        fail "cannot convert the paddle"
    "$SPRITE_FIND" "$1" "$HARNESS_TMP/paddle.ppm" 10 -10 10 190 > /dev/null && match_playing "$1"
}

# loopback_namespace TAG: NS, a network namespace of the test's own with
# only its loopback up (so no other game on this machine is heard there),
# removed at the end; inns COMMAND... runs a command in it.
loopback_namespace()
{
    [ "$(id -u)" = 0 ] || link_skip "needs root for a network namespace"
    NS="zelbrik-$1-$$"
    ip netns add "$NS" 2> /dev/null || link_skip "it cannot make network namespaces"
    at_exit ip netns del "$NS"
    ip -n "$NS" link set lo up
}
inns() { ip netns exec "$NS" "$@"; }

# start_server_in_ns PORT: the real zelbrik-server on NS's loopback,
# started directly so that $SERVER_PID is the server itself, which the
# clean-up ends; waits until it listens.
start_server_in_ns()
{
    SERVER=${ZELBRIK_SERVER:?ZELBRIK_SERVER is not set}
    ip netns exec "$NS" "$SERVER" --config /dev/null --address 127.0.0.1 --port "$1" \
        > "$HARNESS_TMP/server.out" 2> "$HARNESS_TMP/server.err" &
    SERVER_PID=$!
    at_exit kill "$SERVER_PID"
    wait_until 20 "the server" grep -q "listening on port $1" "$HARNESS_TMP/server.out"
}

# start_linked_games: over make_link's link, a game hosting in NS_H on
# start_x's display and one joining it from NS_G on the guest's, in
# GUEST_DIR; each may run 400 s.
start_linked_games()
{
    start_guest_x
    GUEST_DIR="$HARNESS_TMP/guest"
    start_x
    GAME_TIME_LIMIT=400 start_game ip netns exec "$NS_H" "$ZELBRIK_BIN" --fullscreen --host
    wait_until 30 "the host to listen" sh -c "ip netns exec '$NS_H' ss -Hlun | grep -q ':24680'"
    GAME_TIME_LIMIT=400 start_guest "$GUEST_DIR" ip netns exec "$NS_G" "$ZELBRIK_BIN" --fullscreen \
        --join "$ADDR_H"
}
