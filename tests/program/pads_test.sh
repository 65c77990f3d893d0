# The real game played with two pads and nothing else: SDL's virtual
# controllers, plugged in by a preloaded test library when the game starts
# SDL, from the intro through the menu, both paddles by d-pad and stick,
# both shots, the quit prompt's N, the prompt that names the side whose pad
# was unplugged and goes when a pad is plugged in, to Quit and exit status
# 0. No key is pressed.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/match_lib.sh"
. "$here/pads_lib.sh"

start_x
make_workdir
start_pads_game 2
skip_intro
start_match 1
shot_until 5 "play after the countdown" "$(new_frame play)" in_play

# PAD HOW CONTROL VALUE SIDE STEP: the control, held 300 ms, moves that
# side's paddle up (-1) or down (+1) and leaves the other. The paddles start
# in the middle, so every step has room.
while read -r p how control value side step; do
    if [ "$how" = button ]; then
        expect_held_move "$side" "$step" "pad press $p $control" "pad release $p $control"
    else
        expect_held_move "$side" "$step" "pad axis $p $control $value" "pad axis $p $control 0"
    fi
done <<< $'0 button dpup 1 0 -1\n0 axis lefty 32767 0 1\n1 axis lefty -32768 1 -1\n1 button dpdown 1 1 1'

# A fires, on each pad for its own side.
for side in 1 0; do
    shot=$(new_frame stock)
    shot_until 3 "3 rockets on side $side" "$shot" full_stock "$side"
    pad press "$side" a
    shot_until 3 "the shot from side $side" "$shot" one_fired "$side"
    pad release "$side" a
done

# is_pad_prompt SIDE SHOT: the prompt names the side whose pad went, in
# two lines in the middle: "Pad for SIDE unplugged" and a dash (the first
# line's ends tell LEFT from RIGHT), then "plug it in, or Y to quit".
is_pad_prompt()
{
    local first second x0 x1
    case $1 in LEFT) x0=64 x1=255 ;; RIGHT) x0=60 x1=259 ;; esac
    first=$(region_scan "$2" 0 90 320 15 is "$WHITE")
    second=$(region_scan "$2" 0 105 320 15 is "$WHITE")
    set -- $first $second
    [ "$1" -gt 100 ] && [ "$2" -ge "$x0" ] && [ "$2" -le $((x0 + 1)) ] && [ "$3" -ge 96 ] &&
        [ "$4" -eq "$x1" ] && [ "$5" -le 103 ] &&
        [ "$6" -gt 100 ] && [ "$7" -ge 64 ] && [ "$7" -le 65 ] && [ "$8" -ge 106 ] &&
        [ "$9" -ge 250 ] && [ "$9" -le 255 ] && [ "${10}" -le 114 ]
}

# Start opens the quit prompt and B answers N; then the second pad is
# unplugged: the match stands still at a prompt that names its side until
# a pad is plugged in again and takes the side, and the match goes on. The
# first pad unplugged then, the new pad's A answers Y.
no_prompt() { ! is_match_prompt "$1" && ! is_pad_prompt LEFT "$1" && ! is_pad_prompt RIGHT "$1"; }
tap 1 start
shot_until 10 "the quit prompt after Start" "$(new_frame prompt)" is_match_prompt
tap 1 b
shot_until 10 "the prompt to go after B" "$(new_frame resumed)" no_prompt
pad unplug 1
frozen=$(new_frame frozen)
shot_until 10 "the prompt for the right pad" "$frozen" is_pad_prompt RIGHT
sleep 1
still=$(new_frame still)
screenshot "$still"
pixels_equal "$frozen" "$still" || fail "the match went on behind the prompt"
pad plug
shot_until 10 "the match to go on with the pad back" "$(new_frame back)" no_prompt
moving() { ! pixels_equal "$frozen" "$1"; }
shot_until 10 "the match to move" "$(new_frame moved)" moving
pad unplug 0
PRESS_PAD=2
shot_until 10 "the prompt for the left pad" "$(new_frame left)" is_pad_prompt LEFT
press y
shot_until 30 "the menu" "$(new_frame menu)" is_menu
quit_from_menu
expect_eq "exit status" 0 "$GAME_STATUS"
expect_file_text "error output" "$GAME_ERR" ""
