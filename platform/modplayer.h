// The music player: a tracker module from the datafile, played in a loop in
// the background at a settable volume. Built on DUMB's Allegro glue.
#ifndef ZELBRIK_MODPLAYER_H
#define ZELBRIK_MODPLAYER_H

#include <aldumb.h>

// Loader settings kept for the game's set-up code. DUMB reads the module
// from the datafile in one way only, so they change nothing here.
extern int fast_loading;
extern int enable_m15;

// Makes the datafile loader read "MOD " objects as modules (so it must run
// before the datafile is loaded) and starts the thread that keeps the music
// going. The channel count is the old player's voice budget; DUMB mixes the
// whole module into one stream voice. Returns 0.
int install_mod(int channels);

// The same for a caller that makes the sound itself, at its own pace
// (a video made faster than real time): no thread; the caller calls
// poll_mod before each piece of sound it takes from the mixer.
int install_mod_unpolled(void);
void poll_mod(void);

// Starts module from its beginning; with loop non-zero it starts over each
// time it ends, until stopped. Any music already playing is stopped first.
void play_mod(DUH *module, int loop);

// Silences the music; the player stays ready for the next play_mod.
void stop_mod(void);

// Overall music volume, 0 to 255 (values outside are clamped). Applies at
// once to the sounding music and to music started later.
void set_mod_volume(int volume);

// The volume the player is using now, 0.0 to 1.0: that of the sounding
// music when there is any, otherwise the one the next music will start at.
float get_mod_volume(void);

// 1 while a module is sounding.
int mod_is_playing(void);

// Tells whether size bytes of module data are a module the player reads:
// NULL when they are, otherwise why not ("is cut short", ...), to follow
// the object's number in a message. The data is read here as it will be
// when the datafile is loaded, so that the loader never meets a module it
// rejects.
const char *check_mod(const unsigned char *data, long size);

// Stops the music and the polling thread. Must run before allegro_exit:
// the thread may not touch Allegro once it is shut down. Safe to call when
// install_mod never ran, and more than once.
void remove_mod(void);

#endif
