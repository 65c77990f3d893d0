# Three whole matches in a row between two games in network namespaces
# joined by a slow link: 50 ms each way through vde2's wirefilter, and 30 %
# of the datagrams lost each way through nftables. Each screen names its
# paddle as the first match starts; after each match both ask "Rematch?
# (Y/N)", and Y on both starts the next one with a new seed, sides kept. In
# the third match the link goes silent for 5 s: both screens say
# "Connection interrupted", the match stands still and goes on once the
# link is back. The host holds its paddle at the top, so that each match
# ends soon. Every match ends normally, the same replay on both sides; N on
# the guest after the third sends both to their menus.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/netns_lib.sh"

make_link 50 10 30
start_linked_games
GUEST_OUT="$HARNESS_TMP/guest.out" GUEST_ERR="$HARNESS_TMP/guest.err"

host_shot="$HARNESS_TMP/host.ppm" guest_shot="$HARNESS_TMP/guest.ppm"
# on_both TEST...: TEST holds for a screenshot of each screen.
on_both()
{
    screenshot "$host_shot" && "$@" "$host_shot" || return 1
    on_guest screenshot "$guest_shot" && "$@" "$guest_shot"
}
# Lines of white text on black in the band from row Y, H rows high,
# between the paddles.
white_in() { [ "$(count_colour "$1" 40 "$2" 240 "$3" "$WHITE")" -gt 60 ]; }
names_paddle() { white_in "$1" 40 8; }
interrupted() { white_in "$1" 40 20; }
not_interrupted() { ! interrupted "$1"; }
asks_rematch() { white_in "$1" 88 28; }
# has_lines N FILE TEXT: at least N lines of FILE start with TEXT.
has_lines() { [ "$(grep -c "^$3" "$2")" -ge "$1" ]; }

# Each for 2 s from its own start, so not necessarily both at once.
named=
each_named()
{
    [[ $named == *h* ]] || { screenshot "$host_shot" && names_paddle "$host_shot" && named+=h; }
    [[ $named == *g* ]] || { on_guest screenshot "$guest_shot" && names_paddle "$guest_shot" && named+=g; }
    [[ $named == *h* && $named == *g* ]]
}
# At 30 % loss the guest's first hello can miss the second a host gives a
# newcomer for it (which keeps junk peers from holding its places): the
# host tells the guest, which knocks again. Should that word be lost too,
# the guest says so and gives up, the host waits on, and the guest joins
# again, once. The three matches after that are what this test holds to.
refused() { grep -q "never said hello" "$GUEST_ERR"; }
named_or_refused() { refused || each_named; }
wait_until 60 "both screens to name their paddle" named_or_refused
if refused; then
    note "the guest's first hello missed its second: it joins again"
    # The refusal stands until a key.
    guest_gone() { on_guest xdotool key space; ! kill -0 "$GUEST_PID" 2> /dev/null; }
    wait_until 30 "the refused guest to end" guest_gone
    wait "$GUEST_PID" 2> /dev/null
    GAME_TIME_LIMIT=400 start_guest "$GUEST_DIR" ip netns exec "$NS_G" "$ZELBRIK_BIN" --fullscreen \
        --join "$ADDR_H"
    named=
    wait_until 60 "both screens to name their paddle" each_named
fi
wait_until 30 "the names to go" on_both match_shown
! names_paddle "$host_shot" || fail "the host still names its paddle once the countdown is over"

for m in 1 2 3; do
    # The host's paddle waits at the top, where few balls come: the match
    # is over in about half a minute.
    hold Up
    if [ "$m" = 3 ]; then
        # The link goes silent both ways for 5 s.
        for ns in "$NS_H" "$NS_G"; do
            ip netns exec "$ns" nft -f - <<NFT || fail "nft could not cut the link"
table inet zelbrik_cut {
    chain input {
        type filter hook input priority -1;
        meta l4proto udp drop
    }
}
NFT
        done
        cut=$(now_ms)
        wait_until 30 "both screens to say the connection is interrupted" on_both interrupted
        note "both said the connection was interrupted $(( $(now_ms) - cut )) ms after the cut"
        while [ $(( $(now_ms) - cut )) -lt 5000 ]; do sleep 0.1; done
        for ns in "$NS_H" "$NS_G"; do ip netns exec "$ns" nft delete table inet zelbrik_cut; done
        wait_until 30 "the match to go on on both" on_both not_interrupted
    fi
    wait_until 300 "the host's match $m to end" has_lines "$m" "$GAME_OUT" 'Network: '
    wait_until 60 "the guest's match $m to end" has_lines "$m" "$GUEST_OUT" 'Network: '
    note "match $m: $(grep '^Network: ' "$GAME_OUT" | tail -n 1)"
    release Up
    wait_until 30 "both screens to ask for a rematch after match $m" on_both asks_rematch
    cp "$WORKDIR/last-match.zbr" "$HARNESS_TMP/host-$m.zbr"
    cp "$GUEST_DIR/last-match.zbr" "$HARNESS_TMP/guest-$m.zbr"
    if [ "$m" -lt 3 ]; then
        press y
        on_guest xdotool keydown y; sleep 0.1; on_guest xdotool keyup y
        wait_until 30 "the host to agree on match $((m + 1))" has_lines "$m" "$GAME_OUT" 'Rematch: agreed'
        wait_until 30 "the guest to agree on match $((m + 1))" has_lines "$m" "$GUEST_OUT" 'Rematch: agreed'
        wait_until 60 "both to play match $((m + 1))" on_both match_shown
    fi
done
on_guest xdotool keydown n; sleep 0.1; on_guest xdotool keyup n
wait_until 60 "both menus after N on the guest" on_both is_menu
stop_game
stop_guest

! grep -q "out of step\|connection was lost" "$GAME_ERR" "$GUEST_ERR" ||
    fail "a match did not end as played: $(cat "$GAME_ERR" "$GUEST_ERR")"
seen=
for m in 1 2 3; do
    host_check=$("$ZELBRIK_BIN" --check-replay "$HARNESS_TMP/host-$m.zbr") || fail "the host's replay $m: $host_check"
    guest_check=$("$ZELBRIK_BIN" --check-replay "$HARNESS_TMP/guest-$m.zbr") || fail "the guest's replay $m: $guest_check"
    note "match $m: $host_check"
    case "$host_check" in
    *" side won, "*) ;;
    *) fail "match $m was not played to its end: $host_check" ;;
    esac
    cmp -s "$HARNESS_TMP/host-$m.zbr" "$HARNESS_TMP/guest-$m.zbr" || fail "the two replays of match $m differ"
    hash=${host_check##* hash }
    case " $seen " in *" $hash "*) fail "match $m was played again: $hash" ;; esac
    seen="$seen $hash"
done
