// Zelbrik: the records, globals and routines that the game modules share.
//
// Everything the game knows lives in the globals declared here and in the
// headers it includes; routines read and write them directly and take at
// most an index, a few integers or a target bitmap. The match's own state
// is gamestate.h's, its rules rules.h's; this header adds what the game
// draws and plays with Allegro.
#ifndef ZELBRIK_H
#define ZELBRIK_H

#include <allegro.h>

#include "datafile.h"
#include "facts.h"
#include "gamestate.h"
#include "nongamestate.h"
#include "rules.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- records

struct Game_Options {
    int sfx_volume;
    int music_volume;
};

// One sound-effect slot; free while playing is 0.
struct SFX {
    int playing;
    int number;
    int pan;
    int chan;
};

#define GFX_BITMAP(n) ((BITMAP *)gfx[n].dat)
#define GFX_SAMPLE(n) ((SAMPLE *)gfx[n].dat)
#define GFX_FONT(n) ((FONT *)gfx[n].dat)
#define GFX_PALETTE(n) ((RGB *)gfx[n].dat)

// ---------------------------------------------------------------- globals

extern Game_Options opt;
extern SFX sfx[NUM_SFX];

extern int use_sound;
// 1 once the window was closed again while a match's prompt showed: the
// run ends when the match has closed.
extern int quit_now;

// Timer callbacks run on a thread of their own here, so the two counters
// they touch are atomic.
extern int gspeed;
extern std::atomic<int> aspeed;
extern std::atomic<int> x_;

extern DATAFILE *gfx;
extern COLOR_MAP trans_table;
extern RGB_MAP rgb_table;

// ---------------------------------------------------------------- timing

void fps_control(void);
void fps_control_end(void);
void second_counter(void);
void second_counter_end(void);

// The counters back to 0: a match, a screen or a replay starts its clock.
void start_counters(void);

// ---------------------------------------------------------------- drawing

void make_color_tables(const RGB *pal);
// The loaded portraits' sizes, for the loss test.
void measure_portraits(void);
void compose_frame(Match *m, BITMAP *buffer1, BITMAP *buffer2);
void draw_bars(BITMAP *b);
void draw_rockets(BITMAP *b);
void draw_stars(BITMAP *b);

// ---------------------------------------------------------------- match loop

struct Replay;
// The record of a live tick: what each side holds now, and whether a
// second event is due (the tenths counter past 9, which taking it sets
// back to 0). The loss-test mark is the step's to set.
void live_tick_input(Tick_Input *in);
// The music started and the clock set going for a match just set up.
void begin_match(void);
// A match as a screen of the paced loop (frame.h), set up and begun by
// the caller: its ticks from the keys, each record into rec, or from the
// replay r, checked against it. It ends decided, left at the prompt (or a
// replay left with Escape), or for a replay that parts from its recording
// with -1 and why saying where; it then fades out, the music stops, and
// after is called, which goes on to the next screen.
void start_live_match(Match *m, Replay *rec, BITMAP *buffer1, BITMAP *buffer2,
                      void (*after)(int ending, const char *why));
void start_replay_match(Match *m, const Replay *r, BITMAP *buffer1, BITMAP *buffer2,
                        void (*after)(int ending, const char *why));
// The same close, blocking, for the network match's own loop.
void close_match(void);
// Plays the events the simulation raised since the list was last emptied,
// in order, and empties it.
void play_events(void);
// The rockets in flight are heard once for every frame shown.
void play_rocket_flights(void);

// The Escape prompt of a match, in two steps that a blocking loop and a
// non-blocking one both use. quit_prompt_wanted: 1 when Escape is down or
// the window was asked to close, the keys then cleared for the answer.
// answer_quit_prompt: one look at the keys, N winning over Y; closing the
// window again leaves the match and ends the run (quit_now).
enum { PROMPT_OPEN, PROMPT_STAY, PROMPT_LEAVE };
int quit_prompt_wanted(void);
int answer_quit_prompt(void);

// ---------------------------------------------------------------- sfx

void clear_sfx(void);
void play_sfx(int num, int x, int y);
void check_sfx(void);

// ---------------------------------------------------------------- sound

void setup_sound(void);
// The same without a sound card, for a video: Allegro's mixer driven by
// the caller (offline_sound.h), the music polled by it. Allegro must run
// under SYSTEM_NONE. 0, or -1 with allegro_error set.
int setup_offline_sound(void);
void set_sound_values(void);

// ---------------------------------------------------------------- options

void reset_options(void);
void load_options(void);
void save_options(void);

#endif
