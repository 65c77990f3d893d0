# The typewriter intro left to finish sounds one typing click per step, 147
# in all, 30 a second, heard in the captured sound: every step gets an
# effect slot however the library hands out its voices (slots that lost
# track of their voice dropped every fourth click). On a busy machine the
# mixer can fall so far behind that three clicks still wait to be played
# when the next step comes, and the three-copies rule then drops that one:
# a few may go, and where three clicks started at once the count is left
# alone. Wherever the mixer keeps up, though, every step is heard, alone
# or together with the next where the game makes up a late tick, so a long
# run of clicks heard in full, never falling more than two steps behind one
# a step, must be found however busy the machine: a click dropped every few
# steps cuts every run short.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"

INTRO_STEPS=147
STEP_SECONDS=$(awk 'BEGIN { print 1 / 30 }')
MAY_DROP=20
# Clicks in a run heard in full, somewhere in the intro: a second of it.
LEAST_RUN=30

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

read -r clicks bursts most run <<< "$("$WAV_PROBE" "$AUDIO_WAV" clicks 0 "$(awk -v t="$t_menu" 'BEGIN { print t / 1000 }')" "$STEP_SECONDS")" ||
    fail "wav_probe could not count the clicks"
note "$clicks typing clicks in $bursts bursts, at most $most at once, $run in the longest run heard in full"
[ "$clicks" -le "$INTRO_STEPS" ] || fail "$clicks typing clicks in the intro, more than its $INTRO_STEPS steps"
[ "$run" -ge "$LEAST_RUN" ] || fail "at most $run typing clicks in a run heard in full, not $LEAST_RUN: steps go unheard"
# Three clicks started at once: the mixer had fallen a tick and more behind,
# and the count says more about the machine than about the game.
if [ "$most" -ge 3 ]; then
    note "the mixer fell behind the intro; its clicks are not counted"
else
    [ "$clicks" -ge $((INTRO_STEPS - MAY_DROP)) ] || fail "$clicks typing clicks in the intro, not $INTRO_STEPS"
fi
