# Two watchers of a real match on the loopback, each game on an X server
# of its own: one started before the host (it waits for the match), one
# once the match is under way (it catches up unseen). Both show the
# paddles where the players' screens have them; the second is stopped
# (it stalls), then killed, mid-match, and the players play on as before. After the match the first
# still shows the result until a key, and all three replays are one file
# that --check-replay confirms.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/netns_lib.sh"
. "$here/two_games_lib.sh"

port=$(( 20000 + ($$ + 4243) % 20000 ))
while ss -Hlun "sport = :$port" | grep -q .; do port=$((port + 1)); done

# ------------------------------------------------------------ the watchers

declare -A W_DISPLAY W_PID W_XPID
start_watcher_x()
{
    local n=$1
    at_exit stop_watcher "$n"
    start_more_x "watcher$n"
    W_XPID[$n]=$MORE_X_PID W_DISPLAY[$n]=$MORE_DISPLAY
}
start_watcher()
{
    local n=$1 dir="$HARNESS_TMP/watcher$1"
    mkdir -p "$dir"
    ( cd "$dir" && exec env DISPLAY="${W_DISPLAY[$n]}" timeout -k 3 "${GAME_TIME_LIMIT:-300}" \
        stdbuf -oL "$ZELBRIK_BIN" --fullscreen --watch "127.0.0.1:$port" ) < /dev/null \
        > "$dir.out" 2> "$dir.err" &
    W_PID[$n]=$!
}
stop_watcher()
{
    [ -z "${W_PID[$1]}" ] || kill "${W_PID[$1]}" 2>/dev/null || true
    [ -z "${W_PID[$1]}" ] || wait "${W_PID[$1]}" 2>/dev/null || true
    W_PID[$1]=
    [ -z "${W_XPID[$1]}" ] || kill "${W_XPID[$1]}" 2>/dev/null || true
    W_XPID[$1]=
}
on_watcher() { local n=$1; shift; DISPLAY=${W_DISPLAY[$n]} "$@"; }

# ------------------------------------------------------------ the screens

# paddles_of WHO SHOT: "LEFT RIGHT" as that screen shows them in play, or
# nothing; WHO is a command prefix (empty for the host's display).
paddles_of()
{
    local shot=$2 l r
    $1 screenshot "$shot"
    match_playing "$shot" || return 0
    l=$(paddle_y "$shot" 10) r=$(paddle_y "$shot" 310)
    [ -n "$l" ] && [ -n "$r" ] && echo "$l $r"
}

# Every screen named agrees with the host's, and did at the last look too
# (nobody holds a key then, so the paddles stand still).
LAST=
all_agree()
{
    local who host now
    host=$(paddles_of "" "$HARNESS_TMP/host.ppm")
    [ -n "$host" ] || return 1
    now=$host
    for who in "$@"; do
        [ "$(paddles_of "$who" "$HARNESS_TMP/look.ppm")" = "$host" ] || { LAST=; return 1; }
    done
    [ "$now" = "$LAST" ] && return 0
    LAST=$now
    return 1
}

# ------------------------------------------------------------ the match

start_x
start_guest_x
start_watcher_x 1
start_watcher_x 2
make_workdir
GUEST_DIR="$HARNESS_TMP/guest"
start_watcher 1
wait_until 30 "the first watcher to wait" grep -q 'Init: GFX' "$HARNESS_TMP/watcher1.out"
start_game "$ZELBRIK_BIN" --fullscreen --host "$port"
wait_until 30 "the host to listen on $port" sh -c "ss -Hlun 'sport = :$port' | grep -q ."
start_guest "$GUEST_DIR" "$ZELBRIK_BIN" --fullscreen --join "127.0.0.1:$port"
wait_until 60 "the players' screens to agree" all_agree on_guest
read -r start_l start_r <<< "$LAST"
start_watcher 2
steer "" "$start_l" Up Down
LAST=
wait_until 60 "both watchers to show the players' paddles" all_agree on_guest "on_watcher 1" "on_watcher 2"
read -r moved_l moved_r <<< "$LAST"
[ "$moved_l" != "$start_l" ] || fail "the host's keys did not move its paddle"
note "all four screens show the paddles at $LAST"

kill -STOP "${W_PID[2]}"
steer "" "$moved_l" Up Down
LAST=
wait_until 60 "the players and the first watcher to agree with the second stalled" \
    all_agree on_guest "on_watcher 1"
read -r stalled_l stalled_r <<< "$LAST"
[ "$stalled_l" != "$moved_l" ] || fail "the host's keys did not move its paddle with a watcher stalled"
note "with the second watcher stalled, the host moved its paddle to $stalled_l"
kill -KILL "${W_PID[2]}"
wait "${W_PID[2]}" 2>/dev/null || true
W_PID[2]=
steer on_guest "$start_r" w s
LAST=
wait_until 60 "the players and the first watcher to agree after the guest's keys" \
    all_agree on_guest "on_watcher 1"
read -r after_l after_r <<< "$LAST"
[ "$after_r" != "$moved_r" ] || fail "the guest's keys did not move its paddle with a watcher gone"
note "with the second watcher killed, the guest moved its paddle to $after_r"

# The guest leaves: the host says so, the watcher shows the result and
# waits for a key.
on_guest xdotool keydown Escape; sleep 0.1; on_guest xdotool keyup Escape
sleep 0.5
on_guest xdotool keydown y; sleep 0.1; on_guest xdotool keyup y
wait_until 60 "the host to say why the match ended" grep -q "The other player left the match." "$GAME_ERR"
wait_until 60 "the watcher's result" grep -qx "Zelbrik: The match was left by the prompt" \
    "$HARNESS_TMP/watcher1.err"
kill -0 "${W_PID[1]}" 2>/dev/null || fail "the watcher did not wait for a key"
on_watcher 1 xdotool keydown space; sleep 0.1; on_watcher 1 xdotool keyup space
wait_until 30 "the watcher to end" sh -c "! kill -0 ${W_PID[1]} 2>/dev/null"
status=0
wait "${W_PID[1]}" || status=$?
W_PID[1]=
expect_eq "the watcher's status" 0 "$status"
press space
wait_until 30 "the host to keep the match" test -s "$WORKDIR/last-match.zbr"
wait_until 30 "the guest to keep the match" test -s "$GUEST_DIR/last-match.zbr"
stop_game
stop_guest

out=$("$ZELBRIK_BIN" --check-replay "$WORKDIR/last-match.zbr") || fail "the host's replay: $out"
note "$out"
cmp "$WORKDIR/last-match.zbr" "$GUEST_DIR/last-match.zbr" || fail "the players' replays differ"
cmp "$WORKDIR/last-match.zbr" "$HARNESS_TMP/watcher1/last-match.zbr" || fail "the watcher's replay differs"
grep "^Watching:" "$HARNESS_TMP/watcher1.out" | sed 's/^/  /' >&2
