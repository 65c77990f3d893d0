# The replay theatre: --replay of a golden replay driven with real keys.
# The overlay is up at the start and hides 3 s after the last key; Space
# pauses (the picture stands still), "." steps one tick, Home comes back
# to the very picture of the start, Right and Page Up / Page Down move the
# position bar by 5 s and 30 s of the match, Up to x8 plays it faster than
# x1 could, and Escape leaves with status 0.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"

start_x
make_workdir
replay="$here/../replays/two-player.zbr"
ticks=3715
# The overlay: a white line across the screen at row 148, the position bar
# from column 9 to 310 at row 164.
overlay_up() { [ "$(count_colour "$1" 0 148 320 1 "$WHITE")" -eq 320 ]; }
overlay_down() { ! overlay_up "$1"; }
bar_fill() { count_colour "$1" 9 164 302 1 "$WHITE"; }
# The bar's columns for a number of ticks.
bar_of() { echo $(( 302 * $1 / ticks )); }
# The match above the overlay.
above() { convert "$1" -crop 320x148+0+0 +repage "$2" || fail "cannot crop $1"; }

start_game "$ZELBRIK_BIN" --fullscreen --replay "$replay"
shot=$(new_shot start)
shot_until 30 "the overlay at the start" "$shot" overlay_up

# Paused: the picture stands still. A key pressed as the window first
# shows may go unseen, so Space is pressed until the match stops.
paused=$(new_shot paused) still=$(new_shot still)
# Watched 0.3 s: nine ticks of a running match, each of which moves it.
standing_still()
{
    screenshot "$paused"
    sleep 0.3
    screenshot "$still"
    pixels_equal "$paused" "$still"
}
MENU_ACTS=3
t_key=$(now_ms)
press_until_acted space standing_still
overlay_up "$paused" || fail "the overlay was not up after Space"
fill0=$(bar_fill "$paused")

# It hides 3 s after the key, and the frame under it is the match's own.
hidden=$(new_shot hidden)
shot_until 20 "the overlay to hide" "$hidden" overlay_down
elapsed=$(( $(now_ms) - t_key ))
[ "$elapsed" -ge 2900 ] || fail "the overlay hid ${elapsed} ms after the key"
note "the overlay hid ${elapsed} ms after Space"
a=$(new_shot a) b=$(new_shot b)
above "$paused" "$a"; above "$hidden" "$b"
pixels_equal "$a" "$b" || fail "the paused picture changed when the overlay hid"

# Seeks move the bar by match time, paused as the replay is.
seek_moves()
{
    local key=$1 want=$2 out fill
    out=$(new_shot "seek-$key")
    press "$key"
    shot_until 20 "the overlay after $key" "$out" overlay_up
    wait_for_stable_screen 20 "$out" 0.3
    fill=$(bar_fill "$out")
    [ $((fill - fill0 - want)) -ge -1 ] && [ $((fill - fill0 - want)) -le 1 ] ||
        fail "$key moved the bar from $fill0 to $fill columns, not by $want"
    fill0=$fill
}
seek_moves Right "$(bar_of 150)"
seek_moves Prior "$(bar_of 900)"
seek_moves Next "-$(bar_of 900)"
seek_moves Left "-$(bar_of 150)"

# Home is the start; "." one tick on from it changes the picture; Home again
# shows the start's picture exactly.
home_shot=$(new_shot home) step_shot=$(new_shot step) again_shot=$(new_shot again)
press Home
wait_for_stable_screen 20 "$home_shot" 0.3
expect_eq "the bar at the start" 0 "$(bar_fill "$home_shot")"
press period
wait_for_screen_change "$home_shot" 20 "$step_shot"
wait_for_stable_screen 20 "$step_shot" 0.3
press Home
wait_for_screen_change "$step_shot" 20 "$again_shot"
wait_for_stable_screen 20 "$again_shot" 0.3
above "$home_shot" "$a"; above "$again_shot" "$b"
pixels_equal "$a" "$b" || fail "Home twice showed two pictures"
above "$step_shot" "$b"
! pixels_equal "$a" "$b" || fail "'.' did not move the match on"

# x8 for a while: the bar grows far more than x1 would in the same time.
for key in Up Up Up Up; do press "$key"; done
fill0=$(bar_fill "$again_shot")
t0=$(now_ms)
# Run 1.5 s by the clock, which the bar's growth is measured against.
press space
sleep 1.5
press space
t1=$(now_ms)
run=$(new_shot run)
wait_for_stable_screen 20 "$run" 0.3
overlay_up "$run" || fail "the overlay was not up after Space"
grown=$(( $(bar_fill "$run") - fill0 ))
at_x1=$(bar_of $(( (t1 - t0) * 30 / 1000 + 30 )))
note "at x8 the bar grew $grown columns in $((t1 - t0)) ms (x1: at most $at_x1)"
[ "$grown" -ge $(( 3 * at_x1 )) ] || fail "at x8 the bar grew $grown columns, x1 gives $at_x1"

press Escape
wait_game 30
expect_eq "exit status after Escape" 0 "$GAME_STATUS"
expect_file_text "error output" "$GAME_ERR" ""
