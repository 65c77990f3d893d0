// Allegro's mixer driven by the caller (offline_sound.h). Under SYSTEM_NONE
// Allegro has no sound drivers: the list is given here (the mutexes the
// mixer asks for come with start_headless_allegro).
#include "offline_sound.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>


// Registers a sound driver whose voice calls go straight to Allegro's mixer, with no device behind
// it. install_offline_sound fills the driver table and has Allegro select it; from then on the
// caller draws the sound, one piece per mix_offline_piece call, so the install must have succeeded
// first.
static const int OFFLINE_ID = AL_ID('O', 'F', 'F', 'L');

static DIGI_DRIVER offline;

static int detect_offline(int input)
{
    // Playback (input 0) is reported as present, recording as absent.
    return !input;
}

// The mixer counts its buffer in samples, two to a stereo frame.
static int init_offline(int input, int voices)
{
    if (input)
        return -1;
    // The mixer may lower the count through the pointer, so the driver reports what was granted.
    int got = voices;
    // 210 frames make 420 samples; the two 1s ask for stereo and 16 bits.
    if (_mixer_init(OFFLINE_PIECE * 2, OFFLINE_FREQ, 1, 1, &got) != 0)
        return -1;
    offline.voices = got;
    return 0;
}

static void exit_offline(int input)
{
    (void)input;
    _mixer_exit();
}

static int piece_size(void)
{
    return OFFLINE_PIECE;
}

static _DRIVER_INFO *offline_drivers(void)
{
    // Static because the pointer outlives the call; the zero entry ends the list.
    static _DRIVER_INFO list[] = {{OFFLINE_ID, &offline, TRUE}, {0, NULL, 0}};
    return list;
}

static void fill_driver(void)
{
    DIGI_DRIVER &d = offline;
    d.id = OFFLINE_ID;
    d.name = d.desc = d.ascii_name = "offline mixer";
    d.max_voices = MIXER_MAX_SFX;
    d.def_voices = MIXER_DEF_SFX;
    d.detect = detect_offline;
    d.init = init_offline;
    d.exit = exit_offline;
    d.buffer_size = piece_size;
    d.init_voice = _mixer_init_voice;
    d.release_voice = _mixer_release_voice;
    d.start_voice = _mixer_start_voice;
    d.stop_voice = _mixer_stop_voice;
    d.loop_voice = _mixer_loop_voice;
    d.get_position = _mixer_get_position;
    d.set_position = _mixer_set_position;
    d.get_volume = _mixer_get_volume;
    d.set_volume = _mixer_set_volume;
    d.ramp_volume = _mixer_ramp_volume;
    d.stop_volume_ramp = _mixer_stop_volume_ramp;
    d.get_frequency = _mixer_get_frequency;
    d.set_frequency = _mixer_set_frequency;
    d.sweep_frequency = _mixer_sweep_frequency;
    d.stop_frequency_sweep = _mixer_stop_frequency_sweep;
    d.get_pan = _mixer_get_pan;
    d.set_pan = _mixer_set_pan;
    d.sweep_pan = _mixer_sweep_pan;
    d.stop_pan_sweep = _mixer_stop_pan_sweep;
    d.set_echo = _mixer_set_echo;
    d.set_tremolo = _mixer_set_tremolo;
    d.set_vibrato = _mixer_set_vibrato;
}

int install_offline_sound(void)
{
    fill_driver();
    // Must come before install_sound, which looks OFFLINE_ID up in this list.
    system_driver->digi_drivers = offline_drivers;
    return install_sound(OFFLINE_ID, MIDI_NONE, NULL);
}

void mix_offline_piece(short *out)
{
    // Fills 420 shorts (840 bytes), which out must have room for; TRUE asks for signed samples.
    _mix_some_samples((uintptr_t)out, 0, TRUE);
}
