# Two real games meet by join code through the real zelbrik-server, each
# on an X server of its own, in a network namespace of the test's own with
# only its loopback. The host (--server) registers, prints its code and
# shows it large on the waiting screen; the guest, whose zelbrik.cfg names
# the server, joins by the code. Each row of the table starts both games
# and says what must come of it:
#   direct   nothing in the way: both play, linked directly
#   relayed  nftables lets the two games' sockets meet only through the
#            server: both play through its relay, and both say so
#   refused  the same, with relay = no on the guest: it says why and
#            waits for a key, then ends with status 1
#   unknown  the guest joins a code that no one hosts: the same
# The relayed row's host is killed mid-match; then a match by code is
# hosted again at its endpoint at once (the server takes the new game for
# a new host), and watched by code while it is played: the watcher shows
# it, and its replay is the players' own. So again with the games kept
# apart, a watcher relayed first and then the guest, both at once. Last, a watcher by code punches
# towards a host that cannot answer (stopped) when the server is killed:
# it gives up as a guest does, says why and waits for a key.
# Needs root for the namespace.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/netns_lib.sh"

loopback_namespace c

SPORT=24700 HPORT=24680
start_server_in_ns "$SPORT"

# The host's socket hears and speaks to the server only (its rendezvous
# port and the relay's lanes after it): the games cannot punch.
only_through_server()
{
    local server="$SPORT-$((SPORT + 8))"
    inns nft -f - <<NFT || fail "nft could not keep the games apart"
table inet zelbrik_apart {
    chain output {
        type filter hook output priority 0;
        udp dport $((HPORT + 1)) - $((HPORT + 9)) udp sport != $server drop
        udp sport $((HPORT + 1)) - $((HPORT + 9)) udp dport != $server drop
    }
}
NFT
}
together() { inns nft delete table inet zelbrik_apart 2> /dev/null || true; }

GUEST_DIR="$HARNESS_TMP/guest"
mkdir -p "$GUEST_DIR"
start_x
start_guest_x

# The waiting screen's join code: four times the font's size, so far more
# white in the rows it fills than any line of text gives.
big_code_shown()
{
    [ "$(count_colour "$1" 100 110 120 36 "$WHITE")" -gt 700 ]
}

# press_guest KEY
press_guest() { on_guest xdotool keydown "$1"; sleep 0.1; on_guest xdotool keyup "$1"; }

# row WANT: the host hosts with --server, the guest joins by its code (or
# by CODE when given) with its zelbrik.cfg naming the server.
row()
{
    local want=$1 code=${2:-} relay=yes
    [ "$want" = refused ] && relay=no
    printf '[network]\nservers = 127.0.0.1:%s\nrelay = %s\n' "$SPORT" "$relay" > "$GUEST_DIR/zelbrik.cfg"
    HPORT=$((HPORT + 1))
    if [ -z "$code" ]; then
        start_game ip netns exec "$NS" "$ZELBRIK_BIN" --fullscreen --host "$HPORT" --server "127.0.0.1:$SPORT"
        wait_until 30 "the host's join code ($want)" grep -q '^Join code: ' "$GAME_OUT"
        code=$(sed -n 's/^Join code: //p' "$GAME_OUT")
        [[ $code =~ ^2[23456789ABCDEFGHJKMNPQRSTUVWXYZ]{5}$ ]] || fail "not a code of the first server: '$code'"
        local waiting
        waiting=$(new_shot waiting)
        shot_until 30 "the code large on the host's screen" "$waiting" big_code_shown
    fi
    start_guest "$GUEST_DIR" ip netns exec "$NS" "$ZELBRIK_BIN" --fullscreen --join "$code"
    case $want in
    direct|relayed)
        local shot
        shot="$HARNESS_TMP/play.ppm"
        shot_until 60 "the host's match ($want)" "$shot" match_shown
        guest_playing() { on_guest screenshot "$shot"; match_shown "$shot"; }
        wait_until 60 "the guest's match ($want)" guest_playing
        local path="Path: direct with 127.0.0.1:"
        [ "$want" = relayed ] && path="Path: relayed through 127.0.0.1"
        grep -q "^$path" "$GAME_OUT" || fail "the host's path was not '$path': $(cat "$GAME_OUT")"
        [ "$want" = direct ] && path="Path: direct with 127.0.0.1:$HPORT"
        grep -q "^$path" "$HARNESS_TMP/guest.out" ||
            fail "the guest's path was not '$path': $(cat "$HARNESS_TMP/guest.out")"
        note "$want: $code, $(grep '^Path: ' "$HARNESS_TMP/guest.out")"
        stop_guest_game
        # Killed, it cannot tell the server it goes.
        [ "$want" = relayed ] && pkill -KILL -P "$GAME_PID"
        stop_game
        ;;
    refused|unknown)
        local line="relay through 127.0.0.1 was refused"
        [ "$want" = unknown ] && line="No game waits with the code $code at 127.0.0.1"
        wait_until 30 "the guest's word ($want)" grep -q "$line" "$HARNESS_TMP/guest.err"
        # The line stays until a key.
        sleep 1
        kill -0 "$GUEST_PID" || fail "the guest did not wait for a key ($want)"
        press_guest space
        wait_until 30 "the guest to end after the key ($want)" sh -c "! kill -0 $GUEST_PID 2>/dev/null"
        local status=0
        wait "$GUEST_PID" || status=$?
        GUEST_PID=
        expect_eq "the guest's status ($want)" 1 "$status"
        note "$want: $(cat "$HARNESS_TMP/guest.err")"
        ! game_running || stop_game
        ;;
    esac
}

stop_guest_game()
{
    kill "$GUEST_PID" 2> /dev/null
    wait "$GUEST_PID" 2> /dev/null
    GUEST_PID=
}

# ------------------------------------------------------------ watched by code

WATCHER_DIR="$HARNESS_TMP/watcher" WATCHER_PID= WATCHER_X_PID=
start_watcher_x()
{
    at_exit stop_watcher
    start_more_x watcher
    WATCHER_X_PID=$MORE_X_PID WATCHER_DISPLAY=$MORE_DISPLAY
}
stop_watcher()
{
    [ -z "$WATCHER_PID" ] || kill "$WATCHER_PID" 2>/dev/null || true
    [ -z "$WATCHER_PID" ] || wait "$WATCHER_PID" 2>/dev/null || true
    WATCHER_PID=
    [ -z "$WATCHER_X_PID" ] || kill "$WATCHER_X_PID" 2>/dev/null || true
    WATCHER_X_PID=
}
on_watcher() { DISPLAY=$WATCHER_DISPLAY "$@"; }
# start_code_watcher CODE: a watcher by CODE, naming the server with --server.
start_code_watcher()
{
    mkdir -p "$WATCHER_DIR"
    ( cd "$WATCHER_DIR" && exec env DISPLAY="$WATCHER_DISPLAY" timeout -k 3 "${GAME_TIME_LIMIT:-300}" \
        stdbuf -oL ip netns exec "$NS" "$ZELBRIK_BIN" --fullscreen --watch "$1" \
        --server "127.0.0.1:$SPORT" ) < /dev/null > "$WATCHER_DIR.out" 2> "$WATCHER_DIR.err" &
    WATCHER_PID=$!
}

# watched PORT [relayed]: a match by code hosted at PORT, watched by code
# (the watcher names the server with --server) once it is under way; or,
# relayed, the watcher comes first and both it and the guest are relayed
# through the server at once.
watched()
{
    local port=$1 how=${2:-direct} code shot="$HARNESS_TMP/watched.ppm" path
    printf '[network]\nservers = 127.0.0.1:%s\n' "$SPORT" > "$GUEST_DIR/zelbrik.cfg"
    rm -f "$GUEST_DIR/last-match.zbr" "$WATCHER_DIR.out"
    make_workdir
    start_game ip netns exec "$NS" "$ZELBRIK_BIN" --fullscreen --host "$port" --server "127.0.0.1:$SPORT"
    wait_until 30 "the host's join code (watched)" grep -q '^Join code: ' "$GAME_OUT"
    code=$(sed -n 's/^Join code: //p' "$GAME_OUT")
    if [ "$how" = relayed ]; then
        start_code_watcher "$code"
        wait_until 30 "the watcher's relay" grep -q '^Path: ' "$WATCHER_DIR.out"
    fi
    start_guest "$GUEST_DIR" ip netns exec "$NS" "$ZELBRIK_BIN" --fullscreen --join "$code"
    shot_until 60 "the host's match (watched)" "$shot" match_shown
    [ "$how" = relayed ] || start_code_watcher "$code"
    watcher_playing() { on_watcher screenshot "$shot"; match_shown "$shot"; }
    wait_until 60 "the watcher to show the match" watcher_playing
    path="Path: direct with 127.0.0.1:$port"
    [ "$how" = relayed ] && path="Path: relayed through 127.0.0.1"
    grep -q "^$path" "$WATCHER_DIR.out" ||
        fail "the watcher's path was not '$path': $(cat "$WATCHER_DIR.out" "$WATCHER_DIR.err")"
    if [ "$how" = relayed ]; then
        grep -q "^$path" "$HARNESS_TMP/guest.out" || fail "the guest's path was not '$path': $(cat "$HARNESS_TMP/guest.out")"
        grep -q "^$path" "$GAME_OUT" || fail "the host's path was not '$path': $(cat "$GAME_OUT")"
    fi
    note "watched ($how): $code, $(grep '^Path: ' "$WATCHER_DIR.out")"

    # The guest leaves; the watcher shows the end until a key.
    press_guest Escape
    sleep 0.5
    press_guest y
    wait_until 60 "the watcher's result" grep -qx "Zelbrik: The match was left by the prompt" "$WATCHER_DIR.err"
    on_watcher xdotool keydown space; sleep 0.1; on_watcher xdotool keyup space
    wait_until 30 "the watcher to end" sh -c "! kill -0 $WATCHER_PID 2>/dev/null"
    local status=0
    wait "$WATCHER_PID" || status=$?
    WATCHER_PID=
    expect_eq "the watcher's status" 0 "$status"
    wait_until 60 "the host to say why the match ended" grep -q "The other player left the match." "$GAME_ERR"
    press space
    wait_until 30 "the host to keep the match" test -s "$WORKDIR/last-match.zbr"
    wait_until 30 "the guest to keep the match" test -s "$GUEST_DIR/last-match.zbr"
    stop_guest_game
    stop_game
    cmp "$WORKDIR/last-match.zbr" "$GUEST_DIR/last-match.zbr" || fail "the players' replays differ"
    cmp "$WORKDIR/last-match.zbr" "$WATCHER_DIR/last-match.zbr" || fail "the watcher's replay differs"
}

row direct
only_through_server
row relayed
together
start_watcher_x
watched "$HPORT"
only_through_server
HPORT=$((HPORT + 1))
watched "$HPORT" relayed
row refused
together
row unknown 2ZZZZZ

# ------------------------------------------------------------ given up

HPORT=$((HPORT + 1))
start_game ip netns exec "$NS" "$ZELBRIK_BIN" --fullscreen --host "$HPORT" --server "127.0.0.1:$SPORT"
wait_until 30 "the host's join code (given up)" grep -q '^Join code: ' "$GAME_OUT"
code=$(sed -n 's/^Join code: //p' "$GAME_OUT")
host_pid=$(game_process)
kill -STOP "$host_pid"
# Datagrams to the host from anyone but the server: the watcher's punches.
inns nft -f - <<NFT || fail "nft could not count the punches"
table inet zelbrik_punches {
    chain output {
        type filter hook output priority 0;
        udp dport $HPORT udp sport != $SPORT counter
    }
}
NFT
punching() { inns nft list table inet zelbrik_punches | grep -q 'counter packets [1-9]'; }
rm -f "$WATCHER_DIR.err"
start_code_watcher "$code"
wait_until 30 "the watcher to punch towards the host" punching
kill "$SERVER_PID"
wait "$SERVER_PID" 2> /dev/null
killed=$(now_ms)
wait_until 40 "the watcher to give up" grep -q "No way through to the host of $code in 15 s" "$WATCHER_DIR.err"
note "the watcher gave up $(( $(now_ms) - killed )) ms after the server was killed: $(cat "$WATCHER_DIR.err")"
sleep 1
kill -0 "$WATCHER_PID" || fail "the watcher did not wait for a key"
on_watcher xdotool keydown space; sleep 0.1; on_watcher xdotool keyup space
wait_until 30 "the watcher to end after the key" sh -c "! kill -0 $WATCHER_PID 2>/dev/null"
status=0
wait "$WATCHER_PID" || status=$?
WATCHER_PID=
expect_eq "the watcher's status (given up)" 1 "$status"
kill -CONT "$host_pid"
stop_game
