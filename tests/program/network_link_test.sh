# A whole two-player match between two network namespaces made here, the
# host's and the guest's, joined by a link that delays each way by 50 ms
# (plus or minus 10: a 100 ms round trip) through vde2's wirefilter and
# loses 5 % of the datagrams each way through nftables. Both players press
# keys now and then; the match runs to its end on both with no desync, the
# same replay on both sides (one check line), and neither side's own paddle
# ever waited for the other. Needs root for the namespaces (else skipped).
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"

skip() { echo "SKIP: $*" >&2; exit 77; }
[ "$(id -u)" = 0 ] || skip "needs root for network namespaces"
for tool in ip nft vde_switch wirefilter; do
    command -v "$tool" > /dev/null || skip "no $tool"
done

NS_H="zelbrik-h-$$" NS_G="zelbrik-g-$$"
ADDR_H=10.216.0.1 ADDR_G=10.216.0.2
LINK="$HARNESS_TMP/link"
mkdir -p "$LINK"
remove_link()
{
    [ -f "$LINK/wirefilter.pgid" ] && kill -- "-$(cat "$LINK/wirefilter.pgid")" 2>/dev/null
    [ -f "$LINK/switch.pid" ] && kill "$(cat "$LINK/switch.pid")" 2>/dev/null
    ip netns del "$NS_H" 2>/dev/null
    ip netns del "$NS_G" 2>/dev/null
    true
}
at_exit remove_link
ip netns add "$NS_H" 2> /dev/null || skip "cannot make network namespaces"
ip netns add "$NS_G" || fail "cannot make the guest's namespace"

# Each namespace has a tap; the host's is on a vde hub, and wirefilter
# carries frames between the hub and the guest's tap with the delay.
for ns in "$NS_H" "$NS_G"; do ip -n "$ns" link set lo up; done
ip -n "$NS_H" tuntap add dev ztap mode tap && ip -n "$NS_G" tuntap add dev ztap mode tap ||
    skip "cannot make tap devices"
ip -n "$NS_H" addr add "$ADDR_H/24" dev ztap
ip -n "$NS_G" addr add "$ADDR_G/24" dev ztap
ip -n "$NS_H" link set ztap up
ip -n "$NS_G" link set ztap up
ip netns exec "$NS_H" vde_switch --daemon --hub --tap ztap --sock "$LINK/switch" \
    --pidfile "$LINK/switch.pid" < /dev/null > "$LINK/switch.log" 2>&1 || fail "vde_switch did not start"
wait_until 15 "the vde hub" test -S "$LINK/switch/ctl"
ip netns exec "$NS_G" setsid -f sh -c "echo \$\$ > '$LINK/wirefilter.pgid'; sleep infinity |
    wirefilter -v '$LINK/switch:tap://ztap' -d 50+10" < /dev/null > "$LINK/wirefilter.log" 2>&1
wait_until 15 "wirefilter" test -s "$LINK/wirefilter.pgid"
for ns in "$NS_H" "$NS_G"; do
    ip netns exec "$ns" nft -f - <<'NFT' || fail "nft could not set the loss in $ns"
table inet zelbrik_loss {
    chain input {
        type filter hook input priority 0;
        meta l4proto udp numgen random mod 100 < 5 drop
    }
}
NFT
done

# ------------------------------------------------------------ the games

GUEST_X_PID= GUEST_PID= GUEST_DIR="$HARNESS_TMP/guest"
mkdir -p "$GUEST_DIR"
stop_guest()
{
    [ -z "$GUEST_PID" ] || kill "$GUEST_PID" 2>/dev/null || true
    [ -z "$GUEST_X_PID" ] || kill "$GUEST_X_PID" 2>/dev/null || true
}
at_exit stop_guest
ready="$HARNESS_TMP/guest-x.display"
: > "$ready"
Xvfb -displayfd 3 -screen 0 320x200x24 -nolisten tcp -noreset 3> "$ready" \
    > "$HARNESS_TMP/guest-x.log" 2>&1 &
GUEST_X_PID=$!
wait_until 15 "the guest's Xvfb" grep -q '[0-9]' "$ready"
GUEST_DISPLAY=":$(head -n 1 "$ready")"
on_guest() { DISPLAY=$GUEST_DISPLAY "$@"; }

start_x
GAME_TIME_LIMIT=400 start_game ip netns exec "$NS_H" "$ZELBRIK_BIN" --fullscreen --host
wait_until 30 "the host to listen" sh -c "ip netns exec '$NS_H' ss -Hlun | grep -q ':24680'"
( cd "$GUEST_DIR" && exec env DISPLAY="$GUEST_DISPLAY" timeout -k 3 400 stdbuf -oL \
    ip netns exec "$NS_G" "$ZELBRIK_BIN" --fullscreen --join "$ADDR_H" ) \
    < /dev/null > "$HARNESS_TMP/guest.out" 2> "$HARNESS_TMP/guest.err" &
GUEST_PID=$!

shot=$(new_shot host)
shot_until 60 "the host's match" "$shot" in_match
guest_shot=$(new_shot guest)
guest_in_match() { on_guest screenshot "$guest_shot"; in_match "$guest_shot"; }
wait_until 60 "the guest's match" guest_in_match

# Both players move for half a minute, each now up, now down, so that
# guesses go wrong and are put right.
for i in $(seq 30); do
    game_running || break
    if [ $((i % 2)) = 0 ]; then h=w g=Down; else h=s g=Up; fi
    xdotool keydown "$h"; on_guest xdotool keydown "$g"
    sleep 0.4
    xdotool keyup "$h"; on_guest xdotool keyup "$g"
    sleep 0.6
done

# The match then runs to its end by itself.
menu=$(new_shot menu)
shot_until 300 "the host's menu after the match" "$menu" is_menu
guest_menu() { on_guest screenshot "$menu"; is_menu "$menu"; }
wait_until 60 "the guest's menu after the match" guest_menu
stop_game
kill "$GUEST_PID" 2>/dev/null || true
wait "$GUEST_PID" 2>/dev/null || true
GUEST_PID=

! grep -q "out of step\|connection was lost" "$GAME_ERR" "$HARNESS_TMP/guest.err" ||
    fail "the match did not end as played: $(cat "$GAME_ERR" "$HARNESS_TMP/guest.err")"
host_check=$("$ZELBRIK_BIN" --check-replay "$WORKDIR/last-match.zbr") || fail "the host's replay: $host_check"
guest_check=$("$ZELBRIK_BIN" --check-replay "$GUEST_DIR/last-match.zbr") || fail "the guest's replay: $guest_check"
note "$host_check"
ticks=$(sed -n 's/.* match, \([0-9]*\) ticks,.*/\1/p' <<< "$host_check")
case "$host_check" in
*" side won, "*) ;;
*) fail "the match was not played to its end: $host_check" ;;
esac
expect_eq "the two sides' replays" "$host_check" "$guest_check"
cmp -s "$WORKDIR/last-match.zbr" "$GUEST_DIR/last-match.zbr" || fail "the two replay files differ"

# The link was as slow as meant, guesses were put right, and neither side's
# paddle waited for the other but for a rare tick after a run of losses:
# each tick took the local keys at once.
for out in "$GAME_OUT" "$HARNESS_TMP/guest.out"; do
    line=$(grep '^Network: ' "$out") || fail "no network figures in $out"
    note "$line"
    rtt=$(sed -n 's/.*round trip \([0-9]*\) ms.*/\1/p' <<< "$line")
    again=$(sed -n 's/.* \([0-9]*\) ticks played again.*/\1/p' <<< "$line")
    waited=$(sed -n 's/.* \([0-9]*\) waited.*/\1/p' <<< "$line")
    [ "$rtt" -ge 80 ] && [ "$rtt" -le 400 ] || fail "a round trip of $rtt ms, not about 100"
    [ "$again" -gt 0 ] || fail "no tick was played again over a 100 ms link"
    [ "$waited" -le $((ticks / 100 + 5)) ] || fail "the game waited $waited ticks for the other side"
done
