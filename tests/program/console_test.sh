# The console the game is given may be a poor one: standard input, output
# and error closed, or output into a pipe whose reader has gone. The game
# starts and plays all the same, and quits with its usual status.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/tour_lib.sh"

start_x

# ---------------------------------------------------------------- closed
# With 0, 1 and 2 closed, the first thing the game opens (the X connection)
# would take number 1, and the progress lines would go into the X stream.
make_workdir
start_game bash -c 'exec "$@" <&- >&- 2>&-' _ "$ZELBRIK_BIN" --fullscreen
wait_for_picture "$(asset_file 24)" 30 "$(new_shot splash)"
skip_intro
quit_from_menu
expect_eq "exit status with the console closed" 0 "$GAME_STATUS"

# ---------------------------------------------------------------- broken pipe
# head takes the first byte and goes; every later line meets a pipe with no
# reader. The wrapper reports the game's own status on standard error.
make_workdir
start_game bash -c '"$@" | head -c1; echo "exit ${PIPESTATUS[0]}" >&2' _ "$ZELBRIK_BIN" --fullscreen
wait_for_picture "$(asset_file 24)" 30 "$(new_shot splash)"
skip_intro
quit_from_menu
expect_file_text "the game's status after writing into a broken pipe" "$GAME_ERR" $'exit 0\n'
expect_file_text "what the pipe's reader took" "$GAME_OUT" "I"
