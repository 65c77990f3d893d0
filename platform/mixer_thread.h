// The sound mixer on a thread of its own, and short time slices for the
// threads that keep the sound going.
#ifndef ZELBRIK_MIXER_THREAD_H
#define ZELBRIK_MIXER_THREAD_H

// Call after allegro_init and before install_sound: the sound driver that
// install_sound starts then mixes on a thread of its own instead of on
// Allegro's background thread, whose every turn first waits for the X
// server. Does nothing where Allegro has no background thread to replace,
// and when called again. The thread ends with Allegro's shut-down.
void run_mixer_apart(void);

// Asks Linux for the shortest time slice for the calling thread, which it
// answers with a quick turn after each wake-up even when every core is
// busy (Linux 6.12 on; older kernels ignore the request). Needs no
// privileges; the thread's policy and nice value stay as they are.
void ask_short_slice(void);

#endif
