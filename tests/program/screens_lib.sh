# What the screen tests need on top of harness.sh: the game palette, looks
# at regions of a screenshot, the datafile's sprites found on it,
# recognising the typewriter, the menu, the options page and the prompts,
# and the loudness of the recorded sound between two moments. Source it
# after harness.sh.

# palette_rgb N: the colour of palette index N as the screen shows it,
# "R G B", read from the game palette's own picture file, which ends in
# the 256 colours.
palette_rgb()
{
    local file="$ZELBRIK_ASSET_DIR/palette.pcx" size rgb
    size=$(stat -c %s "$file") || fail "cannot read the palette"
    rgb=$(od -An -tu1 -j $((size - 768 + 3 * $1)) -N 3 "$file") || fail "cannot read the palette"
    set -- $rgb
    [ $# -eq 3 ] || fail "cannot read the palette"
    echo "$1 $2 $3"
}

# region_scan SHOT X Y W H MODE "R G B": looks at the W x H region at (X, Y)
# for pixels of that colour (MODE "is") or of any other (MODE "not") and
# prints "COUNT X0 Y0 X1 Y1", their number and bounding box in screen
# coordinates ("0 - - - -" when there are none).
region_scan()
{
    # -depth 8: a black-and-white screenshot is stored as a 1-bit picture.
    convert "$1" -depth 8 ppm:- |
        "${SPRITE_FIND:?SPRITE_FIND is not set}" --scan - "$2" "$3" "$4" "$5" "$6" $7 ||
        fail "cannot scan $1"
}

# count_colour SHOT X Y W H "R G B" / count_other ...: pixels of (not of)
# that colour in the region.
count_colour() { local r; r=$(region_scan "$1" "$2" "$3" "$4" "$5" is "$6"); echo "${r%% *}"; }
count_other() { local r; r=$(region_scan "$1" "$2" "$3" "$4" "$5" not "$6"); echo "${r%% *}"; }

BLACK="0 0 0"
WHITE=$(palette_rgb 255)

# shot_until SECONDS WHAT SHOT TEST...: takes screenshots into SHOT until
# "TEST... SHOT" succeeds.
shot_until()
{
    local limit=$1 what=$2 shot=$3
    shift 3
    shot_matches() { screenshot "$shot"; "$@" "$shot"; }
    wait_until "$limit" "$what" shot_matches "$@"
}

# The typewriter's background is colour 190 everywhere but in the text.
is_typewriter()
{
    local bg
    bg=$(palette_rgb 190)
    [ "$(pixel "$1" 319 199)" = "$bg" ] && [ "$(pixel "$1" 0 150)" = "$bg" ] &&
        [ "$(pixel "$1" 300 80)" = "$bg" ]
}

# The menu: the title picture above the list, white labels in the list.
is_menu()
{
    [ "$(count_other "$1" 40 0 240 50 "$BLACK")" -gt 500 ] &&
        [ "$(count_colour "$1" 50 50 100 40 "$WHITE")" -gt 50 ]
}

# The options page: nothing above the rows, white labels in them.
is_options()
{
    [ "$(count_other "$1" 0 0 320 50 "$BLACK")" -eq 0 ] &&
        [ "$(count_colour "$1" 50 50 70 30 "$WHITE")" -gt 50 ]
}

# The quit prompt: one line of white 8 x 8 text at (50, 50), the rest black.
is_quit_prompt()
{
    local shot=$1 r
    r=$(region_scan "$shot" 0 0 320 200 not "$BLACK")
    set -- $r
    [ "$1" -gt 50 ] && [ "$2" -ge 50 ] && [ "$3" -ge 50 ] && [ "$4" -le 193 ] && [ "$5" -le 57 ] &&
        [ "$(count_colour "$shot" 50 50 144 8 "$WHITE")" -eq "$1" ]
}

# The prompt of a match: "Really Quit? (Y/N)" in white, 18 characters of the
# 8 x 8 font from (75, 100), and nothing else white around it.
is_match_prompt()
{
    local r
    r=$(region_scan "$1" 0 85 320 40 is "$WHITE")
    set -- $r
    [ "$1" -gt 100 ] && [ "$2" -ge 75 ] && [ "$2" -le 77 ] && [ "$3" -ge 100 ] &&
        [ "$4" -ge 205 ] && [ "$4" -le 218 ] && [ "$5" -le 107 ]
}

# ---------------------------------------------------------------- sprites

# The prompt of a match covers these rows of the frame; sprite_find leaves
# them out when told to, so that a frame under the prompt can be read.
PROMPT_ROWS="100 107"

# sprite_ppm N [CONVERT-OPTIONS...]: datafile object N as a PPM picture,
# made once in a test (black, its colour 0, is transparent to sprite_find).
sprite_ppm()
{
    local n=$1 out
    shift
    out="$HARNESS_TMP/object$n$(printf '%s' "$@").ppm"
    [ -f "$out" ] || convert "$(asset_file "$n")" "$@" "$out" || fail "cannot convert datafile object $n"
    echo "$out"
}

# find_sprite SHOT.ppm SPRITE X0 Y0 X1 Y1 [SKIP_Y0 SKIP_Y1]: prints "X Y"
# of the first place in the range where the sprite stands, or nothing.
find_sprite()
{
    local out status=0
    out=$("${SPRITE_FIND:?SPRITE_FIND is not set}" "$@") || status=$?
    [ "$status" -le 1 ] || fail "sprite_find could not read $1 or $2"
    head -n 1 <<< "$out"
}

# sprite_at SHOT.ppm SPRITE X Y [SKIP_Y0 SKIP_Y1]: the sprite stands there.
sprite_at()
{
    local shot=$1 sprite=$2 x=$3 y=$4
    shift 4
    [ -n "$(find_sprite "$shot" "$sprite" "$x" "$y" "$x" "$y" "$@")" ]
}

# pixels_equal A B: the two screenshots are the same.
pixels_equal() { [ "$(diff_pixels "$1" "$2")" -eq 0 ]; }

# all_black SHOT
all_black() { [ "$(count_other "$1" 0 0 320 200 "$BLACK")" -eq 0 ]; }

# cursor_top SHOT: the top row of the white ">" left of the list.
cursor_top()
{
    local r
    r=$(region_scan "$1" 40 45 10 130 is "$WHITE")
    set -- $r
    [ "$1" -gt 0 ] || fail "no cursor on $(basename "$1")"
    echo "$3"
}

# to_menu: starts the game in $WORKDIR and goes on to the menu.
to_menu()
{
    start_game
    skip_intro
}

# skip_intro: cuts the typewriter short with a key as soon as it shows;
# leaves the menu's screenshot in $MENU_SHOT.
skip_intro()
{
    local typing
    typing=$(new_shot typewriter)
    shot_until 30 "the typewriter" "$typing" is_typewriter
    press space
    MENU_SHOT=$(new_shot menu)
    shot_until 30 "the menu" "$MENU_SHOT" is_menu
    wait_for_stable_screen 15 "$MENU_SHOT"
}

# menu_go ROW: from the menu, moves the cursor up to the first row, down to
# ROW and presses Return there; MENU_RETURN_MS is when Return went down
# and, with the capture on, MENU_RETURN_MARK that moment in the recording.
# The menu reads held keys, so on a busy machine a short press can come and
# go while it is not looking: each press is repeated until the screen shows
# that it acted (the cursor moved, the menu gave way). A press that acted
# shows within MENU_ACTS seconds.
MENU_ACTS=10
# The cursor's top on the first row of the menu is at most this.
MENU_FIRST_ROW_TOP=53
menu_go()
{
    local i shot top
    shot=$(new_shot menu-step)
    screenshot "$shot"
    top=$(cursor_top "$shot")
    cursor_moved() { screenshot "$shot"; [ "$(cursor_top "$shot")" != "$top" ]; }
    while [ "$top" -gt "$MENU_FIRST_ROW_TOP" ]; do
        press_until_acted Up cursor_moved
        top=$(cursor_top "$shot")
    done
    for ((i = 0; i < $1; i++)); do
        press_until_acted Down cursor_moved
        top=$(cursor_top "$shot")
    done
    cp "$shot" "$shot.menu.png"
    menu_left() { screenshot "$shot"; ! pixels_equal "$shot.menu.png" "$shot"; }
    # When Return goes down, and where the recording stands then (rec_ms).
    MENU_RETURN_MS=$(now_ms)
    [ -z "${AUDIO_WAV:-}" ] || MENU_RETURN_MARK=$(rec_ms)
    press_until_acted Return menu_left
}

# press_until_acted KEY TEST: presses KEY (held PRESS_MS, default 80) until
# TEST succeeds within MENU_ACTS seconds of a press; five presses at most.
press_until_acted()
{
    local key=$1 test=$2 try deadline
    for try in 1 2 3 4 5; do
        press "$key" "${PRESS_MS:-80}"
        deadline=$(( $(now_ms) + MENU_ACTS * 1000 ))
        while [ "$(now_ms)" -lt "$deadline" ]; do
            "$test" && return 0
            sleep 0.05
        done
        note "$key went unseen; pressing it again"
    done
    fail "$key had no effect after five presses"
}

# options_file_bytes: the options file of $WORKDIR as hex bytes.
options_file_bytes() { od -An -tx1 -v "$WORKDIR/options.zb" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

# write_options SFX MUSIC: an options file of two little-endian integers.
write_options()
{
    local n bytes=
    for n in "$1" "$2"; do
        bytes+=$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' \
            $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255)))
    done
    printf "$bytes" > "$WORKDIR/options.zb"
}

# quit_from_menu: Quit, Y; waits for the game to end.
quit_from_menu()
{
    local prompt
    menu_go 4
    prompt=$(new_shot quit)
    shot_until 30 "the quit prompt" "$prompt" is_quit_prompt
    press y
    wait_game 30
}

# ---------------------------------------------------------------- sound

# setup_missing_card: ALSA's own configuration with its default card number
# pointing at a card that is not there: a machine without a sound device as
# the game sees it, ALSA's complaints on standard error included. Undo with
# end_missing_card.
setup_missing_card()
{
    harness_sound_config ''
    export ALSA_CARD=9
}
end_missing_card()
{
    unset ALSA_CARD
    setup_no_sound
}

# Digital silence is exactly zero; the music is hundreds or more.
QUIET=3
LOUD=50

# Times in the recording. On a busy machine the capture falls behind the
# wall clock (the mixer gets less time than the sound it should make, and
# nothing fills the gap: ten seconds of play may leave a second less sound),
# so moments are marked by how far the recording has got, not by the clock:
# take rec_ms just before the key press or right after the screen that a
# check is about. Marks are milliseconds of sound from the recording's start.
#
# rec_ms: the length of the recording so far (44-byte header, then 16-bit
# stereo at 44100 Hz).
rec_ms()
{
    local size
    size=$(stat -c %s "${AUDIO_WAV:?no recording}" 2>/dev/null) || size=0
    echo $(( size > 44 ? (size - 44) * 10 / 1764 : 0 ))
}

# wait_recorded MARK SECONDS: waits until the recording reaches MARK.
wait_recorded()
{
    local mark=$1
    recorded_to() { [ "$(rec_ms)" -ge "$mark" ]; }
    wait_until "$2" "the recording to reach $mark ms" recorded_to
}

# loudest FROM_MS TO_MS / quietest FROM_MS TO_MS: over the 50 ms windows of
# the recording between two marks, the largest and the smallest loudness of
# the louder channel.
windows_between()
{
    local from to
    # Whole windows only, none reaching past TO.
    from=$(awk -v t="$1" -v s="$WAV_T0" 'BEGIN { printf "%.3f", (t - s) / 1000 }')
    to=$(awk -v t="$2" -v f="$from" -v s="$WAV_T0" 'BEGIN { printf "%.3f", f + int(((t - s) / 1000 - f) / 0.05) * 0.05 }')
    awk -v f="$from" -v t="$to" 'BEGIN { exit !(t > f) }' || return 0
    wav_windows "$AUDIO_WAV" "$from" "$to" 0.05 | awk '{ print ($2 > $3 ? $2 : $3) }'
}
loudest() { windows_between "$1" "$2" | sort -n | tail -n 1; }
quietest() { windows_between "$1" "$2" | sort -n | head -n 1; }

# sync_recording EVENT_MS FROM_MS: a mark runs a little ahead of the sound
# that its key press causes (the mixer has that much written in advance).
# The first sound after FROM_MS is taken to be the one that EVENT_MS (a key
# press) caused, and the recording is lined up on it. A first sound more
# than 400 ms away from that press fails the test: something else sounded.
sync_recording()
{
    local from len on lag
    from=$(awk -v t="$2" -v s="$WAV_T0" 'BEGIN { printf "%.3f", (t - s) / 1000 }')
    len=$(wav_seconds "$AUDIO_WAV")
    on=$(wav_windows "$AUDIO_WAV" "$from" "$len" 0.01 |
        awk -v l="$LOUD" '!found && ($2 > l || $3 > l) { print $1; found = 1 }')
    [ -n "$on" ] || fail "no sound at all in the recording after $from s"
    lag=$(awk -v e="$1" -v s="$WAV_T0" -v on="$on" 'BEGIN { printf "%d", e - s - on * 1000 }')
    [ "${lag#-}" -le 400 ] ||
        fail "the first sound after $from s of the recording came at $on s, $((-lag)) ms from the key that should start it"
    note "recording lined up by $lag ms"
    WAV_T0=$((WAV_T0 + lag))
}

# sound_end FROM_MS: the mark of the first silent 50 ms after FROM_MS, where
# a continuous sound (the music) stopped; fails when it never stops.
sound_end()
{
    local from len at
    from=$(awk -v t="$1" -v s="$WAV_T0" 'BEGIN { printf "%.3f", (t - s) / 1000 }')
    len=$(wav_seconds "$AUDIO_WAV")
    at=$(wav_windows "$AUDIO_WAV" "$from" "$len" 0.05 |
        awk -v q="$QUIET" '!found && $2 <= q && $3 <= q { print $1; found = 1 }')
    [ -n "$at" ] || fail "the sound after $from s of the recording never stops"
    awk -v at="$at" -v s="$WAV_T0" 'BEGIN { printf "%d\n", at * 1000 + s }'
}

# expect_level FROM_MS TO_MS WHICH OP LIMIT MESSAGE: the loudest or the
# quietest (WHICH) 50 ms between two marks compares with LIMIT by the awk
# operator OP; otherwise fails with MESSAGE, its %s the level found.
expect_level()
{
    local level
    level=$("$3" "$1" "$2")
    [ -n "$level" ] && awk -v v="$level" -v l="$5" "BEGIN { exit !(v $4 l) }" ||
        fail "$(printf "$6" "${level:-none}")"
}

# expect_music WHAT FROM_MS TO_MS / expect_silence WHAT FROM_MS TO_MS
expect_music() { expect_level "$2" "$3" quietest '>' "$LOUD" "no continuous sound $1 (quietest 50 ms: %s)"; }
expect_silence() { expect_level "$2" "$3" loudest '<=' "$QUIET" "sound $1 (loudest 50 ms: %s)"; }

# expect_sound WHAT FROM_MS TO_MS: a sound made of short strokes, loud in
# most windows.
expect_sound()
{
    local share
    share=$(windows_between "$2" "$3" | awk -v l="$LOUD" '{ n++; if ($1 > l) k++ } END { print n ? int(100 * k / n) : 0 }')
    [ "$share" -ge 70 ] || fail "no sound $1 (loud in $share% of the time)"
}

# start_recorded_game: to_menu with the capture on; marks (rec_ms) count
# from the recording's start.
start_recorded_game()
{
    setup_audio_capture "$WORKDIR/audio.wav"
    to_menu
    wait_until 30 "the recording" test -s "$AUDIO_WAV"
    WAV_T0=0
}

# start_recorded_match SFX MUSIC: a one-player match in a new work directory,
# with those volumes and the capture on. T_MENU marks a moment in the silent
# menu, T_START the press that starts the match (and its music), MATCH_SHOT
# is the first screenshot of it.
start_recorded_match()
{
    make_workdir
    write_options "$1" "$2"
    start_recorded_game
    T_MENU=$(rec_ms)
    # A second of the menu's silence on record before the match.
    wait_recorded $((T_MENU + 1000)) 30
    menu_go 0
    T_START=$MENU_RETURN_MARK
    MATCH_SHOT=$(new_shot match)
    shot_until 30 "the match" "$MATCH_SHOT" in_match
}

# end_recorded_game: quits from the menu, so the recording is completed.
end_recorded_game()
{
    quit_from_menu
    expect_eq "exit status" 0 "$GAME_STATUS"
    expect_file_text "error output" "$GAME_ERR" ""
    wav_closed "$AUDIO_WAV" || fail "the recording was not completed"
}

# in_match SHOT: the screen is neither the menu nor black.
in_match() { ! is_menu "$1" && ! all_black "$1"; }

# The console lines of a run that started and was quit from the menu.
STARTUP_LINES=$'Init: Main\nInit: Keyboard\nInit: Clock\nInit: Sound\nLoad: Data\nInit: Tables\nInit: GFX\n'
CREDITS=$'Zelbrik version 1.0\n(c) 2026 Dremko Enterprises\n---------------------------\nWeb: http://dremko.example/zelbrik/\n\nProgramming, gfx - Dremko Enterprises\nMusic            - Unknown\n\n\n\n'

# window_geometry: "WIDTH HEIGHT X Y" of the game's window, found by its
# class, or nothing.
window_geometry()
{
    xwininfo -root -children 2>/dev/null |
        sed -n 's/.*"Zelbrik": ("zelbrik" "Zelbrik")  \([0-9]*\)x\([0-9]*\)+\([0-9-]*\)+\([0-9-]*\).*/\1 \2 \3 \4/p'
}
