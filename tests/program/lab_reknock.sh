# A guest joining by code whose hellos the host never hears within the
# second it gives a newcomer is let go, and knocks again by itself: two
# games and the real zelbrik-server in a network namespace of the test's
# own, with only its loopback. nftables there drops every datagram the host
# would take from the guest that is larger than ENet's connect (its hello,
# and each resend of it) until the host has sent that guest ENet's
# disconnect (the let-go). For half a second after that it also drops the
# guest's acknowledgements and connects, as a slow link would: the host
# resends its disconnect meanwhile, and the knock, still connecting, must
# not take it for its own. The guest knocks again where its link went, says
# its path a second time, and both games play. Each row is a path:
#   direct   nothing else in the way: the link goes straight to the host
#   relayed  the two games' sockets meet only through the server, whose
#            relay carries the link
#   lost     every hello is lost: the guest knocks again three times, and
#            then says the connection was lost
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/netns_lib.sh"

loopback_namespace k

SPORT=24701 HPORT=24682
start_server_in_ns "$SPORT"

GUEST_DIR="$HARNESS_TMP/guest"
GUEST_OUT="$HARNESS_TMP/guest.out" GUEST_ERR="$HARNESS_TMP/guest.err"
start_x
start_guest_x
stop_guest_game()
{
    kill "$GUEST_PID" 2> /dev/null
    wait "$GUEST_PID" 2> /dev/null
    GUEST_PID=
}

# lose_hellos [always]: the guest's hellos to the host's port are lost
# until the host lets it go, or always. ENet's datagrams begin with the
# peer (2 bytes) and, when they hold a command to acknowledge, the time
# sent (2 more) before the first command: a disconnect to acknowledge is
# 0x84 there, and a datagram of one acknowledgement (command 1) is 10 bytes
# of UDP payload, a connect 52, a hello 60 or more. The server's own
# datagrams (marked "ZR") are left alone.
lose_hellos()
{
    local unless="ip saddr . udp sport != @told"
    [ "${1:-}" = always ] && unless=
    inns nft -f - <<NFT || fail "nft could not set the lost hellos"
table inet reknock {
    set told { type ipv4_addr . inet_service; }
    set telling { type ipv4_addr . inet_service; flags timeout; }
    chain output {
        type filter hook output priority 0;
        udp sport $HPORT @th,96,8 0x84 add @telling { ip daddr . udp dport timeout 500ms } add @told { ip daddr . udp dport }
    }
    chain input {
        type filter hook input priority 0;
        udp dport $HPORT udp length > 60 @th,64,16 != 0x5a52 $unless counter drop
        udp dport $HPORT udp length 18 @th,80,8 0x01 ip saddr . udp sport @telling counter drop
        udp dport $HPORT udp length 60 ip saddr . udp sport @telling counter drop
    }
}
NFT
}
# only_through_server: the host's socket hears and speaks to the server only.
only_through_server()
{
    inns nft -f - <<NFT || fail "nft could not keep the games apart"
table inet reknock_apart {
    chain output {
        type filter hook output priority 0;
        udp dport $HPORT udp sport != $SPORT drop
        udp sport $HPORT udp dport != $SPORT drop
    }
}
NFT
}

# row WANT: the host hosts with --server, the guest joins by its code.
row()
{
    local want=$1 path code joined
    HPORT=$((HPORT + 1))
    start_game ip netns exec "$NS" "$ZELBRIK_BIN" --fullscreen --host "$HPORT" --server "127.0.0.1:$SPORT"
    wait_until 30 "the host's join code ($want)" grep -q '^Join code: ' "$GAME_OUT"
    code=$(sed -n 's/^Join code: //p' "$GAME_OUT")
    lose_hellos "$([ "$want" = lost ] && echo always)"
    path="Path: direct with 127.0.0.1:$HPORT"
    if [ "$want" = relayed ]; then
        only_through_server
        path="Path: relayed through 127.0.0.1"
    fi
    start_guest "$GUEST_DIR" ip netns exec "$NS" "$ZELBRIK_BIN" --fullscreen --join "$code" \
        --server "127.0.0.1:$SPORT"
    joined=$(now_ms)
    refused() { grep -q "lost before the match\|No way through" "$GUEST_ERR"; }
    case $want in
    lost)
        wait_until 30 "the guest to give up" grep -q "lost before the match" "$GUEST_ERR"
        note "$want: the guest gave up $(( $(now_ms) - joined )) ms after it started"
        [ "$(grep -c "^$path" "$GUEST_OUT")" = 4 ] ||
            fail "the guest did not knock again three times: $(cat "$GUEST_OUT")"
        ;;
    *)
        # Both games agreed on the input delay, which follows the hellos.
        both_timed() { grep -q "input delay" "$GAME_ERR" && grep -q "input delay" "$GUEST_ERR"; }
        timed_or_refused() { refused || both_timed; }
        wait_until 30 "both games to say their hellos ($want)" timed_or_refused
        ! refused || fail "the guest let go did not get in again ($want): $(grep Zelbrik "$GUEST_ERR")"
        note "$want: both said hello $(( $(now_ms) - joined )) ms after the guest started"
        local shot="$HARNESS_TMP/play.ppm" rules dropped acks
        shot_until 30 "the host's match ($want)" "$shot" match_shown
        guest_playing() { on_guest screenshot "$shot"; match_shown "$shot"; }
        wait_until 30 "the guest's match ($want)" guest_playing
        rules=$(inns nft list table inet reknock)
        dropped=$(sed -n 's/.*length > 60 .* counter packets \([0-9]*\) bytes .*/\1/p' <<< "$rules")
        acks=$(sed -n 's/.*length 18 .* counter packets \([0-9]*\) bytes .*/\1/p' <<< "$rules")
        note "$want: hellos dropped until the host let the guest go: $dropped, its acks then: $acks"
        [ "${dropped:-0}" -ge 1 ] || fail "no hello of the guest was dropped ($want): $rules"
        grep -q "elements = { 127.0.0.1 . " <<< "$rules" || fail "the host never let the guest go ($want): $rules"
        [ "$(grep -c "^$path" "$GUEST_OUT")" = 2 ] ||
            fail "the guest did not knock again where it had been ($want): $(cat "$GUEST_OUT")"
        ;;
    esac
    stop_guest_game
    stop_game
    inns nft delete table inet reknock
    inns nft delete table inet reknock_apart 2> /dev/null || true
}

row direct
row relayed
row lost
