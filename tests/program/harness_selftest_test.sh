# The test harness itself, on a real X server and a real ALSA capture, with
# no game involved: if this fails, the game's program tests cannot be trusted.
here=$(dirname "$0")
. "$here/harness.sh"

# picture FILE.ppm WxH BACKGROUND [DRAW-OPTIONS...]: a picture of that size
# and colour with ImageMagick's -fill and -draw on it, every pixel exact.
picture()
{
    local out=$1 size=$2 background=$3
    shift 3
    convert -size "$size" "xc:$background" +antialias "$@" -depth 8 "ppm:$out" ||
        fail "cannot draw $out"
}

paint_root() { display -window root "$1" 2>/dev/null || true; }

# ---------------------------------------------------------------- screen
start_x
expect_eq "screen size" "320x200" "$(xdpyinfo | awk '/dimensions:/ { print $2 }')"
expect_eq "screen depth" "24" "$(xdpyinfo | awk '/depth of root window:/ { print $5 }')"

halves="$HARNESS_TMP/halves.ppm"
picture "$halves" 320x200 'rgb(0,0,250)' -fill 'rgb(200,10,20)' -draw 'rectangle 0,0 159,199' \
    -fill 'rgb(1,2,3)' -draw 'point 300,7'
black=$(new_shot black)
screenshot "$black"
expect_eq "a fresh screen is black" "0 0 0" "$(pixel "$black" 100 100)"

# The change arrives a second late, so the wait has to poll for it.
(sleep 1; paint_root "$halves") &
t0=$(now_ms)
painted=$(new_shot painted)
wait_for_screen_change "$black" 10 "$painted" 64000
waited=$(( $(now_ms) - t0 ))
[ "$waited" -ge 900 ] || fail "the screen change was seen after $waited ms, before it happened"
expect_eq "screenshot size" "320x200" "$(identify -format '%wx%h' "$painted")"
expect_eq "left half" "200 10 20" "$(pixel "$painted" 0 199)"
expect_eq "right half" "0 0 250" "$(pixel "$painted" 319 0)"
expect_eq "single pixel" "1 2 3" "$(pixel "$painted" 300 7)"
expect_eq "pixels differing from black" "64000" "$(diff_pixels "$black" "$painted")"
expect_eq "pixels differing from itself" "0" "$(diff_pixels "$painted" "$painted")"

# Two pixels changed: exactly two counted.
picture "$HARNESS_TMP/dots.ppm" 320x200 'rgb(0,0,250)' -fill 'rgb(200,10,20)' -draw 'rectangle 0,0 159,199' \
    -fill 'rgb(9,9,9)' -draw 'point 5,5' -draw 'point 300,7'
paint_root "$HARNESS_TMP/dots.ppm"
dots=$(new_shot dots)
wait_for_stable_screen 10 "$dots"
expect_eq "pixels differing by two dots" "2" "$(diff_pixels "$painted" "$dots")"

# A larger screen: the 320x200 game area is its centre.
stop_x
start_x 640x480
expect_eq "game area corner" "160 140" "$SCREEN_X0 $SCREEN_Y0"
picture "$HARNESS_TMP/frame.ppm" 640x480 'rgb(90,0,0)' -fill 'rgb(0,90,0)' -draw 'rectangle 160,140 479,339' \
    -fill white -draw 'point 160,140'
paint_root "$HARNESS_TMP/frame.ppm"
centre=$(new_shot centre)
wait_for_stable_screen 10 "$centre"
expect_eq "cut screenshot size" "320x200" "$(identify -format '%wx%h' "$centre")"
expect_eq "game area corner pixel" "255 255 255" "$(pixel "$centre" 0 0)"
expect_eq "game area far corner" "0 90 0" "$(pixel "$centre" 319 199)"

# ---------------------------------------------------------------- keyboard
# With no window manager the root window has the focus, so xev on it sees
# exactly what a program would get.
xev -root -event keyboard > "$HARNESS_TMP/xev.log" 2>&1 &
xev_pid=$!
at_exit "kill $xev_pid 2>/dev/null"
sleep 0.5
press a 150
hold Up
sleep 0.9
release Up
sleep 0.3
kill "$xev_pid"
events=$(awk '/^Key(Press|Release)/ { kind = $1 }
              / time / { t = $0; sub(/.* time /, "", t); sub(/,.*/, "", t) }
              /keysym/ { k = $0; sub(/.*keysym 0x[0-9a-f]+, /, "", k); sub(/\).*/, "", k); print kind, k, t }' \
         "$HARNESS_TMP/xev.log")
a_times=$(awk '$2 == "a" { print $3 }' <<< "$events")
expect_eq "events of a press" "KeyPress a
KeyRelease a" "$(awk '$2 == "a" { print $1, $2 }' <<< "$events")"
held=$(( $(sed -n 2p <<< "$a_times") - $(sed -n 1p <<< "$a_times") ))
[ "$held" -ge 150 ] && [ "$held" -lt 400 ] || fail "press a 150 held the key $held ms"
# A held key repeats: more than one KeyPress of Up, and the last event is
# its release.
ups=$(grep -c '^KeyPress Up' <<< "$events")
[ "$ups" -ge 2 ] || fail "a key held 0.9 s was pressed $ups times, without repeats"
expect_eq "last key event" "KeyRelease Up" "$(tail -n 1 <<< "$events" | cut -d' ' -f1,2)"
stop_x

# ---------------------------------------------------------------- processes
make_workdir
start_game bash -c 'echo "in $PWD on $DISPLAY"; echo "to stderr" >&2; exit 3'
wait_game 10
expect_eq "exit status" "3" "$GAME_STATUS"
expect_file_text "stdout" "$GAME_OUT" "in $WORKDIR on "$'\n'
expect_file_text "stderr" "$GAME_ERR" $'to stderr\n'

# A program that outlives its time limit is killed.
GAME_TIME_LIMIT=1 start_game sleep 30
t0=$(now_ms)
wait_game 10
[ $(( $(now_ms) - t0 )) -lt 5000 ] || fail "the time limit did not end the program"
expect_eq "status of a program stopped by its time limit" "124" "$GAME_STATUS"

# Failures end the test even inside $(...), and a hung game is killed rather
# than waited for. Each case runs as a test script of its own, whose kept
# files land in ours.
child_test()
{
    printf '. %q\n%s\n' "$here/harness.sh" "$1" > "$HARNESS_TMP/child.sh"
    child_status=0
    TMPDIR=$HARNESS_TMP bash "$HARNESS_TMP/child.sh" > "$HARNESS_TMP/child.out" 2> "$HARNESS_TMP/child.err" || child_status=$?
}
child_test 'n=$(pixel /nonexistent.png 0 0); echo "went on with $n"'
expect_eq "status after a failure in \$(...)" "1" "$child_status"
expect_file_text "output after a failure in \$(...)" "$HARNESS_TMP/child.out" ""
grep -q '^FAIL: pixel: no screenshot /nonexistent.png$' "$HARNESS_TMP/child.err" \
    || fail "no failure message: $(cat "$HARNESS_TMP/child.err")"

child_test "start_game sleep 60; echo \"\$GAME_PID\" > $HARNESS_TMP/hung.pid; wait_game 1; echo finished"
expect_eq "status after a hung game" "1" "$child_status"
expect_file_text "output after a hung game" "$HARNESS_TMP/child.out" ""
grep -q '^FAIL: the game was still running after 1 s$' "$HARNESS_TMP/child.err" \
    || fail "no hang message: $(cat "$HARNESS_TMP/child.err")"
! kill -0 "$(cat "$HARNESS_TMP/hung.pid")" 2>/dev/null || fail "the hung program is still running"

# ---------------------------------------------------------------- sound
# Half a second of 490 Hz (90 samples a period, so that every 0.1 s window
# holds whole periods) on the left, half a second of silence, half a second
# on the right, as unsigned 16-bit samples like those of Allegro's mixer;
# the capture must turn them into signed ones.
setup_audio_capture
perl -e 'for my $part (0 .. 2) { for my $i (0 .. 22049) {
             my $v = 32768 + int(10000 * sin(2 * 3.14159265 * 490 * $i / 44100));
             print pack("v2", $part == 0 ? $v : 32768, $part == 2 ? $v : 32768) } }' \
    > "$HARNESS_TMP/tone.raw"
aplay -q -t raw -f U16_LE -c 2 -r 44100 "$HARNESS_TMP/tone.raw" 2> "$HARNESS_TMP/aplay.err" \
    || fail "aplay could not play through the capture: $(cat "$HARNESS_TMP/aplay.err")"
expect_file_text "ALSA messages" "$HARNESS_TMP/aplay.err" ""
# aplay pads its last period with silence.
length=$(wav_seconds "$AUDIO_WAV")
awk -v t="$length" 'BEGIN { exit !(t >= 1.5 && t < 2) }' || fail "recorded $length s of 1.5 s"
expect_eq "left part" "7071 0" "$(wav_rms "$AUDIO_WAV" 0.05 0.45)"
expect_eq "silent part" "0 0" "$(wav_rms "$AUDIO_WAV" 0.55 0.95)"
expect_eq "right part" "0 7071" "$(wav_rms "$AUDIO_WAV" 1.05 1.45)"
windows=$(wav_windows "$AUDIO_WAV" 0 1.5 0.5 | awk '{ printf "%s %.0f %.0f\n", $1, $2, $3 }')
expect_eq "windows" "0.000 7071 0
0.500 0 0
1.000 0 7071" "$windows"

wav_closed "$AUDIO_WAV" || fail "aplay ended normally but the recording is not closed"

# A player that is killed leaves its recording unfinished, yet readable.
# (aplay is not paced by the null device: it is fed through a pipe that
# stays open until it has been killed.)
setup_audio_capture "$HARNESS_TMP/killed.wav"
mkfifo "$HARNESS_TMP/feed"
aplay -q -t raw -f U16_LE -c 2 -r 44100 "$HARNESS_TMP/feed" &
aplay_pid=$!
exec {feed}> "$HARNESS_TMP/feed"
cat "$HARNESS_TMP/tone.raw" >&"$feed"
sleep 0.5
kill -KILL "$aplay_pid"
wait "$aplay_pid" 2>/dev/null || true
exec {feed}>&-
! wav_closed "$AUDIO_WAV" || fail "a killed player left a closed recording"
expect_eq "start of the killed recording" "7071 0" "$(wav_rms "$AUDIO_WAV" 0.1 0.4)"

# Without the capture the sound device cannot be opened.
setup_no_sound
! aplay -q -t raw -f U16_LE -c 2 -r 44100 "$HARNESS_TMP/tone.raw" 2>/dev/null \
    || fail "aplay played with no sound device"
