// The music player. DUMB's Allegro player only makes sound while it is
// polled, many times a second; the game's logic is busy elsewhere (fades,
// prompts, the paced loops), so a thread of our own does the polling. One
// lock guards the player: every DUMB call on it happens under that lock.
#include "modplayer.h"

#include "mixer_thread.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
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
static bool polled_by_caller;  // install_mod_unpolled: poll_mod does the polling

void poll_mod(void)
{
    std::lock_guard<std::mutex> hold(player_lock);
    // A module played without looping ends by itself; its stream is gone
    // then, and only the player record is left to free.
    if (player && al_poll_duh(player) != 0) {
        al_stop_duh(player);
        player = NULL;
    }
}

static void poll_music(void)
{
    // Its turns must come on time even with every core busy.
    ask_short_slice();
    while (polling) {
        poll_mod();
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

static void register_loader(void)
{
    if (!registered) {
        registered = true;
        // The quick reader: DUMB's other one plays the whole song through
        // once at load to measure it, and a module that never ends (a few
        // KB can say so) keeps that going for good, gigabytes deep. The
        // music only ever plays from its start, which needs no measuring.
        dumb_register_dat_mod_quick(DUMB_DAT_MOD);
        // Also at exit if the game ends some other way: remove_mod then runs
        // before Allegro's own shut-down, which was registered earlier.
        std::atexit(dumb_exit);
        std::atexit(remove_mod);
    }
}

int install_mod(int channels)
{
    (void)channels;
    register_loader();
    if (!polling) {
        polling = true;
        poller = std::thread(poll_music);
    }
    return 0;
}

int install_mod_unpolled(void)
{
    register_loader();
    polled_by_caller = true;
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
    if ((!polling && !polled_by_caller) || !module)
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

// ---------------------------------------------------------------- checking

// A ProTracker module: a 20-byte title, 31 instrument records, the song
// length, a restart byte, 128 pattern numbers and the format tag, then the
// patterns of 64 rows and the instruments' sample data.
static const long MOD_TITLE = 20;
static const long MOD_INSTRUMENTS = 31;
static const long MOD_INSTRUMENT_BYTES = 30;
static const long MOD_SONG_LENGTH_AT = MOD_TITLE + MOD_INSTRUMENTS * MOD_INSTRUMENT_BYTES;
static const long MOD_ORDERS_AT = MOD_SONG_LENGTH_AT + 2;
static const int MOD_ORDERS = 128;
static const long MOD_TAG_AT = MOD_ORDERS_AT + MOD_ORDERS;
static const long MOD_HEADER = MOD_TAG_AT + 4;
static const long MOD_ROWS = 64;
static const long MOD_CELL_BYTES = 4;
static const int MOD_MAX_CHANNELS = 32;

static long word_at(const unsigned char *p)
{
    return (long)p[0] << 8 | p[1];
}

// The channel count the tag names, or 0 for a tag that is not read here.
// DUMB reads more tags than these, but not all of them safely: "FLT8"
// makes it read out of bounds.
static int mod_channels(const unsigned char *tag)
{
    if (!std::memcmp(tag, "M.K.", 4) || !std::memcmp(tag, "M!K!", 4) || !std::memcmp(tag, "FLT4", 4))
        return 4;
    if (std::isdigit(tag[0]) && !std::memcmp(tag + 1, "CHN", 3))
        return tag[0] - '0';
    if (std::isdigit(tag[0]) && std::isdigit(tag[1]) && !std::memcmp(tag + 2, "CH", 2)) {
        int n = (tag[0] - '0') * 10 + (tag[1] - '0');
        return n <= MOD_MAX_CHANNELS ? n : 0;
    }
    return 0;
}

// Sample data bytes of all instruments (lengths are counted in words).
static long mod_sample_bytes(const unsigned char *data)
{
    long total = 0;
    for (long i = 0; i < MOD_INSTRUMENTS; i++)
        total += word_at(data + MOD_TITLE + i * MOD_INSTRUMENT_BYTES + 22) * 2;
    return total;
}

static bool dumb_reads(const unsigned char *data, long size)
{
    DUMBFILE *f = dumbfile_open_memory((const char *)data, size);
    if (!f)
        return false;
    DUH *module = dumb_read_mod_quick(f);
    dumbfile_close(f);
    if (!module)
        return false;
    unload_duh(module);
    return true;
}

const char *check_mod(const unsigned char *data, long size)
{
    static const char *const cut_short = "is cut short";
    static const char *const unreadable = "is not a music module the game can play";
    if (size < MOD_HEADER)
        return cut_short;
    int channels = mod_channels(data + MOD_TAG_AT);
    int song_length = data[MOD_SONG_LENGTH_AT];
    if (channels == 0 || song_length < 1 || song_length > MOD_ORDERS)
        return unreadable;
    // Every pattern any of the 128 entries names is in the file, used or not.
    int patterns = 0;
    for (int i = 0; i < MOD_ORDERS; i++)
        if (data[MOD_ORDERS_AT + i] + 1 > patterns)
            patterns = data[MOD_ORDERS_AT + i] + 1;
    long need = MOD_HEADER + patterns * MOD_ROWS * channels * MOD_CELL_BYTES + mod_sample_bytes(data);
    if (size < need)
        return cut_short;
    return dumb_reads(data, size) ? NULL : unreadable;
}
