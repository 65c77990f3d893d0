# A hosting game under Xvfb against a stranger of the test's own on the
# loopback (tests/net/knock.cpp), one row of the table each: whatever the
# stranger sends, the host keeps waiting, and a real guest coming after it
# gets in at once. A peer that says nothing is let go within a second or
# so, and told so even when the first word is lost (a guest whose hello was
# lost then knocks again); forged hellos are refused with the host's line on its stderr; a
# ninth watcher and a second player are refused, each with its reason.
here=$(dirname "$0")
. "$here/harness.sh"

port=$(( 20000 + ($$ + 7919) % 20000 ))
while ss -Hlun "sport = :$port" | grep -q .; do port=$((port + 1)); done

start_x
host_up()
{
    make_workdir
    start_game "$ZELBRIK_BIN" --fullscreen --host "$port"
    wait_until 30 "the host to listen on $port" sh -c "ss -Hlun 'sport = :$port' | grep -q ."
}

# knock ARGS...: the stranger's line, in OUT.
knock() { OUT=$("${KNOCK:?KNOCK is not set}" "$port" "$@") || fail "knock $*: $OUT"; }

# A real guest at once: its hello answered within a second. The host then
# has its player, so it is started again for the next row.
guest_gets_in()
{
    knock guest
    local ms=${OUT##* after }
    ms=${ms% ms}
    [ "$ms" -lt 1000 ] || fail "$1: the guest waited $OUT"
    note "$1: $OUT"
    stop_game
    host_up
}

# name | the stranger's run | its line (a pattern) | the host's stderr line, or -
rows=(
    "one replayed connect|replay|sent one connect of 52 bytes|-"
    "a flood of mutated connects|flood 3000|sent 3000 mutated connects|-"
    "a peer that says nothing|silent|silent peer: dropped after *|-"
    "a hello of another version|version|forged hello (version): let go|Zelbrik: Versions differ: 0.0-other there, * here"
    "a hello with another datafile|datafile|forged hello (datafile): let go|Zelbrik: The two zelbrik.dat files differ"
    "a hello that is hosting too|hosting|forged hello (hosting): let go|Zelbrik: The other game is hosting too"
    "nine watchers|watchers 9|8 watchers greeted, 1 refused as full|-"
    "a second player|second|second player: refused as playing|-"
)
host_up
for row in "${rows[@]}"; do
    IFS='|' read -r name run want said <<< "$row"
    knock $run
    # shellcheck disable=SC2053
    [[ $OUT == $want ]] || fail "$name: the stranger saw '$OUT', not '$want'"
    if [ "$said" != - ]; then
        wait_until 10 "$name: the host's line" grep -q "^${said//\*/.*}\$" "$GAME_ERR"
    fi
    game_running || fail "$name: the host stopped: $(cat "$GAME_ERR")"
    case $run in
    silent)
        ms=${OUT##* after }
        ms=${ms% ms}
        [ "${ms}" -ge 900 ] && [ "${ms}" -le 3000 ] || fail "$name: $OUT, not about a second"
        ;;
    second)
        # The first player's turn came; the host plays no more here.
        stop_game
        host_up
        ;;
    esac
    guest_gets_in "$name"
done
stop_game
