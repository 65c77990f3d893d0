# Real games by join code through the lab of home routers of
# router_lab_lib.sh (A, A2 endpoint-independent, B symmetric, C filtering,
# M mapping ports by miniupnpd). Each row of the table plays a match
# between two games, the host's with --host and --server, the guest's with
# --join CODE, each on an X server of its own: both reach the match, both
# paddles move alike on both screens, Escape and Y on the guest end it (the
# relayed row plays the whole match to its end instead, and N answers the
# rematch), and both replays check and are the same file. The path each game says it
# took must be the row's: punched (direct, no relay), relayed, or mapped
# (the guest reached the host's router mapping, made by NAT-PMP, or by
# UPnP when NAT-PMP's datagrams are dropped; or the other way round, the
# host reaching the guest's, which the guest tells). A host's mapping is gone from the router once its game
# has quit. In the relayed row a watcher behind router A comes first and
# is relayed too: the host's one endpoint is relayed to both at once, and
# the watcher shows the match.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/netns_lib.sh"
. "$here/two_games_lib.sh"

. "$here/router_lab_lib.sh"

make_router_lab

start_x
start_guest_x
start_more_x watcher
WATCHER_DISPLAY=$MORE_DISPLAY WATCHER_PID=
at_exit 'kill $WATCHER_PID 2> /dev/null'
watcher_playing() { DISPLAY=$WATCHER_DISPLAY screenshot "$HARNESS_TMP/watcher.ppm"; match_shown "$HARNESS_TMP/watcher.ppm"; }

# host, guest, the path that must be taken, how router M maps (the
# host's, or the guest's when M is the guest's)
TABLE="B C relayed -
A A2 punched -
M B mapped NAT-PMP
M B mapped UPnP
B M mapped NAT-PMP"

n=0
while read -r h g want by; do
    n=$((n + 1))
    row="$h hosts $g ($want)"
    WORKDIR="$HARNESS_TMP/host-$n" GUEST_DIR="$HARNESS_TMP/guest-$n"
    mkdir -p "$WORKDIR" "$GUEST_DIR"
    # Each case starts with no connection entry left in any router.
    clear_routers
    # NAT-PMP's datagrams dropped: the game asks by UPnP.
    nsx rM nft delete table inet no_pmp 2> /dev/null || true
    [ "$by" = UPnP ] && { nsx rM nft -f - <<'NFT' || fail "nft could not drop NAT-PMP"
table inet no_pmp {
    chain input { type filter hook input priority filter - 1; policy accept; udp dport 5351 drop; }
}
NFT
    }
    start_game ip netns exec "${P}p$h" "$ZELBRIK_BIN" --fullscreen --host 24680 --server 198.51.100.10
    wait_until 30 "$row: the host's join code" grep -q '^Join code: ' "$GAME_OUT"
    code=$(sed -n 's/^Join code: //p' "$GAME_OUT")
    if [ "$want" = mapped ] && [ "$h" = M ]; then
        # Mapped before the guest comes, as a host is while the code is
        # read to a friend.
        wait_until 30 "$row: the host's router mapping" grep -q '^Router mapping: ' "$GAME_OUT"
        grep -q "^Router mapping: 198.51.100.15:24680 by $by" "$GAME_OUT" ||
            fail "$row: not mapped by $by: $(grep '^Router mapping' "$GAME_OUT")"
        expect_eq "$row: mappings on router M" 1 "$(mappings)"
    fi
    if [ "$want" = relayed ]; then
        mkdir -p "$HARNESS_TMP/watcher"
        ( cd "$HARNESS_TMP/watcher" && exec env DISPLAY="$WATCHER_DISPLAY" timeout -k 3 300 stdbuf -oL \
            ip netns exec "${P}pA" "$ZELBRIK_BIN" --fullscreen --watch "$code" --server 198.51.100.10 ) \
            < /dev/null > "$HARNESS_TMP/watcher.out" 2> "$HARNESS_TMP/watcher.err" &
        WATCHER_PID=$!
        wait_until 30 "$row: the watcher's relay" grep -q '^Path: relayed through 198.51.100.10' \
            "$HARNESS_TMP/watcher.out"
    fi
    start_guest "$GUEST_DIR" ip netns exec "${P}p$g" "$ZELBRIK_BIN" --fullscreen --join "$code" \
        --server 198.51.100.10
    LAST=
    wait_until 60 "$row: both screens to show the same match" screens_agree
    [ "$want" != relayed ] || wait_until 60 "$row: the watcher to show the match" watcher_playing
    start_l=$HOST_L start_r=$HOST_R
    steer "" "$start_l" Up Down
    steer on_guest "$start_r" w s
    LAST=
    wait_until 30 "$row: both screens to agree after both players' keys" screens_agree
    [ "$HOST_L" != "$start_l" ] && [ "$HOST_R" != "$start_r" ] ||
        fail "$row: the paddles did not both move ($start_l $start_r, then $HOST_L $HOST_R)"

    # Which way each game says its link goes.
    host_path=$(sed -n 's/^Path: //p' "$GAME_OUT")
    guest_path=$(sed -n 's/^Path: //p' "$HARNESS_TMP/guest.out")
    case $want in
    relayed) [ "$host_path" = "relayed through 198.51.100.10" ] && [ "$guest_path" = "$host_path" ] ;;
    punched) [[ $host_path == "direct with "* && $guest_path == "direct with "* ]] ;;
    mapped) if [ "$h" = M ]; then
                [[ $host_path == "mapped, direct with 198.51.100.12:"* &&
                   $guest_path == "mapped, direct with 198.51.100.15:24680" ]]
            else
                # The guest's mapping reaches the host's game only after
                # the link it opened: the guest alone can tell.
                [[ $host_path == *"direct with 198.51.100.15:"* &&
                   $guest_path == "mapped, direct with 198.51.100.12:"* ]] &&
                    grep -q "^Router mapping: 198.51.100.15:[0-9]* by $by" "$HARNESS_TMP/guest.out"
            fi ;;
    esac || fail "$row: the host's path was '$host_path' and the guest's '$guest_path'"

    if [ "$want" = relayed ]; then
        # The whole match, relayed: the host's paddle waits at the top,
        # where few balls come, so it is over in about half a minute.
        hold Up
        wait_until 300 "$row: the host's match to end" grep -q '^Network: ' "$GAME_OUT"
        wait_until 60 "$row: the guest's match to end" grep -q '^Network: ' "$HARNESS_TMP/guest.out"
        release Up
        grep -q "connection was lost\|out of step" "$GAME_ERR" "$HARNESS_TMP/guest.err" &&
            fail "$row: the match did not end as played"
        # N, as soon as the question is there to take it.
        answer_no() { press n; grep -q '^Rematch: none' "$GAME_OUT"; }
        wait_until 60 "$row: the host to answer the rematch" answer_no
    else
        # Escape and Y on the guest; the host says why and waits for a key.
        quit_by_guest "$row"
        wait_until 60 "$row: the host to say why the match ended" grep -q "The other player left the match." "$GAME_ERR"
        press space
    fi
    shot_until 60 "$row: the host's menu" "$HARNESS_TMP/host-menu.ppm" is_menu
    stop_guest_game
    [ -z "$WATCHER_PID" ] || { kill "$WATCHER_PID"; wait "$WATCHER_PID" 2> /dev/null; WATCHER_PID=; }
    # The host quits from its menu: its mapping goes with it.
    quit_from_menu
    [ "$want" != mapped ] || [ "$h" != M ] ||
        expect_eq "$row: mappings left on router M after the host quit" 0 "$(mappings)"
    for side in "$WORKDIR" "$GUEST_DIR"; do
        out=$("$ZELBRIK_BIN" --check-replay "$side/last-match.zbr") || fail "$row: the replay in $side does not check: $out"
        [[ $out == "ok: two-player match, "* ]] || fail "$row: unexpected check of the replay in $side: $out"
        [ "$want" != relayed ] || [[ $out == *" won"* ]] || fail "$row: the relayed match was not played out: $out"
    done
    cmp -s "$WORKDIR/last-match.zbr" "$GUEST_DIR/last-match.zbr" || fail "$row: the two replays differ"
    note "$row: host '$host_path', guest '$guest_path'; $out"
done <<< "$TABLE"
