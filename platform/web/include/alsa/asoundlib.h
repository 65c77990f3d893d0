// The one ALSA call the game's sound set-up makes, for the browser build,
// which has no ALSA: there is no library to quieten.
#ifndef ZELBRIK_WEB_ASOUNDLIB_H
#define ZELBRIK_WEB_ASOUNDLIB_H

typedef void (*snd_lib_error_handler_t)(const char *, int, const char *, int, const char *, ...);

static inline int snd_lib_error_set_handler(snd_lib_error_handler_t)
{
    return 0;
}

#endif
