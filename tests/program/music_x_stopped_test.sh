# The music does not wait for the X server: with the server stopped for a
# while in the middle of a match (as a busy machine may keep it waiting),
# the sound goes on being mixed and the music goes on playing.
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"

# How long the X server stands still, and the share of that time the
# mixer must fill with sound all the same.
STOP_S=2
LEAST_SHARE=60

start_x
start_recorded_match 0 200
sleep 2

wav_bytes() { stat -c %s "$AUDIO_WAV"; }

at_exit "kill -CONT $XVFB_PID"
t0=$(now_ms); b0=$(wav_bytes)
kill -STOP "$XVFB_PID"
sleep "$STOP_S"
t1=$(now_ms); b1=$(wav_bytes)
kill -CONT "$XVFB_PID"

# The recording is 44100 frames of 4 bytes a second.
made_ms=$(( (b1 - b0) * 1000 / (44100 * 4) ))
share=$(( made_ms * 100 / (t1 - t0) ))
note "with the X server stopped for $((t1 - t0)) ms, $made_ms ms of sound were made"
[ "$share" -ge "$LEAST_SHARE" ] ||
    fail "the sound stopped with the X server: $made_ms ms of sound in $((t1 - t0)) ms"

# What was made then is the music, with no gap: every 50 ms of it is loud.
from=$(awk -v b="$b0" 'BEGIN { printf "%.3f", (b - 44) / 176400 }')
to=$(awk -v b="$b1" 'BEGIN { printf "%.3f", (b - 44) / 176400 - 0.05 }')
quiet=$(wav_windows "$AUDIO_WAV" "$from" "$to" 0.05 | awk '{ m = $2 > $3 ? $2 : $3; if (!n++ || m < q) q = m } END { print q + 0 }')
awk -v q="$quiet" -v l="$LOUD" 'BEGIN { exit !(q > l) }' ||
    fail "the music had a gap while the X server stood still (quietest 50 ms: $quiet)"

press Escape
shot_until 10 "the in-match quit prompt" "$(new_shot prompt)" is_match_prompt
press y
shot_until 10 "the menu after the match" "$(new_shot menu)" is_menu
end_recorded_game
