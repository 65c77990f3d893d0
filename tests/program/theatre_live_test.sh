# The replay theatre shows the very pictures the live match showed,
# portraits and all. A match is played live from the menu, one player
# against the computer and then two, with the game's tick count written
# out (ZELBRIK_COUNTS), and the screen is taken once tick 150 has been
# drawn; Escape, Y keeps the match. Then --replay of the kept file, paused,
# goes to tick 150 (Home, Right) and steps on with "." until the
# picture above the overlay is the live one, within a few ticks of where
# the count stood; once the overlay has hidden, the whole picture must be
# the live one, pixel for pixel.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/match_lib.sh"

AT=150
COUNTS="$HARNESS_TMP/counts"
# Ticks the screenshot may lag behind the count it was taken at.
LAG=12
# The overlay takes the rows from 148 down.
above() { convert "$1" -crop 320x148+0+0 +repage "$2" || fail "cannot crop $1"; }
overlay_down() { [ "$(count_colour "$1" 0 148 320 1 "$WHITE")" -lt 320 ]; }
overlay_up() { ! overlay_down "$1"; }
ticks_counted() { [ -s "$COUNTS" ] && [ "$(tail -n 1 "$COUNTS" | cut -d ' ' -f 3)" -ge "$1" ]; }

start_x

# live_shot ROW OUT: a match of menu row ROW, its picture after tick AT
# into OUT; the match is left at the prompt and kept.
live_shot()
{
    local row=$1 out=$2 prompt still
    make_workdir
    rm -f "$COUNTS"
    ZELBRIK_COUNTS=$COUNTS to_menu
    start_match "$row"
    # A tick counted has had its frame drawn once the next is counted.
    wait_until 60 "tick $AT of the live match" ticks_counted $((AT + 1))
    screenshot "$out"
    counted=$(tail -n 1 "$COUNTS" | cut -d ' ' -f 3)
    # The replay must hold every tick the theatre may step to.
    wait_until 60 "the live match to go on past tick $((AT + LAG))" ticks_counted $((AT + LAG + 15))
    # The prompt holds the match: the picture stands still.
    prompt=$(new_shot prompt) still=$(new_shot still)
    held() { screenshot "$prompt"; sleep 0.3; screenshot "$still"; pixels_equal "$prompt" "$still"; }
    MENU_ACTS=3 press_until_acted Escape held
    press y
    shot_until 30 "the menu after the match" "$prompt" is_menu
    stop_game
    [ -s "$WORKDIR/last-match.zbr" ] || fail "the match was not kept"
}

# theatre_finds LIVE WHAT: --replay of the kept match, paused, at tick AT
# and then a tick at a time, until a picture is LIVE's.
theatre_finds()
{
    local live=$1 what=$2 shot prev a b t
    shot=$(new_shot theatre) prev=$(new_shot before) a=$(new_shot a) b=$(new_shot b)
    start_game "$ZELBRIK_BIN" --fullscreen --replay "$WORKDIR/last-match.zbr"
    shot_until 30 "the theatre's overlay" "$shot" overlay_up
    standing_still() { screenshot "$prev"; sleep 0.3; screenshot "$shot"; pixels_equal "$prev" "$shot"; }
    MENU_ACTS=3 press_until_acted space standing_still
    for key in Home Right; do
        press "$key"
        wait_for_stable_screen 20 "$shot" 0.3
    done
    above "$live" "$a"
    for ((t = AT; t <= AT + LAG; t++)); do
        above "$shot" "$b"
        pixels_equal "$a" "$b" && break
        cp "$shot" "$prev"
        press period
        wait_for_screen_change "$prev" 20 "$shot"
        wait_for_stable_screen 20 "$shot" 0.3
    done
    [ "$t" -le $((AT + LAG)) ] || fail "$what: no tick from $AT to $((AT + LAG)) of the replay showed the live picture"
    note "$what: the live picture at count $counted is the replay's tick $t"
    shot_until 20 "the overlay to hide" "$shot" overlay_down
    pixels_equal "$live" "$shot" ||
        fail "$what: tick $t of the replay differs from the live picture in $(diff_pixels "$live" "$shot") pixels"
    press Escape
    wait_game 30
    expect_eq "the theatre's status ($what)" 0 "$GAME_STATUS"
}

for row in 0 1; do
    what=$([ "$row" = 0 ] && echo "one player" || echo "two players")
    live=$(new_shot "live-$row")
    live_shot "$row" "$live"
    theatre_finds "$live" "$what"
done
