# Two real games in network namespaces made here, on a link of 50 ms each
# way. A forger in each namespace sends the other side datagrams with its
# own player's source address, made from the match's own as they go out:
# inputs for ticks not yet played, and a disconnect every second. The
# match goes on to its normal end all the same, with no word of being out
# of step or of a lost connection, each side refusing what was forged, and
# the same replay on both sides. Then a second match whose link is cut
# both ways at once: both sides say the connection was lost and keep the
# same replay file, which --check-replay names as ended by a lost
# connection. Needs root for the namespaces (skipped where the machine
# cannot give them).
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/netns_lib.sh"

make_link 50 5 0
start_guest_x
GUEST_DIR="$HARNESS_TMP/guest"
start_x
menu=$(new_shot menu)
guest_menu() { on_guest screenshot "$menu"; is_menu "$menu"; }
play_shot="$HARNESS_TMP/play.ppm"
guest_playing() { on_guest screenshot "$play_shot"; match_shown "$play_shot"; }

# start_match: both games, the host's and the guest's, into one match.
start_match()
{
    start_game ip netns exec "$NS_H" "$ZELBRIK_BIN" --fullscreen --host
    wait_until 30 "the host to listen" sh -c "ip netns exec '$NS_H' ss -Hlun | grep -q ':24680'"
    start_guest "$GUEST_DIR" ip netns exec "$NS_G" "$ZELBRIK_BIN" --fullscreen --join "$ADDR_H"
    shot_until 60 "the host's match" "$play_shot" match_shown
    wait_until 60 "the guest's match" guest_playing
}

# both_replays: each side's replay checks, and both files are the same;
# the check's line in $check.
both_replays()
{
    check=$("$ZELBRIK_BIN" --check-replay "$WORKDIR/last-match.zbr") || fail "the host's replay: $check"
    local guest_check
    guest_check=$("$ZELBRIK_BIN" --check-replay "$GUEST_DIR/last-match.zbr") ||
        fail "the guest's replay: $guest_check"
    note "$check"
    expect_eq "the two sides' replays" "$check" "$guest_check"
    cmp -s "$WORKDIR/last-match.zbr" "$GUEST_DIR/last-match.zbr" || fail "the two replay files differ"
}

# ------------------------------------------------------------ forged sources

start_match
ip netns exec "$NS_G" "$FORGE_DATAGRAMS" ztap "$ADDR_G" "$ADDR_H" 15 > "$HARNESS_TMP/forge-g.out" 2>&1 &
forge_g=$!
ip netns exec "$NS_H" "$FORGE_DATAGRAMS" ztap "$ADDR_H" "$ADDR_G" 15 > "$HARNESS_TMP/forge-h.out" 2>&1 &
forge_h=$!
wait "$forge_g" || fail "the guest's forger: $(cat "$HARNESS_TMP/forge-g.out")"
wait "$forge_h" || fail "the host's forger: $(cat "$HARNESS_TMP/forge-h.out")"
! grep -q "out of step\|connection was lost" "$GAME_ERR" "$HARNESS_TMP/guest.err" ||
    fail "the forged datagrams ended the match: $(cat "$GAME_ERR" "$HARNESS_TMP/guest.err")"
for side in g h; do
    line=$(cat "$HARNESS_TMP/forge-$side.out")
    note "$side: $line"
    n=$(sed -n 's/^forged \([0-9]*\) inputs (.* and \([0-9]*\) disconnects from .*/\1 \2/p' <<< "$line")
    read -r inputs byes <<< "$n"
    [ "${inputs:-0}" -ge 100 ] && [ "${byes:-0}" -ge 5 ] || fail "too little was forged: $line"
    if [ "$side" = g ]; then forged_g=$((inputs + byes)); else forged_h=$((inputs + byes)); fi
done
shot_until 300 "the host's menu after the match" "$menu" is_menu
wait_until 60 "the guest's menu after the match" guest_menu
stop_game
stop_guest
! grep -q "out of step\|connection was lost" "$GAME_ERR" "$HARNESS_TMP/guest.err" ||
    fail "the match did not end as played: $(cat "$GAME_ERR" "$HARNESS_TMP/guest.err")"
both_replays
case "$check" in
*" side won, "*) ;;
*) fail "the match was not played to its end: $check" ;;
esac
# Each side refused every datagram forged towards it.
for side in host guest; do
    out=$GAME_OUT forged=$forged_g
    [ "$side" = guest ] && out=$HARNESS_TMP/guest.out forged=$forged_h
    line=$(grep '^Network: ' "$out") || fail "no network figures in $out"
    note "$side: $line"
    refused=$(sed -n 's/.* \([0-9]*\) datagrams refused.*/\1/p' <<< "$line")
    [ "$refused" -ge "$forged" ] || fail "the $side refused $refused datagrams of the $forged forged towards it"
done

# ------------------------------------------------------------ a cut link

# wirefilter carries every frame between the two: stopping it cuts both
# ways at the same moment. The cut falls mid-way between two hashes (the
# match shows after its 2 s countdown, 60 ticks, and hashes come every 30):
# both sides' reckonings of what the other holds then fall in one second,
# as they do but for a cut within a few ticks of a hash (docs/NETWORK.md).
start_guest_x
start_match
xdotool keydown w; on_guest xdotool keydown Up
sleep 1.5
xdotool keyup w; on_guest xdotool keyup Up
kill -- "-$(cat "$LINK/wirefilter.pgid")"
wait_until 60 "the host's word of the lost connection" grep -q "The connection was lost." "$GAME_ERR"
wait_until 60 "the guest's word of the lost connection" grep -q "The connection was lost." "$HARNESS_TMP/guest.err"
press space
on_guest xdotool keydown space; sleep 0.1; on_guest xdotool keyup space
shot_until 60 "the host's menu after the cut" "$menu" is_menu
wait_until 60 "the guest's menu after the cut" guest_menu
stop_game
stop_guest
both_replays
case "$check" in
*", ended by a lost connection, "*) ;;
*) fail "the cut match is not named as ended by a lost connection: $check" ;;
esac
