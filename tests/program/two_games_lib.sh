# A match between two real games, each on its X server (the host's from
# start_x, the guest's from start_guest_x): where the paddles stand on
# both screens, and a key held on either side. Source after harness.sh and
# netns_lib.sh.

PADDLE_PPM="$HARNESS_TMP/paddle.ppm"

# paddle_y SHOT X: the row of the paddle standing at column X, or nothing.
paddle_y()
{
    [ -f "$PADDLE_PPM" ] || convert "$(asset_file 2)" "$PADDLE_PPM" || fail "cannot convert the paddle"
    local out
    out=$("$SPRITE_FIND" "$1" "$PADDLE_PPM" "$2" -10 "$2" 190 | head -n 1) || true
    echo "${out#* }"
}

# Both screens show the match out of its countdown with both paddles found;
# sets HOST_L HOST_R GUEST_L GUEST_R.
both_paddles()
{
    local h="$HARNESS_TMP/host.ppm" g="$HARNESS_TMP/guest.ppm"
    screenshot "$h"
    on_guest screenshot "$g"
    match_playing "$h" && match_playing "$g" || return 1
    HOST_L=$(paddle_y "$h" 10) HOST_R=$(paddle_y "$h" 310)
    GUEST_L=$(paddle_y "$g" 10) GUEST_R=$(paddle_y "$g" 310)
    [ -n "$HOST_L" ] && [ -n "$HOST_R" ] && [ -n "$GUEST_L" ] && [ -n "$GUEST_R" ]
}

# The two screens agree on both paddles, and have for two looks in a row
# (nobody holds a key, so the paddles stand still once every input is in).
# Clear LAST before a new wait.
LAST=
screens_agree()
{
    both_paddles || return 1
    [ "$HOST_L" = "$GUEST_L" ] && [ "$HOST_R" = "$GUEST_R" ] || return 1
    local now="$HOST_L $HOST_R"
    [ "$now" = "$LAST" ] && return 0
    LAST=$now
    return 1
}

# steer RUNNER Y UP DOWN: holds the key that moves a paddle at row Y well
# inside the field for half a second: up when it is in the lower half.
# RUNNER is empty for the host's display, on_guest for the guest's.
steer()
{
    local who=$1 y=$2 up=$3 down=$4 key
    key=$down
    [ "$y" -gt 90 ] && key=$up
    $who xdotool keydown "$key"
    sleep 0.5
    $who xdotool keyup "$key"
}

# quit_by_guest WHAT: Escape, then Y on the guest: it goes back to its menu.
quit_by_guest()
{
    local prompt="$HARNESS_TMP/guest-prompt.ppm" menu="$HARNESS_TMP/guest-menu.ppm"
    guest_prompt() { on_guest screenshot "$prompt"; [ "$(count_colour "$prompt" 75 100 144 8 "$WHITE")" -gt 50 ]; }
    guest_menu() { on_guest screenshot "$menu"; is_menu "$menu"; }
    on_guest xdotool keydown Escape; sleep 0.1; on_guest xdotool keyup Escape
    wait_until 20 "$1: the guest's quit prompt" guest_prompt
    on_guest xdotool keydown y; sleep 0.1; on_guest xdotool keyup y
    wait_until 60 "$1: the guest's menu" guest_menu
}

# stop_guest_game: ends the guest's game, its X server left running.
stop_guest_game()
{
    kill "$GUEST_PID" 2> /dev/null
    wait "$GUEST_PID" 2> /dev/null
    GUEST_PID=
}
