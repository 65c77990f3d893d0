# Recorded matches: a one-player match played with real keys under
# --record, whose file --check-replay sums up as the screen showed it (who
# won, the lives left), the same match kept as the game's last one in its
# home, the match shown again by --replay with its sound and end sequence
# until it ends by itself or is left with Escape, and damaged copies
# refused with one line before any window opens.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/match_lib.sh"

start_x

# ---------------------------------------------------------------- pictures

LIFE_ICON=$(sprite_ppm 5)
# The crossing sprites of a one-player match: the player lost (28), or one
# of the four of the computer's loss (29 to 32).
CROSSINGS="28 29 30 31 32"
for n in $CROSSINGS; do CROSSING[n]=$(sprite_ppm "$n"); done

# found SHOT SPRITE X0 Y0 X1 Y1: the sprite stands somewhere in the range.
found() { [ -n "$(find_sprite "$@")" ]; }

after_countdown() { ! in_countdown "$1"; }

# crossing_of SHOT: the datafile object of the crossing sprite on row 100,
# or nothing.
crossing_of()
{
    local n
    for n in $CROSSINGS; do
        found "$1" "${CROSSING[n]}" -49 100 319 100 && { echo "$n"; return 0; }
    done
}
in_end_sequence() { [ -n "$(crossing_of "$1")" ]; }

# paddle_top SHOT SIDE: the top of the left (0) or right (1) paddle, or
# nothing while something covers it.
paddle_top() { paddle_y "$1" "$2" || true; }

# The status display: rows of icons ten pixels apart, lives at y 10 and
# rockets at y 20, from the left edge for the left side and from x 310
# leftwards for the right. The left paddle (x 10) can stand over slot 1 of
# its side, the right one (x 310) over slot 0.
slot_x() { echo $(( $1 == 0 ? 10 * $2 : 310 - 10 * $2 )); }
paddle_slot() { echo $(( $1 == 0 ? 1 : 0 )); }

# status_row SHOTS... -- ICON Y SIDE: the number of icons the row shows, over
# several screenshots of a still status display: one past the furthest icon
# seen in any of them (a flying ball hides one now and then). "?" follows
# it when the paddle, standing at the top, hides the very next slot, so
# that the row may hold more.
status_row()
{
    local shots=() shot l n=0 top covered=0 slot
    while [ "$1" != -- ]; do shots+=("$1"); shift; done
    shift
    local icon=$1 y=$2 side=$3
    for shot in "${shots[@]}"; do
        for l in 0 1 2 3; do
            [ "$l" -lt "$n" ] && continue
            found "$shot" "$icon" "$(slot_x "$side" "$l")" "$y" "$(slot_x "$side" "$l")" "$y" && n=$((l + 1))
        done
        top=$(paddle_top "$shot" "$side")
        [ -n "$top" ] && [ "$top" -le $((y + 7)) ] && [ $((top + 19)) -ge "$y" ] && covered=1
    done
    slot=$(paddle_slot "$side")
    if [ "$covered" = 1 ] && [ "$slot" -eq "$n" ]; then echo "$n?"; else echo "$n"; fi
}

# end_status WHAT: screenshots of the end sequence, its crossing sprite and
# status display: sets END_CROSSING and END_STATUS, "LIVES_LEFT
# LIVES_RIGHT ROCKETS_LEFT ROCKETS_RIGHT" as status_row reads them. Nothing
# changes them in the end sequence; the screenshots come from its first
# seconds, long before it ends.
end_status()
{
    local shots=() shot i
    shot=$(new_frame end)
    shot_until 300 "$1" "$shot" in_end_sequence
    END_CROSSING=$(crossing_of "$shot")
    shots+=("$shot")
    # Looks spread over a second, for the crossing sprite to leave any
    # icon it covers.
    for i in 1 2 3 4 5 6; do
        sleep 0.2
        shot=$(new_frame end)
        screenshot "$shot"
        shots+=("$shot")
    done
    END_STATUS="$(status_row "${shots[@]}" -- "$LIFE_ICON" 10 0) $(status_row "${shots[@]}" -- "$LIFE_ICON" 10 1)"
    END_STATUS+=" $(status_row "${shots[@]}" -- "$ROCKET_ICON" 20 0) $(status_row "${shots[@]}" -- "$ROCKET_ICON" 20 1)"
    note "$1: crossing sprite $END_CROSSING, lives and rockets left to right: $END_STATUS"
}

# ---------------------------------------------------------------- losing on purpose
# Left alone, the paddle returns a ball now and then, and an idle match can
# last for minutes; the player makes way for every ball instead. A ball
# flies diagonally, so it reaches the paddle's column at one of two heights
# (folded at the top and bottom edges); the paddle heads for the nearest
# place clear of both. Keys are held and let go as the target moves.

# fold Y: a height reached by flying straight on, bounced back into 4..190.
fold()
{
    local v=$(( ($1 - 4) % 372 ))
    [ "$v" -ge 0 ] || v=$((v + 372))
    [ "$v" -le 186 ] || v=$((372 - v))
    echo $((v + 4))
}

# clear_top BALL_X BALL_Y PADDLE_TOP: the paddle top nearest PADDLE_TOP at
# which neither height of the ball's arrival meets the paddle (it meets a
# ball whose top lies from 10 above the paddle's top to 20 below).
clear_top()
{
    local d=$(($1 - 14)) c1 c2 p best= dist
    [ "$d" -ge 0 ] || d=0
    c1=$(fold $(($2 + d)))
    c2=$(fold $(($2 - d)))
    for ((p = -2; p <= 179; p += 3)); do
        [ "$p" -ge $((c1 - 28)) ] && [ "$p" -le $((c1 + 18)) ] && continue
        [ "$p" -ge $((c2 - 28)) ] && [ "$p" -le $((c2 + 18)) ] && continue
        dist=$(( p > $3 ? p - $3 : $3 - p ))
        if [ -z "$best" ] || [ "$dist" -lt "${best% *}" ]; then best="$dist $p"; fi
    done
    echo "${best#* }"
}

# steer KEY: holds KEY (w, s, or none) and lets go of the other.
STEERING=none
steer()
{
    [ "$1" = "$STEERING" ] && return 0
    [ "$STEERING" = none ] || release "$STEERING"
    [ "$1" = none ] || hold "$1"
    STEERING=$1
}
at_exit 'xdotool keyup w s 2>/dev/null'

# dodge_until_over SECONDS: makes way for the balls until the end sequence
# shows; the match failing to end within SECONDS fails the test.
dodge_until_over()
{
    local deadline=$(( $(now_ms) + $1 * 1000 )) shot top=90 y at target
    shot=$(new_frame dodge)
    while :; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "the match was not over after $1 s of play"
        screenshot "$shot"
        in_end_sequence "$shot" && break
        y=$(paddle_top "$shot" 0)
        [ -z "$y" ] || top=$y
        # The ball nearest the player's edge.
        at=$("$SPRITE_FIND" "$shot" "$BALL" -7 -7 319 199 | sort -n | head -n 1)
        [ -n "$at" ] || continue
        target=$(clear_top ${at% *} ${at#* } "$top")
        if [ "$target" -lt $((top - 2)) ]; then steer w
        elif [ "$target" -gt $((top + 2)) ]; then steer s
        else steer none
        fi
    done
    steer none
}

# ---------------------------------------------------------------- the recorded match
# The player moves, fires one rocket, then makes way for the balls until
# the computer has won. The record's path is taken from where the game
# starts, the last match goes into the home.
note "a one-player match under --record"
make_workdir
home="$HARNESS_TMP/home"
GAME_OPTIONS="--fullscreen --home $home --record match.zbr"
to_menu
menu_go 0
shot_until 30 "the countdown" "$(new_frame countdown)" in_countdown
shot_until 10 "play after the countdown" "$(new_frame play)" after_countdown

# paddle_now: the left paddle's top in the next screenshot that shows it.
paddle_now()
{
    local shot y
    shot=$(new_frame paddle)
    paddle_seen() { screenshot "$shot"; y=$(paddle_top "$shot" 0); [ -n "$y" ]; }
    wait_until 10 "the left paddle" paddle_seen
    echo "$y"
}
y0=$(paddle_now)
if [ "$y0" -lt 90 ]; then key=s; else key=w; fi
# Held 400 ms, some 36 pixels of move.
hold "$key"
sleep 0.4
release "$key"
y1=$(paddle_now)
[ "$y1" != "$y0" ] || fail "$key held 400 ms left the paddle at $y0"
note "$key moved the paddle from $y0 to $y1"

# A rocket flying right is the player's: the computer's fly left.
rocket_shot=$(new_frame rocket)
rocket_flying()
{
    screenshot "$rocket_shot"
    found "$rocket_shot" "$ROCKET_RIGHT" -9 -2 319 199 || found "$rocket_shot" "$REAR_RIGHT" -19 -2 329 199
}
press_until_acted a rocket_flying
t_play=$(now_ms)
dodge_until_over 200
note "the match was over $(( ($(now_ms) - t_play) / 1000 )) s after the shot"

end_status "the end sequence of the match"
live_crossing=$END_CROSSING
live_status=$END_STATUS
shot_until 60 "the menu after the match" "$(new_shot menu)" is_menu
quit_from_menu
expect_eq "exit status after the match" 0 "$GAME_STATUS"
expect_file_text "error output after the match" "$GAME_ERR" ""

# ---------------------------------------------------------------- the check
# check_line FILE: runs --check-replay FILE in $WORKDIR with no display;
# its output, status and error output go to CHECK_OUT, CHECK_STATUS and the
# file CHECK_ERR.
check_line()
{
    CHECK_ERR="$HARNESS_TMP/check.err"
    CHECK_STATUS=0
    CHECK_OUT=$(cd "$WORKDIR" && env -u DISPLAY "$ZELBRIK_BIN" --check-replay "$1" < /dev/null 2> "$CHECK_ERR") ||
        CHECK_STATUS=$?
}

record="$WORKDIR/match.zbr"
[ -f "$record" ] || fail "--record match.zbr left no match.zbr where the game was started"
check_line match.zbr
[ "$CHECK_STATUS" = 0 ] || fail "--check-replay match.zbr: status $CHECK_STATUS: $(cat "$CHECK_ERR")"
expect_file_text "--check-replay error output" "$CHECK_ERR" ""
line=$CHECK_OUT
note "$line"

# The crossing sprite says who lost; the winner's lives are the icons that
# the status display showed, the loser's are below 0 and show none.
if [ "$live_crossing" = 28 ]; then winner=right loser=0; else winner=left loser=1; fi
[[ $line =~ ^ok:\ one-player\ match,\ ([0-9]+)\ ticks,\ ([a-z]+\ side\ won),\ lives\ (-?[0-9]+)\ to\ (-?[0-9]+),\ hash\ [0-9a-f]{16}$ ]] ||
    fail "--check-replay printed: $line"
ticks=${BASH_REMATCH[1]}
lives=("${BASH_REMATCH[3]}" "${BASH_REMATCH[4]}")
expect_eq "the ending, as the crossing sprite $live_crossing showed it" "$winner side won" "${BASH_REMATCH[2]}"
read -r -a shown <<< "$live_status"
[ "${lives[loser]}" -lt 0 ] || fail "the loser has ${lives[loser]} lives in: $line"
expect_eq "the loser's lives on the screen" 0 "${shown[loser]%\?}"
winning=$((1 - loser))
if [[ ${shown[winning]} == *\? ]]; then
    note "the paddle hides a life icon; the winner's lives are not read"
else
    expect_eq "the winner's lives, as the status display showed them" "${shown[winning]}" "${lives[winning]}"
fi
# The match ran for at least the countdown and the end sequence.
[ "$ticks" -gt $((60 + 421)) ] || fail "a match of $ticks ticks: $line"

check_line match.zbr
expect_eq "--check-replay again" "$line" "$CHECK_OUT"
expect_eq "--check-replay status again" 0 "$CHECK_STATUS"
[ -f "$home/last-match.zbr" ] || fail "no last-match.zbr in the home $home"
check_line "$home/last-match.zbr"
expect_eq "--check-replay of last-match.zbr" "$line" "$CHECK_OUT"
cmp -s "$record" "$home/last-match.zbr" || fail "last-match.zbr and the recorded file differ"

# The tests' scripted players record through the live loop's own step: fed
# the inputs and frames this match had, they write the same bytes.
"$MAKE_REPLAYS" --rerecord "$record" "$WORKDIR/rerecorded.zbr" || fail "make_replays --rerecord failed"
cmp "$record" "$WORKDIR/rerecorded.zbr" || fail "the live loop and the scripted players recorded the same match differently"
# Written through a temporary file, which the rename takes away.
leftover=$(compgen -G "$home/last-match.zbr?*") && fail "a temporary file was left in the home: $leftover"

# ---------------------------------------------------------------- the replay
# It plays at 30 ticks a second, so it cannot end before its ticks have had
# their time; it shows the same end sequence and status display as the
# match, with the music all along.
note "--replay of the $ticks ticks"
setup_audio_capture "$HARNESS_TMP/replay.wav"
t_launch=$(now_ms)
start_game "$ZELBRIK_BIN" --fullscreen --replay match.zbr
shot_until 30 "the countdown of the replay" "$(new_frame replay)" in_countdown
t_count=$(rec_ms)
end_status "the end sequence of the replay"
t_cross=$(rec_ms)
expect_eq "the replay's crossing sprite" "$live_crossing" "$END_CROSSING"
expect_eq "the replay's status display at the end" "$live_status" "$END_STATUS"
wait_game $((ticks / 30 + 60))
took=$(( $(now_ms) - t_launch ))
note "the replay ran for $took ms"
expect_eq "exit status after the replay" 0 "$GAME_STATUS"
expect_file_text "output of the replay" "$GAME_OUT" "$STARTUP_LINES$CREDITS"
expect_file_text "error output of the replay" "$GAME_ERR" ""
[ "$took" -ge $((ticks * 1000 / 30 - 500)) ] || fail "the replay of $ticks ticks was over after $took ms"
wav_closed "$AUDIO_WAV" || fail "the replay's recording was not completed"
WAV_T0=0
expect_music "from the replay's countdown to its end sequence" $((t_count + 300)) "$t_cross"

note "--replay left with Escape"
game_ended() { ! game_running; }
setup_no_sound
start_game "$ZELBRIK_BIN" --fullscreen --replay match.zbr
shot_until 30 "the countdown of the replay" "$(new_frame replay)" in_countdown
t_escape=$(now_ms)
press_until_acted Escape game_ended
wait_game 10
took=$(( $(now_ms) - t_escape ))
note "the replay ended $took ms after Escape"
expect_eq "exit status after Escape" 0 "$GAME_STATUS"
expect_file_text "output of the replay left with Escape" "$GAME_OUT" "$STARTUP_LINES$CREDITS"
expect_file_text "error output of the replay left with Escape" "$GAME_ERR" ""
[ "$took" -le 10000 ] || fail "the replay ended $took ms after Escape"

# ---------------------------------------------------------------- damaged copies
# FILE|HOW|REPLAY: a copy made by HOW; REPLAY says whether --replay refuses
# it too (a file whose records play differently is refused only when it
# parts from the recording, in the window).
size=$(stat -c %s "$record")
while IFS='|' read -r name how replay; do
    (cd "$WORKDIR" && eval "$how" < /dev/null) || fail "could not make $name"
    check_line "$name"
    expect_eq "--check-replay $name: status" 1 "$CHECK_STATUS"
    expect_eq "--check-replay $name: output" "" "$CHECK_OUT"
    [ "$(wc -l < "$CHECK_ERR")" -eq 1 ] && grep -q "^$name: ." "$CHECK_ERR" ||
        fail "--check-replay $name: expected one line '$name: <reason>', got: $(cat "$CHECK_ERR")"
    note "$(cat "$CHECK_ERR")"
    [ "$replay" = yes ] || continue
    start_game "$ZELBRIK_BIN" --fullscreen --replay "$name"
    wait_game 10
    expect_eq "--replay $name: status" 1 "$GAME_STATUS"
    # Not even the first start-up line: the window was never near.
    expect_file_text "--replay $name: output" "$GAME_OUT" ""
    expect_file_text "--replay $name: error output" "$GAME_ERR" "$(cat "$CHECK_ERR")"$'\n'
done <<'EOF'
cut.zbr|head -c $((size - 9)) match.zbr > cut.zbr|yes
alien.zbr|{ printf X; tail -c +2 match.zbr; } > alien.zbr|yes
rehashed.zbr|perl -0777 -pe 'substr($_, -1) = chr(ord(substr($_, -1)) ^ 1)' match.zbr > rehashed.zbr|no
EOF
