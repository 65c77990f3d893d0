# Two games meet by join code through the real zelbrik-server, in a network
# namespace of the test's own with only its loopback, and play directly.
# Once the match runs the server is killed: the match goes on to its end
# by itself on both sides, nothing is said of the server, and both keep the
# same replay of a decided match. Then N on the host answers the rematch
# question for both.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/netns_lib.sh"

loopback_namespace s

SPORT=24700 HPORT=24681
start_server_in_ns "$SPORT"

GUEST_DIR="$HARNESS_TMP/guest"
mkdir -p "$GUEST_DIR"
start_x
start_guest_x
GAME_TIME_LIMIT=200 start_game ip netns exec "$NS" "$ZELBRIK_BIN" --fullscreen --host "$HPORT" \
    --server "127.0.0.1:$SPORT"
wait_until 30 "the host's join code" grep -q '^Join code: ' "$GAME_OUT"
code=$(sed -n 's/^Join code: //p' "$GAME_OUT")
GAME_TIME_LIMIT=200 start_guest "$GUEST_DIR" ip netns exec "$NS" "$ZELBRIK_BIN" --fullscreen --join "$code" \
    --server "127.0.0.1:$SPORT"
shot="$HARNESS_TMP/play.ppm"
shot_until 60 "the host's match" "$shot" match_shown
guest_playing() { on_guest screenshot "$shot"; match_shown "$shot"; }
wait_until 60 "the guest's match" guest_playing
grep -q "^Path: direct with 127.0.0.1:$HPORT" "$HARNESS_TMP/guest.out" ||
    fail "the guest did not play directly: $(cat "$HARNESS_TMP/guest.out")"

# The host's paddle waits at the top, where few balls come: the match is
# over in about half a minute.
hold Up
kill "$SERVER_PID"
wait "$SERVER_PID" 2> /dev/null
killed=$(now_ms)
wait_until 150 "the host's match to end" grep -q '^Network: ' "$GAME_OUT"
wait_until 60 "the guest's match to end" grep -q '^Network: ' "$HARNESS_TMP/guest.out"
note "the match went on $(( $(now_ms) - killed )) ms after the server was killed"
release Up
asks() { [ "$(count_colour "$1" 40 88 240 28 "$WHITE")" -gt 60 ]; }
shot_until 30 "the host's rematch question" "$shot" asks
press n
menu="$HARNESS_TMP/menu.ppm"
shot_until 60 "the host's menu" "$menu" is_menu
guest_menu() { on_guest screenshot "$menu"; is_menu "$menu"; }
wait_until 60 "the guest's menu" guest_menu
stop_game
stop_guest

# (miniupnpc says "sendto: ..." when its search finds no route.)
[ ! -s "$GAME_ERR" ] || ! grep -v "input delay\|no rematch\|^sendto: " "$GAME_ERR" ||
    fail "the host said more than its delay"
! grep -v "input delay\|^sendto: " "$HARNESS_TMP/guest.err" || fail "the guest said more than its delay"
host_check=$("$ZELBRIK_BIN" --check-replay "$WORKDIR/last-match.zbr") || fail "the host's replay: $host_check"
note "$host_check"
case "$host_check" in
*" side won, "*) ;;
*) fail "the match was not played to its end: $host_check" ;;
esac
cmp -s "$WORKDIR/last-match.zbr" "$GUEST_DIR/last-match.zbr" || fail "the two replay files differ"
