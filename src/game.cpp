// Zelbrik: start-up and shutdown, frame timing, the match, and everything
// that moves in it: balls, paddles and the computer opponent, collisions,
// the status display, rockets and the starfield.
#include "zelbrik.h"

#include "cmdline.h"
#include "counters.h"
#include "display.h"
#include "dos.h"
#include "home.h"
#include "keys.h"
#include "mixer_thread.h"
#include "modplayer.h"
#include "signals.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

// ---------------------------------------------------------------- globals

Object pl[NUM_PLAYERS];
Object ball[NUM_BALLS];
Object rocket[NUM_ROCKETS];
Object stars[NUM_STARS];

int cur_ball;
int game_mode;
int use_sound;

int gspeed;
std::atomic<int> aspeed;
std::atomic<int> x_;

DATAFILE *gfx;
COLOR_MAP trans_table;
RGB_MAP rgb_table;

// Where the crossing sprite starts and how far it goes: the end sequence
// lasts until it has passed this column.
static const int CROSSING_START_X = -50;
static const int CROSSING_END_X = 370;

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

// ---------------------------------------------------------------- colour tables

// The translucent layer's solidity: what is drawn through the table weighs
// 175/255, what lies under it the rest.
static const int LAYER_SOLIDITY = 175;

// The RGB map, then the translucency table built through it. Allegro never
// picks colour 0 for a blend (it is the transparent colour), so an old frame
// blended over black again and again would stop at the darkest shade the
// palette has for each hue and lie over the starfield for good. A colour
// that the table cannot make any darker over black fades into colour 0.
void make_color_tables(const RGB *pal)
{
    create_rgb_table(&rgb_table, pal, NULL);
    rgb_map = &rgb_table;
    create_trans_table(&trans_table, pal, LAYER_SOLIDITY, LAYER_SOLIDITY, LAYER_SOLIDITY, NULL);
    color_map = &trans_table;
    for (int c = 1; c < PAL_SIZE; c++)
        if (trans_table.data[c][0] == c)
            trans_table.data[c][0] = 0;
}

// ---------------------------------------------------------------- balls

// One diagonal step: bit 0 of dir means right, bit 1 means down.
static void step_ball(Object *o)
{
    switch (o->dir) {
    case 0: o->x -= o->speed; o->y -= o->speed; break;
    case 1: o->x += o->speed; o->y -= o->speed; break;
    case 2: o->x -= o->speed; o->y += o->speed; break;
    case 3: o->x += o->speed; o->y += o->speed; break;
    }
}

// Pushes the ball back inside the top or bottom and turns it vertically.
// It looks only at where the ball is, not at where it was heading.
static void bounce_ball(Object *o)
{
    if (o->y <= 4)
        o->y += o->speed;
    if (o->y > 190)
        o->y -= o->speed;
    o->dir ^= 2;
}

// Puts a lost ball straight back into play near the middle of the field,
// keeping its speed. The draws are made in the order x, y, dir.
static void reenter_ball(Object *o)
{
    o->x = rand() % 320;
    if (o->x > 150)
        o->x = 150;
    else if (o->x < 100)
        o->x = 100;
    o->y = rand() % 190;
    o->dir = rand() % 4;
}

void move_ball(int i)
{
    Object *o = &ball[i];
    step_ball(o);
    if (o->x <= 4 || o->x > 315 || o->y <= 4 || o->y > 190)
        bounce_ball(o);
    if (o->x <= 4 || o->x > 315) {
        // In the match-end sequence balls fly freely: no sound, no lives.
        if (game_mode != 3) {
            play_sfx(SND_BALL_LOST, o->x, o->y);
            if (o->x <= 4)
                pl[0].lives--;
            else
                pl[1].lives--;
        }
        reenter_ball(o);
    }
}

// ---------------------------------------------------------------- paddles

// Tested before stepping and never clamped afterwards, so y stays in -2..182.
static int can_step_up(const Object *p)
{
    return p->y > 0;
}

static int can_step_down(const Object *p)
{
    return p->y <= 179;
}

// Up wins over down, except at the top where only down can move.
static void steer_paddle(Object *p, int up, int down)
{
    if (up && can_step_up(p))
        p->y -= 3;
    else if (down && can_step_down(p))
        p->y += 3;
}

static int ready_to_fire(const Object *p)
{
    return p->rockets > 0 && p->rocket_delay <= 0;
}

// A shot is charged only when a rocket slot was free.
static void fire_rocket(int owner, int dir)
{
    Object *p = &pl[owner];
    if (spawn_rocket(owner, p->x, p->y, dir) != 0)
        return;
    play_sfx(SND_ROCKET_LAUNCH, p->x, p->y);
    p->rockets--;
    p->rocket_delay = 2;
}

// The computer steps once a tick toward the first target that can move it;
// a target level with the paddle, or one beyond a limit, leaves the search open.
static void chase(int target_y, int *ai_move)
{
    Object *p = &pl[1];
    if (target_y > p->y && can_step_down(p) && !*ai_move) {
        p->y += 3;
        *ai_move = 1;
    } else if (target_y < p->y && can_step_up(p) && !*ai_move) {
        p->y -= 3;
        *ai_move = 1;
    }
}

// The computer watches balls on its half and the player's rockets that are
// close, comparing tops with tops, and fires whenever the paddles are level.
static void play_computer(void)
{
    int ai_move = 0;
    for (int b = 0; b < cur_ball; b++)
        if (ball[b].x > 150)
            chase(ball[b].y, &ai_move);
    for (int r = 0; r < NUM_ROCKETS; r++)
        if (rocket[r].pl_owner == 0 && rocket[r].x > 200)
            chase(rocket[r].y, &ai_move);
    if (pl[1].y >= pl[0].y - 10 && pl[1].y <= pl[0].y + 10 && ready_to_fire(&pl[1]))
        fire_rocket(1, 2);
}

void get_input(void)
{
    steer_paddle(&pl[0], key[KEY_W], key[KEY_S]);
    if (key[KEY_A] && ready_to_fire(&pl[0]))
        fire_rocket(0, 3);

    if (game_mode == 1) {
        play_computer();
    } else if (game_mode == 2) {
        steer_paddle(&pl[1], key[KEY_UP], key[KEY_DOWN]);
        if (key[KEY_ENTER] && ready_to_fire(&pl[1]))
            fire_rocket(1, 2);
    }
}

// ---------------------------------------------------------------- collisions

// The contact box of a paddle, inclusive on every side, shared by balls and
// rockets.
static int in_paddle_box(const Object *p, int x, int y)
{
    return x >= p->x - 10 && x <= p->x + 10 && y >= p->y - 10 && y <= p->y + 20;
}

// The carrying range starts at the paddle's top, not 10 pixels above it.
static int in_paddle_body(const Object *p, int x, int y)
{
    return x >= p->x - 10 && x <= p->x + 10 && y >= p->y && y <= p->y + 20;
}

// A live rocket of the other side costs one life and is gone.
static void hit_paddles_with_rocket(Object *r)
{
    for (int i = 0; i < NUM_PLAYERS; i++) {
        if (in_paddle_box(&pl[i], r->x, r->y) && r->pl_owner != i && r->pl_owner >= 0) {
            play_sfx(SND_ROCKET_HIT, r->x, r->y);
            r->pl_owner = -1;
            pl[i].lives--;
        }
    }
}

// d is the ball's top measured from the paddle's top: the paddle's upper and
// lower parts send the ball back fast, its middle at the normal speed, and a
// ball touching above the paddle's top keeps its speed.
static void set_return_speed(Object *o, int d)
{
    if (d >= 0 && d <= 5)
        o->speed = 3;
    else if (d >= 6 && d <= 14)
        o->speed = 2;
    else if (d >= 15 && d <= 20)
        o->speed = 3;
}

// Sends the ball back horizontally, whichever paddle it met and wherever it
// was heading, with a random vertical direction.
static void reverse_ball(Object *o)
{
    int rnum = rand();
    if (o->dir == 1 || o->dir == 3)
        o->dir = (rnum % 2 == 0) ? 0 : 2;
    else
        o->dir = (rnum % 2 == 0) ? 1 : 3;
}

static void hit_paddles_with_ball(int b)
{
    Object *o = &ball[b];
    for (int i = 0; i < NUM_PLAYERS; i++) {
        Object *p = &pl[i];
        if (!in_paddle_box(p, o->x, o->y))
            continue;
        play_sfx(SND_PADDLE, o->x, o->y);
        set_return_speed(o, o->y - p->y);
        reverse_ball(o);
        // Full steps, bounces and losses included. Speed is never 0 and dir
        // always diagonal, so the ball leaves the 21-pixel column.
        while (in_paddle_body(p, o->x, o->y))
            move_ball(b);
    }
}

void check_collision(void)
{
    for (int b = 0; b < NUM_ROCKETS; b++)
        hit_paddles_with_rocket(&rocket[b]);
    for (int b = 0; b < cur_ball; b++)
        hit_paddles_with_ball(b);
}

// ---------------------------------------------------------------- status

// A row of icons ten pixels apart: player 1's grows rightwards from the left
// edge, player 2's leftwards from the right edge.
static void draw_icon_row(BITMAP *b, BITMAP *icon, int side, int count, int y)
{
    for (int l = 0; l < count; l++) {
        int x = side == 0 ? 10 * l : 310 - 10 * l;
        draw_sprite(b, icon, x, y);
    }
}

void draw_bars(BITMAP *b)
{
    static const char *const right_name = "Player 2";
    textprintf_ex(b, font, 0, 0, 180, -1, "Player 1");
    textprintf_ex(b, font, 320 - 8 * (int)strlen(right_name), 0, 180, -1, "%s", right_name);
    for (int side = 0; side < NUM_PLAYERS; side++)
        draw_icon_row(b, GFX_BITMAP(DAT_LIFE_ICON), side, pl[side].lives, 10);
    for (int side = 0; side < NUM_PLAYERS; side++)
        draw_icon_row(b, GFX_BITMAP(DAT_ROCKET_ICON), side, pl[side].rockets, 20);
}

// ---------------------------------------------------------------- rockets

// A slot is free while pl_owner is negative; freeing writes -1 and nothing else.
static int slot_in_use(const Object *r)
{
    return r->pl_owner > -1;
}

void clear_rockets(void)
{
    for (int r = 0; r < NUM_ROCKETS; r++)
        rocket[r].pl_owner = -1;
}

// Takes the lowest free slot; returns 1 when every slot is busy.
int spawn_rocket(int owner, int x, int y, int dir)
{
    for (int r = 0; r < NUM_ROCKETS; r++) {
        Object *o = &rocket[r];
        if (slot_in_use(o))
            continue;
        o->pl_owner = owner;
        o->x = x;
        o->y = y;
        o->dir = dir;
        return 0;
    }
    return 1;
}

// Four pixels a tick; a rocket at column 0 or 320 is still flying.
void move_rockets(void)
{
    for (int r = 0; r < NUM_ROCKETS; r++) {
        Object *o = &rocket[r];
        if (!slot_in_use(o))
            continue;
        if (o->dir == 2)
            o->x -= 4;
        else if (o->dir == 3)
            o->x += 4;
        if (o->x > 320 || o->x < 0)
            o->pl_owner = -1;
    }
}

// The sprites are stored flying right and mirrored for a rocket flying left;
// the rear part trails 10 pixels behind and lies over the front part.
void draw_rockets(BITMAP *b)
{
    BITMAP *front = GFX_BITMAP(DAT_ROCKET_FRONT);
    BITMAP *rear = GFX_BITMAP(DAT_ROCKET_REAR);
    for (int r = 0; r < NUM_ROCKETS; r++) {
        Object *o = &rocket[r];
        if (!slot_in_use(o))
            continue;
        // Requested every frame; the effect slots keep it to three copies.
        play_sfx(SND_ROCKET_FLIGHT, o->x, o->y);
        if (o->dir == 2) {
            draw_sprite_h_flip(b, front, o->x, o->y);
            draw_sprite_h_flip(b, rear, o->x + 10, o->y);
        } else if (o->dir == 3) {
            draw_sprite(b, front, o->x, o->y);
            draw_sprite(b, rear, o->x - 10, o->y);
        }
    }
}

// ---------------------------------------------------------------- stars

// A star's colour shows its speed.
static int star_colour(int speed)
{
    if (speed == 1)
        return 247;
    if (speed == 2)
        return 251;
    return 254;
}

// One direction for the whole field, drawn first; then x, y and speed of
// each star in turn. A speed draw of 0 becomes 1.
void rand_stars(void)
{
    int rdir = rand() % 4;
    for (int s = 0; s < NUM_STARS; s++) {
        Object *o = &stars[s];
        o->x = rand() % 320;
        o->y = rand() % 200;
        o->dir = rdir;
        o->speed = rand() % 4;
        if (o->speed <= 0)
            o->speed = 1;
    }
}

static void drift_star(Object *o)
{
    switch (o->dir) {
    case 0: o->y -= o->speed; break;
    case 1: o->y += o->speed; break;
    case 2: o->x -= o->speed; break;
    case 3: o->x += o->speed; break;
    }
}

// A star gone off one edge comes back at the opposite one, at a new random
// place along it. Right and bottom wrap only beyond 320 and 200, so a star
// may rest one tick just off the screen there.
static void wrap_star(Object *o)
{
    if (o->x > 320) {
        o->x = 0;
        o->y = rand() % 200;
    } else if (o->y > 200) {
        o->x = rand() % 320;
        o->y = 0;
    } else if (o->x < 0) {
        o->x = 319;
        o->y = rand() % 200;
    } else if (o->y < 0) {
        o->y = 199;
        o->x = rand() % 320;
    }
}

void move_stars(void)
{
    for (int s = 0; s < NUM_STARS; s++) {
        drift_star(&stars[s]);
        wrap_star(&stars[s]);
    }
}

// Stored straight into the pixel rows: neither the clipping rectangle nor
// the drawing mode applies, only the bitmap's own size.
void draw_stars(BITMAP *b)
{
    for (int s = 0; s < NUM_STARS; s++) {
        const Object *o = &stars[s];
        if (o->x >= 0 && o->x < b->w && o->y >= 0 && o->y < b->h)
            b->line[o->y][o->x] = star_colour(o->speed);
    }
}

// ---------------------------------------------------------------- match set-up

void reset_vars(void)
{
    pl[0].x = 10;
    pl[0].y = rand() % 180;
    pl[0].lives = 4;
    pl[0].rockets = 3;
    pl[0].rocket_delay = 0;

    pl[1].x = 310;
    pl[1].y = rand() % 180;
    pl[1].lives = 4;
    pl[1].rockets = 3;
    pl[1].rocket_delay = 0;

    for (int i = 0; i < NUM_BALLS; i++) {
        ball[i].x = 150;
        ball[i].y = rand() % 200;
        if (ball[i].y > 180)
            ball[i].y = 180;
        else if (ball[i].y <= 9)
            ball[i].y = 10;
        ball[i].dir = rand() % 4;
        ball[i].speed = 2;
    }
}

// flag is the menu's choice: 0 one player against the computer, 1 two players.
void setup_match(Match *m, int flag)
{
    if (flag == 0)
        game_mode = 1;
    else if (flag == 1)
        game_mode = 2;
    reset_vars();
    clear_rockets();
    rand_stars();
    cur_ball = 1;
    m->sec_flag = 120;
    m->sec_counter = 0;
    m->msg_flag = 0;
    if (use_sound)
        play_mod((DUH *)gfx[DAT_MUSIC].dat, -1);
    x_ = 0;
    gspeed = 0;
    aspeed = 0;
    m->v_dat = -1;
}

// ---------------------------------------------------------------- match loop

// The once-a-second rules: the start countdown, rocket cool-downs and the
// growth of the number of balls.
static void run_second_event(Match *m)
{
    if (m->msg_flag <= 1)
        m->msg_flag++;
    for (int i = 0; i < NUM_PLAYERS; i++)
        if (pl[i].rocket_delay > 0)
            pl[i].rocket_delay--;
    m->sec_counter++;
    if (m->sec_counter > m->sec_flag) {
        m->sec_flag += 30;
        m->sec_counter = 0;
        if (cur_ball <= 2)
            cur_ball++;
    }
}

// One logic tick. Returns 1 when the end sequence has run its course and
// the match is over.
int run_tick(Match *m)
{
    move_stars();
    if (m->msg_flag > 1 && game_mode != 3) {
        get_input();
        check_collision();
    }
    if (m->msg_flag > 1) {
        for (int i = 0; i < cur_ball; i++)
            move_ball(i);
        move_rockets();
    }
    if (x_.load() > 9) {
        run_second_event(m);
        x_ = 0;
    }
    if (game_mode == 3) {
        if (m->pic_w > 0)
            m->pic_w--;
        if (m->pic_h > 0)
            m->pic_h--;
        m->msg_x++;
        if (m->msg_x > CROSSING_END_X)
            return 1;
    }
    check_sfx();
    return 0;
}

// The end sequence after a one-player match: the loser's portrait shrinks
// towards its top-left corner, the winner's stays.
static void draw_end_portraits(Match *m, BITMAP *b)
{
    static const int portrait[NUM_PLAYERS] = {DAT_PORTRAIT_LEFT, DAT_PORTRAIT_RIGHT};
    static const int portrait_x[NUM_PLAYERS] = {0, 175};
    for (int i = 0; i < NUM_PLAYERS; i++) {
        BITMAP *pic = GFX_BITMAP(portrait[i]);
        if (pl[i].lives >= 0)
            draw_sprite(b, pic, portrait_x[i], 0);
        else if (m->pic_w > 0 && m->pic_h > 0)
            stretch_sprite(b, pic, portrait_x[i], 0, m->pic_w, m->pic_h);
    }
}

// Builds the next frame in buffer2: the starfield (and portraits) under a
// translucent layer, then everything that plays on top of it.
void compose_frame(Match *m, BITMAP *buffer1, BITMAP *buffer2)
{
    clear(buffer1);
    draw_stars(buffer1);
    // In the end sequence buffer2 still holds the last frame, which blends
    // in again and leaves trails.
    if (game_mode != 3)
        clear_to_color(buffer2, 190);
    if (game_mode == 1) {
        draw_sprite(buffer1, GFX_BITMAP(DAT_PORTRAIT_LEFT), 0, 0);
        draw_sprite(buffer1, GFX_BITMAP(DAT_PORTRAIT_RIGHT), 175, 0);
    }
    draw_trans_sprite(buffer1, buffer2, 0, 0);
    blit(buffer1, buffer2, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);

    if (game_mode == 3 && m->v_dat > 0)
        draw_end_portraits(m, buffer2);
    draw_bars(buffer2);
    draw_sprite(buffer2, GFX_BITMAP(DAT_PADDLE), pl[0].x, pl[0].y);
    draw_sprite(buffer2, GFX_BITMAP(DAT_PADDLE), pl[1].x, pl[1].y);
    draw_rockets(buffer2);
    for (int i = 0; i < cur_ball; i++)
        draw_sprite(buffer2, GFX_BITMAP(DAT_BALL), ball[i].x, ball[i].y);
    if (m->msg_flag == 0)
        draw_sprite(buffer2, GFX_BITMAP(DAT_COUNTDOWN_1), 115, 75);
    else if (m->msg_flag == 1)
        draw_sprite(buffer2, GFX_BITMAP(DAT_COUNTDOWN_2), 115, 75);
    if (game_mode == 3)
        draw_sprite(buffer2, GFX_BITMAP(m->msg_dat), m->msg_x, 100);
}

static void start_end_sequence(Match *m, int msg_dat)
{
    m->msg_dat = msg_dat;
    m->msg_x = CROSSING_START_X;
    game_mode = 3;
}

// Runs after every drawn frame of play: a side below 0 lives has lost and
// the end sequence begins. The left side is tested first.
void check_loss(Match *m)
{
    if (game_mode == 1) {
        m->v_dat = 0;
        if (pl[0].lives < 0) {
            m->pic_w = GFX_BITMAP(DAT_PORTRAIT_LEFT)->w;
            m->pic_h = GFX_BITMAP(DAT_PORTRAIT_LEFT)->h;
            start_end_sequence(m, DAT_CROSS_LEFT_LOST);
            m->v_dat = rand() % 3 + SND_COMPUTER_WINS;
            play_sfx(m->v_dat, pl[1].x, pl[1].y);
        } else if (pl[1].lives < 0) {
            m->pic_w = GFX_BITMAP(DAT_PORTRAIT_RIGHT)->w;
            m->pic_h = GFX_BITMAP(DAT_PORTRAIT_RIGHT)->h;
            start_end_sequence(m, rand() % 4 + DAT_CROSS_COMPUTER_LOST);
            m->v_dat = rand() % 3 + SND_PLAYER_WINS;
            play_sfx(m->v_dat, pl[0].x, pl[0].y);
        }
    }
    if (game_mode == 2) {
        m->v_dat = -1;
        if (pl[0].lives < 0)
            start_end_sequence(m, DAT_CROSS_LEFT_LOST);
        else if (pl[1].lives < 0)
            start_end_sequence(m, DAT_CROSS_RIGHT_LOST);
    }
    if (game_mode == 3)
        cur_ball = 4;
}

// Polls until one of the keys is down, keeping the display alive and
// leaving the processor to the keyboard and sound threads.
static void wait_for_y_or_n(void)
{
    while (!key[KEY_Y] && !key[KEY_N])
        wait_display();
}

// The Escape prompt of a match. Returns 1 when the player chose to quit.
// While it is open the match stands still: the counters are put back on N,
// so the time spent here brings no catch-up ticks.
int quit_prompt(Match *m)
{
    while (key[KEY_ESC]) {
        textprintf(screen, font, 75, 100, 255, "Really Quit? (Y/N)");
        clear_keys();
        m->aold = aspeed;
        m->gold = gspeed;
        m->xold = x_;
        wait_for_y_or_n();
        if (!key[KEY_N])
            return 1;
        aspeed = m->aold;
        gspeed = m->gold;
        x_ = m->xold;
        clear_keys();
    }
    return 0;
}

// The paced loop of a match: logic at 30 ticks a second, and a frame drawn
// whenever the logic has caught up.
void play_match(Match *m, BITMAP *buffer1, BITMAP *buffer2)
{
    for (;;) {
        if (gspeed < aspeed) {
            if (run_tick(m))
                return;
            gspeed++;
            count_tick();
        } else {
            compose_frame(m, buffer1, buffer2);
            blit(buffer2, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
            present_screen();
            if (game_mode == 1 || game_mode == 2)
                check_loss(m);
            if (quit_prompt(m))
                return;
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

// ---------------------------------------------------------------- start-up
// The in-process tests link the game without its entry point.
#ifndef ZELBRIK_NO_MAIN

// The extent of a timer callback, from its start to the empty marker
// function that follows it.
static unsigned long code_size(void (*start)(void), void (*end)(void))
{
    return (unsigned long)((std::uintptr_t)end - (std::uintptr_t)start);
}

static void lock_timer_memory(void)
{
    dpmi_lock_data((void *)&aspeed, sizeof aspeed);
    dpmi_lock_data((void *)&x_, sizeof x_);
    dpmi_lock_code((void *)fps_control, code_size(fps_control, fps_control_end));
    dpmi_lock_code((void *)second_counter, code_size(second_counter, second_counter_end));
}

// The music thread must be stopped, and the library given its own screen
// back, before the library goes away.
static void shut_down_library(void)
{
    remove_mod();
    close_display();
    allegro_exit();
}

static int fail_on(std::FILE *stream, const char *message)
{
    shut_down_library();
    std::fprintf(stream, "Zelbrik Error: %s\n", message);
    return 1;
}

static void print_credits(void)
{
    std::printf("Zelbrik version " ZELBRIK_VERSION "\n");
    std::printf("(c) 2026 Dremko Enterprises\n");
    std::printf("---------------------------\n");
    std::printf("Web: http://dremko.example/zelbrik/\n");
    std::printf("\n");
    std::printf("Programming, gfx - Dremko Enterprises\n");
    std::printf("Music            - Unknown\n");
    std::printf("\n\n\n");
}

static int start_library(void)
{
    std::printf("Init: Main\n");
    watch_display();
    if (allegro_init() != 0)
        return 1;
    catch_signals();
    set_color_depth(8);
    std::printf("Init: Keyboard\n");
    install_keyboard();
    std::printf("Init: Clock\n");
    install_timer();
    srand(time(NULL));
    lock_timer_memory();
    std::printf("Init: Sound\n");
    run_mixer_apart();
    setup_sound();
    return 0;
}

// Where the datafile may be, in order: a zelbrik.dat in the current
// directory (a changed copy), then the copy appended to the program, then
// the installed one (a stripped program has lost its appended copy). A
// place where there is nothing is passed over; the first datafile found is
// the one the game uses, and when it is damaged the game stops rather than
// look further, so that no one plays with a file other than the one given.
//
// The game's datafile, or NULL: with *why saying what is wrong with the
// datafile found, or NULL when there was none or it could not be loaded.
static DATAFILE *load_game_datafile(const char **why)
{
    std::printf("Load: Data\n");
    *why = NULL;
    std::string installed = installed_data_dir();
    const std::string places[] = {"zelbrik.dat", "#", installed.empty() ? "" : installed + "/zelbrik.dat"};
    for (const std::string &p : places) {
        const char *place = p.c_str();
        if (!place[0] || !datafile_exists(place))
            continue;
        if ((*why = check_datafile_file(place)) != NULL)
            return NULL;
        DATAFILE *d = load_datafile(place);
        if (d && (*why = check_datafile(d)) != NULL) {
            unload_datafile(d);
            return NULL;
        }
        return d;
    }
    return NULL;
}

static void build_color_tables(void)
{
    std::printf("Init: Tables\n");
    make_color_tables(GFX_PALETTE(DAT_GAME_PALETTE));
}

static int set_screen_mode(const Command_Line *c)
{
    std::printf("Init: GFX\n");
    Display_Options o = {c->fullscreen, c->scale, c->aspect};
    return open_display(&o);
}

int main(int argc, char **argv)
{
    Command_Line cmd;
    int status = parse_command_line(argc, argv, &cmd, stdout, stderr);
    if (status != CMDLINE_RUN)
        return status;

    // Progress lines appear as they happen, also through a pipe.
    std::setvbuf(stdout, NULL, _IOLBF, 0);

    // An installed game runs in the player's own directory, one in the
    // build tree where it was started, unless told otherwise.
    if (cmd.home || !installed_data_dir().empty()) {
        std::string why = enter_home(cmd.home ? cmd.home : default_home());
        if (!why.empty()) {
            std::fprintf(stderr, "Zelbrik Error: %s!\n", why.c_str());
            return 1;
        }
    }

    // Without a display the library cannot start, and nothing of it may be
    // used afterwards, not even its shut-down.
    if (start_library() != 0) {
        std::fprintf(stderr, "Zelbrik Error: Could not initialise Allegro%s%s! "
                     "(Zelbrik needs an X display; is DISPLAY set?)\n",
                     allegro_error[0] ? ": " : "", allegro_error);
        return 1;
    }

    const char *why;
    gfx = load_game_datafile(&why);
    if (why) {
        char message[160];
        std::snprintf(message, sizeof message, "Bad 'zelbrik.dat': %s!", why);
        return fail_on(stderr, message);
    }
    if (!gfx)
        return fail_on(stderr, "Could not load 'zelbrik.dat'!");

    BITMAP *buffer1 = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    BITMAP *buffer2 = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!buffer1 || !buffer2)
        return fail_on(stdout, "Not enough memory!");
    clear(buffer1);
    clear(buffer2);

    build_color_tables();
    if (set_screen_mode(&cmd) != 0)
        return fail_on(stdout, "Could not set VGA mode 13h!");

    gspeed = 0;
    aspeed = 0;
    x_ = 0;
    set_pallete(GFX_PALETTE(DAT_GAME_PALETTE));
    install_int_ex(fps_control, BPS_TO_TIMER(30));
    install_int_ex(second_counter, BPS_TO_TIMER(10));

    zelbrik_intros(buffer1, 0);
    zelbrik_intro(buffer1, buffer2);

    for (;;) {
        int flag = zelbrik_main_menu(buffer2);
        if (flag < 0)
            break;
        Match m;
        setup_match(&m, flag);
        play_match(&m, buffer1, buffer2);
        close_match();
    }

    destroy_bitmap(buffer1);
    destroy_bitmap(buffer2);
    unload_datafile(gfx);
    shut_down_library();
    clrscr();
    print_credits();
    return 0;
}
END_OF_MAIN()
#endif
