# Setup's Sound and Replays pages as a player drives them with the keys.
# Sound: a step of a volume is written to options.zb at once (still its 8
# bytes), and the effects row plays a test sound, heard in the capture.
# Replays: three matches in replays/ are listed; one is kept for good
# (renamed), one deleted, and one watched in the theatre, which Escape
# leaves for the page again.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/netns_lib.sh"
. "$here/setup_lib.sh"

start_x
make_workdir
setup_audio_capture
write_options 100 200
mkdir "$WORKDIR/replays"
for stamp in 100000:two-player 110000:one-player-lost 120000:left-by-prompt; do
    cp "$here/../replays/${stamp#*:}.zbr" "$WORKDIR/replays/match-2026-12-01-${stamp%%:*}.zbr"
done
GAME_OPTIONS="--setup --fullscreen"
start_game
shot_until 30 "the setup's main page" "$shot" is_setup_main

# ---------------------------------------------------------------- sound

# Sound is three rows above Start Zelbrik.
open_page 3
wait_until 10 "the sound device to be open" test -s "$AUDIO_WAV"
quiet_to=$(wav_seconds "$AUDIO_WAV")
read -r l r <<< "$(wav_rms "$AUDIO_WAV" 0 "$quiet_to")"
[ "$l" -lt 50 ] && [ "$r" -lt 50 ] || fail "setup is not quiet before the test sound: $l $r"
# Enter on the effects row: one step up, and the test sound.
press_for_change Return
expect_eq "options.zb after the effects step" "69 00 00 00 c8 00 00 00" "$(options_file_bytes)"
heard()
{
    local to
    to=$(wav_seconds "$AUDIO_WAV")
    read -r l r <<< "$(wav_rms "$AUDIO_WAV" "$quiet_to" "$to")"
    [ "$l" -gt 300 ] && [ "$r" -gt 300 ]
}
wait_until 10 "the test sound" heard
# Left on the music row: one step down.
press_for_change Down
press_for_change Left
expect_eq "options.zb after the music step" "69 00 00 00 c3 00 00 00" "$(options_file_bytes)"
press_for_change Escape
shot_until 10 "the setup's main page" "$shot" is_setup_main

# ---------------------------------------------------------------- replays

# replays_left: the names in replays/, in order.
replays_left() { ls "$WORKDIR/replays" | tr '\n' ' '; }
# Replays is the row below Sound, where the cursor came back to: the
# three matches, then Back.
press_for_change Down
press_for_change Return
shot_until 10 "the Replays page" "$shot" is_setup_page
expect_eq "the last row of the list" 3 "$(last_row "$shot")"
# The newest match, the first row, kept for good: Enter, Keep for good.
press_for_change Return
press_for_change Down
press_for_change Return
expect_eq "replays/ after keep for good" \
    "kept-2026-12-01-120000.zbr match-2026-12-01-100000.zbr match-2026-12-01-110000.zbr " "$(replays_left)"
# The list again, the cursor on its first row: the second deleted.
screenshot "$shot"
expect_eq "the last row of the list after keeping" 3 "$(last_row "$shot")"
press_for_change Down
press_for_change Return
press_for_change Down
press_for_change Down
press_for_change Return
expect_eq "replays/ after delete" "kept-2026-12-01-120000.zbr match-2026-12-01-100000.zbr " "$(replays_left)"
screenshot "$shot"
expect_eq "the last row of the list after deleting" 2 "$(last_row "$shot")"
# The oldest, now second, where the cursor stays, watched: the theatre
# shows its match, and Escape comes back to the page.
press_for_change Return
press Return
play_shot="$HARNESS_TMP/play.ppm"
watching() { screenshot "$play_shot"; match_shown "$play_shot"; }
wait_until 30 "the theatre" watching
press Escape
shot_until 30 "the Replays page again" "$shot" is_setup_page
expect_eq "the last row of the list after watching" 2 "$(last_row "$shot")"
press_for_change Escape
shot_until 10 "the setup's main page" "$shot" is_setup_main
press Escape
wait_game 30
expect_eq "exit status" 0 "$GAME_STATUS"
