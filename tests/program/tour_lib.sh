# Taking the real game to each of its screens with real keys, and back to
# the menu from wherever it is, for the tests that need it on every screen
# (valgrind, the soak, signals). Source it after harness.sh and
# screens_lib.sh.
#
# TOUR_SLOW multiplies every time limit (a game under valgrind is several
# times slower); keys are held TOUR_HOLD ms, long enough for a slow frame
# to see them. A key that must take the game somewhere is pressed again
# until the screen shows it did (press_until_acted): on a busy machine a
# press can come and go while the game is not looking.
TOUR_SLOW=${TOUR_SLOW:-1}
TOUR_HOLD=${TOUR_HOLD:-100}
PRESS_MS=$TOUR_HOLD
MENU_ACTS=$((10 * TOUR_SLOW))

TOUR_CONTROLS_REF="$HARNESS_TMP/controls-ref.png"
convert "$ZELBRIK_ASSET_DIR/controls.pcx" "$TOUR_CONTROLS_REF" || fail "cannot convert the controls picture"

tour_press() { press "$1" "$TOUR_HOLD"; }

# tour_until SECONDS WHAT TEST...: screenshots into $TOUR_SHOT until TEST
# holds, the limit scaled.
tour_until()
{
    local limit=$(($1 * TOUR_SLOW)) what=$2
    shift 2
    TOUR_SHOT=$(new_shot tour)
    shot_until "$limit" "$what" "$TOUR_SHOT" "$@"
}

is_controls() { pixels_equal "$TOUR_CONTROLS_REF" "$1"; }

# tour_start [PROGRAM ARGS...]: starts the game and cuts the typewriter
# short; ends in the menu.
tour_start()
{
    start_game "$@"
    skip_intro
}

# tour_go ROW: menu_go, under the name the tours first had for it.
tour_go() { menu_go "$@"; }

# shows TEST: a screenshot now passes TEST (for press_until_acted).
shows() { local shot; shot=$(new_shot look); screenshot "$shot"; "$1" "$shot"; }
shows_menu() { shows is_menu; }
shows_match_prompt() { shows is_match_prompt; }
prompt_gone() { ! shows is_match_prompt; }

tour_options() { menu_go 3; tour_until 10 "the options page" is_options; }
tour_controls() { menu_go 2; tour_until 10 "the controls page" is_controls; }
tour_quit_prompt() { menu_go 4; tour_until 10 "the quit prompt" is_quit_prompt; }
# tour_match PLAYERS: a one- or two-player match from the menu.
tour_match() { menu_go $(($1 - 1)); tour_until 10 "the match" in_match; }
# tour_match_prompt: Escape in a match, until its prompt shows.
tour_match_prompt() { press_until_acted Escape shows_match_prompt; }

# tour_to_menu: from any screen after the intro, the keys that lead back
# to the menu: N closes the menu's quit prompt, any key the controls page,
# Escape leaves the options page and opens a match's prompt, where Y ends
# the match. Each key is followed by a wait for what it leads to, so that
# no key lands in a fade and acts on the screen after it (Escape in the
# menu starts a match).
tour_to_menu()
{
    local deadline=$(( $(now_ms) + 60000 * TOUR_SLOW )) shot
    shot=$(new_shot back)
    while :; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "could not find the way back to the menu"
        screenshot "$shot"
        if is_menu "$shot"; then
            wait_for_stable_screen $((5 * TOUR_SLOW)) "$shot"
            is_menu "$shot" && return 0
        elif is_quit_prompt "$shot"; then
            press_until_acted n shows_menu
        elif is_match_prompt "$shot"; then
            press_until_acted y shows_menu
        elif is_controls "$shot"; then
            press_until_acted space shows_menu
        elif is_options "$shot"; then
            press_until_acted Escape shows_menu
        elif ! all_black "$shot"; then
            # A match: its prompt, and Y there. (In the end sequence the
            # crossing sprite can stand beside the prompt, which is then
            # not told apart; Y does nothing anywhere else.) Or the
            # controls page fading in, which forgets keys pressed before
            # it is shown.
            tour_press Escape
            sleep 0.5
            tour_press y
            sleep 0.5
        fi
        sleep 0.2
    done
}

# tour_quit: Quit and Y from the menu; waits for the game to end.
tour_quit()
{
    tour_quit_prompt
    press_until_acted y game_ended
    wait_game $((20 * TOUR_SLOW))
}
game_ended() { ! game_running; }

# game_rss_kb: the game's resident memory now, in kB.
game_rss_kb()
{
    awk '/^VmRSS:/ { print $2 }' "/proc/$(game_process)/status"
}
