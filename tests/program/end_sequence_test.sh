# The end of a two-player match left alone: in the end sequence each new
# frame is blended over the last, so a flying ball leaves a trail of
# blended pixels behind it, neither background nor ball nor star. The trail
# is there only when frames come at the display's pace, a couple per logic
# tick; drawn as fast as the machine goes it would vanish.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"

start_x
make_workdir
to_menu
menu_go 1

BALL=$(sprite_ppm 1)
CROSS_LEFT=$(sprite_ppm 28)
CROSS_RIGHT=$(sprite_ppm 27)

# The crossing sprite of either side's loss, somewhere on row 100.
crossing() { [ -n "$(find_sprite "$1" "$2" -49 100 319 100)" ]; }
in_end_sequence() { crossing "$1" "$CROSS_LEFT" || crossing "$1" "$CROSS_RIGHT"; }

# longest_trail SHOT: the longest trail behind a ball on the screenshot,
# in blended pixels (0 to 5), by ball_trail; the stars' colours are no
# trail.
longest_trail()
{
    "${SPRITE_FIND:?}" "$1" "$BALL" -7 -7 319 199 |
        "${BALL_TRAIL:?}" "$1" "$BALL" $(palette_rgb 247) $(palette_rgb 251) $(palette_rgb 254) ||
        fail "cannot look for trails on $1"
}

end=$(mktemp --suffix=.ppm "$HARNESS_TMP/end.XXXX")
shot_until 600 "the end sequence" "$end" in_end_sequence
trail=$(mktemp --suffix=.ppm "$HARNESS_TMP/trail.XXXX")
trail_seen() { screenshot "$trail"; [ "$(longest_trail "$trail")" -ge 3 ]; }
wait_until 10 "a ball with a trail" trail_seen
note "trail behind a ball: $(longest_trail "$trail") of 5 pixels blended"
menu=$(new_shot menu)
shot_until 30 "the menu after the end sequence" "$menu" is_menu
