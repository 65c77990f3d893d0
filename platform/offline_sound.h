// Sound made without a sound card, as fast as the caller wants it:
// Allegro's own mixer behind a driver of ours, so that play_sample and the
// voices behave as they do live, and the caller takes the mixed sound.
#ifndef ZELBRIK_OFFLINE_SOUND_H
#define ZELBRIK_OFFLINE_SOUND_H

// Stereo, 16-bit, at the live mixer's rate. The mixer makes its sound in
// pieces of OFFLINE_PIECE frames: a thirtieth of a second (a tick) and a
// seventieth (a 70 Hz frame) are whole numbers of pieces, so that a sound
// started at either starts on its very sample.
enum { OFFLINE_FREQ = 44100, OFFLINE_PIECE = 210 };

// Installs the offline driver with the voices reserved beforehand
// (reserve_voices). Allegro must have been started by
// start_headless_allegro (headless.h): the driver needs no timers. Returns 0, or -1 with allegro_error set.
int install_offline_sound(void);

// The next OFFLINE_PIECE frames of the mix, left and right interleaved.
void mix_offline_piece(short *out);

#endif
