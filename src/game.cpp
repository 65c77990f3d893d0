// Zelbrik: frame timing, the match, and everything that moves in it:
// balls, paddles and the computer opponent, collisions, the status display,
// rockets and the starfield.
#include "zelbrik.h"

#include "counters.h"
#include "display.h"
#include "input.h"
#include "modplayer.h"
#include "window.h"

#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------- globals

Object pl[NUM_PLAYERS];
Object ball[NUM_BALLS];
Object rocket[NUM_ROCKETS];
Object stars[NUM_STARS];

int cur_ball;
int game_mode;
int use_sound;
int quit_now;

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
    o->x = game_rand() % 320;
    if (o->x > 150)
        o->x = 150;
    else if (o->x < 100)
        o->x = 100;
    o->y = game_rand() % 190;
    o->dir = game_rand() % 4;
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

// The paddles as the tick's record has them; the computer plays from the
// state alone.
void get_input(const Tick_Input *in)
{
    steer_paddle(&pl[0], in->side[0] & TICK_UP, in->side[0] & TICK_DOWN);
    if ((in->side[0] & TICK_FIRE) && ready_to_fire(&pl[0]))
        fire_rocket(0, 3);

    if (game_mode == 1) {
        play_computer();
    } else if (game_mode == 2) {
        steer_paddle(&pl[1], in->side[1] & TICK_UP, in->side[1] & TICK_DOWN);
        if ((in->side[1] & TICK_FIRE) && ready_to_fire(&pl[1]))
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
    int rnum = game_rand();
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
    textprintf_ex(b, font, 0, 0, PAL_TEXT, -1, "Player 1");
    textprintf_ex(b, font, SCREEN_WIDTH - 8 * (int)strlen(right_name), 0, PAL_TEXT, -1, "%s", right_name);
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
        return PAL_STAR_SLOW;
    if (speed == 2)
        return PAL_STAR_MEDIUM;
    return PAL_STAR_FAST;
}

// One direction for the whole field, drawn first; then x, y and speed of
// each star in turn. A speed draw of 0 becomes 1.
void rand_stars(void)
{
    int rdir = game_rand() % 4;
    for (int s = 0; s < NUM_STARS; s++) {
        Object *o = &stars[s];
        o->x = game_rand() % 320;
        o->y = game_rand() % 200;
        o->dir = rdir;
        o->speed = game_rand() % 4;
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
        o->y = game_rand() % 200;
    } else if (o->y > 200) {
        o->x = game_rand() % 320;
        o->y = 0;
    } else if (o->x < 0) {
        o->x = 319;
        o->y = game_rand() % 200;
    } else if (o->y < 0) {
        o->y = 199;
        o->x = game_rand() % 320;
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
    pl[0].y = game_rand() % 180;
    pl[0].lives = 4;
    pl[0].rockets = 3;
    pl[0].rocket_delay = 0;

    pl[1].x = 310;
    pl[1].y = game_rand() % 180;
    pl[1].lives = 4;
    pl[1].rockets = 3;
    pl[1].rocket_delay = 0;

    for (int i = 0; i < NUM_BALLS; i++) {
        ball[i].x = 150;
        ball[i].y = game_rand() % 200;
        if (ball[i].y > 180)
            ball[i].y = 180;
        else if (ball[i].y <= 9)
            ball[i].y = 10;
        ball[i].dir = game_rand() % 4;
        ball[i].speed = 2;
    }
}

// flag is the menu's choice: 0 one player against the computer, 1 two
// players. Every draw of the match comes from the stream seeded here. The
// end sequence's values start at 0 too, though nothing reads them before
// the loss test sets them: a match is then the same from any start.
void setup_match(Match *m, int flag, unsigned seed)
{
    *m = Match{};
    seed_random(&rng, seed);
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

// One logic tick, from the state and the tick's record alone. Returns 1
// when the end sequence has run its course and the match is over.
int run_tick(Match *m, const Tick_Input *in)
{
    move_stars();
    if (m->msg_flag > 1 && game_mode != 3) {
        get_input(in);
        check_collision();
    }
    if (m->msg_flag > 1) {
        for (int i = 0; i < cur_ball; i++)
            move_ball(i);
        move_rockets();
    }
    if (in->second)
        run_second_event(m);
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

// A tick played from a record: live play runs the loss test after each
// frame it draws, and the record says whether it ran since the tick
// before. Running it twice with no tick between changes nothing more.
int replay_tick(Match *m, const Tick_Input *in)
{
    if (in->loss_test)
        check_loss(m);
    return run_tick(m, in);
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
        clear_to_color(buffer2, PAL_TINT);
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
            m->v_dat = game_rand() % 3 + SND_COMPUTER_WINS;
            play_sfx(m->v_dat, pl[1].x, pl[1].y);
        } else if (pl[1].lives < 0) {
            m->pic_w = GFX_BITMAP(DAT_PORTRAIT_RIGHT)->w;
            m->pic_h = GFX_BITMAP(DAT_PORTRAIT_RIGHT)->h;
            start_end_sequence(m, game_rand() % 4 + DAT_CROSS_COMPUTER_LOST);
            m->v_dat = game_rand() % 3 + SND_PLAYER_WINS;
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

// Polls until one of the keys is down or the window is closed again,
// keeping the display alive and leaving the processor to the keyboard and
// sound threads.
static void wait_for_y_or_n(void)
{
    while (!button_held(BUTTON_YES) && !button_held(BUTTON_NO) && !close_requested())
        wait_display();
}

// The Escape prompt of a match, also opened by closing the window. Returns
// 1 when the player chose to quit; closing the window again while it shows
// ends the run as well (quit_now). While it is open the match stands
// still: the counters are put back on N, so the time spent here brings no
// catch-up ticks.
int quit_prompt(Match *m)
{
    while (button_held(BUTTON_ESCAPE) || close_requested()) {
        take_close_request();
        textprintf(screen, font, 75, 100, PAL_WHITE, "Really Quit? (Y/N)");
        clear_keys();
        m->aold = aspeed;
        m->gold = gspeed;
        m->xold = x_;
        wait_for_y_or_n();
        if (close_requested()) {
            quit_now = 1;
            return 1;
        }
        if (!button_held(BUTTON_NO))
            return 1;
        aspeed = m->aold;
        gspeed = m->gold;
        x_ = m->xold;
        clear_keys();
    }
    return 0;
}

// A match stands still while the window has no focus, as under the
// prompt, with "Paused" in the prompt's style over the last frame. It goes
// on when the focus comes back, or opens the prompt when the window is
// closed meanwhile.
static void pause_while_unfocused(Match *m)
{
    if (window_focused() || close_requested())
        return;
    textprintf(screen, font, 136, 100, PAL_WHITE, "Paused");
    m->aold = aspeed;
    m->gold = gspeed;
    m->xold = x_;
    while (!window_focused() && !close_requested())
        wait_display();
    aspeed = m->aold;
    gspeed = m->gold;
    x_ = m->xold;
    clear_keys();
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
}

// The paced loop of a match: logic at 30 ticks a second, and a frame drawn
// whenever the logic has caught up. Each tick's record goes into rec.
// Returns how the match ended, MATCH_DECIDED or MATCH_LEFT.
int play_match(Match *m, BITMAP *buffer1, BITMAP *buffer2, Replay *rec)
{
    int shown_tick = -1;
    for (;;) {
        if (gspeed < aspeed) {
            Tick_Input in;
            sample_tick_input(&in);
            in.loss_test = m->loss_tested;
            m->loss_tested = 0;
            int over = run_tick(m, &in);
            record_tick(rec, &in, m);
            if (over) {
                end_replay(rec, MATCH_DECIDED, m);
                return MATCH_DECIDED;
            }
            gspeed++;
            count_tick();
        } else {
            if (frame_due(&shown_tick)) {
                show_frame(m, buffer1, buffer2);
                if (game_mode == 1 || game_mode == 2) {
                    check_loss(m);
                    m->loss_tested = 1;
                }
            }
            pause_while_unfocused(m);
            if (quit_prompt(m)) {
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
            if (t == count)
                return finish_replay(m, r, why, why_size) < 0 ? -1 : 0;
            int rc = play_replay_tick(m, r, t++, why, why_size);
            if (rc < 0)
                return -1;
            if (rc > 0)
                return finish_replay(m, r, why, why_size) < 0 ? -1 : 0;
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

