#!/usr/bin/env bash
# Runs the real-driver effect tests (the program given) on a private X
# display with Allegro's ALSA driver writing into a capture file.
. "$(dirname "$0")/../program/harness.sh"
start_x
setup_audio_capture
"$@" || fail "the effect tests failed"
