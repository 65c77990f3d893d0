# Setup with two pads and nothing else: its Pads page lists both; "Press a
# button" and a button on the second pad light it for its side and rumble
# it, and only it; the test area shows its stick and buttons as they move,
# and the stick moves nothing else there; Swap sides lights both again for
# their new sides and keeps the choice in zelbrik.cfg, as the dead zone is
# kept; then Start Zelbrik, and in a two-player match the second pad plays
# the left paddle and the first the right. No key is pressed.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/match_lib.sh"
. "$here/pads_lib.sh"

start_x
make_workdir
start_pads_game 2 "$ZELBRIK_BIN" --fullscreen --setup
shot_until 30 "setup's main page" "$(new_shot main)" is_menu
wait_for_stable_screen 15 "$(new_shot main-still)"

# The Pads page: no title, and a line of white text for each pad.
pad_lines()
{
    local n=0 y
    for y in 118 126 134; do
        [ "$(count_colour "$1" 10 "$y" 300 8 "$WHITE")" -gt 30 ] && n=$((n + 1))
    done
    echo "$n"
}
is_pads_page() { [ "$(count_other "$1" 40 0 240 25 "$BLACK")" -eq 0 ] && [ "$(pad_lines "$1")" = 2 ]; }
menu_go 1
page=$(new_shot pads)
shot_until 10 "the Pads page with two pads" "$page" is_pads_page

# felt_after N PATTERN: a line of $PADS_FELT after its first N matches it.
# felt_last WHAT PAD: what the pad's player index or light was set to last
# (SDL passes on only a change).
felt_lines() { grep -c '' "$PADS_FELT" 2>/dev/null || echo 0; }
felt_after() { tail -n "+$(($1 + 1))" "$PADS_FELT" 2>/dev/null | grep -qx "$2"; }
felt_last()
{
    awk -v what="$1" -v pad="$2" '$1 == what && $2 == pad { $1 = $2 = ""; v = substr($0, 3) }
                                  END { print v }' "$PADS_FELT"
}

# Press a button: the page waits (its row changes), and X on the second pad
# answers: its player index and light say RIGHT, and it alone rumbles.
cp "$page" "$page.before.png"
changed() { screenshot "$page"; ! pixels_equal "$page.before.png" "$page"; }
felt=$(felt_lines)
press_until_acted Return changed
wait_for_stable_screen 10 "$page"
# A press quicker than the page's look goes unseen: pressed again.
rumbled() { felt_after "$felt" 'rumble 1'; }
for try in 1 2 3 4 5; do
    tap 1 x 100
    deadline=$(( $(now_ms) + 5000 ))
    until rumbled || [ "$(now_ms)" -ge "$deadline" ]; do sleep 0.05; done
    rumbled && break
    note "X went unseen; pressing it again"
done
rumbled || fail "the second pad did not rumble after five presses of X"
! felt_after "$felt" 'rumble 0' || fail "the first pad rumbled too"
expect_eq "the second pad's player index (RIGHT)" 1 "$(felt_last player 1)"
expect_eq "the second pad's light (RIGHT's blue)" "0 64 255" "$(felt_last light 1)"
expect_eq "the first pad's player index (LEFT)" 0 "$(felt_last player 0)"

# The test area (the fourth row) shows the pad just found. Chosen, it has
# the pads to itself: its stick moves the dot in the stick's box and not
# the cursor, a button held lights its place, and B held a second ends it.
rows_of() { convert "$1" -crop 280x50+40+50 +repage "$2"; }
stick_box() { convert "$1" -crop 37x37+10+146 +repage "$2"; }
button_lit() { [ "$(count_colour "$1" 183 145 20 12 "$WHITE")" -gt 150 ]; }
for i in 1 2 3; do cp "$page" "$page.before.png"; press_until_acted Down changed; done
wait_for_stable_screen 10 "$page"
rows_of "$page" "$page.rows.png"
stick_box "$page" "$page.stick.png"
button_lit "$page" && fail "the button Y shows held before it is"
cp "$page" "$page.before.png"
press_until_acted Return changed
wait_for_stable_screen 10 "$page"
testing_top=$(cursor_top "$page")
pad axis 1 lefty -32768
stick_moved()
{
    screenshot "$page"
    stick_box "$page" "$page.now.png"
    ! pixels_equal "$page.stick.png" "$page.now.png"
}
wait_until 10 "the test area's stick to move" stick_moved
pad press 1 y
shot_until 10 "the button Y lit in the test area" "$page" button_lit
expect_eq "the cursor's top after the stick went up in the test area" "$testing_top" "$(cursor_top "$page")"
pad release 1 y
pad axis 1 lefty 0
pad press 1 b
test_ended()
{
    screenshot "$page"
    rows_of "$page" "$page.now.png"
    pixels_equal "$page.rows.png" "$page.now.png"
}
wait_until 10 "B held to end the test area" test_ended
pad release 1 b

# Swap sides (the second row): both pads lit again, each for its new
# side, and the choice kept.
for i in 1 2; do cp "$page" "$page.before.png"; press_until_acted Up changed; done
cp "$page" "$page.before.png"
press_until_acted Return changed
lit_left() { [ "$(felt_last light 1)" = "255 32 0" ]; }
wait_until 10 "the second pad lit for LEFT" lit_left
expect_eq "the first pad's light (RIGHT's blue)" "0 64 255" "$(felt_last light 0)"
expect_eq "the second pad's player index" 0 "$(felt_last player 1)"
expect_eq "the first pad's player index" 1 "$(felt_last player 0)"
grep -qx 'swap = yes' "$WORKDIR/zelbrik.cfg" ||
    fail "zelbrik.cfg does not keep the swap: $(cat "$WORKDIR/zelbrik.cfg")"

# The dead zone (the third row) a step up, and kept.
cp "$page" "$page.before.png"
press_until_acted Down changed
zone_kept() { grep -qx 'dead_zone = 30' "$WORKDIR/zelbrik.cfg"; }
PRESS_MS=100 MENU_ACTS=5 press_until_acted Right zone_kept

# Back, to the main page's Pads row; Start Zelbrik is three rows up,
# round past the first row to Quit, the last, and the row above it.
press Escape
page=$(new_shot main)
shot_until 10 "setup's main page again" "$page" is_menu
wait_for_stable_screen 10 "$page"
for i in 1 2 3; do cp "$page" "$page.before.png"; press_until_acted Up changed; done
cp "$page" "$page.before.png"
press_until_acted Return changed
skip_intro
start_match 1
shot_until 5 "play after the countdown" "$(new_frame play)" in_play
# PAD SIDE: Up on the pad, held 300 ms, moves that side's paddle up, and
# the other not at all.
while read -r p side; do
    expect_held_move "$side" -1 "pad press $p dpup" "pad release $p dpup"
done <<< $'1 0\n0 1'

press Escape
shot_until 10 "the quit prompt" "$(new_frame prompt)" is_match_prompt
press y
shot_until 30 "the menu" "$(new_frame menu)" is_menu
quit_from_menu
expect_eq "exit status" 0 "$GAME_STATUS"
expect_file_text "error output" "$GAME_ERR" ""
