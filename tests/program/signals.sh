# One signal (TERM, INT, HUP or QUIT, the argument) sent to the real game, with
# sound, on each kind of screen: start-up and the splash, the typewriter,
# the menu, the options page with a volume changed, the controls page
# fading in, the quit prompt, a match, a match's prompt, and the fade after
# it. Each time the game ends by itself within 10 s with status 128 + the
# signal's number (not killed by it, no core), says nothing, and leaves
# the options file as it was and nothing else behind but, from a match,
# its replay: the ticks played, marked as interrupted (or left, when it was
# left at the prompt before the signal).
#   signals.sh TERM|INT|HUP|QUIT
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/tour_lib.sh"

SIG=${1:?which signal}
SIGNUM=$(kill -l "$SIG") || fail "no signal $SIG"
ulimit -c unlimited
END_FILE="$HARNESS_TMP/end"

# The game under wait_status, which writes down how it ended.
start_watched_game()
{
    rm -f "$END_FILE"
    start_game "${WAIT_STATUS:?WAIT_STATUS is not set}" "$END_FILE" "$ZELBRIK_BIN" --fullscreen
}

# expect_clean_end WHERE [ENDING]: sends the signal to the game and checks
# its end; ENDING: the replay kept, as --check-replay names its ending.
expect_clean_end()
{
    local files=options.zb check
    kill -s "$SIG" "$(game_process)" || fail "could not signal the game $1"
    wait_game 10
    [ -f "$END_FILE" ] || fail "no record of how the game ended $1"
    expect_eq "how SIG$SIG ended the game $1" "exit $((128 + SIGNUM))" "$(cat "$END_FILE")"
    expect_file_text "console output, SIG$SIG $1" "$GAME_OUT" "$STARTUP_LINES"
    expect_file_text "error output, SIG$SIG $1" "$GAME_ERR" ""
    expect_eq "options file after SIG$SIG $1" "64 00 00 00 1e 00 00 00" "$(options_file_bytes)"
    if [ -n "${2:-}" ]; then
        files=$'last-match.zbr\noptions.zb'
        check=$("$ZELBRIK_BIN" --check-replay "$WORKDIR/last-match.zbr") \
            || fail "the replay kept after SIG$SIG $1 does not check: $check"
        [[ $check == "ok: "*", $2, lives "* ]] || fail "the replay kept after SIG$SIG $1: $check"
    fi
    expect_eq "files left after SIG$SIG $1" "$files" "$(ls -A "$WORKDIR")"
}

# Each case: a new work directory with volumes 100 and 30, and the game
# taken to the screen (a function of this file or of tour_lib.sh).
at_start_up()
{
    start_watched_game
    wait_until 20 "the graphics mode" grep -q '^Init: GFX$' "$GAME_OUT"
}
at_typewriter()
{
    start_watched_game
    tour_until 30 "the typewriter" is_typewriter
}
at_menu() { start_watched_game_to_menu; }
at_options() { start_watched_game_to_menu; tour_options; tour_press Left; }
at_controls_fade() { start_watched_game_to_menu; menu_go 2; }
at_quit_prompt() { start_watched_game_to_menu; tour_quit_prompt; }
at_match() { start_watched_game_to_menu; tour_match 1; sleep 1; }
at_match_prompt() { start_watched_game_to_menu; tour_match 2; tour_match_prompt; }
at_match_fade() { start_watched_game_to_menu; tour_match 1; tour_match_prompt; tour_press y; }

start_watched_game_to_menu() { start_watched_game; skip_intro; }

# Sound into ALSA's null device: the mixer and the music thread run.
harness_sound_config 'pcm.!default { type plug slave.pcm "null" }
ctl.!default { type hw card 9 }'
start_x
# Each case: the screen, and the ending of the replay the signal leaves.
while read -r where ending; do
    note "SIG$SIG at the ${where/_/ }"
    make_workdir
    write_options 100 30
    "at_$where"
    expect_clean_end "at the ${where/_/ }" "$ending"
done <<'EOF'
start_up
typewriter
menu
options
controls_fade
quit_prompt
match interrupted
match_prompt interrupted
match_fade left by the prompt
EOF
