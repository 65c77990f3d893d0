# Helpers for the program tests: the real game under a private Xvfb, driven
# with real key events, its screen read back with ImageMagick and its sound
# captured to a WAV file through ALSA. Source it from a *_test.sh script:
#
#   . "$(dirname "$0")/harness.sh"
#   start_x; make_workdir; setup_audio_capture
#   start_game; wait_for_screen_change ...; press Escape; wait_game 10
#
# Everything lives in one temporary directory ($HARNESS_TMP) that is removed
# when the script exits; after a failure it is kept and its path printed.
# Do not set an EXIT trap of your own: pass clean-up commands to at_exit.
# fail ends the whole test even when called inside $(...).
#
# The environment comes from ctest: ZELBRIK_BIN, ZELBRIK_BARE_BIN,
# ZELBRIK_DATAFILE, ZELBRIK_ASSET_DIR, DAT_TOOL, and the probes that the
# scripts call: WAV_PROBE, SPRITE_FIND, BALL_TRAIL, WAIT_STATUS,
# SCREEN_WATCH, WINDOW_PLACES.

HARNESS_TMP=$(mktemp -d "${TMPDIR:-/tmp}/zelbrik-test.XXXXXX")
HARNESS_MAIN_PID=$$
HARNESS_FAILED=0
HARNESS_AT_EXIT=()
XVFB_PID=
GAME_PID=
GAME_RUNS=0
GAME_STATUS=
GAME_OUT=
GAME_ERR=
WORKDIR=
SCREEN_X0=0
SCREEN_Y0=0

# ------------------------------------------------------------ reporting

note() { echo "  $*" >&2; }

fail()
{
    echo "FAIL: $*" >&2
    HARNESS_FAILED=1
    if [ "$BASHPID" != "$HARNESS_MAIN_PID" ]; then
        # Called inside $(...) or a pipeline: end the test itself.
        kill -USR1 "$HARNESS_MAIN_PID"
    fi
    exit 1
}
trap 'HARNESS_FAILED=1; exit 1' USR1

# expect_eq WHAT EXPECTED ACTUAL
expect_eq()
{
    [ "$2" = "$3" ] && return 0
    fail "$1"$'\n'"  expected: $2"$'\n'"  actual:   $3"
}

# expect_file_text WHAT FILE TEXT: the file holds exactly TEXT, byte for byte
# (use $'...\n' to spell out line breaks).
expect_file_text()
{
    local what=$1 file=$2 want="$HARNESS_TMP/expected.$RANDOM"
    printf '%s' "$3" > "$want"
    cmp -s "$want" "$file" && return 0
    fail "$what differs (< expected, > actual; \$ marks line ends):"$'\n'"$(diff <(cat -A "$want") <(cat -A "$file"))"
}

# ------------------------------------------------------------ clean-up

at_exit() { HARNESS_AT_EXIT+=("$*"); }

harness_cleanup()
{
    local status=$? cmd
    [ "$status" -eq 0 ] || HARNESS_FAILED=1
    for cmd in "${HARNESS_AT_EXIT[@]}"; do eval "$cmd" || true; done
    stop_game
    stop_x
    if [ "$HARNESS_FAILED" = 1 ]; then
        echo "Test files kept in $HARNESS_TMP" >&2
    else
        rm -rf "$HARNESS_TMP"
    fi
}
trap harness_cleanup EXIT

# Milliseconds since the epoch.
now_ms() { date +%s%3N; }

# wait_until SECONDS WHAT COMMAND...: runs COMMAND every 50 ms until it
# succeeds; fails the test with "timed out waiting for WHAT" otherwise.
wait_until()
{
    local limit=$1 what=$2 deadline
    shift 2
    deadline=$(( $(now_ms) + limit * 1000 ))
    until "$@"; do
        [ "$(now_ms)" -ge "$deadline" ] && fail "timed out after ${limit} s waiting for $what"
        sleep 0.05
    done
}

# ------------------------------------------------------------ X server

# start_x [WIDTHxHEIGHT [XVFB-OPTIONS...]]: a private Xvfb (24-bit, default
# 320x200) on the first free display; exports DISPLAY. The game's fullscreen driver centres
# its 320x200 image on the screen; SCREEN_X0/SCREEN_Y0 hold that corner and
# every screenshot is cut to it, so tests always work in game pixels.
start_x()
{
    local size=${1:-320x200} ready="$HARNESS_TMP/xvfb.display"
    shift $(( $# > 0 ))
    : > "$ready"
    if [ -z "${HARNESS_OWN_NETNS:-}" ]; then
        Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset "$@" \
            3> "$ready" > "$HARNESS_TMP/xvfb.log" 2>&1 &
        XVFB_PID=$!
        wait_until 15 "Xvfb to start" grep -q '[0-9]' "$ready"
    else
        # In a network namespace of its own (a test run under unshare --net
        # says so with HARNESS_OWN_NETNS) the other X servers' abstract
        # sockets are out of sight, so -displayfd would take display 0 and
        # replace its socket file under another test: a display whose file
        # is free is chosen instead.
        local n=200
        while [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
        Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp -noreset "$@" > "$HARNESS_TMP/xvfb.log" 2>&1 &
        XVFB_PID=$!
        wait_until 15 "Xvfb to start" test -S "/tmp/.X11-unix/X$n"
        echo "$n" > "$ready"
    fi
    export DISPLAY=":$(head -n 1 "$ready")"
    SCREEN_X0=$(( (${size%x*} - 320) / 2 ))
    SCREEN_Y0=$(( (${size#*x} - 200) / 2 ))
}

stop_x()
{
    [ -n "$XVFB_PID" ] || return 0
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
    unset DISPLAY
}

# start_more_x NAME: another Xvfb beside start_x's, for a second game's
# window, its log in $HARNESS_TMP/NAME-x.log, killed at the end. Sets
# MORE_X_PID and MORE_DISPLAY (":N").
start_more_x()
{
    local ready="$HARNESS_TMP/$1-x.display"
    : > "$ready"
    Xvfb -displayfd 3 -screen 0 320x200x24 -nolisten tcp -noreset 3> "$ready" > "$HARNESS_TMP/$1-x.log" 2>&1 &
    MORE_X_PID=$!
    at_exit "kill $MORE_X_PID 2> /dev/null"
    wait_until 15 "$1's Xvfb" grep -q '[0-9]' "$ready"
    MORE_DISPLAY=":$(head -n 1 "$ready")"
}

# ------------------------------------------------------------ the game

# make_workdir: a new empty directory, $WORKDIR, to run the game in.
make_workdir()
{
    WORKDIR=$(mktemp -d "$HARNESS_TMP/work.XXXX")
}

# start_game [PROGRAM [ARGS...]]: runs PROGRAM (default $ZELBRIK_BIN with
# the options in GAME_OPTIONS) in $WORKDIR with stdin empty, stdout in
# $GAME_OUT and stderr in $GAME_ERR. GAME_OPTIONS defaults to --fullscreen:
# on the 320x200 X server that is the 1x picture at the top left, and the
# fullscreen driver grabs the keyboard, so key events reach the game
# wherever the pointer is.
# Stdout is line-buffered as on a console, so lines show up as printed.
# With the audio capture on, each game starts a new recording.
# A game still running after $GAME_TIME_LIMIT seconds (default 300) is
# stopped (TERM, then KILL; status 124), so that a hang cannot outlast the
# test.
start_game()
{
    [ -z "$GAME_PID" ] || fail "start_game: a game is already running"
    [ $# -gt 0 ] || set -- "${ZELBRIK_BIN:?ZELBRIK_BIN is not set}" ${GAME_OPTIONS---fullscreen}
    [ -n "$WORKDIR" ] || make_workdir
    GAME_RUNS=$((GAME_RUNS + 1))
    GAME_OUT="$HARNESS_TMP/game$GAME_RUNS.out"
    GAME_ERR="$HARNESS_TMP/game$GAME_RUNS.err"
    GAME_STATUS=
    [ -z "${AUDIO_WAV:-}" ] || rm -f "$AUDIO_WAV"
    ( cd "$WORKDIR" && exec timeout -k 3 "${GAME_TIME_LIMIT:-300}" stdbuf -oL "$@" ) \
        < /dev/null > "$GAME_OUT" 2> "$GAME_ERR" &
    GAME_PID=$!
}

game_running() { [ -n "$GAME_PID" ] && kill -0 "$GAME_PID" 2>/dev/null; }

# game_process: the pid of the game itself ($ZELBRIK_BIN), below the
# wrappers that start_game (and a test) put around it; waits for it to
# have started.
game_process()
{
    local pid
    game_found()
    {
        local child
        pid=$GAME_PID
        while [ -n "$pid" ]; do
            [ "$(readlink "/proc/$pid/exe")" = "$(readlink -f "${ZELBRIK_BIN:?}")" ] && return 0
            child=$(pgrep -P "$pid" | head -n 1)
            pid=$child
        done
        return 1
    }
    wait_until 10 "the game's process" game_found
    echo "$pid"
}

# wait_game [SECONDS]: waits (default 30 s) for the game to end and sets
# GAME_STATUS; a game that is still running then is killed and the test fails.
wait_game()
{
    local limit=${1:-30} deadline
    [ -n "$GAME_PID" ] || fail "wait_game: no game was started"
    deadline=$(( $(now_ms) + limit * 1000 ))
    while game_running; do
        if [ "$(now_ms)" -ge "$deadline" ]; then
            stop_game
            fail "the game was still running after ${limit} s"
        fi
        sleep 0.05
    done
    GAME_STATUS=0
    wait "$GAME_PID" || GAME_STATUS=$?
    GAME_PID=
}

# Tick counts: a game started with ZELBRIK_COUNTS=FILE appends "MS FRAMES
# TICKS" to FILE at every tick of a live match. ticks_in FILE prints the
# count so far (0 before the first); wait_ticks FILE N SECONDS WHAT waits
# until it reaches N, proof that the match has run that far.
ticks_in() { if [ -s "$1" ]; then tail -n 1 "$1" | cut -d ' ' -f 3; else echo 0; fi; }
wait_ticks()
{
    local file=$1 n=$2
    ticks_reached() { [ "$(ticks_in "$file")" -ge "$n" ]; }
    wait_until "$3" "$4 (tick $n)" ticks_reached
}

# stop_game: ends a running game (TERM, then KILL after 2 s).
stop_game()
{
    [ -n "$GAME_PID" ] || return 0
    kill -TERM "$GAME_PID" 2>/dev/null || true
    local i
    for i in $(seq 40); do game_running || break; sleep 0.05; done
    if game_running; then kill -KILL "$GAME_PID" 2>/dev/null || true; fi
    GAME_STATUS=0
    wait "$GAME_PID" 2>/dev/null || GAME_STATUS=$?
    GAME_PID=
}

# ------------------------------------------------------------ keyboard

# press KEY [MS]: key down, held MS milliseconds (default 80; the game polls
# its key state, so under 60 ms a press may be missed), key up. KEY is an
# X keysym name: Return, Escape, Up, Down, a, y ...
press()
{
    local ms=${2:-80}
    [ "$ms" -ge 60 ] || fail "press $1: hold a key at least 60 ms, not $ms"
    xdotool keydown "$1" || fail "xdotool could not press $1"
    sleep "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))"
    xdotool keyup "$1" || fail "xdotool could not release $1"
}

# hold KEY / release KEY. X repeats a held key after about 660 ms, then
# every 41 ms.
hold() { xdotool keydown "$1" || fail "xdotool could not press $1"; }
release() { xdotool keyup "$1" || fail "xdotool could not release $1"; }

# ------------------------------------------------------------ screen

# screenshot FILE.png: the game's 320x200 picture. With SCREEN_SCALE N
# (default 1) the game shows it N times as large from SCREEN_X0, SCREEN_Y0,
# and the screenshot takes one pixel of each N x N block.
screenshot()
{
    local n=${SCREEN_SCALE:-1} area
    area="$((320 * n))x$((200 * n))+$SCREEN_X0+$SCREEN_Y0"
    if [ "$n" = 1 ]; then
        import -window root -crop "$area" +repage "$1"
    else
        import -window root -crop "$area" +repage miff:- | convert - -sample 320x200 "$1"
    fi || fail "could not take a screenshot into $1"
}

# new_shot NAME: prints a fresh file name in the test directory.
new_shot() { mktemp --suffix=.png "$HARNESS_TMP/$1.XXXX"; }

# pixel SHOT X Y: prints the colour at (X, Y) of a screenshot as "R G B",
# 0-255 each.
pixel()
{
    local rgb
    [ -f "$1" ] || fail "pixel: no screenshot $1"
    # convert rather than stream: stream reads a black-and-white screenshot,
    # which ImageMagick stores as a 1-bit picture, as 0s and 1s.
    rgb=$(convert "$1" -crop "1x1+$2+$3" +repage -depth 8 rgb:- | od -An -tu1) \
        || fail "could not read pixel $2,$3 of $1"
    set -- $rgb
    [ $# -eq 3 ] || fail "could not read a pixel from the screenshot"
    echo "$1 $2 $3"
}

# diff_pixels A B: prints how many pixels differ between two screenshots.
diff_pixels()
{
    local out status=0
    out=$(compare -metric AE "$1" "$2" null: 2>&1) || status=$?
    [ "$status" -le 1 ] || fail "could not compare $1 with $2: $out"
    printf '%.0f\n' "$out"
}

# asset_file N: the file that datafile object N was made from (a picture
# can be compared with the screen as it is).
asset_file()
{
    local list="${ZELBRIK_ASSET_DIR:?ZELBRIK_ASSET_DIR is not set}/objects.lst" name
    name=$(awk -v n="$1" 'NF { if (i++ == n) { print $3; exit } }' "$list")
    [ -n "$name" ] || fail "no datafile object $1 in $list"
    echo "$ZELBRIK_ASSET_DIR/$name"
}

# shows_picture SHOT PICTURE [X Y]: succeeds when the screenshot holds the
# picture with its top-left corner at (X, Y) (default 0, 0), every pixel
# alike; colour 0 of a sprite counts as black.
shows_picture()
{
    local size
    size=$(identify -format '%wx%h' "$2") || fail "cannot read the picture $2"
    [ "$(diff_pixels "$1[$size+${3:-0}+${4:-0}]" "$2")" -eq 0 ]
}

# wait_for_picture PICTURE SECONDS OUT [X Y]: screenshots into OUT until
# the screen shows the picture.
wait_for_picture()
{
    local picture=$1 limit=$2 out=$3 x=${4:-0} y=${5:-0}
    picture_shown() { screenshot "$out"; shows_picture "$out" "$picture" "$x" "$y"; }
    wait_until "$limit" "$(basename "$picture") on the screen" picture_shown
}

# wait_for_screen_change REF SECONDS OUT [PIXELS]: screenshots into OUT until
# at least PIXELS (default 1) pixels differ from REF.
wait_for_screen_change()
{
    local ref=$1 limit=$2 out=$3 least=${4:-1}
    screen_differs() { screenshot "$out"; [ "$(diff_pixels "$ref" "$out")" -ge "$least" ]; }
    wait_until "$limit" "the screen to change from $(basename "$ref")" screen_differs
}

# wait_for_stable_screen SECONDS OUT [GAP]: screenshots until two taken GAP
# seconds apart (default 0.3) are the same; the last one is left in OUT.
wait_for_stable_screen()
{
    local limit=$1 out=$2 gap=${3:-0.3} prev="$HARNESS_TMP/stable.png"
    screenshot "$prev"
    screen_settled() {
        sleep "$gap"
        screenshot "$out"
        [ "$(diff_pixels "$prev" "$out")" -eq 0 ] && return 0
        cp "$out" "$prev"
        return 1
    }
    wait_until "$limit" "the screen to settle" screen_settled
}

# ------------------------------------------------------------ sound

# Allegro reads its settings from $ALLEGRO/allegro.cfg, and ALSA from the
# system file followed by ours.
harness_sound_config()
{
    local dir="$HARNESS_TMP/sound"
    mkdir -p "$dir"
    printf '[sound]\ndigi_card = ALSA\nalsa_fragsize = 441\n' > "$dir/allegro.cfg"
    printf '%s\n' "$1" > "$dir/asound.conf"
    export ALLEGRO="$dir"
    export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$dir/asound.conf"
}

# setup_no_sound: the sound device cannot be opened, quietly, so the game
# runs silent. This is in force until setup_audio_capture is called.
setup_no_sound()
{
    AUDIO_WAV=
    harness_sound_config 'pcm.!default { type hw card 9 }
ctl.!default { type hw card 9 }'
}

# setup_audio_capture [FILE.wav]: everything the game plays from now on is
# written to AUDIO_WAV (default $HARNESS_TMP/audio.wav): 44100 Hz, signed
# 16-bit stereo. The plug layer converts Allegro's unsigned samples; the
# file plugin needs a slave, the null device. Fragments of 441 samples
# (10 ms) keep the mixer on the wall clock. The WAV header is completed only
# when the game exits normally; wav_probe copes with an unfinished one.
setup_audio_capture()
{
    AUDIO_WAV=${1:-$HARNESS_TMP/audio.wav}
    rm -f "$AUDIO_WAV"
    capture_sound_to "$AUDIO_WAV" wav
}

# capture_sound_to TARGET FORMAT: the file plugin set-up of
# setup_audio_capture, writing to TARGET (a file, or "|command" to pipe the
# sound to) in FORMAT (wav or raw).
capture_sound_to()
{
    # The mixer control is pointed at a missing card so that ALSA does not
    # complain about the default one on stderr.
    harness_sound_config "pcm.!default {
    type plug
    slave { pcm \"zelbrik_capture\"; format S16_LE; rate 44100; channels 2 }
}
pcm.zelbrik_capture {
    type file
    slave.pcm \"null\"
    file \"$1\"
    format \"$2\"
}
ctl.!default { type hw card 9 }"
}

# wav_rms FILE FROM TO: prints "LEFT RIGHT", the RMS of each channel between
# the two times (seconds from the start of the file), in sample units.
wav_rms()
{
    local out
    out=$("${WAV_PROBE:?WAV_PROBE is not set}" "$1" "$2" "$3") || fail "wav_probe could not read $1"
    set -- $out
    printf '%.0f %.0f\n' "$2" "$3"
}

# wav_windows FILE FROM TO STEP: prints "START LEFT RIGHT" for each window.
wav_windows() { "${WAV_PROBE:?WAV_PROBE is not set}" "$@" || fail "wav_probe could not read $1"; }

# wav_seconds FILE: the length of the recording.
wav_seconds()
{
    local out
    out=$("${WAV_PROBE:?WAV_PROBE is not set}" "$1") || fail "wav_probe could not read $1"
    set -- $out
    echo "$2"
}

# wav_closed FILE: succeeds when the writer finished the file (its header
# holds the data size), as happens when the game exits normally.
wav_closed()
{
    local out
    out=$("${WAV_PROBE:?WAV_PROBE is not set}" "$1") || fail "wav_probe could not read $1"
    [ "${out##* }" = closed ]
}

# wav_start_ms FILE: when the recording began (the file's birth), in the
# units of now_ms, to relate key presses to times in the WAV.
wav_start_ms()
{
    local born
    born=$(stat -c %.3W "$1") || fail "no recording at $1"
    [ "${born%.*}" != 0 ] || fail "this file system does not record when $1 was made"
    echo "${born/./}"
}

setup_no_sound

# package_deb NAME: sets DEB to NAME's Debian package, made by cpack from
# the build tree (one run makes the game's and the server's packages).
package_deb()
{
    local build=${ZELBRIK_BUILD_DIR:?ZELBRIK_BUILD_DIR is not set} out="$HARNESS_TMP/package"
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" > "$HARNESS_TMP/cpack.log" 2>&1 \
        || fail "cpack failed: $(cat "$HARNESS_TMP/cpack.log")"
    DEB="$out/${1}_1.0_$(dpkg --print-architecture).deb"
    [ -f "$DEB" ] || fail "no $(basename "$DEB"); cpack made: $(ls "$out")"
}
