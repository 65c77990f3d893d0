# A whole two-player match between two network namespaces made here, the
# host's and the guest's, joined by a link that delays each way by 50 ms
# (plus or minus 10: a 100 ms round trip) through vde2's wirefilter and
# loses 5 % of the datagrams each way through nftables. Both players press
# keys now and then; the match runs to its end on both with no desync, the
# same replay on both sides (one check line), and neither side's own paddle
# waited for the other but for a rare tick. Then a second match whose link
# goes silent says so on both screens at once, and ends on both after its
# 10 s countdown, each keeping the replay as ended by a lost connection.
# Needs root for the namespaces
# (skipped where the machine cannot give them).
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/netns_lib.sh"

make_link 50 10 5
start_linked_games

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
stop_guest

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
    # Lockstep would wait on most ticks. A side whose first tick came late
    # on a busy machine, or a burst of losses past the guess window, makes
    # the other wait a few dozen: up to 4 % of a match, measured at 0.2 to
    # 3.7 % in runs beside other work.
    [ "$waited" -le $((ticks / 25 + 10)) ] || fail "the game waited $waited of $ticks ticks for the other side"
done

# ------------------------------------------------------------ a silent link

# A second match, then the link goes silent: after a second both screens
# say the connection is interrupted, after 10 s more both sides say the
# connection was lost, and go back to their menus at a key.
start_guest_x
start_game ip netns exec "$NS_H" "$ZELBRIK_BIN" --fullscreen --host
wait_until 30 "the host to listen again" sh -c "ip netns exec '$NS_H' ss -Hlun | grep -q ':24680'"
start_guest "$GUEST_DIR" ip netns exec "$NS_G" "$ZELBRIK_BIN" --fullscreen --join "$ADDR_H"
play_shot="$HARNESS_TMP/play.ppm"
shot_until 60 "the host's second match" "$play_shot" match_shown
guest_playing() { on_guest screenshot "$play_shot"; match_shown "$play_shot"; }
wait_until 60 "the guest's second match" guest_playing
# The silence starts with the first rule; the last datagram before it came
# up to a tick earlier, which the bound below leaves room for.
cut=$(now_ms)
for ns in "$NS_H" "$NS_G"; do
    ip netns exec "$ns" nft add rule inet zelbrik_loss input meta l4proto udp drop ||
        fail "nft could not silence the link"
done
interrupted() { [ "$(count_colour "$1" 40 40 240 20 "$WHITE")" -gt 60 ]; }
shot_until 30 "the host's word of the interruption" "$play_shot" interrupted
guest_interrupted() { on_guest screenshot "$play_shot"; interrupted "$play_shot"; }
wait_until 30 "the guest's word of the interruption" guest_interrupted
note "both said the connection was interrupted $(( $(now_ms) - cut )) ms after the link went silent"
wait_until 60 "the host's word of the lost connection" grep -q "The connection was lost." "$GAME_ERR"
wait_until 60 "the guest's word of the lost connection" grep -q "The connection was lost." "$HARNESS_TMP/guest.err"
took=$(( $(now_ms) - cut ))
note "both sides said the connection was lost $took ms after the link went silent"
[ "$took" -ge 10900 ] || fail "the match ended $took ms after the link went silent, before 1 + 10 s"
press space
on_guest xdotool keydown space; sleep 0.1; on_guest xdotool keyup space
shot_until 60 "the host's menu after the silence" "$menu" is_menu
wait_until 60 "the guest's menu after the silence" guest_menu
stop_game
stop_guest
for side in "$WORKDIR" "$GUEST_DIR"; do
    out=$("$ZELBRIK_BIN" --check-replay "$side/last-match.zbr") || fail "the replay in $side does not check: $out"
    case "$out" in
    *", ended by a lost connection, "*) note "$out" ;;
    *) fail "the match in $side was not kept as lost: $out" ;;
    esac
done
