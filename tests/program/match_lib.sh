# The sprites of a match as the program tests find them on the screen: the
# paddles, the balls, the rockets and the status display's rocket icons.
# Source after harness.sh and screens_lib.sh.

BALL=$(sprite_ppm 1)
PADDLE=$(sprite_ppm 2)
COUNTDOWN_1=$(sprite_ppm 3)
COUNTDOWN_2=$(sprite_ppm 4)
ROCKET_ICON=$(sprite_ppm 10)
ROCKET_RIGHT=$(sprite_ppm 11)
ROCKET_LEFT=$(sprite_ppm 11 -flop)
REAR_RIGHT=$(sprite_ppm 12)
REAR_LEFT=$(sprite_ppm 12 -flop)

# Screenshots are PPM files here, which sprite_find reads.
new_frame() { mktemp --suffix=.ppm "$HARNESS_TMP/$1.XXXX"; }

# paddle_y SHOT SIDE: the top of the left (0) or right (1) paddle; fails
# when something covers it in this frame.
paddle_y()
{
    local x=$((10 + 300 * $2)) at
    at=$(find_sprite "$1" "$PADDLE" "$x" -2 "$x" 182)
    [ -n "$at" ] || return 1
    echo "${at#* }"
}

# paddles: "LEFT RIGHT", the tops of both paddles in the next frame that
# shows them both.
paddles()
{
    local shot left right
    shot=$(new_frame paddles)
    both_seen() { screenshot "$shot"; left=$(paddle_y "$shot" 0) && right=$(paddle_y "$shot" 1); }
    wait_until 5 "both paddles to show" both_seen
    echo "$left $right"
}

# full_stock SIDE SHOT / one_fired SIDE SHOT: the third rocket icon of the
# status display, at x 20 on the left and 290 on the right, is shown / gone:
# a side's stock has dropped from 3 to 2. (The paddles cover the icons
# beside the edges when they stand at the top; a ball flying over the row
# hides one for a moment, so callers wait for what they expect.)
third_icon() { sprite_at "$2" "$ROCKET_ICON" $(( $1 == 0 ? 20 : 290 )) 20; }
full_stock() { third_icon "$@"; }
one_fired() { ! third_icon "$@"; }

# countdown SHOT: 1 or 2 for the countdown picture shown at (115, 75), 0
# for none. The prompt's rows are left out, so that it also reads a frame
# under the prompt.
countdown()
{
    if sprite_at "$1" "$COUNTDOWN_1" 115 75 $PROMPT_ROWS; then echo 1
    elif sprite_at "$1" "$COUNTDOWN_2" 115 75 $PROMPT_ROWS; then echo 2
    else echo 0
    fi
}
shows_second() { [ "$(countdown "$1")" = 2 ]; }
in_countdown() { [ "$(countdown "$1")" != 0 ]; }
in_play() { ! is_menu "$1" && [ "$(countdown "$1")" = 0 ]; }

# start_match ROW: from the menu, the match of menu row ROW (0: one
# player, 1: two), up to its first countdown picture.
start_match()
{
    local shot
    menu_go "$1"
    shot=$(new_frame countdown)
    shot_until 10 "the first countdown picture" "$shot" in_countdown
}

# expect_held_move SIDE STEP DOWN UP: the command DOWN (a key or pad control
# pressed), then UP 300 ms later, moves paddle SIDE (0 left, 1 right) up
# (STEP -1) or down (+1) by 3 px at least, no faster than a paddle runs,
# and leaves the other. The press is held until a move shows: on a busy
# machine a press and its release can fall into one tick.
expect_held_move()
{
    local side=$1 step=$2 b0 b1 a0 a1 t0 held d
    read -r b0 b1 <<< "$(paddles)"
    t0=$(now_ms)
    eval "$3"
    sleep 0.3
    moved() { read -r a0 a1 <<< "$(paddles)"; [ "$a0" != "$b0" ] || [ "$a1" != "$b1" ]; }
    wait_until 10 "'$3' to move a paddle" moved
    eval "$4"
    held=$(( $(now_ms) - t0 ))
    read -r a0 a1 <<< "$(paddles)"
    local went=($((a0 - b0)) $((a1 - b1)))
    d=$(( went[side] * step ))
    [ "$d" -ge 3 ] && [ "$d" -le $((held * 9 / 100 + 9)) ] ||
        fail "'$3' for $held ms moved paddle $side by ${went[side]}"
    expect_eq "'$3': the other paddle's move" 0 "${went[1 - side]}"
}
