# A match of the real game under Xvfb, played with real key presses: the
# start countdown, the paddles and rockets on their keys, the Escape prompt
# that freezes the match and resumes it where it stopped, and the way out
# through the fade; the game runs silent for these. Then, with the sound
# captured, where the shots of the two paddles are heard.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/match_lib.sh"

start_x

no_prompt() { ! is_match_prompt "$1"; }

# rocket_x SHOT DIR Y [SKIP_Y0 SKIP_Y1]: the column of the front of the
# rocket flying right (DIR 3) or left (2) at height Y, or nothing. The rear
# part, 10 pixels behind, stands in for the front when a ball covers it.
rocket_x()
{
    local shot=$1 dir=$2 y=$3 front rear behind at
    shift 3
    if [ "$dir" = 3 ]; then front=$ROCKET_RIGHT rear=$REAR_RIGHT behind=-10
    else front=$ROCKET_LEFT rear=$REAR_LEFT behind=10
    fi
    at=$(find_sprite "$shot" "$front" -9 "$y" 319 "$y" "$@")
    if [ -n "$at" ]; then echo "${at% *}"; return; fi
    at=$(find_sprite "$shot" "$rear" -19 "$y" 329 "$y" "$@")
    [ -z "$at" ] || echo $(( ${at% *} - behind ))
}

# ball_at SHOT: "X Y" of a ball, or nothing.
ball_at() { find_sprite "$1" "$BALL" -7 -7 319 199; }

# open_prompt: Escape, then waits for the prompt; leaves its frame in PROMPT_SHOT.
open_prompt()
{
    press Escape
    PROMPT_SHOT=$(new_frame prompt)
    shot_until 30 "the quit prompt" "$PROMPT_SHOT" is_match_prompt
}

# leave_match: Escape and Y from any point of a match, back to the menu.
leave_match()
{
    local shot
    open_prompt
    press y
    shot=$(new_frame menu)
    shot_until 30 "the menu after the match" "$shot" is_menu
}

# ---------------------------------------------------------------- the countdown under the prompt
# While the prompt is open the timers go on counting; N must put the match
# back exactly where it was. Opened within the first second of the match and
# kept open for 3.5 s, the first countdown picture must still be there after
# N, and play must begin only after the rest of the two seconds. Time the
# game counted behind the prompt would show the second picture at once and
# start play a second after N.
note "one-player match: the prompt in the countdown, then N"
make_workdir
COUNTS="$HARNESS_TMP/counts"
ZELBRIK_COUNTS=$COUNTS to_menu
for attempt in 1 2 3 4 5 6; do
    start_match 0
    t_start=$MENU_RETURN_MS
    open_prompt
    t_prompt=$(now_ms)
    # The match had run at most this long when the prompt opened.
    ran=$((t_prompt - t_start))
    [ "$ran" -le 600 ] && [ "$(countdown "$PROMPT_SHOT")" = 1 ] && break
    note "the prompt came $ran ms into the match; again"
    [ "$attempt" -lt 6 ] || fail "could not open the prompt early in the countdown ($ran ms)"
    press y
    shot_until 30 "the menu" "$(new_frame menu)" is_menu
done
# Stars move in every tick, so any tick behind the prompt shows; nor may
# the count of ticks move. A second of the prompt's time is watched.
frozen=$(new_frame frozen)
frozen_later=$(new_frame frozen)
screenshot "$frozen"
ticks_frozen=$(ticks_in "$COUNTS")
sleep 1
screenshot "$frozen_later"
pixels_equal "$frozen" "$frozen_later" || fail "the match went on behind the prompt"
expect_eq "ticks counted behind the prompt" "$ticks_frozen" "$(ticks_in "$COUNTS")"
# The prompt is held open for its 3.5 s in all.
sleep "$(awk -v left=$((t_prompt + 3500 - $(now_ms))) 'BEGIN { print (left > 0 ? left : 0) / 1000 }')"

t_n=$(now_ms)
press n
resumed=$(new_frame resumed)
shot_until 2 "the prompt to go after N" "$resumed" no_prompt
expect_eq "countdown picture right after N" 1 "$(countdown "$resumed")"
second=$(new_frame second)
shot_until 3 "the second countdown picture" "$second" shows_second
play=$(new_frame play)
shot_until 4 "play after the countdown" "$play" in_play
waited=$(( $(now_ms) - t_n ))
note "the prompt opened at most $ran ms into the match; play began $waited ms after N"
[ "$waited" -ge $((2000 - ran - 250)) ] && [ "$waited" -le 3000 ] ||
    fail "play began $waited ms after N; the countdown had $((2000 - ran)) ms or more to go"
ball1=$(ball_at "$play")
[ -n "$ball1" ] || fail "no ball once play began"
later=$(new_frame later)
ball_moved() { screenshot "$later"; ball2=$(ball_at "$later"); [ -n "$ball2" ] && [ "$ball2" != "$ball1" ]; }
wait_until 5 "the ball at $ball1 to move once play began" ball_moved

# ---------------------------------------------------------------- paddles and rockets
# Two players, so that nobody but the test moves a paddle or fires.
note "two-player match: the keys of both paddles"
leave_match
start_match 1
shot_until 5 "play after the countdown" "$(new_frame play)" in_play

# KEY SIDE STEP: each key moves its own paddle only, up (-1) or down (+1),
# three pixels a tick while held. Each side tries its step toward the
# middle first, so that the other step has room too.
moves_for_side()
{
    if [ "$2" -lt 90 ]; then echo "$4 $1 1"$'\n'"$3 $1 -1"; else echo "$3 $1 -1"$'\n'"$4 $1 1"; fi
}
read -r left right <<< "$(paddles)"
moves=$(moves_for_side 0 "$left" w s; moves_for_side 1 "$right" Up Down)
while read -r key side step; do
    expect_held_move "$side" "$step" "hold $key" "release $key"
done <<< "$moves"

# Keep the left rocket clear of the prompt's text rows.
read -r left right <<< "$(paddles)"
if [ "$left" -ge 88 ] && [ "$left" -le 112 ]; then
    # Some 45 pixels up, not to the top, where the balls turn.
    hold w
    gone_up() { read -r left right <<< "$(paddles)"; [ "$left" -le 70 ]; }
    wait_until 10 "the left paddle to go up" gone_up
    release w
    read -r left right <<< "$(paddles)"
fi

# fire KEY SIDE DIR: the key fires one rocket from its paddle (the stock
# drops from 3 to 2); prints where the rocket was first seen. Its paddle
# stays still meanwhile, so the rocket flies at the paddle's height.
fire()
{
    local key=$1 side=$2 dir=$3 y shot x
    y=$(paddles | cut -d' ' -f$((side + 1)))
    shot=$(new_frame stock)
    shot_until 3 "3 rockets in stock on side $side" "$shot" full_stock "$side"
    press "$key" 100
    shot=$(new_frame rocket)
    rocket_seen() { screenshot "$shot"; x=$(rocket_x "$shot" "$dir" "$y"); [ -n "$x" ]; }
    wait_until 3 "a rocket from paddle $side at height $y" rocket_seen
    shot_until 3 "2 rockets in stock on side $side" "$shot" one_fired "$side"
    echo "$x $y"
}

note "A fires from the left paddle; the prompt holds the rocket where it is"
read -r x1 y1 <<< "$(fire a 0 3)"
# A ball can cover the rocket in the frame under the prompt: the prompt is
# closed and opened again then, the rocket flying on meanwhile.
for try in 1 2 3; do
    open_prompt
    xf=$(rocket_x "$PROMPT_SHOT" 3 "$y1" $PROMPT_ROWS)
    [ -z "$xf" ] && [ "$try" -lt 3 ] || break
    note "a ball covers the rocket under the prompt: N, and the prompt again"
    press n
    shot_until 10 "the prompt to go after N" "$(new_frame closed)" no_prompt
done
[ -n "$xf" ] && [ "$xf" -ge "$x1" ] || fail "the rocket seen at $x1 is not under the prompt (at '$xf')"
# The prompt held open 3 s, time the rocket must not make up.
sleep 3
t_n=$(now_ms)
press n
resumed=$(new_frame resumed)
shot_until 2 "the prompt to go after N" "$resumed" no_prompt
since=$(( $(now_ms) - t_n ))
xa=$(rocket_x "$resumed" 3 "$y1")
# It flies on at 120 pixels a second; the 3 s behind the prompt, caught up,
# would have taken it 360 pixels on, off the screen.
[ -n "$xa" ] && [ "$xa" -ge "$xf" ] && [ "$xa" -le $((xf + since * 12 / 100 + 12)) ] ||
    fail "the rocket under the prompt at $xf was at '$xa' $since ms after N"
later=$(new_frame later)
# flown_on DIR FROM: the rocket at height y1 is seen past FROM that way.
flown_on()
{
    screenshot "$later"
    xl=$(rocket_x "$later" "$1" "$y1")
    [ -n "$xl" ] && if [ "$1" = 3 ]; then [ "$xl" -gt "$2" ]; else [ "$xl" -lt "$2" ]; fi
}
wait_until 5 "the rocket at $xa to fly on to the right" flown_on 3 "$xa"

note "Enter fires from the right paddle"
read -r x1 y1 <<< "$(fire Return 1 2)"
wait_until 5 "the rocket at $x1 to fly to the left" flown_on 2 "$x1"

# ---------------------------------------------------------------- Y: the fade and the menu
# Y leaves at once: the frozen frame fades out step by step, the screen is
# black, then the menu is drawn. Screenshots are taken without pause while
# it happens; the brightest channel of each tells the steps apart.
note "Y at the prompt: the fade to black, then the menu"
open_prompt
mkdir "$HARNESS_TMP/fade"
( i=0
  while :; do
      i=$((i + 1))
      screenshot "$HARNESS_TMP/fade/$(printf %05d $i).ppm"
  done ) &
shooter=$!
at_exit "kill $shooter 2>/dev/null"
press y
back=$(new_frame back)
shot_until 30 "the menu after Y" "$back" is_menu
# The shooter's own shots of the menu, two more than it had now.
shots_taken() { find "$HARNESS_TMP/fade" -name '*.ppm' | wc -l; }
taken=$(shots_taken)
shots_grown() { [ "$(shots_taken)" -ge $((taken + 2)) ]; }
wait_until 10 "the shooter's shots of the menu" shots_grown
kill "$shooter"
wait "$shooter" 2>/dev/null
# Brightest channel (0-255) of each shot, up to the first that shows the menu.
levels=()
for f in "$HARNESS_TMP"/fade/*.ppm; do
    is_menu "$f" && break
    levels+=("$(convert "$f" -format '%[fx:int(255 * maxima + 0.5)]' info:)")
done
note "brightness after Y: ${levels[*]}"
dimmed=0 dark=0 prev=255
for v in "${levels[@]}"; do
    [ "$v" -le "$prev" ] || fail "the screen got brighter during the fade: ${levels[*]}"
    prev=$v
    [ "$v" -le 40 ] && dark=1
    [ "$v" -gt 40 ] && [ "$v" -lt 255 ] && dimmed=1
done
[ "$dimmed" = 1 ] || fail "no dimmed frame between the prompt and the menu: ${levels[*]}"
[ "$dark" = 1 ] || fail "the screen did not go black before the menu: ${levels[*]}"
quit_from_menu
expect_eq "exit status" 0 "$GAME_STATUS"
expect_file_text "error output" "$GAME_ERR" ""

# ---------------------------------------------------------------- sound
# With the effects at full volume and the music at 0 only effects sound. A
# shot plays the launch sample at its paddle, panned by the paddle's
# column: the left paddle (x 10) almost fully left, the right one (x 310)
# fully right. Each shot is the first sound of a new two-player match, made
# before any ball can reach a paddle.
note "sound: a shot from each paddle, in its own match"
make_workdir
write_options 255 0
expect_eq "options file" "ff 00 00 00 00 00 00 00" "$(options_file_bytes)"
start_recorded_game
shots=()
for shooter in "0 a" "1 Return"; do
    read -r side key <<< "$shooter"
    start_match 1
    shot=$(new_frame play)
    shot_until 5 "play after the countdown" "$shot" in_play
    shot_until 3 "3 rockets in stock on side $side" "$shot" full_stock "$side"
    t_key=$(rec_ms)
    press "$key" 100
    shot_until 3 "the shot from side $side" "$shot" one_fired "$side"
    shots+=("$side $t_key")
    leave_match
done
end_recorded_game
# secs MS: milliseconds as seconds.
secs() { awk -v t="$1" 'BEGIN { printf "%.3f", t / 1000 }'; }
for s in "${shots[@]}"; do
    read -r side t_key <<< "$s"
    # The second before the key lies in the silent countdown, so the first
    # sound after it is the shot's.
    sync_recording "$t_key" $((t_key - 1000))
    at=$((t_key - WAV_T0))
    read -r l r <<< "$(wav_rms "$AUDIO_WAV" "$(secs "$at")" "$(secs $((at + 300)))")"
    note "side $side: RMS left $l right $r"
    # Column 10 is nearly, not fully, left.
    if [ "$side" = 0 ]; then
        [ "$l" -ge 2000 ] && [ $((r * 8)) -le "$l" ] && [ $((r * 60)) -ge "$l" ] ||
            fail "the left paddle's shot is not nearly fully left: RMS $l $r"
    else
        [ "$r" -ge 2000 ] && [ $((l * 50)) -le "$r" ] || fail "the right paddle's shot is not on the right: RMS $l $r"
    fi
done
