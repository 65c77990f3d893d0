# The paddles' keys by position, on a French (AZERTY) layout: the left
# paddle's keys are in the places of W, S and A on a US keyboard, labelled
# Z, S and Q there, and the keys labelled W and A do nothing; the right
# paddle's keys come from zelbrik.cfg, where a key with no name gives one
# warning and its default. The prompts still take Y by its label. A new
# settings file's word on keys by place holds on this layout.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/match_lib.sh"

start_x
setxkbmap fr || fail "setxkbmap could not set the French layout"
[ "$(setxkbmap -query | awk '$1 == "layout:" { print $2 }')" = fr ] ||
    fail "the X server did not take the French layout"

make_workdir
settings=$'; my keys\n[keys]\nright_up = I\nright_down = K\nright_fire = Space\nleft_fire = Cheese\n'
printf '%s' "$settings" > "$WORKDIR/zelbrik.cfg"
COUNTS="$HARNESS_TMP/counts"
ZELBRIK_COUNTS=$COUNTS to_menu
start_match 1
shot_until 5 "play after the countdown" "$(new_frame play)" in_play

# hold_key KEY: holds it 300 ms; prints "MOVED0 MOVED1", how far each
# paddle's top went.
hold_key()
{
    local b0 b1 a0 a1
    read -r b0 b1 <<< "$(paddles)"
    hold "$1"
    sleep 0.3
    release "$1"
    read -r a0 a1 <<< "$(paddles)"
    echo "$((a0 - b0)) $((a1 - b1))"
}

# KEY SIDE STEP: the key moves that paddle up (-1) or down (+1) and leaves
# the other; the paddles start in the middle, so every step has room.
while read -r key side step; do
    expect_held_move "$side" "$step" "hold $key" "release $key"
done <<< $'z 0 -1\ns 0 1\ni 1 -1\nk 1 1'

# The keys in the places of Z and Q, and the arrows that the settings
# replaced, move nothing.
for key in w Up Down; do
    read -r m0 m1 <<< "$(hold_key "$key")"
    expect_eq "$key: the paddles' moves" "0 0" "$m0 $m1"
done

# A (in Q's place) fires nothing; Q (in A's place) fires from the left,
# Space from the right.
shot=$(new_frame stock)
shot_until 3 "3 rockets on the left" "$shot" full_stock 0
press a 100
# Fired, the rocket would be gone from the stock at the next tick.
wait_ticks "$COUNTS" $(( $(ticks_in "$COUNTS") + 15 )) 30 "the match to go on"
screenshot "$shot"
full_stock 0 "$shot" || fail "the key labelled A fired"
press q 100
shot_until 3 "the left paddle's shot" "$shot" one_fired 0
shot_until 3 "3 rockets on the right" "$shot" full_stock 1
press space 100
shot_until 3 "the right paddle's shot" "$shot" one_fired 1

press Escape
shot_until 30 "the quit prompt" "$(new_frame prompt)" is_match_prompt
press y
shot_until 30 "the menu" "$(new_frame menu)" is_menu
quit_from_menu
expect_eq "exit status" 0 "$GAME_STATUS"
expect_file_text "error output" "$GAME_ERR" "Zelbrik: zelbrik.cfg line 6: left_fire takes the name of a key's place on a US keyboard, such as W, Up or RightCtrl, not 'Cheese'; using A"$'\n'
expect_file_text "the settings file, not saved without a change" "$WORKDIR/zelbrik.cfg" "$settings"

# A new settings file (F11 writes one) says where left_up = W is, and what
# it is labelled on a French keyboard; that is the key in that place here
# (the symbols at <AD02>, the top letter row's second key), whose label
# moved the left paddle up above.
make_workdir
start_game
wait_until 30 "the game's graphics" grep -q '^Init: GFX$' "$GAME_OUT"
written() { [ -s "$WORKDIR/zelbrik.cfg" ]; }
PRESS_MS=100 MENU_ACTS=5 press_until_acted F11 written
stop_game
cfg=$(cat "$WORKDIR/zelbrik.cfg")
grep -qx 'left_up = W' <<< "$cfg" || fail "the new settings file has no 'left_up = W'"
comment=$(sed -n '/^; Keys are named/,/^[^;]/p' <<< "$cfg" | tr '\n' ' ')
label=$(xkbcomp -xkb "$DISPLAY" - 2>/dev/null | tr -s ' \n' ' ' | grep -o 'key <AD02> {[^}]*' |
            sed 's/.*symbols\[Group1\]= *\[ *\([^ ,]*\).*/\1/' | tr a-z A-Z)
[ "$label" = Z ] || fail "the key at <AD02> is '$label' on the French layout, not Z"
grep -q 'left_up = W is the second key of the top row of letters, however it ; is labelled (Z on a French keyboard)' <<< "$comment" ||
    fail "the new settings file says of keys by place: $comment"
