// Sound set-up at start-up, and the two volumes reaching the sound
// output.
#include "zelbrik.h"

#include "modplayer.h"
#include "offline_sound.h"

#include <alsa/asoundlib.h>

// ALSA reports a missing device on standard error; the console is for the
// game's own lines, and running silent needs no message.
static void ignore_alsa_error(const char *, int, const char *, int, const char *, ...)
{
}

// Ten voices: one for the music stream, six for the effect slots, and room
// to spare.
static const int SOUND_VOICES = 10;

static void install_digital_sound(void)
{
    use_sound = 1;
    snd_lib_error_set_handler(ignore_alsa_error);
    reserve_voices(SOUND_VOICES, -1);
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, NULL) != 0) {
        use_sound = 0;
        // The silent driver has no voices to give, so the reservation has
        // to go before Allegro will run without sound.
        reserve_voices(0, -1);
        install_sound(DIGI_NONE, MIDI_NONE, NULL);
    }
}

// The player polled by its own thread, or (offline) by the one who mixes.
static void install_music(int offline)
{
    clear_sfx();
    set_volume(255, -1);
    fast_loading = 0;
    enable_m15 = -1;
    if (offline)
        install_mod_unpolled();
    else
        install_mod(4);
    set_sound_values();
}

// Runs once at start-up, before the datafile is loaded: the music player
// must have told the loader about module objects by then.
void setup_sound(void)
{
    install_digital_sound();
    reset_options();
    load_options();
    if (use_sound)
        install_music(0);
}

int setup_offline_sound(void)
{
    reserve_voices(SOUND_VOICES, -1);
    if (install_offline_sound() != 0)
        return -1;
    use_sound = 1;
    reset_options();
    load_options();
    install_music(1);
    return 0;
}

void set_sound_values(void)
{
    if (use_sound)
        set_mod_volume(opt.music_volume);
}
