# The options page: both volumes changed with the arrow keys and shown as
# shaded bars, the file on disk after leaving, Enter held on a volume row,
# held keys, and an edited file with volumes far out of range. No sound
# device, so the page shows its warning line.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"

start_x
WARNING_RGB=$(palette_rgb 230)

# bar SHOT Y H: "X0 X1" of the bar whose top row is Y, or "none".
bar()
{
    local scan
    scan=$(region_scan "$1" 124 "$2" 196 "$3" not "$BLACK")
    set -- $scan
    [ "$1" -gt 0 ] && echo "$2 $4" || echo none
}

# expect_bar WHAT SHOT Y COLUMNS: a bar of COLUMNS columns from x = 128
# (COLUMNS 0: no bar).
expect_bar()
{
    local want=none
    [ "$4" -gt 0 ] && want="128 $((128 + $4 - 1))"
    expect_eq "$1" "$want" "$(bar "$2" "$3" "$H")"
}

# press_to_cursor KEY TOP / press_to_bar KEY Y BAR: presses KEY until the
# cursor's top is TOP / the bar at Y reads BAR (as bar prints it).
press_to_cursor()
{
    local want=$2 shot
    shot=$(new_shot cursor)
    cursor_there() { screenshot "$shot"; [ "$(cursor_top "$shot")" = "$want" ]; }
    press_until_acted "$1" cursor_there
}
press_to_bar()
{
    local y=$2 want=$3 shot
    shot=$(new_shot bar)
    bar_there() { screenshot "$shot"; [ "$(bar "$shot" "$y" "$H")" = "$want" ]; }
    press_until_acted "$1" bar_there
}

# options_shot NAME: waits for the page to settle and prints its screenshot.
options_shot()
{
    local shot
    shot=$(new_shot "$1")
    shot_until 30 "the options page" "$shot" is_options
    wait_for_stable_screen 5 "$shot" 0.2
    echo "$shot"
}

# ---------------------------------------------------------------- both volumes
note "changing both volumes, then Escape saves them"
make_workdir
to_menu
expect_eq "options file written at start-up" "ff 00 00 00 c8 00 00 00" "$(options_file_bytes)"
menu_go 3
page=$(options_shot defaults)
# The effects bar is the only one reaching past x = 167: its height there
# is one text line, the spacing of the rows.
scan=$(region_scan "$page" 170 40 20 40 not "$BLACK")
set -- $scan
H=$(($5 - $3 + 1))
expect_eq "the effects bar's top" 50 "$3"
[ "$H" -ge 6 ] && [ "$H" -le 20 ] || fail "the bar is $H pixels high"
expect_bar "effects bar at 255" "$page" 50 51
expect_bar "music bar at 200" "$page" $((50 + H)) 40
# The shading of the 51-column bar, sampled; no column uses colour 255.
for c in "0 240" "3 240" "4 241" "10 242" "25 247" "44 252" "50 254"; do
    set -- $c
    expect_eq "colour of column $1 of the full bar" "$(palette_rgb "$2")" "$(pixel "$page" $((128 + $1)) $((50 + H - 1)))"
done
[ "$(count_colour "$page" 0 185 320 15 "$WARNING_RGB")" -gt 20 ] || fail "no warning line without a sound card"
top0=$(cursor_top "$page")

press Right
page=$(options_shot at-255)
expect_bar "RIGHT at 255 keeps the effects at 255" "$page" 50 51
press Left
page=$(options_shot sfx-250)
expect_bar "LEFT lowers the effects to 250" "$page" 50 50
press_to_cursor Down $((top0 + H))
for i in 1 2 3; do
    press_to_bar Left $((50 + H)) "128 $((128 + 40 - i - 1))"
done
page=$(options_shot music-185)
expect_eq "cursor on the music row" $((top0 + H)) "$(cursor_top "$page")"
expect_bar "effects unchanged on the music row" "$page" 50 50
expect_bar "three LEFTs lower the music to 185" "$page" $((50 + H)) 37
# On "Back" the arrows change nothing, and DOWN goes no further.
press_to_cursor Down $((top0 + 2 * H))
press Down
press Left
press Right
page=$(options_shot back)
expect_eq "cursor on Back" $((top0 + 2 * H)) "$(cursor_top "$page")"
expect_bar "effects after the arrows on Back" "$page" 50 50
expect_bar "music after the arrows on Back" "$page" $((50 + H)) 37
press Escape
back=$(new_shot menu-again)
shot_until 30 "the menu after Escape" "$back" pixels_equal "$MENU_SHOT"
expect_eq "options file after Escape" "fa 00 00 00 b9 00 00 00" "$(options_file_bytes)"

# ---------------------------------------------------------------- Enter
note "Enter does nothing on a volume row and leaves from Back, saving"
menu_go 3
page=$(options_shot again)
expect_bar "effects read back" "$page" 50 50
expect_bar "music read back" "$page" $((50 + H)) 37
# While Enter is held the page does nothing, not even for LEFT.
# (The holds are long enough for the page, which polls, to see each key.)
hold Return
sleep 0.3
press Left
sleep 0.2
release Return
page=$(options_shot after-enter)
expect_bar "effects after Enter and LEFT" "$page" 50 50
rm "$WORKDIR/options.zb"
press_to_cursor Down $((top0 + H))
press_to_cursor Down $((top0 + 2 * H))
press Return
shot_until 30 "the menu after Back" "$back" pixels_equal "$MENU_SHOT"
expect_eq "options file rewritten by Back" "fa 00 00 00 b9 00 00 00" "$(options_file_bytes)"

# ---------------------------------------------------------------- held keys
note "a held key acts once, then at each keyboard repeat"
menu_go 3
options_shot held >/dev/null
# Shorter than the keyboard's repeat delay, then longer.
hold Left
sleep 0.45
release Left
page=$(options_shot held-short)
expect_bar "a short hold lowers the effects once" "$page" 50 49
hold Left
sleep 1.5
release Left
page=$(options_shot held-long)
set -- $(bar "$page" 50 "$H")
steps=$((49 - ($2 - 128 + 1)))
[ "$steps" -ge 8 ] && [ "$steps" -le 30 ] || fail "a 1.5 s hold lowered the effects $steps times"
press Escape
shot_until 30 "the menu" "$back" pixels_equal "$MENU_SHOT"
quit_from_menu
expect_eq "exit status" 0 "$GAME_STATUS"
expect_file_text "error output" "$GAME_ERR" ""

# ---------------------------------------------------------------- edited file
note "an edited file with volumes out of range"
make_workdir
write_options 100000 -5
to_menu
menu_go 3
page=$(options_shot edited)
scan=$(region_scan "$page" 170 40 20 40 not "$BLACK")
set -- $scan
H=$(($5 - $3 + 1))
expect_bar "the effects bar of 100000 stays at full length" "$page" 50 51
expect_bar "no music bar at -5" "$page" $((50 + H)) 0
press Right
press Left
press_to_cursor Down $((top0 + H))
press Left
press Right
press Right
page=$(options_shot edited-changed)
expect_bar "one column at 5" "$page" $((50 + H)) 1
expect_eq "its colour" "$(palette_rgb 240)" "$(pixel "$page" 128 $((50 + H)))"
press Escape
shot_until 30 "the menu" "$MENU_SHOT" is_menu
# 99995 and 5: RIGHT above 254 and LEFT at -5 changed nothing.
expect_eq "options file after the edited values" "9b 86 01 00 05 00 00 00" "$(options_file_bytes)"
quit_from_menu
expect_eq "exit status" 0 "$GAME_STATUS"
