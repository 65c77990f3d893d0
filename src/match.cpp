// Zelbrik: a match on the screen. The timer callbacks and their counters,
// the live source of each tick's record, the paced loop of a match and of
// a replay shown, the Escape prompt, and the events of the simulation
// turned into sound.
#include "zelbrik.h"

#include "counters.h"
#include "display.h"
#include "frame.h"
#include "input.h"
#include "modplayer.h"
#include "pads.h"
#include "replay.h"
#include "step.h"
#include "theatre.h"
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

// ---------------------------------------------------------------- the loop

void begin_match(void)
{
    if (use_sound)
        play_mod((DUH *)gfx[DAT_MUSIC].dat, -1);
    start_counters();
}

// ---------------------------------------------------------------- on the screen

// A match shown by the paced loop (frame.h): its ticks come from the keys
// (live) or from a replay, one at a time as they fall due, and a frame is
// drawn whenever the logic has caught up.
enum { SOURCE_LIVE, SOURCE_REPLAY };
struct Shown_Match {
    int source;
    Match *m;
    Replay *rec;           // live: where each tick's record goes
    const Replay *replay;  // replay: where the ticks come from
    long next;             // replay: the next tick
    long steps;            // replay: ticks played and seeks, for the frame to follow
    BITMAP *buffer1, *buffer2;
    int shown_tick;        // the tick count the last frame showed
    int asking;            // the quit prompt is open
    int asked_pads;        // the sides whose missing pad the prompt names
    int paused;            // the window has no focus
    Held_Clock held;       // the clock as the prompt or the pause found it
    int ending;
    char why[200];
    void (*after)(int ending, const char *why);
};
static Shown_Match shown;

extern const Screen shown_match_screen, closing_match_screen;

// The match is over: it fades out, and after that the one who started it
// hears how it ended.
static void end_shown_match(int ending)
{
    shown.ending = ending;
    fade_screen_out(5);
    go_to_screen(&closing_match_screen);
}

static void start_shown_match(int source, Match *m, BITMAP *buffer1, BITMAP *buffer2,
                              void (*after)(int, const char *))
{
    shown.source = source;
    shown.m = m;
    shown.buffer1 = buffer1;
    shown.buffer2 = buffer2;
    shown.shown_tick = -1;
    shown.asking = shown.paused = 0;
    shown.next = 0;
    shown.steps = 0;
    shown.why[0] = 0;
    shown.after = after;
    go_to_screen(&shown_match_screen);
}

void start_live_match(Match *m, Replay *rec, BITMAP *buffer1, BITMAP *buffer2,
                      void (*after)(int ending, const char *why))
{
    shown.rec = rec;
    shown.replay = NULL;
    start_shown_match(SOURCE_LIVE, m, buffer1, buffer2, after);
}

void start_replay_match(Match *m, const Replay *r, BITMAP *buffer1, BITMAP *buffer2,
                        void (*after)(int ending, const char *why))
{
    shown.rec = NULL;
    shown.replay = r;
    start_theatre(m, r);
    start_shown_match(SOURCE_REPLAY, m, buffer1, buffer2, after);
}

// A replay's end, checked against the recording: how it ended, or -1
// when it parted from it.
static void finish_shown_replay(void)
{
    int rc = finish_replay(shown.m, shown.replay, shown.why, sizeof shown.why);
    play_events();
    end_shown_match(rc < 0 ? -1 : shown.replay->ending);
}

// Muted, a tick's sounds are dropped; the ended effects still free their
// slots.
static void hear_replay_events(void)
{
    if (!theatre_muted()) {
        play_events();
        return;
    }
    for (int i = 0; i < events.count; i++)
        if (events.ev[i].kind == EVENT_TICK_END)
            check_sfx();
    events.count = 0;
}

// The replay's next tick; 0 when the match has ended with it.
static int step_shown_replay(void)
{
    long count = (long)shown.replay->ticks.size();
    if (shown.next == count) {
        finish_shown_replay();
        return 0;
    }
    int rc = play_replay_tick(shown.m, shown.replay, shown.next++, shown.why, sizeof shown.why);
    shown.steps++;
    hear_replay_events();
    if (rc < 0)
        end_shown_match(-1);
    else if (rc > 0)
        finish_shown_replay();
    return rc == 0;
}

static void shown_match_tick(void)
{
    if (shown.source == SOURCE_LIVE) {
        // The prompt and the pause hold the clock: these ticks are given
        // back when they close.
        if (shown.asking || shown.paused)
            return;
        Tick_Input in;
        live_tick_input(&in);
        int over = play_tick(shown.m, &in, shown.rec);
        play_events();
        count_tick();
        if (over)
            end_shown_match(MATCH_DECIDED);
        return;
    }
    for (int due = theatre_ticks_due(); due > 0; due--)
        if (!step_shown_replay())
            return;
}

static void show_frame(Match *m, BITMAP *buffer1, BITMAP *buffer2)
{
    compose_frame(m, buffer1, buffer2);
    blit(buffer2, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    present_screen();
    play_rocket_flights();
}

// Between two ticks a frame would only show the same picture again, so
// none is drawn until the next tick (and the loss test, which only a tick
// can change the answer of, waits with it). The trails of the end sequence
// blend once per frame drawn, so there a frame is drawn in every 70 Hz
// slot.
static void draw_due_frame(void)
{
    if (game_mode == 3)
        frame_again();
    else if (shown.shown_tick == gspeed)
        return;
    shown.shown_tick = gspeed;
    show_frame(shown.m, shown.buffer1, shown.buffer2);
    if (shown.source == SOURCE_LIVE) {
        after_frame(shown.m);
        play_events();
    }
}

// Escape's question, or, while a side's pad is missing, which one (the
// left's when both are): two lines, each in the middle, the dash drawn as
// a line, since the font has none.
static void draw_quit_prompt(int missing_pads)
{
    if (!missing_pads) {
        textprintf(screen, font, 75, 100, PAL_WHITE, "Really Quit? (Y/N)");
        return;
    }
    char first[40];
    std::snprintf(first, sizeof first, "Pad for %s unplugged", missing_pads & 1 ? "LEFT" : "RIGHT");
    const char second[] = "plug it in, or Y to quit";
    int w = text_length(font, first) + 2 * text_length(font, " ");
    int x = (SCREEN_WIDTH - w) / 2, h = text_height(font);
    textprintf(screen, font, x, 96, PAL_WHITE, "%s", first);
    hline(screen, x + w - text_length(font, " "), 96 + h / 2 - 1, x + w - 1, PAL_WHITE);
    textprintf(screen, font, (SCREEN_WIDTH - text_length(font, second)) / 2, 96 + h + 2, PAL_WHITE,
               "%s", second);
}

// A live match stands still while the window has no focus, as under the
// prompt, with "Paused" in the prompt's style over the last frame. It goes
// on when the focus comes back, or opens the prompt when the window is
// closed meanwhile. The Escape prompt, also opened by closing the window,
// holds it too; N puts the clock back, so the time spent there brings no
// catch-up ticks.
static void live_match_frame(void)
{
    if (shown.asking) {
        int gone = pad_missing_sides();
        int a = answer_quit_prompt();
        // The pad the prompt asked for, plugged in again, answers N.
        if (a == PROMPT_OPEN && shown.asked_pads && !gone) {
            clear_keys();
            a = PROMPT_STAY;
        }
        if (a == PROMPT_LEAVE) {
            end_replay(shown.rec, MATCH_LEFT, shown.m);
            end_shown_match(MATCH_LEFT);
        } else if (a == PROMPT_STAY) {
            resume_clock(&shown.held);
            shown.asking = 0;
        } else if (gone != shown.asked_pads) {
            blit(shown.buffer2, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
            draw_quit_prompt(gone);
            shown.asked_pads = gone;
        }
        return;
    }
    if (shown.paused) {
        if (!window_focused() && !close_requested())
            return;
        resume_clock(&shown.held);
        clear_keys();
        shown.paused = 0;
    }
    draw_due_frame();
    if (!window_focused() && !close_requested()) {
        textprintf(screen, font, 136, 100, PAL_WHITE, "Paused");
        hold_clock(&shown.held);
        shown.paused = 1;
        return;
    }
    if (quit_prompt_wanted()) {
        shown.asked_pads = pad_missing_sides();
        draw_quit_prompt(shown.asked_pads);
        hold_clock(&shown.held);
        shown.asking = 1;
    }
}

// A replay's frame as the live match's, with the theatre's overlay over it
// on the screen only: buffer2 keeps the match's own picture, which the
// end sequence blends again. A seek starts that blend afresh, from the
// tint a frame in play starts from. Paused, the picture stands still, end
// sequence and all; a change of the overlay alone shows the same frame
// again.
static void draw_replay_frame(void)
{
    int sought = take_theatre_seek();
    int redraw = take_theatre_redraw();
    if (sought)
        clear_to_color(shown.buffer2, PAL_TINT);
    if (game_mode == 3 && !theatre_paused())
        frame_again();
    else if (!sought && shown.shown_tick == shown.steps && !redraw)
        return;
    if (sought || game_mode == 3 || shown.shown_tick != shown.steps) {
        shown.shown_tick = (int)shown.steps;
        compose_frame(shown.m, shown.buffer1, shown.buffer2);
        if (!theatre_muted())
            play_rocket_flights();
    }
    blit(shown.buffer2, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    draw_theatre(screen, shown.next);
    present_screen();
}

// The theatre's keys; Escape or closing the window leaves a replay.
static void replay_match_frame(void)
{
    int k = read_theatre_keys(shown.m, &shown.next);
    if (k == THEATRE_LEAVE || close_requested()) {
        clear_keys();
        end_shown_match(shown.replay->ending);
        return;
    }
    if (k == THEATRE_STEP && !step_shown_replay())
        return;
    draw_replay_frame();
}

static void shown_match_frame(void)
{
    if (shown.source == SOURCE_LIVE)
        live_match_frame();
    else
        replay_match_frame();
}

const Screen shown_match_screen = {NULL, shown_match_tick, shown_match_frame};

// Shown while the palette is still black, then the palette back and the
// music off.
static void enter_closing_match(void)
{
    clear(screen);
    present_screen();
    set_pallete(GFX_PALETTE(DAT_GAME_PALETTE));
    if (use_sound)
        stop_mod();
    go_to_screen(NULL);
    shown.after(shown.ending, shown.why);
}

const Screen closing_match_screen = {enter_closing_match, NULL, NULL};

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
