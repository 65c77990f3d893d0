# A one-player match left alone: the computer takes all five lives, the end
# sequence plays, and the game comes back to the menu; the music plays all
# the way through and stops before the menu.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"

start_x
start_recorded_match 0 200
t_menu=$T_MENU
t_start=$T_START
w_start=$(now_ms)
# Five lost balls, then the end sequence of 421 ticks.
menu=$(new_shot menu-after)
shot_until 480 "the menu after the computer's win" "$menu" is_menu
t_back=$(rec_ms)
took=$(( $(now_ms) - w_start ))
[ "$took" -ge 15000 ] || fail "the match was over after $took ms"
note "the computer won in $((took / 1000)) s"
wait_recorded $((t_back + 1500)) 30
t_end=$(rec_ms)
end_recorded_game

sync_recording "$t_start" "$t_menu"
# The music stops after the end sequence's fade, which is over when the
# menu shows; it is seen a little later, the more so on a busy machine.
t_stop=$(sound_end $((t_start + 400)))
note "the music stopped $((t_back - t_stop)) ms before the menu was seen"
[ "$t_stop" -ge $((t_back - 5000)) ] || fail "the music stopped $((t_back - t_stop)) ms before the menu was seen"
expect_music "through the match and its end" $((t_start + 400)) $((t_stop - 50))
expect_silence "in the menu after the match" $((t_back + 200)) "$t_end"
