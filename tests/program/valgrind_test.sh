# A play-through of the real game under valgrind's memcheck, with sound:
# the intro, the options page with both volumes changed, the controls page,
# the quit prompt answered N, a two-player match with every key and its
# prompt, a one-player match played out to the computer's win, and Quit.
# No invalid read or write anywhere, no use of undefined values, and no
# memory definitely lost, apart from the library leak in valgrind.supp.
# A sanitizer build cannot run under valgrind: it has no such test.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
TOUR_SLOW=6
TOUR_HOLD=250
. "$here/tour_lib.sh"

LOG="$HARNESS_TMP/valgrind.log"

start_x
make_workdir
# The bare program with the datafile beside it: the appended copy is
# found through /proc/self/exe, which under valgrind is valgrind itself.
cp "$ZELBRIK_DATAFILE" "$WORKDIR/zelbrik.dat"
setup_audio_capture "$WORKDIR/audio.wav"
# The game's own limit on a hanging run, scaled like everything else.
# Valgrind runs one thread at a time; without fair scheduling the busy
# main loop starves Allegro's keyboard thread and keys go unseen.
GAME_TIME_LIMIT=1200
tour_start valgrind --fair-sched=yes --log-file="$LOG" --error-exitcode=99 --leak-check=full \
    --show-leak-kinds=definite --errors-for-leak-kinds=definite --num-callers=40 \
    --suppressions="$here/../sanitizer/valgrind.supp" "$ZELBRIK_BARE_BIN" --fullscreen

note "options: both volumes down and up again, then Escape"
tour_options
for k in Left Right Down Left Right; do
    tour_press "$k"
    sleep 0.2
done
press_until_acted Escape shows_menu

note "the controls page, the quit prompt with N"
tour_controls
press_until_acted space shows_menu
tour_quit_prompt
press_until_acted n shows_menu

note "a two-player match with every key, its prompt with N, then Y"
tour_match 2
# Past the countdown, so that the keys move paddles and fire rockets.
sleep 3
for k in w s a Up Down Return w a Return; do
    tour_press "$k"
    sleep 0.2
done
tour_match_prompt
press_until_acted n prompt_gone
sleep 1
tour_match_prompt
press_until_acted y shows_menu

note "a one-player match left to the computer, its end sequence included"
tour_match 1
tour_until 120 "the menu after the computer's win" is_menu

tour_quit
if [ "$GAME_STATUS" != 0 ]; then
    grep -E '^==[0-9]+== (Invalid|Conditional|Use of|Syscall|[0-9,]+ .*definitely|ERROR SUMMARY)' "$LOG" >&2
    fail "valgrind found errors (exit status $GAME_STATUS); the whole report is in $LOG"
fi
expect_file_text "console output" "$GAME_OUT" "$STARTUP_LINES$CREDITS"
expect_file_text "error output" "$GAME_ERR" ""
grep -q 'ERROR SUMMARY: 0 errors' "$LOG" || fail "valgrind's summary is not clean: $(grep 'ERROR SUMMARY' "$LOG")"
