# Setup's Play together page joins a game hosted on this network. In a
# network namespace of its own (the loopback only, so that no other game
# on this machine is heard), a game hosts on the guest's display; setup on
# the first display lists it as a row above the code or address, the
# cursor goes down to it and Enter joins it: both games reach the match.
# Then, with zelbrik.cfg naming a real zelbrik-server there, Host on the
# same page waits on the game's port and shows the server's join code.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/netns_lib.sh"
. "$here/setup_lib.sh"

loopback_namespace sl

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
# relay, the router mapping, the delay, then Back: nine rows once the game
# is heard.
game_listed() { [ "$(last_row "$1")" = 8 ]; }
shot_until 30 "the hosted game as a row" "$shot" game_listed
press_for_change Down
press Return
wait_until 60 "setup's path to the host" grep -q "^Path: direct with 127.0.0.1:24680$" "$GAME_OUT"
play_shot="$HARNESS_TMP/play.ppm"
playing() { screenshot "$play_shot"; match_shown "$play_shot"; }
wait_until 60 "setup's match" playing
host_playing() { on_guest screenshot "$play_shot"; match_shown "$play_shot"; }
wait_until 60 "the host's match" host_playing

# ---------------------------------------------------------------- host

stop_game
stop_guest
start_server_in_ns 24700
make_workdir
printf '[network]\nservers = 127.0.0.1:24700\n' > "$WORKDIR/zelbrik.cfg"
start_game ip netns exec "$NS" "$ZELBRIK_BIN" --setup --fullscreen
shot_until 30 "the setup's main page" "$shot" is_setup_main
open_page 1
press Return
wait_until 30 "the host's join code" grep -q '^Join code: ' "$GAME_OUT"
wait_until 30 "the host's port" sh -c "ip netns exec '$NS' ss -Hlun 'sport = :24680' | grep -q ."
# The code is drawn four times the font's size: far more white in the
# rows it fills than any line of text gives.
big_code_shown() { [ "$(count_colour "$1" 100 110 120 36 "$WHITE")" -gt 700 ]; }
shot_until 30 "the join code on the waiting screen" "$shot" big_code_shown
