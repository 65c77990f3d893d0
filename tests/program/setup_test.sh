# The setup program as a player drives it. With the keyboard: a bad line
# of zelbrik.cfg shown on its main page, a key that another action has
# refused with a line, a key rebound by pressing it, and Start Zelbrik
# playing a match that obeys the new key. With the mouse alone, in a
# window: the Display page's scale changed, the window taking it at once,
# and the next start of the game at that scale.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/match_lib.sh"
. "$here/setup_lib.sh"

WARNING=$(palette_rgb 230)
# warning_box SHOT: "COUNT X0 Y0 X1 Y1" of the warning lines below the rows.
warning_box() { region_scan "$1" 0 100 320 100 is "$WARNING"; }
warned() { [ "$(warning_box "$1" | cut -d' ' -f1)" -gt 50 ]; }


# ---------------------------------------------------------------- keyboard

start_x
make_workdir
cfg=$'[display]\nscale = huge\n'
printf '%s' "$cfg" > "$WORKDIR/zelbrik.cfg"
GAME_OPTIONS="--setup --fullscreen"
start_game
shot_until 30 "the setup's main page" "$shot" is_setup_main
# The bad line, in two lines of warning text under the rows.
read -r n x0 y0 x1 y1 <<< "$(warning_box "$shot")"
[ "$n" -gt 50 ] && [ $((y1 - y0)) -ge "$ROW_H" ] || fail "the bad line is not shown: $n pixels, rows $y0 to $y1"
grep -q "zelbrik.cfg line 2: scale takes auto or a whole number from 1 to 10, not 'huge'; using auto" \
    "$GAME_ERR" || fail "the bad line's warning: $(cat "$GAME_ERR")"

# Controls, then Left up: waiting for its key.
press_for_change Return
shot_until 10 "the Controls page" "$shot" is_setup_page
press_for_change Return
# Up is Right up's key: refused with a line, the file as it was.
press_for_change Up
shot_until 10 "the refusal" "$shot" warned
expect_file_text "the settings after a refused key" "$WORKDIR/zelbrik.cfg" "$cfg"
# E is free: it is Left up now, and saved.
press_for_change e
saved() { grep -qx 'left_up = E' "$WORKDIR/zelbrik.cfg"; }
wait_until 10 "left_up = E in zelbrik.cfg" saved
screenshot "$shot"
warned "$shot" && fail "the refusal stays after the key was taken"

# Back to the main page; Start Zelbrik is the row above Quit, the last.
press_for_change Escape
shot_until 10 "the setup's main page" "$shot" is_setup_main
press_for_change Up
press_for_change Up
press_for_change Return
skip_intro
start_match 1
shot_until 5 "play after the countdown" "$(new_frame play)" in_play

# hold_key KEY: holds it 300 ms; prints how far the left paddle moved.
hold_key()
{
    local b0 b1 a0 a1
    read -r b0 b1 <<< "$(paddles)"
    hold "$1"
    sleep 0.3
    release "$1"
    read -r a0 a1 <<< "$(paddles)"
    echo $((a0 - b0))
}
moved=$(hold_key e)
[ "$moved" -le -3 ] || fail "E moved the left paddle by $moved"
expect_eq "W, the key E replaced, moves the left paddle by" 0 "$(hold_key w)"
press Escape
shot_until 30 "the quit prompt" "$(new_frame prompt)" is_match_prompt
press y
shot_until 30 "the menu" "$(new_frame menu)" is_menu
quit_from_menu
expect_eq "exit status" 0 "$GAME_STATUS"

# ---------------------------------------------------------------- mouse

stop_x
start_x 1280x1024
make_workdir
GAME_OPTIONS=--setup
# window_at W H: waits for the game's window to be W x H; X and Y are its
# corner then.
window_at()
{
    local geometry want="$1 $2"
    sized() { geometry=$(window_geometry); [ "${geometry% * *}" = "$want" ]; }
    wait_until 15 "the window to be $1 x $2" sized
    read -r W H X Y <<< "$geometry"
    SCREEN_X0=$X SCREEN_Y0=$Y SCREEN_SCALE=$((W / 320))
}
# click ROW: the left button on that row of the page, at the window's scale.
click()
{
    local y=$((ROWS_Y + $1 * ROW_H + ROW_H / 2))
    xdotool mousemove $((X + 70 * SCREEN_SCALE)) $((Y + y * SCREEN_SCALE)) sleep 0.1 click 1 ||
        fail "xdotool could not click"
}
click_for_change() { screenshot "$shot"; press_until_acted_by "click $1"; }
press_until_acted_by()
{
    local try deadline
    for try in 1 2 3 4 5; do
        $1
        deadline=$(( $(now_ms) + MENU_ACTS * 1000 ))
        while [ "$(now_ms)" -lt "$deadline" ]; do
            screen_changed && return 0
            sleep 0.05
        done
        note "$1 went unseen; clicking again"
    done
    fail "$1 had no effect after five clicks"
}

start_game
# As large as fits: 3x on this desktop.
window_at 960 600
shot_until 30 "the setup's main page" "$shot" is_setup_main
# Display is five rows above Quit: Sound, Replays, Play together and
# Start Zelbrik come between.
quit_row=$(last_row "$shot")
click $((quit_row - 5))
shot_until 10 "the Display page" "$shot" is_setup_page
# The scale row: as large as fits, then 1x, then 2x, each at once.
click_for_change 1
window_at 320 200
shot_until 10 "the Display page at 1x" "$shot" is_setup_page
click_for_change 1
window_at 640 400
shot_until 10 "the Display page at 2x" "$shot" is_setup_page
grep -qx 'scale = 2' "$WORKDIR/zelbrik.cfg" || fail "scale = 2 is not saved: $(cat "$WORKDIR/zelbrik.cfg")"
# Back, then Quit, the main page's last row: the lowest white row's.
click_for_change 3
shot_until 10 "the setup's main page" "$shot" is_setup_main
click "$quit_row"
wait_game 30
expect_eq "exit status after Quit" 0 "$GAME_STATUS"

# The game's next start is at 2x.
GAME_OPTIONS=
start_game
window_at 640 400
stop_game
