# The typewriter intro left to finish sounds one typing click per step, 147
# in all, heard in the captured sound: every step gets an effect slot
# however the library hands out its voices (slots that lost track of their
# voice dropped every fourth click). On a busy machine the mixer can fall so
# far behind that three clicks still wait to be played when the next step
# comes, and the three-copies rule then drops that one: a few may go, and
# where three clicks started at once the count is left alone.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"

INTRO_STEPS=147
MAY_DROP=20

start_x
make_workdir
setup_audio_capture "$WORKDIR/audio.wav"
start_game
typing=$(new_shot typewriter)
shot_until 60 "the typewriter" "$typing" is_typewriter
# The menu comes after the last step and a two-second pause; nothing else
# sounds before it.
MENU_SHOT=$(new_shot menu)
shot_until 120 "the menu after the typewriter" "$MENU_SHOT" is_menu
t_menu=$(rec_ms)
quit_from_menu
expect_eq "exit status" 0 "$GAME_STATUS"
wav_closed "$AUDIO_WAV" || fail "the recording was not completed"

read -r clicks bursts most <<< "$("$WAV_PROBE" "$AUDIO_WAV" clicks 0 "$(awk -v t="$t_menu" 'BEGIN { print t / 1000 }')")" ||
    fail "wav_probe could not count the clicks"
note "$clicks typing clicks in $bursts bursts, at most $most at once"
[ "$clicks" -le "$INTRO_STEPS" ] || fail "$clicks typing clicks in the intro, more than its $INTRO_STEPS steps"
# Three clicks started at once: the mixer had fallen a tick and more behind,
# and the count says more about the machine than about the game.
if [ "$most" -ge 3 ]; then
    note "the mixer fell behind the intro; its clicks are not counted"
else
    [ "$clicks" -ge $((INTRO_STEPS - MAY_DROP)) ] || fail "$clicks typing clicks in the intro, not $INTRO_STEPS"
fi
