# A signal to a game in a network match keeps the ticks played, as in a
# match on one machine: TERM on the host ends its run with the signal's
# status, its replay kept and marked interrupted, and the guest is told
# that the other player left, rather than left waiting for a lost link.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/netns_lib.sh"

port=$(( 20000 + ($$ + 7) % 20000 ))
while ss -Hlun "sport = :$port" | grep -q .; do port=$((port + 1)); done

start_x
start_guest_x
make_workdir
GUEST_DIR="$HARNESS_TMP/guest"
start_game "$ZELBRIK_BIN" --fullscreen --host "$port"
wait_until 30 "the host to listen" sh -c "ss -Hlun 'sport = :$port' | grep -q ."
start_guest "$GUEST_DIR" "$ZELBRIK_BIN" --fullscreen --join "127.0.0.1:$port"
shot="$HARNESS_TMP/play.ppm"
shot_until 60 "the host's match" "$shot" match_shown
guest_playing() { on_guest screenshot "$shot"; match_shown "$shot"; }
wait_until 60 "the guest's match" guest_playing

kill -TERM "$(game_process)"
wait_game 30
expect_eq "the host's status after TERM" 143 "$GAME_STATUS"
[ -s "$WORKDIR/last-match.zbr" ] || fail "the host kept no replay"
out=$("$ZELBRIK_BIN" --check-replay "$WORKDIR/last-match.zbr") || fail "the host's replay does not check: $out"
[[ $out == "ok: two-player match, "*", interrupted, "* ]] || fail "the host's replay: $out"
note "host: $out"
wait_until 30 "the guest's word" grep -q "The other player left the match." "$HARNESS_TMP/guest.err"
on_guest xdotool key space
wait_until 30 "the guest to keep its replay" test -s "$GUEST_DIR/last-match.zbr"
out=$("$ZELBRIK_BIN" --check-replay "$GUEST_DIR/last-match.zbr") || fail "the guest's replay does not check: $out"
note "guest: $out"
