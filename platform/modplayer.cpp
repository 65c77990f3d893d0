// The music player. DUMB's Allegro player only makes sound while it is
// polled, many times a second; the game's logic is busy elsewhere (fades,
// prompts, the paced loops), so a thread of our own does the polling. One
// lock guards the player: every DUMB call on it happens under that lock.
#include "modplayer.h"

#include "mixer_thread.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

int fast_loading;
int enable_m15;

// Stereo at the mixer's usual rate; a buffer of 4096 frames is about 93 ms,
// so a poll every few milliseconds keeps it well ahead of the mixer.
static const int MUSIC_CHANNELS = 2;
static const int MUSIC_FREQ = 44100;
static const long MUSIC_BUFFER = 4096;
static const std::chrono::milliseconds POLL_INTERVAL(4);

static std::mutex player_lock;
static AL_DUH_PLAYER *player;        // the sounding music, or NULL
static float music_volume = 1.0f;    // what the next and the current music use

static std::thread poller;
static std::atomic<bool> polling(false);
static bool registered;

static void poll_music(void)
{
    // Its turns must come on time even with every core busy.
    ask_short_slice();
    while (polling) {
        {
            std::lock_guard<std::mutex> hold(player_lock);
            // A module played without looping ends by itself; its stream is
            // gone then, and only the player record is left to free.
            if (player && al_poll_duh(player) != 0) {
                al_stop_duh(player);
                player = NULL;
            }
        }
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

int install_mod(int channels)
{
    (void)channels;
    if (!registered) {
        registered = true;
        dumb_register_dat_mod(DUMB_DAT_MOD);
        // Also at exit if the game ends some other way: remove_mod then runs
        // before Allegro's own shut-down, which was registered earlier.
        std::atexit(dumb_exit);
        std::atexit(remove_mod);
    }
    if (!polling) {
        polling = true;
        poller = std::thread(poll_music);
    }
    return 0;
}

static void stop_player(void)
{
    if (player) {
        al_stop_duh(player);
        player = NULL;
    }
}

void play_mod(DUH *module, int loop)
{
    // Without the polling thread nothing would ever feed the stream.
    if (!polling || !module)
        return;
    std::lock_guard<std::mutex> hold(player_lock);
    stop_player();
    player = al_start_duh(module, MUSIC_CHANNELS, 0, music_volume, MUSIC_BUFFER, MUSIC_FREQ);
    if (player && !loop) {
        DUH_SIGRENDERER *sr = al_duh_get_sigrenderer(player);
        DUMB_IT_SIGRENDERER *itsr = duh_get_it_sigrenderer(sr);
        if (itsr)
            dumb_it_set_loop_callback(itsr, dumb_it_callback_terminate, NULL);
    }
}

void stop_mod(void)
{
    std::lock_guard<std::mutex> hold(player_lock);
    stop_player();
}

void set_mod_volume(int volume)
{
    if (volume < 0)
        volume = 0;
    if (volume > 255)
        volume = 255;
    std::lock_guard<std::mutex> hold(player_lock);
    music_volume = volume / 255.0f;
    if (player)
        al_duh_set_volume(player, music_volume);
}

float get_mod_volume(void)
{
    std::lock_guard<std::mutex> hold(player_lock);
    if (player)
        return al_duh_get_volume(player);
    return music_volume;
}

int mod_is_playing(void)
{
    std::lock_guard<std::mutex> hold(player_lock);
    return player != NULL;
}

void remove_mod(void)
{
    polling = false;
    if (poller.joinable())
        poller.join();
    std::lock_guard<std::mutex> hold(player_lock);
    stop_player();
}
