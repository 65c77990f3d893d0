# Start-up of the real program: its console lines, the fatal failures and
# their exit status, finding the datafile appended to the program, and a
# clean quit from the main menu.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"

progress=$'Init: Main\nInit: Keyboard\nInit: Clock\nInit: Sound\nLoad: Data\n'
all_progress="$progress"$'Init: Tables\nInit: GFX\n'

# expect_fatal WHAT STDOUT STDERR: the game started last ends by itself with
# status 1 and exactly this console output.
expect_fatal()
{
    wait_game 30
    expect_eq "$1: exit status" "1" "$GAME_STATUS"
    expect_file_text "$1: standard output" "$GAME_OUT" "$2"
    expect_file_text "$1: standard error" "$GAME_ERR" "$3"
}

# make_datafile OUT < LINES: packs the generated assets named by LINES
# ("TYPE NAME FILE", as in the generator's objects.lst) with the project's
# own packer and the real dat tool.
make_datafile()
{
    local dir
    dir=$(mktemp -d "$HARNESS_TMP/assets.XXXX")
    ln -s "$ZELBRIK_ASSET_DIR"/* "$dir/"
    rm "$dir/objects.lst"
    cat > "$dir/objects.lst"
    "$here/../../tools/pack_datafile.sh" "$DAT_TOOL" "$dir" "$1" || fail "could not pack $1"
}
objects=$(grep -v '^[[:space:]]*$' "$ZELBRIK_ASSET_DIR/objects.lst")

# ---------------------------------------------------------------- no display
# Without an X server the library cannot start; nothing after the first
# line is reached.
make_workdir
start_game env -u DISPLAY "$ZELBRIK_BIN"
wait_game 30
expect_eq "no display: exit status" "1" "$GAME_STATUS"
expect_file_text "no display: standard output" "$GAME_OUT" $'Init: Main\n'
[ "$(wc -l < "$GAME_ERR")" -eq 1 ] && grep -q '^Zelbrik Error: .*needs an X display; is DISPLAY set?' "$GAME_ERR" \
    || fail "no display: expected one 'Zelbrik Error: ' line that asks for DISPLAY, got: $(cat "$GAME_ERR")"

start_x
setup_audio_capture

# ---------------------------------------------------------------- no datafile
# The bare program in an empty directory has neither a zelbrik.dat nor an
# appended copy.
make_workdir
start_game "$ZELBRIK_BARE_BIN"
expect_fatal "no datafile" "$progress" $'Zelbrik Error: Could not load \'zelbrik.dat\'!\n'

# ---------------------------------------------------------------- refused datafiles
# A zelbrik.dat in the current directory comes before the appended copy,
# so the full program refuses it although it carries a good one.
refuse()
{
    local what=$1 why=$2
    make_workdir
    make_datafile "$WORKDIR/zelbrik.dat"
    start_game "$ZELBRIK_BIN" --fullscreen
    expect_fatal "$what" "$progress" "Zelbrik Error: Bad 'zelbrik.dat': $why!"$'\n'
}
head -n 38 <<< "$objects" | refuse "38 objects" "it holds 38 objects, not 39"
head -n 1 <<< "$objects" | refuse "a palette alone" "it holds 1 objects, not 39"
# Object 5, the life icon, packed from the file of sample 8.
sample_line=$(sed -n 9p <<< "$objects")
awk -v s="$sample_line" 'NR == 6 { print s; next } { print }' <<< "$objects" \
    | refuse "a sample for a bitmap" "object 5 is not a bitmap"
# A palette at object 38, where the music module belongs.
awk 'NR == 39 { print "PAL MUSIC palette.pcx"; next } { print }' <<< "$objects" \
    | refuse "a palette for the music" "object 38 is not a music module"

# ---------------------------------------------------------------- a good start
# The full program in an empty directory finds the datafile appended to
# itself: the progress lines come in order, then the splash picture shows.
make_workdir
game_started=$(now_ms)
start_game "$ZELBRIK_BIN" --fullscreen
splash=$(new_shot splash)
wait_for_picture "$(asset_file 24)" 20 "$splash"
expect_file_text "progress lines" "$GAME_OUT" "$all_progress"
expect_file_text "standard error at the splash" "$GAME_ERR" ""

# Through the intro to the main menu, down to "Quit", ENTER, then Y at the
# prompt: the program ends normally with the credits after the progress.
skip_intro
shot=$MENU_SHOT
changed() { screenshot "$next"; ! pixels_equal "$shot" "$next"; }
for row in 1 2 3 4; do
    next=$(new_shot "row$row")
    press_until_acted Down changed
    shot=$next
done
next=$(new_shot prompt)
press_until_acted Return changed
press y
wait_game 10
game_ended=$(now_ms)
expect_eq "quit: exit status" "0" "$GAME_STATUS"
credits=$(tail -n +8 "$GAME_OUT")
expect_file_text "quit: standard output" "$GAME_OUT" "$all_progress$credits"$'\n\n\n\n'
expect_eq "credits: first line" "Zelbrik version 1.0" "$(sed -n 1p <<< "$credits")"
expect_eq "credits: rule" "---------------------------" "$(sed -n 3p <<< "$credits")"
expect_eq "credits: empty line" "" "$(sed -n 5p <<< "$credits")"
[[ "$(sed -n 6p <<< "$credits")" == "Programming, gfx - "?* ]] \
    || fail "credits: no 'Programming, gfx - ' line: $(sed -n 6p <<< "$credits")"
expect_eq "credits: music line" "Music            - Unknown" "$(sed -n 7p <<< "$credits")"
expect_eq "credits: line count" "7" "$(wc -l <<< "$credits")"
expect_file_text "quit: standard error" "$GAME_ERR" ""

# The sound went to the capture from start-up to the end: the normal exit
# finished the recording, and it lasts about as long as the game ran after
# opening the sound device. Never longer; shorter on a busy machine, where
# the mixer falls behind the clock (a tenth and more at a load of 30).
wav_closed "$AUDIO_WAV" || fail "the recording was not finished at the normal exit"
recorded=$(wav_seconds "$AUDIO_WAV")
opened=$(wav_start_ms "$AUDIO_WAV")
awk -v rec="$recorded" -v ran="$(( game_ended - opened ))" \
    'BEGIN { d = rec - ran / 1000; exit !(d > -0.5 - ran / 4000 && d < 0.2) }' \
    || fail "recorded $recorded s of a game that ran $(( game_ended - opened )) ms with sound"
[ "$opened" -ge "$game_started" ] || fail "the recording began before the game started"
