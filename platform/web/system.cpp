// Allegro's system driver in the browser. The library's own Unix driver
// there has no timer, keyboard or sound; this one gives it all three from
// the page: the timer is advanced from the game's own turns through
// Allegro's tick handler, the keys come from SDL's events (by position:
// SDL's scancodes are the browser's KeyboardEvent.code), and the library's
// software mixer fills SDL's audio callback.
#include "web.h"

#include "clock.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>

#include <SDL.h>
#include <emscripten.h>

#include <cstring>

#define SYSTEM_WEB AL_ID('W', 'E', 'B', ' ')
#define TIMER_WEB AL_ID('W', 'E', 'B', 'T')
#define KEYBOARD_WEB AL_ID('W', 'E', 'B', 'K')
#define DIGI_WEB AL_ID('W', 'E', 'B', 'D')

static char empty[] = "";

// ---------------------------------------------------------------- timer

static long long timer_base_ns;  // the clock when the timer started
static long long timer_done;     // Allegro timer units handed out since

static int start_timer(void)
{
    timer_base_ns = now_ns();
    timer_done = 0;
    return 0;
}

static void stop_timer(void)
{
}

// Allegro's tick handler takes at most a few timer periods at once well;
// a long stall (a hidden tab) is handed out in slices.
static void advance_timer(void)
{
    if (!_timer_installed)
        return;
    long long due = (now_ns() - timer_base_ns) * TIMERS_PER_SECOND / NS_PER_S;
    while (timer_done < due) {
        long step = due - timer_done > TIMERS_PER_SECOND / 10 ? TIMERS_PER_SECOND / 10
                                                               : (long)(due - timer_done);
        _handle_timer_tick(step);
        timer_done += step;
    }
}

// The game itself never rests; the library's own callers get a busy wait,
// as a page cannot sleep.
static void rest_web(unsigned int ms, void (*callback)(void))
{
    long long until = now_ns() + (long long)ms * 1000000;
    do {
        if (callback)
            callback();
        advance_timer();
    } while (now_ns() < until);
}

static TIMER_DRIVER timer_web = {
    TIMER_WEB, empty, empty, "Page timer", start_timer, stop_timer,
    NULL, NULL, NULL, NULL, NULL, NULL, rest_web,
};

// ---------------------------------------------------------------- keys

struct Key_Map {
    SDL_Scancode scancode;
    int key;
};

// Positions as a US keyboard labels them, as Allegro numbers its keys.
static const Key_Map KEYS[] = {
    {SDL_SCANCODE_A, KEY_A}, {SDL_SCANCODE_B, KEY_B}, {SDL_SCANCODE_C, KEY_C},
    {SDL_SCANCODE_D, KEY_D}, {SDL_SCANCODE_E, KEY_E}, {SDL_SCANCODE_F, KEY_F},
    {SDL_SCANCODE_G, KEY_G}, {SDL_SCANCODE_H, KEY_H}, {SDL_SCANCODE_I, KEY_I},
    {SDL_SCANCODE_J, KEY_J}, {SDL_SCANCODE_K, KEY_K}, {SDL_SCANCODE_L, KEY_L},
    {SDL_SCANCODE_M, KEY_M}, {SDL_SCANCODE_N, KEY_N}, {SDL_SCANCODE_O, KEY_O},
    {SDL_SCANCODE_P, KEY_P}, {SDL_SCANCODE_Q, KEY_Q}, {SDL_SCANCODE_R, KEY_R},
    {SDL_SCANCODE_S, KEY_S}, {SDL_SCANCODE_T, KEY_T}, {SDL_SCANCODE_U, KEY_U},
    {SDL_SCANCODE_V, KEY_V}, {SDL_SCANCODE_W, KEY_W}, {SDL_SCANCODE_X, KEY_X},
    {SDL_SCANCODE_Y, KEY_Y}, {SDL_SCANCODE_Z, KEY_Z},
    {SDL_SCANCODE_1, KEY_1}, {SDL_SCANCODE_2, KEY_2}, {SDL_SCANCODE_3, KEY_3},
    {SDL_SCANCODE_4, KEY_4}, {SDL_SCANCODE_5, KEY_5}, {SDL_SCANCODE_6, KEY_6},
    {SDL_SCANCODE_7, KEY_7}, {SDL_SCANCODE_8, KEY_8}, {SDL_SCANCODE_9, KEY_9},
    {SDL_SCANCODE_0, KEY_0},
    {SDL_SCANCODE_RETURN, KEY_ENTER}, {SDL_SCANCODE_ESCAPE, KEY_ESC},
    {SDL_SCANCODE_BACKSPACE, KEY_BACKSPACE}, {SDL_SCANCODE_TAB, KEY_TAB},
    {SDL_SCANCODE_SPACE, KEY_SPACE}, {SDL_SCANCODE_MINUS, KEY_MINUS},
    {SDL_SCANCODE_EQUALS, KEY_EQUALS}, {SDL_SCANCODE_LEFTBRACKET, KEY_OPENBRACE},
    {SDL_SCANCODE_RIGHTBRACKET, KEY_CLOSEBRACE}, {SDL_SCANCODE_BACKSLASH, KEY_BACKSLASH},
    {SDL_SCANCODE_SEMICOLON, KEY_SEMICOLON}, {SDL_SCANCODE_APOSTROPHE, KEY_QUOTE},
    {SDL_SCANCODE_GRAVE, KEY_TILDE}, {SDL_SCANCODE_COMMA, KEY_COMMA},
    {SDL_SCANCODE_PERIOD, KEY_STOP}, {SDL_SCANCODE_SLASH, KEY_SLASH},
    {SDL_SCANCODE_F1, KEY_F1}, {SDL_SCANCODE_F2, KEY_F2}, {SDL_SCANCODE_F3, KEY_F3},
    {SDL_SCANCODE_F4, KEY_F4}, {SDL_SCANCODE_F5, KEY_F5}, {SDL_SCANCODE_F6, KEY_F6},
    {SDL_SCANCODE_F7, KEY_F7}, {SDL_SCANCODE_F8, KEY_F8}, {SDL_SCANCODE_F9, KEY_F9},
    {SDL_SCANCODE_F10, KEY_F10}, {SDL_SCANCODE_F11, KEY_F11}, {SDL_SCANCODE_F12, KEY_F12},
    {SDL_SCANCODE_INSERT, KEY_INSERT}, {SDL_SCANCODE_HOME, KEY_HOME},
    {SDL_SCANCODE_PAGEUP, KEY_PGUP}, {SDL_SCANCODE_DELETE, KEY_DEL},
    {SDL_SCANCODE_END, KEY_END}, {SDL_SCANCODE_PAGEDOWN, KEY_PGDN},
    {SDL_SCANCODE_RIGHT, KEY_RIGHT}, {SDL_SCANCODE_LEFT, KEY_LEFT},
    {SDL_SCANCODE_DOWN, KEY_DOWN}, {SDL_SCANCODE_UP, KEY_UP},
    {SDL_SCANCODE_KP_DIVIDE, KEY_SLASH_PAD}, {SDL_SCANCODE_KP_MULTIPLY, KEY_ASTERISK},
    {SDL_SCANCODE_KP_MINUS, KEY_MINUS_PAD}, {SDL_SCANCODE_KP_PLUS, KEY_PLUS_PAD},
    {SDL_SCANCODE_KP_ENTER, KEY_ENTER_PAD}, {SDL_SCANCODE_KP_PERIOD, KEY_DEL_PAD},
    {SDL_SCANCODE_KP_1, KEY_1_PAD}, {SDL_SCANCODE_KP_2, KEY_2_PAD},
    {SDL_SCANCODE_KP_3, KEY_3_PAD}, {SDL_SCANCODE_KP_4, KEY_4_PAD},
    {SDL_SCANCODE_KP_5, KEY_5_PAD}, {SDL_SCANCODE_KP_6, KEY_6_PAD},
    {SDL_SCANCODE_KP_7, KEY_7_PAD}, {SDL_SCANCODE_KP_8, KEY_8_PAD},
    {SDL_SCANCODE_KP_9, KEY_9_PAD}, {SDL_SCANCODE_KP_0, KEY_0_PAD},
    {SDL_SCANCODE_LCTRL, KEY_LCONTROL}, {SDL_SCANCODE_RCTRL, KEY_RCONTROL},
    {SDL_SCANCODE_LSHIFT, KEY_LSHIFT}, {SDL_SCANCODE_RSHIFT, KEY_RSHIFT},
    {SDL_SCANCODE_LALT, KEY_ALT}, {SDL_SCANCODE_RALT, KEY_ALTGR},
};

static int allegro_key(SDL_Scancode s)
{
    for (const Key_Map &k : KEYS)
        if (k.scancode == s)
            return k.key;
    return 0;
}

// Every SDL event passes here as it arrives, before any queue: the pads'
// poll empties SDL's queue, and the keys must reach Allegro all the same.
static int SDLCALL watch_keys(void *, SDL_Event *e)
{
    if (!keyboard_driver || (e->type != SDL_KEYDOWN && e->type != SDL_KEYUP))
        return 0;
    int k = allegro_key(e->key.keysym.scancode);
    if (!k)
        return 0;
    if (e->type == SDL_KEYDOWN) {
        SDL_Keycode sym = e->key.keysym.sym;
        _handle_key_press(sym > 0 && sym < 128 ? (int)sym : 0, k);
    } else {
        _handle_key_release(k);
    }
    return 0;
}

static int start_keys(void)
{
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        return -1;
    SDL_AddEventWatch(watch_keys, NULL);
    return 0;
}

static void stop_keys(void)
{
    SDL_DelEventWatch(watch_keys, NULL);
}

// The browser repeats held keys itself.
static KEYBOARD_DRIVER keyboard_web = {
    KEYBOARD_WEB, empty, empty, "Page keys", TRUE, start_keys, stop_keys,
    NULL, NULL, NULL, NULL, NULL, NULL, NULL,
};

// ---------------------------------------------------------------- sound

static const int SOUND_FREQ = 44100;
static const int SOUND_FRAMES = 1024;  // 23 ms a turn of the mixer
static SDL_AudioDeviceID sound_device;

// Allegro's mixer writes unsigned 16-bit stereo; SDL is told so.
static void SDLCALL mix_into(void *, Uint8 *out, int bytes)
{
    (void)bytes;
    _mix_some_samples((uintptr_t)out, 0, FALSE);
}

static int detect_sound(int input)
{
    return input ? 0 : 1;
}

static int start_sound(int input, int voices)
{
    if (input)
        return -1;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return -1;
    SDL_AudioSpec want = {}, got;
    want.freq = SOUND_FREQ;
    want.format = AUDIO_U16SYS;
    want.channels = 2;
    want.samples = SOUND_FRAMES;
    want.callback = mix_into;
    sound_device = SDL_OpenAudioDevice(NULL, 0, &want, &got, 0);
    if (!sound_device)
        return -1;
    int mixer_voices = voices;
    if (_mixer_init(got.samples * 2, got.freq, TRUE, TRUE, &mixer_voices) != 0) {
        SDL_CloseAudioDevice(sound_device);
        sound_device = 0;
        return -1;
    }
    digi_driver->voices = mixer_voices;
    SDL_PauseAudioDevice(sound_device, 0);
    return 0;
}

static void stop_sound(int input)
{
    if (input || !sound_device)
        return;
    SDL_CloseAudioDevice(sound_device);
    sound_device = 0;
    _mixer_exit();
}

static DIGI_DRIVER digi_web = {
    DIGI_WEB, empty, empty, "Page sound", 0, 0, MIXER_MAX_SFX, MIXER_DEF_SFX,
    detect_sound, start_sound, stop_sound, NULL, NULL,
    NULL, NULL, NULL,
    _mixer_init_voice, _mixer_release_voice, _mixer_start_voice, _mixer_stop_voice,
    _mixer_loop_voice, _mixer_get_position, _mixer_set_position, _mixer_get_volume,
    _mixer_set_volume, _mixer_ramp_volume, _mixer_stop_volume_ramp, _mixer_get_frequency,
    _mixer_set_frequency, _mixer_sweep_frequency, _mixer_stop_frequency_sweep, _mixer_get_pan,
    _mixer_set_pan, _mixer_sweep_pan, _mixer_stop_pan_sweep, _mixer_set_echo,
    _mixer_set_tremolo, _mixer_set_vibrato,
    0, 0, NULL, NULL, NULL, NULL, NULL, NULL,
};

// ---------------------------------------------------------------- system

static _DRIVER_INFO timer_list[] = {{TIMER_WEB, &timer_web, TRUE}, {0, NULL, 0}};
static _DRIVER_INFO keyboard_list[] = {{KEYBOARD_WEB, &keyboard_web, TRUE}, {0, NULL, 0}};
// DIGI_NONE the library answers itself.
static _DRIVER_INFO digi_list[] = {{DIGI_WEB, &digi_web, TRUE}, {0, NULL, 0}};

static _DRIVER_INFO *timers(void) { return timer_list; }
static _DRIVER_INFO *keyboards(void) { return keyboard_list; }
static _DRIVER_INFO *digis(void) { return digi_list; }

static int start_system(void)
{
    return 0;
}

static void stop_system(void)
{
}

// The page is the program; the datafile sits beside it in the file system.
static void name_program(char *out, int size)
{
    std::strncpy(out, "/zelbrik", size);
    out[size - 1] = '\0';
}

// One thread: a mutex has nothing to exclude, but the library wants one.
static int mutex_token;
static void *create_mutex(void) { return &mutex_token; }
static void no_mutex(void *) {}

static int desktop_depth(void) { return 32; }

static int desktop_size(int *w, int *h)
{
    *w = EM_ASM_INT({ return window.innerWidth; });
    *h = EM_ASM_INT({ return window.innerHeight; });
    return 0;
}

static SYSTEM_DRIVER system_web = {
    SYSTEM_WEB, empty, empty, "Browser",
    start_system, stop_system, name_program,
    NULL, NULL, NULL, NULL, NULL, NULL, NULL,
    NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
    NULL, NULL, desktop_depth, desktop_size, NULL, NULL,
    create_mutex, no_mutex, no_mutex, no_mutex,
    NULL, digis, NULL, keyboards, NULL, NULL, timers,
};

void install_web_system(void)
{
    _system_driver_list[0].id = SYSTEM_WEB;
    _system_driver_list[0].driver = &system_web;
    _system_driver_list[0].autodetect = TRUE;
}

// ---------------------------------------------------------------- turns

void run_web_turn(void)
{
    advance_timer();
    poll_web_music();
    // The keys were taken as they came (watch_keys); no one reads them or
    // the mouse from the queue, so they are emptied rather than left to
    // fill it. The pads' events stay for the pads.
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
    }
}
