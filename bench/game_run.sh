# One run of the real game under a private Xvfb, measured from outside:
# its processor time from /proc, the frames and ticks it counts when
# ZELBRIK_COUNTS asks for them, screenshots, and its mixed sound piped
# through ALSA's file plugin to audio_clock.
#
#   bash bench/game_run.sh KIND SAMPLES [SECONDS]
#
# KIND is one of
#   startup       launch to the first splash frame, launch to the menu
#   screens       frame rate and processor share on each screen
#   match         a one-player match left alone for SECONDS (default 60),
#                 or until it ends if that comes first: ticks, sound,
#                 processor share, peak memory
#   match-loaded  the same with every core busy (stress-ng)
#   end           the end sequence that the computer's win brings
#   present       presenting a frame at 1x and 5x (SECONDS rounds)
#   quick         all of these in one short run, to show the steps work
#
# With BENCH_SCALE=5 the game runs as a player sees it by default, in a 5x
# window on a 1920x1080 desktop, and its figures are named NAME_5x; the
# match run (and the quick one) then also times a key's way to the screen.
#
# Appends "NAME UNIT VALUE" lines to SAMPLES. What cannot be measured is
# left out and said on stderr; the run never fails the benchmark.
#
# The environment is the program tests' (see tests/program/harness.sh),
# plus AUDIO_CLOCK, SPRITE_FIND, PRESENT_BENCH, SCREEN_CHANGES, WINDOW (seconds per screen, default 5) and
# LOAD_WORKERS (busy processes for the loaded match, default one a core).
kind=$1
SAMPLES=$2
SECONDS_OF_PLAY=${3:-60}
WINDOW=${WINDOW:-5}

bench_dir=$(cd "$(dirname "$0")" && pwd)
. "$bench_dir/../tests/program/harness.sh"
. "$bench_dir/../tests/program/screens_lib.sh"

# The longest a left-alone match may take before its end sequence.
MATCH_LIMIT=300
CLK_TCK=$(getconf CLK_TCK)
COUNTS="$HARNESS_TMP/counts"
export ZELBRIK_COUNTS=$COUNTS

SCALE=${BENCH_SCALE:-1}
SUFFIX=
[ "$SCALE" = 1 ] || SUFFIX=_${SCALE}x

sample() { echo "$1 $2 $3" >> "$SAMPLES"; }

# ------------------------------------------------------------ the process

# Processor time of all the threads of a process (the game, the X
# server), in ns, as the scheduler counts it.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }

# The same for the game's main thread alone: the screens' own loop, without
# the library's timer, X event and sound threads.
main_cpu_ns() { awk '{ printf "%.0f\n", $1 }' /proc/"$1"/task/"$1"/schedstat 2>/dev/null; }

# share NS MS: that processor time over that wall time, in % of one core.
share() { awk -v c="$1" -v t="$2" 'BEGIN { printf "%.2f\n", (t > 0 ? c / 1e4 / t : 0) }'; }

# counts_near MS: the counts line written last at or before MS (the first
# one when none is), "MS FRAMES TICKS".
counts_near()
{
    awk -v t="$1" '{ if ($1 <= t || !n) line = $0; n++ } END { print line }' "$COUNTS"
}

# rate_between T0 T1 COLUMN: counts of COLUMN (2 frames, 3 ticks) per
# second between the lines nearest two moments; 0 when no line came between
# them (a still screen presents nothing, and nothing is written).
rate_between()
{
    local a b
    [ -s "$COUNTS" ] || return 1
    a=$(counts_near "$1")
    b=$(counts_near "$2")
    awk -v a="$a" -v b="$b" -v c="$3" -v t0="$1" 'BEGIN {
        split(a, x, " "); split(b, y, " ");
        if (y[1] == x[1] && x[1] <= t0) { print "0.0"; exit 0 }
        if (y[1] <= x[1]) exit 1;
        printf "%.1f\n", (y[c] - x[c]) * 1000 / (y[1] - x[1]) }'
}

# measure_screen NAME SECONDS: while the screen stands, the game's share
# of one core (all its threads) and the X server's, the pictures a second
# that changed the screen, and the presents a second; and the share of the
# game's main thread alone.
measure_screen()
{
    local c0 m0 x0 c1 m1 x1 t0 t1 fps shown
    c0=$(cpu_ns "$GAME_PROC"); m0=$(main_cpu_ns "$GAME_PROC"); x0=$(cpu_ns "$XVFB_PID"); t0=$(now_ms)
    shown=$("${SCREEN_CHANGES:?SCREEN_CHANGES is not set}" fps "$2") || shown=
    c1=$(cpu_ns "$GAME_PROC"); m1=$(main_cpu_ns "$GAME_PROC"); x1=$(cpu_ns "$XVFB_PID"); t1=$(now_ms)
    sample "cpu_$1$SUFFIX" % "$(share "$((c1 - c0))" "$((t1 - t0))")"
    sample "main_cpu_$1$SUFFIX" % "$(share "$((m1 - m0))" "$((t1 - t0))")"
    sample "xcpu_$1$SUFFIX" % "$(share "$((x1 - x0))" "$((t1 - t0))")"
    [ -z "$shown" ] || sample "shown_$1$SUFFIX" fps "$shown"
    fps=$(rate_between "$t0" "$t1" 2) && sample "fps_$1$SUFFIX" fps "$fps"
}

# ------------------------------------------------------------ the screens

# Aims the screenshots at the 5x window and puts the pointer over it, so
# that it gets the keys.
use_window()
{
    local g
    # The window may stand at the screen's corner before it is shown in
    # the middle, where it stays.
    window_up() { g=$(window_geometry); [ "$g" = "1600 1000 160 40" ]; }
    wait_until 30 "the game's 1600 x 1000 window in the middle of the screen" window_up
    set -- $g
    SCREEN_X0=$3 SCREEN_Y0=$4 SCREEN_SCALE=5
    xdotool mousemove $(($3 + 800)) $(($4 + 500)) || fail "cannot move the pointer"
}

launch()
{
    if [ "$SCALE" = 1 ]; then
        start_x
    else
        start_x 1920x1080
        GAME_OPTIONS=--window
    fi
    make_workdir
    write_options 200 200
    rm -f "$COUNTS"
    T_LAUNCH=$(now_ms)
    start_game
    GAME_PROC=$(game_process)
    [ "$SCALE" = 1 ] || use_window
}

# The typewriter, or the menu after it when a loaded machine's screenshots
# were too slow to see the typing go by (PAST_TYPEWRITER is then 1, and
# there is nothing left to skip or to measure of it).
wait_typewriter()
{
    PAST_TYPEWRITER=0
    # The splash has colour all over; the menu is black right of its list.
    typing_or_after()
    {
        is_typewriter "$1" ||
            { is_menu "$1" && [ "$(count_other "$1" 200 60 100 100 "$BLACK")" -eq 0 ] && PAST_TYPEWRITER=1; }
    }
    shot_until 30 "the typewriter" "$(new_shot typing)" typing_or_after
    [ "$PAST_TYPEWRITER" = 0 ] || note "the typewriter went by unseen"
}

skip_to_menu()
{
    [ "$PAST_TYPEWRITER" = 1 ] && return 0
    press space
    shot_until 10 "the menu" "$(new_shot menu)" is_menu
}

back_to_menu() { shot_until 10 "the menu" "$(new_shot menu)" is_menu; }

start_match()
{
    menu_go 0
    MATCH_SHOT=$(new_shot match)
    shot_until 10 "the match" "$MATCH_SHOT" in_match
}

quit_match()
{
    press Escape
    shot_until 10 "the in-match quit prompt" "$(new_shot prompt)" is_match_prompt
    press y
    back_to_menu
}

# Launch to the first splash frame on the screen, and on to the menu with
# the typewriter cut short as soon as it shows.
time_startup()
{
    launch
    shot_until 30 "the splash" "$(new_shot splash)" not_black
    sample "startup_first_frame$SUFFIX" s "$(seconds_since "$T_LAUNCH")"
    wait_typewriter
    [ "$1" = 0 ] || [ "$PAST_TYPEWRITER" = 1 ] || measure_screen typewriter "$1"
    skip_to_menu
    sample "startup_to_menu$SUFFIX" s "$(seconds_since "$T_LAUNCH")"
}

run_startup()
{
    time_startup 0
    quit_from_menu
}

not_black() { ! all_black "$1"; }

seconds_since() { awk -v t="$1" -v n="$(now_ms)" 'BEGIN { printf "%.2f\n", (n - t) / 1000 }'; }

# The menu and what it leads to, each measured for SECONDS.
measure_menus()
{
    measure_screen menu "$1"
    menu_go 3
    shot_until 10 "the options page" "$(new_shot options)" is_options
    measure_screen options "$1"
    press Escape
    back_to_menu
    menu_go 4
    shot_until 10 "the quit prompt" "$(new_shot quit)" is_quit_prompt
    measure_screen quit_prompt "$1"
    press n
    back_to_menu
}

run_screens()
{
    launch
    wait_typewriter
    # The typing lasts 4.9 s; the window fits inside it.
    [ "$PAST_TYPEWRITER" = 1 ] || measure_screen typewriter 2.5
    skip_to_menu
    measure_menus "$WINDOW"
    quit_from_menu
}

# ------------------------------------------------------------ a match

# The sound goes through the plug layer to the file plugin, which pipes it
# to audio_clock; fragments of 441 samples (10 ms, the harness's set-up)
# make the mixer send sound in step with the wall clock, so what it fails
# to send shows.
setup_sound_clock()
{
    ARRIVALS="$HARNESS_TMP/arrivals"
    capture_sound_to "|exec ${AUDIO_CLOCK:?AUDIO_CLOCK is not set} record $ARRIVALS $HARNESS_TMP/sound.wav" raw
}

LOAD_PID=
start_load()
{
    stress-ng --cpu "${LOAD_WORKERS:-$(nproc)}" --timeout "$((SECONDS_OF_PLAY + 30))s" > /dev/null 2>&1 &
    LOAD_PID=$!
    at_exit stop_load
}

stop_load()
{
    [ -n "$LOAD_PID" ] || return 0
    kill "$LOAD_PID" 2>/dev/null
    wait "$LOAD_PID" 2>/dev/null
    LOAD_PID=
}

# The most common colour of a screenshot: in play, the tinted background.
main_colour()
{
    convert "$1" -depth 8 rgb:- | perl -e 'binmode STDIN; local $/; my $d = <STDIN>; my %n;
        $n{substr($d, $_ * 3, 3)}++ for 0 .. length($d) / 3 - 1;
        my ($c) = sort { $n{$b} <=> $n{$a} } keys %n; print join(" ", unpack("C3", $c)), "\n";'
}

# In the end sequence the tint is gone: the previous frame is blended in
# instead, and the background colour of play covers little of the screen.
tint_gone() { [ "$(count_colour "$1" 0 0 320 200 "$TINT")" -lt 6400 ]; }

# From the menu into play, past the two-second countdown; notes the
# colour of the tinted background.
enter_play()
{
    start_match
    sleep 2.5
    screenshot "$MATCH_SHOT"
    TINT=$(main_colour "$MATCH_SHOT")
}

# last_tick_line: the counts line of the latest tick, "MS FRAMES TICKS".
last_tick_line() { awk '$3 != t { line = $0; t = $3 } END { print line }' "$COUNTS"; }

# play_for SECONDS: lets the match run that long, or until it is over (a
# left-alone match is: the computer wins within a minute or so, and its
# end sequence follows). Sets PLAY_END to when the waiting stopped.
play_for()
{
    local until=$(($(now_ms) + $1 * 1000))
    while [ "$(now_ms)" -lt "$until" ]; do
        sleep 0.25
        set -- $(last_tick_line)
        awk -v t="$1" -v n="$(now_ms)" 'BEGIN { exit !(n - t > 1000) }' && break
    done
    PLAY_END=$(now_ms)
}

# tick_rate T0 T1: ticks a second from the first tick after T0 to the last
# one before T1, timed by the ticks' own lines, so that the ends of the
# window cost no accuracy.
tick_rate()
{
    awk -v a="$1" -v b="$2" '$3 != t { t = $3; if ($1 >= a && $1 <= b) { if (!n++) { t0 = $1; k0 = $3 } t1 = $1; k1 = $3 } }
        END { if (n < 2 || t1 <= t0) exit 1; printf "%.4f\n", (k1 - k0) * 1000 / (t1 - t0) }' "$COUNTS"
}

# measure_play TAG SECONDS: ticks and sound over SECONDS of play (less if
# the match ends before), and for the quiet match also its frame rate,
# processor share and peak memory.
measure_play()
{
    local tag=$1 c0 t0 t1 rate judged share fps
    c0=$(cpu_ns "$GAME_PROC"); t0=$(now_ms)
    play_for "$2"
    t1=$PLAY_END; share=$(share "$(($(cpu_ns "$GAME_PROC") - c0))" "$((t1 - t0))")
    rate=$(tick_rate "$t0" "$t1") && {
        sample "ticks_60s_$tag" ticks "$(awk -v r="$rate" 'BEGIN { printf "%.1f\n", r * 60 }')"
        sample "play_seconds_$tag" s "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", (b - a) / 1000 }')"
    }
    # The sound up to the match's last tick: the music stops after it.
    set -- $(last_tick_line)
    [ "${1%.*}" -lt "$t1" ] && t1=${1%.*}
    judged=$("$AUDIO_CLOCK" judge "$ARRIVALS" "$t0" "$t1") && {
        set -- $judged
        sample "sound_produced_$tag" % "$1"
        sample "sound_stalls_$tag" stalls "$2"
        sample "sound_longest_stall_$tag" ms "$3"
    }
    [ "$tag" = quiet ] || return 0
    sample cpu_match % "$share"
    fps=$(rate_between "$t0" "$t1" 2) && sample fps_match fps "$fps"
    sample_peak_memory
}

sample_peak_memory()
{
    sample "peak_memory$SUFFIX" MB "$(awk '/^VmHWM/ { printf "%.1f\n", $2 / 1024 }' "/proc/$GAME_PROC/status")"
}

# measure_latency SAMPLES: a key's way to the screen in play: W and S in
# turn, each timed from the press to the first picture in which the left
# paddle moved; the shortest, the median and the longest.
measure_latency()
{
    local out="$HARNESS_TMP/latency" paddle="$HARNESS_TMP/paddle.ppm"
    convert "$(asset_file 2)" -depth 8 "$paddle" || fail "cannot convert the paddle"
    "$SCREEN_CHANGES" latency "$1" "$SCREEN_X0" "$SCREEN_Y0" "$SCREEN_SCALE" w s "$paddle" > "$out" \
        || note "fewer than $1 key presses moved the paddle"
    [ -s "$out" ] || return 0
    set -- $(sort -n "$out" | awk '{ v[NR] = $1 } END { print v[1], v[int((NR + 1) / 2)], v[NR] }')
    sample "latency_min$SUFFIX" ms "$1"
    sample "latency_median$SUFFIX" ms "$2"
    sample "latency_max$SUFFIX" ms "$3"
}

# The end sequence: the tint gone from a picture that is not the menu's.
in_end_sequence() { tint_gone "$1" && ! is_menu "$1" && ! all_black "$1"; }

# The 5x match, with its sound: the screens of play and of the end
# sequence, the peak memory; then in a second match a key's way to the
# screen.
run_match_scaled()
{
    setup_sound_clock
    launch
    wait_typewriter
    skip_to_menu
    enter_play
    measure_screen match "$WINDOW"
    sample_peak_memory
    shot_until "$MATCH_LIMIT" "the end sequence" "$(new_shot end)" in_end_sequence
    sleep 1
    measure_screen end_sequence "$WINDOW"
    back_to_menu
    enter_play
    measure_latency "$1"
    quit_match
    quit_from_menu
}

# measure_loaded_play SECONDS: the same with every core busy; the load
# starts a second early, so that it is in full swing.
measure_loaded_play()
{
    start_load
    sleep 1
    measure_play loaded "$1"
    stop_load
}

to_play_with_sound()
{
    setup_sound_clock
    launch
    wait_typewriter
    skip_to_menu
    enter_play
}

# A left-alone match always ends by itself, end sequence and all.
end_of_match() { shot_until "$MATCH_LIMIT" "the menu after the match" "$(new_shot menu)" is_menu; }

run_match()
{
    to_play_with_sound
    sleep 1
    measure_play quiet "$SECONDS_OF_PLAY"
    end_of_match
    quit_from_menu
}

run_match_loaded()
{
    to_play_with_sound
    measure_loaded_play "$SECONDS_OF_PLAY"
    end_of_match
    quit_from_menu
}

run_end()
{
    launch
    wait_typewriter
    skip_to_menu
    enter_play
    measure_end_sequence
    quit_from_menu
}

run_quick_scaled()
{
    setup_sound_clock
    time_startup 0
    measure_menus 0.5
    enter_play
    measure_screen match 0.5
    sample_peak_memory
    measure_latency 4
    quit_match
    quit_from_menu
}

run_quick()
{
    [ "$SCALE" = 1 ] || { run_quick_scaled; return; }
    setup_sound_clock
    time_startup 0
    measure_menus 0.5
    enter_play
    measure_play quiet 2
    measure_loaded_play 2
    quit_match
    quit_from_menu
}

# crossing_x SHOT.ppm: where the end sequence's crossing sprite stands in
# the screenshot (it moves one pixel a tick from x = -50), or nothing.
crossing_x()
{
    local n at
    for n in 28 29 30 31 32; do
        at=$(find_sprite "$1" "$(sprite_ppm "$n")" -50 100 370 100)
        [ -n "$at" ] && { echo "${at%% *}"; return 0; }
    done
}

# tick_time N: when tick N ran.
tick_time() { awk -v n="$1" '$3 >= n { print $1; exit }' "$COUNTS"; }

# Waits for the computer's win, then measures the end sequence: where the
# crossing sprite stands on a screenshot tells how many of its ticks had
# run by then, the counts tell when they ran and when the last one did.
measure_end_sequence()
{
    local shot t0 x now_tick first last
    shot_until "$MATCH_LIMIT" "the end sequence" "$(new_shot end)" tint_gone
    sleep 1.5
    shot="$HARNESS_TMP/crossing.ppm"
    # The picture on the screen is never newer than the tick that ran
    # last before the screenshot began.
    t0=$(now_ms); screenshot "$shot"
    x=$(crossing_x "$shot")
    set -- $(counts_near "$t0")
    now_tick=$3
    measure_screen end_sequence "$WINDOW"
    back_to_menu
    set -- $(awk '$3 != t { line = $0; t = $3 } END { print line }' "$COUNTS")
    last=$3
    if [ -z "$x" ]; then
        note "no crossing sprite found; the end sequence is not timed"
        return 0
    fi
    first=$((now_tick - (x + 50)))
    sample end_sequence_ticks ticks "$((last - first))"
    sample end_sequence_length s "$(awk -v a="$(tick_time "$first")" -v b="$(tick_time "$last")" \
        'BEGIN { printf "%.3f\n", (b - a) / 1000 }')"
}

# A desktop on which a 5x window fits.
run_present()
{
    start_x 1920x1080
    "${PRESENT_BENCH:?PRESENT_BENCH is not set}" "$1" >> "$SAMPLES" || fail "present_bench failed"
}

case "$kind" in
startup) run_startup ;;
screens) run_screens ;;
match) if [ "$SCALE" = 1 ]; then run_match; else run_match_scaled 30; fi ;;
match-loaded) run_match_loaded ;;
end) run_end ;;
present) run_present "${3:-10}" ;;
quick) run_quick ;;
*) fail "unknown run: $kind" ;;
esac
