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
# Five lost balls, then the end sequence of 421 ticks.
menu=$(new_shot menu-after)
shot_until 480 "the menu after the computer's win" "$menu" is_menu
t_back=$(now_ms)
took=$((t_back - t_start))
[ "$took" -ge 15000 ] || fail "the match was over after $took ms"
note "the computer won in $((took / 1000)) s"
sleep 1.5
t_end=$(now_ms)
end_recorded_game

sync_recording "$t_start" "$t_menu"
expect_music "through the match and its end" $((t_start + 400)) $((t_back - 800))
expect_silence "in the menu after the match" $((t_back + 200)) "$t_end"
