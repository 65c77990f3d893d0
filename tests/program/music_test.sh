# The music and the volumes, heard through ALSA's file plugin: the music
# plays through a whole match, its quit prompt and the fade that ends it,
# and is silent in the menus; the typing sound plays during the typewriter;
# the options page turns both volumes down to silence.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"

start_x

# ---------------------------------------------------------------- quit prompt and fade
note "music through a match, its quit prompt and the fade; none in the menu"
start_recorded_match 0 200
t_menu=$T_MENU
t_start=$T_START
match=$MATCH_SHOT
# Each span below is so long in the recording: the capture can fall behind
# the clock on a busy machine.
wait_recorded $(( $(rec_ms) + 3000 )) 60
t_prompt=$(rec_ms)
press Escape
prompt=$(new_shot match-prompt)
shot_until 30 "the in-match quit prompt" "$prompt" is_match_prompt
wait_recorded $(( $(rec_ms) + 2000 )) 60
t_resume=$(rec_ms)
press n
wait_recorded $((t_resume + 2000)) 60
press Escape
shot_until 30 "the in-match quit prompt again" "$prompt" is_match_prompt
t_yes=$(rec_ms)
press y
menu=$(new_shot menu-after)
shot_until 30 "the menu after the match" "$menu" is_menu
t_back=$(rec_ms)
wait_recorded $((t_back + 1500)) 60
t_end=$(rec_ms)
end_recorded_game

# No sound in the menu: the first one is the music the match started.
sync_recording "$t_start" "$t_menu"
expect_music "in the match" $((t_start + 400)) "$t_prompt"
expect_music "at the in-match quit prompt" "$t_prompt" "$t_resume"
expect_music "after the prompt" "$t_resume" "$t_yes"
# Y starts the fade (0.4 s at least); the music stops after it and before
# the menu is seen.
t_stop=$(sound_end "$t_yes")
note "the music stopped $((t_stop - t_yes)) ms after Y, $((t_back - t_stop)) ms before the menu was seen"
[ "$t_stop" -ge $((t_yes + 250)) ] || fail "the music stopped $((t_stop - t_yes)) ms after Y, before the fade was over"
[ "$t_stop" -le $((t_back + 100)) ] || fail "the music went on $((t_stop - t_back)) ms into the menu"
expect_silence "in the menu after the match" $((t_back + 200)) "$t_end"

# ---------------------------------------------------------------- volumes to zero
note "typing sound, test sound, and both volumes turned to silence"
make_workdir
setup_audio_capture "$WORKDIR/audio.wav"
start_game
typing=$(new_shot typewriter)
shot_until 30 "the typewriter" "$typing" is_typewriter
t_typing=$(rec_ms)
wait_recorded $((t_typing + 1500)) 60
t_key=$(rec_ms)
press space
MENU_SHOT=$(new_shot menu)
shot_until 30 "the menu" "$MENU_SHOT" is_menu
wait_recorded $(( $(rec_ms) + 1500 )) 60
t_menu=$(rec_ms)
menu_go 3
page=$(new_shot options)
shot_until 30 "the options page" "$page" is_options
expect_eq "no warning line with sound" 0 "$(count_other "$page" 0 180 320 20 "$BLACK")"
wait_recorded $(( $(rec_ms) + 700 )) 60
t_left=$(rec_ms)
press Left
top=$(cursor_top "$page")
# bar_gone Y: no bar left in the row from Y.
bar_gone() { screenshot "$page"; [ "$(count_other "$page" 124 "$1" 196 "$H" "$BLACK")" -eq 0 ]; }
H=$(( $(region_scan "$page" 170 40 20 40 not "$BLACK" | cut -d ' ' -f 5) - 50 + 1 ))
# Lowered to 0 by the keyboard's repeat, and held on half a second past it.
hold Left
wait_until 60 "the effects bar to go" bar_gone 50
sleep 0.5
release Left
moved_down() { screenshot "$page"; [ "$(cursor_top "$page")" != "$top" ]; }
press_until_acted Down moved_down
hold Left
wait_until 60 "the music bar to go" bar_gone $((50 + H))
sleep 0.5
release Left
screenshot "$page"
expect_eq "no bars left" 0 "$(count_other "$page" 124 40 196 40 "$BLACK")"
press Escape
shot_until 30 "the menu" "$menu" is_menu
expect_eq "options file with both volumes at 0" "00 00 00 00 00 00 00 00" "$(options_file_bytes)"
menu_go 0
t_start=$MENU_RETURN_MARK
shot_until 30 "the match" "$match" in_match
wait_recorded $(( $(rec_ms) + 4000 )) 60
press Escape
shot_until 30 "the in-match quit prompt" "$prompt" is_match_prompt
t_quit=$(rec_ms)
press y
shot_until 30 "the menu after the match" "$menu" is_menu
end_recorded_game

# The typing sound lasts half a second past the last key stroke; after it,
# nothing sounds in the menu or on the options page until LEFT plays the
# test sound.
WAV_T0=0
sync_recording "$t_left" $((t_key + 800))
expect_sound "while typing" $((t_typing + 150)) "$t_key"
expect_silence "in a match with both volumes at 0" "$t_start" "$t_quit"
