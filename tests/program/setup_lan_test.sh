# Setup's Play together page joins a game hosted on this network. In a
# network namespace of its own (the loopback only, so that no other game
# on this machine is heard), a game hosts on the guest's display; setup on
# the first display lists it as a row above the code or address, the
# cursor goes down to it and Enter joins it: both games reach the match.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/netns_lib.sh"
. "$here/setup_lib.sh"

[ "$(id -u)" = 0 ] || link_skip "needs root for network namespaces"
NS="zelbrik-sl-$$"
remove_ns() { ip netns del "$NS" 2>/dev/null; true; }
at_exit remove_ns
ip netns add "$NS" 2> /dev/null || link_skip "it cannot make network namespaces"
ip -n "$NS" link set lo up

start_x
start_guest_x
make_workdir
start_guest "$HARNESS_TMP/host" ip netns exec "$NS" "$ZELBRIK_BIN" --fullscreen --host
wait_until 30 "the host to answer on the discovery port" sh -c \
    "ip netns exec '$NS' ss -Hlun 'sport = :24679' | grep -q ."
start_game ip netns exec "$NS" "$ZELBRIK_BIN" --setup --fullscreen

shot_until 30 "the setup's main page" "$shot" is_setup_main
open_page 1
# Host, the hosted game, Join, the code or address, the servers, the
# relay, the delay, then Back: eight rows once the game is heard.
game_listed() { [ "$(last_row "$1")" = 7 ]; }
shot_until 30 "the hosted game as a row" "$shot" game_listed
press_for_change Down
press Return
wait_until 60 "setup's path to the host" grep -q "^Path: direct with 127.0.0.1:24680$" "$GAME_OUT"
play_shot="$HARNESS_TMP/play.ppm"
playing() { screenshot "$play_shot"; match_shown "$play_shot"; }
wait_until 60 "setup's match" playing
host_playing() { on_guest screenshot "$play_shot"; match_shown "$play_shot"; }
wait_until 60 "the host's match" host_playing
