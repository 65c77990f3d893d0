// Zelbrik: a match on the screen. The timer callbacks and their counters,
// the live source of each tick's record, the paced loop of a match and of
// a replay shown, the Escape prompt, and the events of the simulation
// turned into sound.
#include "zelbrik.h"

#include "counters.h"
#include "display.h"
#include "input.h"
#include "modplayer.h"
#include "replay.h"
#include "step.h"
#include "window.h"

#include <cstdio>

// ---------------------------------------------------------------- globals

int use_sound;
int quit_now;

int gspeed;
std::atomic<int> aspeed;
std::atomic<int> x_;

DATAFILE *gfx;
COLOR_MAP trans_table;
RGB_MAP rgb_table;

// ---------------------------------------------------------------- timing

// The two timer callbacks only count; everything else reads their counts.
void fps_control(void)
{
    aspeed.fetch_add(1);
}

void fps_control_end(void) {}

void second_counter(void)
{
    x_.fetch_add(1);
}

void second_counter_end(void) {}

void start_counters(void)
{
    x_ = 0;
    gspeed = 0;
    aspeed = 0;
}

// What the quit prompt and the pause put back, so that the time they
// stood open brings no catch-up ticks.
struct Held_Clock {
    int aold;
    int gold;
    int xold;
};

static void hold_clock(Held_Clock *c)
{
    c->aold = aspeed;
    c->gold = gspeed;
    c->xold = x_;
}

static void resume_clock(const Held_Clock *c)
{
    aspeed = c->aold;
    gspeed = c->gold;
    x_ = c->xold;
}

// ---------------------------------------------------------------- the live source

// A second event is due when the tenths counter has passed 9; taking it
// sets the counter back to 0. Tenths counted past 10 before a tick looks
// are dropped: a second lasts until the first tick that finds it over.
static int take_second(void)
{
    if (x_.load() <= 9)
        return 0;
    x_ = 0;
    return 1;
}

void live_tick_input(Tick_Input *in)
{
    sample_held_sides(in->side);
    in->second = take_second();
    in->loss_test = 0;
}

// ---------------------------------------------------------------- events

void play_events(void)
{
    for (int i = 0; i < events.count; i++) {
        const Game_Event *e = &events.ev[i];
        if (e->kind == EVENT_SOUND)
            play_sfx(e->sample, e->x, e->y);
        else if (e->kind == EVENT_TICK_END)
            check_sfx();
    }
    events.count = 0;
}

// Requested for every frame shown; the effect slots keep it to three
// copies.
void play_rocket_flights(void)
{
    for (int r = 0; r < NUM_ROCKETS; r++)
        if (rocket[r].pl_owner > -1)
            play_sfx(SND_ROCKET_FLIGHT, rocket[r].x, rocket[r].y);
}

// ---------------------------------------------------------------- the prompt

int answer_quit_prompt(void)
{
    if (close_requested()) {
        take_close_request();
        quit_now = 1;
        return PROMPT_LEAVE;
    }
    int yes = button_held(BUTTON_YES);
    int no = button_held(BUTTON_NO);
    if (no) {
        clear_keys();
        return PROMPT_STAY;
    }
    return yes ? PROMPT_LEAVE : PROMPT_OPEN;
}

int quit_prompt_wanted(void)
{
    if (!button_held(BUTTON_ESCAPE) && !close_requested())
        return 0;
    take_close_request();
    clear_keys();
    return 1;
}

// The blocking form: asks until answered, the match standing still.
static int quit_prompt(void)
{
    while (quit_prompt_wanted()) {
        textprintf(screen, font, 75, 100, PAL_WHITE, "Really Quit? (Y/N)");
        Held_Clock c;
        hold_clock(&c);
        int a;
        while ((a = answer_quit_prompt()) == PROMPT_OPEN)
            wait_display();
        if (a == PROMPT_LEAVE)
            return 1;
        resume_clock(&c);
    }
    return 0;
}

// A match stands still while the window has no focus, as under the
// prompt, with "Paused" in the prompt's style over the last frame. It goes
// on when the focus comes back, or opens the prompt when the window is
// closed meanwhile.
static void pause_while_unfocused(void)
{
    if (window_focused() || close_requested())
        return;
    textprintf(screen, font, 136, 100, PAL_WHITE, "Paused");
    Held_Clock c;
    hold_clock(&c);
    while (!window_focused() && !close_requested())
        wait_display();
    resume_clock(&c);
    clear_keys();
}

// ---------------------------------------------------------------- the loop

void begin_match(void)
{
    if (use_sound)
        play_mod((DUH *)gfx[DAT_MUSIC].dat, -1);
    start_counters();
}

// Between two ticks a frame would only show the same picture again, so the
// loop waits for the next tick instead (and the loss test, which only a
// tick can change the answer of, waits with it). The trails of the end
// sequence blend once per frame drawn, so there every pass draws one.
static int frame_due(int *shown_tick)
{
    if (game_mode != 3 && *shown_tick == gspeed) {
        wait_display_for(&aspeed);
        return 0;
    }
    *shown_tick = gspeed;
    return 1;
}

static void show_frame(Match *m, BITMAP *buffer1, BITMAP *buffer2)
{
    compose_frame(m, buffer1, buffer2);
    blit(buffer2, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    present_screen();
    play_rocket_flights();
}

int play_match(Match *m, BITMAP *buffer1, BITMAP *buffer2, Replay *rec)
{
    int shown_tick = -1;
    for (;;) {
        if (gspeed < aspeed) {
            Tick_Input in;
            live_tick_input(&in);
            int over = play_tick(m, &in, rec);
            play_events();
            if (over)
                return MATCH_DECIDED;
            gspeed++;
            count_tick();
        } else {
            if (frame_due(&shown_tick)) {
                show_frame(m, buffer1, buffer2);
                after_frame(m);
                play_events();
            }
            pause_while_unfocused();
            if (quit_prompt()) {
                end_replay(rec, MATCH_LEFT, m);
                return MATCH_LEFT;
            }
        }
    }
}

// A recorded match shown as it was played, at 30 ticks a second, with its
// sound; Escape or closing the window leaves it. Returns 0 when it was
// shown to its end or left, -1 when it parted from the recording (why says
// where).
int show_replay(Match *m, BITMAP *buffer1, BITMAP *buffer2, const Replay *r, char *why,
                size_t why_size)
{
    long count = (long)r->ticks.size();
    long t = 0;
    int shown_tick = -1;
    for (;;) {
        if (gspeed < aspeed) {
            if (t == count) {
                int rc = finish_replay(m, r, why, why_size);
                play_events();
                return rc < 0 ? -1 : 0;
            }
            int rc = play_replay_tick(m, r, t++, why, why_size);
            play_events();
            if (rc < 0)
                return -1;
            if (rc > 0) {
                rc = finish_replay(m, r, why, why_size);
                play_events();
                return rc < 0 ? -1 : 0;
            }
            gspeed++;
        } else {
            if (frame_due(&shown_tick))
                show_frame(m, buffer1, buffer2);
            if (button_held(BUTTON_ESCAPE) || close_requested()) {
                clear_keys();
                return 0;
            }
        }
    }
}

void close_match(void)
{
    fade_out(5);
    clear(screen);
    // Shown while the palette is still black.
    present_screen();
    set_pallete(GFX_PALETTE(DAT_GAME_PALETTE));
    if (use_sound)
        stop_mod();
}
