# The X server going away under the running game: one error line naming
# the lost display, status 1, at once, with neither the music thread nor
# the timers holding the exit up. Killed mid-match with the music playing,
# and in the menu.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"

# kill_x: the X server dies without a word to its clients.
kill_x()
{
    kill -KILL "$XVFB_PID"
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
}

# expect_display_lost WHEN: the game ends within 10 s of kill_x.
expect_display_lost()
{
    local display=$DISPLAY
    kill_x
    wait_game 10
    expect_eq "exit status, X killed $1" 1 "$GAME_STATUS"
    expect_file_text "error output, X killed $1" "$GAME_ERR" "Zelbrik Error: Lost the X display '$display'!"$'\n'
    expect_file_text "console output, X killed $1" "$GAME_OUT" "$STARTUP_LINES"
}

note "X killed mid-match, the music playing"
start_x
export ZELBRIK_COUNTS="$HARNESS_TMP/counts"
start_recorded_match 255 200
# Any moment of the match will do once it is under way, the countdown
# and the music going: 30 ticks in.
wait_ticks "$ZELBRIK_COUNTS" 30 30 "the match to run"
unset ZELBRIK_COUNTS
expect_display_lost "mid-match"

note "X killed in the menu"
start_x
make_workdir
setup_no_sound
to_menu
expect_display_lost "in the menu"
