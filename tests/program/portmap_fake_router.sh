# The router mapping against routers that refuse as real ones do, each a
# fake of the test's own (fake_igd.py) on the loopback of a network
# namespace of its own, where no NAT-PMP gateway exists and the search for
# an Internet gateway reaches only the fake:
#   - a router that grants only leases of no end (UPnP error 725) is asked
#     again for one, and the mapping is still removed at the end;
#   - outside ports another machine holds (error 718) give the next free
#     one, and that is the one reported;
#   - a mapping let go (a match's end) is removed while the game runs on;
#   - the real game hosting by code (with the real server on the loopback)
#     maps its port and says so, and removes it as it ends; with
#     [network] mapping = no it asks nothing and says so.
#
#   portmap_fake_router.sh PORTMAP_PROBE FAKE_IGD
if [ -z "$PORTMAP_OWN_NAMESPACE" ]; then
    if [ "$(id -u)" != 0 ]; then
        echo "SKIP: this machine cannot run the test: needs root for a network namespace" >&2
        exit 77
    fi
    PORTMAP_OWN_NAMESPACE=1 HARNESS_OWN_NETNS=1 exec unshare --net -- bash "$0" "$@"
fi
. "$(dirname "$0")/harness.sh"

PROBE=$1 FAKE=$2
PORT=24680
ip link set lo up multicast on && ip route add 239.0.0.0/8 dev lo || fail "cannot set up the loopback for SSDP"

# start_router ARGS...: a fake router, its actions logged to $ROUTER_LOG.
start_router()
{
    ROUTER_LOG=$(mktemp "$HARNESS_TMP/router.XXXX")
    python3 "$FAKE" "$ROUTER_LOG" "$@" &
    ROUTER_PID=$!
    at_exit "kill $ROUTER_PID 2> /dev/null"
    wait_until 20 "the fake router" grep -q '^ready$' "$ROUTER_LOG"
}

# start_probe, then ask LINE EXPECTED: one line to the mapping and the
# line it answers.
start_probe()
{
    coproc PROBE_IO { "$PROBE"; }
    at_exit "kill $PROBE_IO_PID 2> /dev/null"
}
ask()
{
    local answer
    echo "$1" >&"${PROBE_IO[1]}"
    read -r -t 30 answer <&"${PROBE_IO[0]}" || fail "no answer to '$1'"
    expect_eq "the answer to '$1'" "$2" "$answer"
}

# The router's actions but the first line (ready).
router_says() { tail -n +2 "$ROUTER_LOG"; }
said_delete() { grep -q "^DeletePortMapping UDP $1: ok$" "$ROUTER_LOG"; }

# Each row: the router's refusals, where the mapping should be, what the
# router should have been asked up to the end.
run_case()
{
    local name=$1 refusals=$2 want=$3 actions=$4
    note "$name"
    # shellcheck disable=SC2086
    start_router $refusals
    start_probe
    ask "map $PORT" "$want"
    ask end ended
    expect_eq "$name: the router's actions" "$actions" "$(router_says)"
    wait "$PROBE_IO_PID"
    kill "$ROUTER_PID"
}

run_case "leases of no end only" --permanent-only \
    "mapped 203.0.113.7:$PORT by UPnP permanent" \
"AddPortMapping UDP $PORT lease 3600: 725
AddPortMapping UDP $PORT -> 127.0.0.1:$PORT lease 0: ok
DeletePortMapping UDP $PORT: ok"

run_case "two outside ports taken" "--taken $PORT,$((PORT + 1))" \
    "mapped 203.0.113.7:$((PORT + 2)) by UPnP" \
"AddPortMapping UDP $PORT lease 3600: 718
AddPortMapping UDP $((PORT + 1)) lease 3600: 718
AddPortMapping UDP $((PORT + 2)) -> 127.0.0.1:$PORT lease 3600: ok
DeletePortMapping UDP $((PORT + 2)): ok"

run_case "both refusals" "--permanent-only --taken $PORT" \
    "mapped 203.0.113.7:$((PORT + 1)) by UPnP permanent" \
"AddPortMapping UDP $PORT lease 3600: 725
AddPortMapping UDP $PORT lease 0: 718
AddPortMapping UDP $((PORT + 1)) -> 127.0.0.1:$PORT lease 0: ok
DeletePortMapping UDP $((PORT + 1)): ok"

note "let go while running, then asked for again"
start_router
start_probe
ask "map $PORT" "mapped 203.0.113.7:$PORT by UPnP"
ask drop off
wait_until 20 "the mapping's removal after it was let go" said_delete "$PORT"
ask "map $PORT" "mapped 203.0.113.7:$PORT by UPnP"
ask end ended
expect_eq "the router's actions" \
"AddPortMapping UDP $PORT -> 127.0.0.1:$PORT lease 3600: ok
DeletePortMapping UDP $PORT: ok
AddPortMapping UDP $PORT -> 127.0.0.1:$PORT lease 3600: ok
DeletePortMapping UDP $PORT: ok" "$(router_says)"
kill "$ROUTER_PID"

SERVER=${ZELBRIK_SERVER:?ZELBRIK_SERVER is not set}
SPORT=24700
"$SERVER" --config /dev/null --address 127.0.0.1 --port "$SPORT" \
    > "$HARNESS_TMP/server.out" 2> "$HARNESS_TMP/server.err" &
at_exit "kill $! 2> /dev/null"
wait_until 20 "the server" grep -q "listening on port $SPORT" "$HARNESS_TMP/server.out"
start_x

# game_row SETTING LINE ACTIONS: the game hosts with [network] mapping =
# SETTING, says LINE, and leaves with Escape; the router was asked ACTIONS.
game_row()
{
    local setting=$1 line=$2 actions=$3
    note "the game, mapping = $setting"
    start_router
    make_workdir
    printf '[network]\nmapping = %s\n' "$setting" > "$WORKDIR/zelbrik.cfg"
    start_game "$ZELBRIK_BIN" --fullscreen --host "$PORT" --server "127.0.0.1:$SPORT"
    wait_until 30 "the game's line '$line'" grep -qxF "$line" "$GAME_OUT"
    # The code may come before or after the mapping's line.
    wait_until 30 "the game's join code" grep -q '^Join code: ' "$GAME_OUT"
    press Escape
    wait_game 30
    expect_eq "the game's status, mapping = $setting" 0 "$GAME_STATUS"
    expect_eq "the router's actions, mapping = $setting" "$actions" "$(router_says)"
    kill "$ROUTER_PID"
}

game_row yes "Router mapping: 203.0.113.7:$PORT by UPnP" \
"AddPortMapping UDP $PORT -> 127.0.0.1:$PORT lease 3600: ok
DeletePortMapping UDP $PORT: ok"
game_row no "Router mapping: off ([network] mapping = no)" ""
echo "PASS"
