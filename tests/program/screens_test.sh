# The opening screens, the main menu, its controls page and quit prompt, on
# the real game under Xvfb with real key presses. No sound device: the game
# runs silent and must say nothing about it.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"

start_x
SPLASH_REF="$HARNESS_TMP/splash.png"
CONTROLS_REF="$HARNESS_TMP/controls.png"
convert "$ZELBRIK_ASSET_DIR/splash.pcx" "$SPLASH_REF" || fail "cannot convert the splash picture"
convert "$ZELBRIK_ASSET_DIR/controls.pcx" "$CONTROLS_REF" || fail "cannot convert the controls picture"
TEXT_RGB=$(palette_rgb 180)

# look_ms SHOT TEST: how long a look takes now, a screenshot into SHOT and
# TEST on it, in milliseconds.
look_ms()
{
    local start
    start=$(now_ms)
    screenshot "$1"
    "$2" "$1" || true
    echo $(( $(now_ms) - start ))
}

# Pixels of typed text in the 8 x 8 cell at column COL, row ROW.
cell_ink() { count_colour "$1" $(($2 * 8)) $(($3 * 8)) 8 8 "$TEXT_RGB"; }

# ---------------------------------------------------------------- splash, cut typewriter
note "splash, then the typewriter cut short by a key, on a machine without sound"
make_workdir
setup_missing_card
start_game
splash=$(new_shot splash)
shot_until 15 "the splash picture" "$splash" pixels_equal "$SPLASH_REF"
t_splash=$(now_ms)
# A key during the splash neither shortens it nor ends the typewriter.
press space
typing=$(new_shot typewriter)
shot_until 30 "the typewriter" "$typing" is_typewriter
t_typing=$(now_ms)
shown=$((t_typing - t_splash))
# Seen up to a look (a screenshot and its check) late at either end, and the
# fades stretch on a busy machine: only the lower bound is tight.
look=$(look_ms "$typing" is_typewriter)
[ "$shown" -ge 3000 ] && [ "$shown" -le $((5000 + 4 * look)) ] ||
    fail "the splash stayed $shown ms (looks of $look ms), not about 3 s"
later=$(new_shot typing-on)
first_row_typed() { ! is_typewriter "$1" || [ "$(cell_ink "$1" 15 0)" -gt 0 ]; }
shot_until 10 "the first row to be typed" "$later" first_row_typed
typed=$(( $(now_ms) - t_typing ))
is_typewriter "$later" || fail "the typewriter ended by itself before its first row was typed"
[ "$typed" -le $((1000 + 2 * look)) ] || fail "the first row took $typed ms (looks of $look ms), not under a second"
[ "$(cell_ink "$later" 0 0)" -gt 0 ] || fail "no 'G' at the top left of the typewriter"
[ "$(cell_ink "$later" 27 8)" -eq 0 ] || fail "the last row was typed with the first"
press space
t_key=$(now_ms)
menu=$(new_shot menu)
shot_until 30 "the menu after a key" "$menu" is_menu
waited=$(( $(now_ms) - t_key ))
[ "$waited" -lt 1000 ] || fail "the menu came $waited ms after the key, not at once"
quit_from_menu
end_missing_card
expect_eq "exit status" 0 "$GAME_STATUS"
expect_file_text "console output without sound" "$GAME_OUT" "$STARTUP_LINES$CREDITS"
expect_file_text "error output without sound" "$GAME_ERR" ""

# ---------------------------------------------------------------- full typewriter
note "the typewriter typed out in full, then its two-second pause"
make_workdir
start_game
typing=$(new_shot typewriter)
shot_until 20 "the typewriter" "$typing" is_typewriter
t_start=$(now_ms)
last_char_typed() { is_typewriter "$1" && [ "$(cell_ink "$1" 27 8)" -gt 0 ]; }
done_shot=$(new_shot typed)
shot_until 15 "the last character, column 27 of row 8" "$done_shot" last_char_typed
t_done=$(now_ms)
took=$((t_done - t_start))
# Each end of a span is seen up to one look (a screenshot and its check)
# late; on a busy machine a look takes long.
look=$(look_ms "$done_shot" last_char_typed)
# 147 steps at 30 a second.
[ "$took" -ge $((4000 - look)) ] && [ "$took" -le $((6500 + look)) ] ||
    fail "typing took $took ms (looks of $look ms), not about 4.9 s"
ink=$(region_scan "$done_shot" 0 0 320 200 is "$TEXT_RGB")
set -- $ink
# The widest row is row 2 (36 characters, up to x = 287); row 8 is the last.
[ "$2" -eq 0 ] && [ "$3" -eq 0 ] || fail "the text does not start at the top left: $ink"
[ "$4" -ge 280 ] && [ "$4" -le 287 ] || fail "the widest row ends at x = $4"
[ "$5" -ge 64 ] && [ "$5" -le 71 ] || fail "the text ends at y = $5, not in row 8"
for row in 4 5 7; do
    [ "$(count_colour "$done_shot" 0 $((row * 8)) 320 8 "$TEXT_RGB")" -eq 0 ] || fail "row $row is not empty"
done
# A key in the pause does not shorten it: pressed half a second into it.
sleep 0.5
press space
menu=$(new_shot menu)
shot_until 6 "the menu after the pause" "$menu" is_menu
paused=$(( $(now_ms) - t_done ))
[ "$paused" -ge $((1800 - look)) ] && [ "$paused" -le $((3000 + look)) ] ||
    fail "the pause lasted $paused ms (looks of $look ms), not 2 s"
quit_from_menu

# ---------------------------------------------------------------- menu list
note "the menu's five entries and its cursor"
make_workdir
to_menu
top0=$(cursor_top "$MENU_SHOT")
[ "$top0" -ge 50 ] && [ "$top0" -le "$MENU_FIRST_ROW_TOP" ] || fail "the cursor's top is at y = $top0, not on the first row"
# Keys are taken in order: once DOWN has moved the cursor, the UP before
# it has been taken too, and the cursor moved one row from the first.
# cursor_moved_from Y SHOT / cursor_at Y SHOT: where the cursor's top is.
cursor_moved_from() { [ "$(cursor_top "$2")" != "$1" ]; }
cursor_at() { [ "$(cursor_top "$2")" = "$1" ]; }
press Up
press Down
shot=$(new_shot up-at-top-then-down)
shot_until 10 "the cursor to move" "$shot" cursor_moved_from "$top0"
wait_for_stable_screen 10 "$shot"
H=$(( $(cursor_top "$shot") - top0 ))
[ "$H" -ge 6 ] && [ "$H" -le 20 ] || fail "UP on the first row and DOWN moved the cursor by $H pixels"
# The labels, one per row of height H: their right ends follow their
# lengths at about 6 pixels a character.
lengths=(13 13 16 7 4)
for row in 0 1 2 3 4; do
    scan=$(region_scan "$MENU_SHOT" 50 $((50 + row * H)) 270 "$H" is "$WHITE")
    set -- $scan
    [ "$1" -gt 0 ] || fail "no label in row $row"
    [ "$2" -le 52 ] || fail "the label of row $row starts at x = $2"
    want=$((50 + 6 * ${lengths[row]}))
    [ "$4" -ge $((want - 8)) ] && [ "$4" -le $((want + 2)) ] ||
        fail "the label of row $row ends at x = $4, not near $want"
done
expect_eq "white below the list" 0 "$(count_colour "$MENU_SHOT" 0 $((50 + 5 * H)) 320 $((125 - 5 * H)) "$WHITE")"
# press_to_row KEY ROW: presses KEY until the cursor stands on ROW.
press_to_row()
{
    local want=$((top0 + $2 * H))
    on_row() { screenshot "$shot"; cursor_at "$want" "$shot"; }
    press_until_acted "$1" on_row
}
for row in 2 3 4; do press_to_row Down "$row"; done
# Down on Quit stays there.
press Down
shot_until 10 "the cursor on Quit" "$shot" cursor_at $((top0 + 4 * H))
# A held key moves once, and again only when the keyboard repeats it
# (held shorter than the repeat delay).
hold Up
sleep 0.4
release Up
shot_until 10 "the cursor to leave Quit" "$shot" cursor_moved_from $((top0 + 4 * H))
wait_for_stable_screen 10 "$shot"
expect_eq "a held UP before the repeat moves one row" $((top0 + 3 * H)) "$(cursor_top "$shot")"
for row in 2 1 0; do press_to_row Up "$row"; done
shot_until 10 "the menu as it was, back on the first row" "$shot" pixels_equal "$MENU_SHOT"

# ---------------------------------------------------------------- controls page
note "the controls page and back"
menu_go 2
controls=$(new_shot controls)
shot_until 30 "the controls page" "$controls" pixels_equal "$CONTROLS_REF"
# The Enter that opened it does not close it: the page stays a second,
# reading keys all the while.
sleep 1
screenshot "$controls"
pixels_equal "$CONTROLS_REF" "$controls" || fail "the controls page did not stay"
press space
back=$(new_shot back)
shot_until 30 "the menu after the controls page" "$back" pixels_equal "$MENU_SHOT"

# ---------------------------------------------------------------- quit prompt, N
note "the quit prompt answered with N"
menu_go 4
prompt=$(new_shot quit)
shot_until 30 "the quit prompt" "$prompt" is_quit_prompt
press space
press Return
# Half a second in which the prompt reads those keys.
sleep 0.5
screenshot "$prompt"
is_quit_prompt "$prompt" || fail "a key other than Y or N left the quit prompt"
press n
shot_until 30 "the menu after N" "$back" pixels_equal "$MENU_SHOT"

# ---------------------------------------------------------------- Y and the credits
note "Y at the quit prompt ends the game with the credits"
quit_from_menu
expect_eq "exit status after quitting" 0 "$GAME_STATUS"
expect_file_text "console output" "$GAME_OUT" "$STARTUP_LINES$CREDITS"
expect_file_text "error output" "$GAME_ERR" ""

# ---------------------------------------------------------------- choosing a match
# In a game against the computer the two portraits stand behind the play;
# a two-player game has only the starfield there: pixels other than the
# background's own colour, where the left portrait goes.
portrait_pixels()
{
    local bg
    bg=$(convert "$1" -format %c histogram:info:- | sort -rn | head -n 1 |
        sed 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3/')
    count_other "$1" 20 40 100 120 "$bg"
}

# match_portrait ACTION...: from the menu, does ACTION, waits for the match to
# show and prints the number of lit pixels where the left portrait goes;
# then leaves the match with Escape and Y.
match_portrait()
{
    local shot after base
    base=$(ticks_in "$ZELBRIK_COUNTS")
    "$@"
    shot=$(new_shot match)
    shot_until 30 "a match" "$shot" in_match
    # The portraits stand by the time the match has run 30 ticks.
    wait_ticks "$ZELBRIK_COUNTS" $((base + 30)) 30 "the match to run"
    screenshot "$shot"
    portrait_pixels "$shot"
    press_until_acted Escape shows_match_prompt
    press y
    after=$(new_shot after-match)
    shot_until 30 "the menu after the match" "$after" is_menu
}

note "Escape, 1 Player game and 2 Player game from the list"
make_workdir
export ZELBRIK_COUNTS="$HARNESS_TMP/counts"
to_menu
prompt_shot=$(new_shot match-prompt)
shows_match_prompt() { screenshot "$prompt_shot"; is_match_prompt "$prompt_shot"; }
lit_escape=$(match_portrait press Escape)
lit_one=$(match_portrait menu_go 0)
lit_two=$(match_portrait menu_go 1)
[ "$lit_one" -gt 3000 ] || fail "no portrait in the one-player match ($lit_one lit pixels)"
[ "$lit_two" -lt 1000 ] || fail "a portrait in the two-player match ($lit_two lit pixels)"
[ "$lit_escape" -gt 3000 ] || fail "Escape in the list did not start a one-player match ($lit_escape lit pixels)"
quit_from_menu
expect_eq "exit status after the matches" 0 "$GAME_STATUS"
