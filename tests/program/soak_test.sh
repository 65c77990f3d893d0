# A long run of the real game with sound: one-player matches played to
# their end back to back, then random keys on every screen (the menu, the
# options page, the controls page, the quit prompt, matches of both kinds
# and their prompt), then Quit: status 0, the credits, and memory at the
# end within 1 MB of what it was after the first match.
#
# The short run of the test suite plays 2 matches and 20 s of keys; the
# long one is
#   SOAK_MATCHES=20 SOAK_KEY_SECONDS=180 ctest --test-dir build -R soak --output-on-failure
# SOAK_SEED repeats a run's keys (each run prints its seed).
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/tour_lib.sh"

MATCHES=${SOAK_MATCHES:-2}
KEY_SECONDS=${SOAK_KEY_SECONDS:-20}
SEED=${SOAK_SEED:-$(( $(date +%s) % 32768 ))}
RANDOM=$SEED
note "$MATCHES matches, $KEY_SECONDS s of random keys, seed $SEED"

# Every key the game reads but Y, which would end the run at the menu's
# quit prompt, and a few it ignores. No Ctrl or Alt: Ctrl+Alt+End is
# Allegro's emergency exit.
KEYS=(Up Down Left Right Return Escape w s a n space Tab x 1 F1 BackSpace)

# seconds MS: MS milliseconds as seconds for sleep.
seconds() { printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }

# storm SECONDS: random keys: mostly short presses, some held past the
# keyboard's repeat delay, some two at once, with random gaps.
storm()
{
    local end=$(( $(now_ms) + $1 * 1000 )) k j r
    while [ "$(now_ms)" -lt "$end" ]; do
        k=${KEYS[RANDOM % ${#KEYS[@]}]}
        j=${KEYS[RANDOM % ${#KEYS[@]}]}
        r=$((RANDOM % 100))
        if [ "$r" -lt 10 ]; then
            xdotool keydown "$k" keydown "$j" sleep "$(seconds $((50 + RANDOM % 250)))" keyup "$j" keyup "$k"
        elif [ "$r" -lt 20 ]; then
            xdotool keydown "$k" sleep "$(seconds $((700 + RANDOM % 900)))" keyup "$k"
        else
            xdotool keydown "$k" sleep "$(seconds $((20 + RANDOM % 180)))" keyup "$k"
        fi || fail "xdotool could not send keys"
        sleep "$(seconds $((RANDOM % 120)))"
    done
}

back_in_menu() { game_running || fail "the game ended during match $m"; is_menu "$1"; }

# Sound runs into ALSA's null device: the mixer and the music work as
# with a card, and nothing piles up on disk in a long run.
harness_sound_config 'pcm.!default { type plug slave.pcm "null" }
ctl.!default { type hw card 9 }'

start_x
make_workdir
# The harness stops a game after 5 minutes; the long run takes longer.
GAME_TIME_LIMIT=3500
tour_start

note "one-player matches left to the computer"
for ((m = 1; m <= MATCHES; m++)); do
    t=$(now_ms)
    tour_match 1
    # A few shots and moves once the countdown is over; then it plays out.
    sleep 2.5
    for k in a w s a; do tour_press "$k"; done
    # A game that ends or dies on the way fails at once, not after the limit.
    tour_until 480 "the end of match $m" back_in_menu
    took=$(( $(now_ms) - t ))
    # An end sequence alone lasts 421 ticks, 14 s.
    [ "$took" -ge 15000 ] || fail "match $m was over after $took ms"
    wait_for_stable_screen 5 "$TOUR_SHOT"
    rss=$(game_rss_kb)
    [ "$m" -eq 1 ] && rss_first=$rss
    note "match $m: $((took / 1000)) s, memory $rss kB"
done

note "random keys on every screen"
SCREENS=(menu options controls quit_prompt match1 match2 match_prompt)
slice=$(( KEY_SECONDS / ${#SCREENS[@]} + 1 ))
for s in "${SCREENS[@]}"; do
    tour_to_menu
    case $s in
    menu) ;;
    options) tour_options ;;
    controls) tour_controls ;;
    quit_prompt) tour_quit_prompt ;;
    match1) tour_match 1 ;;
    match2) tour_match 2 ;;
    match_prompt) tour_match 2; tour_match_prompt ;;
    esac
    game_running || fail "the game ended during the keys on the $s screen"
    note "keys on the $s screen"
    storm "$slice"
done
game_running || fail "the game ended during the random keys"
tour_to_menu
wait_for_stable_screen 5 "$TOUR_SHOT"
rss_end=$(game_rss_kb)
note "memory after the first match $rss_first kB, at the end $rss_end kB"

tour_quit
expect_eq "exit status" 0 "$GAME_STATUS"
expect_file_text "console output" "$GAME_OUT" "$STARTUP_LINES$CREDITS"
expect_file_text "error output" "$GAME_ERR" ""
# Under AddressSanitizer freed memory is held back in quarantine, so the
# resident size grows by design.
if [ -z "${ZELBRIK_SANITIZE:-}" ]; then
    [ $((rss_end - rss_first)) -le 1024 ] ||
        fail "memory grew from $rss_first kB after the first match to $rss_end kB"
fi
