// Zelbrik: the rules of a match, everything that moves in it: balls,
// paddles and the computer opponent, collisions, rockets, the starfield,
// the set-up, the logic tick and the loss test. Nothing here draws, plays
// or reads a clock: sounds are raised as events for the loop to play.
#include "rules.h"

// Where the crossing sprite starts and how far it goes: the end sequence
// lasts until it has passed this column.
static const int CROSSING_START_X = -50;
static const int CROSSING_END_X = 370;

int portrait_w[NUM_PLAYERS] = {PORTRAIT_WIDTH, PORTRAIT_WIDTH};
int portrait_h[NUM_PLAYERS] = {PORTRAIT_HEIGHT, PORTRAIT_HEIGHT};

// ---------------------------------------------------------------- events

Event_List events;

static void raise_event(int kind, int sample, int x, int y)
{
    if (events.count >= MAX_EVENTS)
        return;
    events.ev[events.count++] = Game_Event{kind, sample, x, y};
}

void raise_sound(int sample, int x, int y)
{
    raise_event(EVENT_SOUND, sample, x, y);
}

void raise_tick_end(void)
{
    raise_event(EVENT_TICK_END, 0, 0, 0);
}

void drop_events_after(int count)
{
    if (count >= 0 && count < events.count)
        events.count = count;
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
            raise_sound(SND_BALL_LOST, o->x, o->y);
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
    raise_sound(SND_ROCKET_LAUNCH, p->x, p->y);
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
            raise_sound(SND_ROCKET_HIT, r->x, r->y);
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
        raise_sound(SND_PADDLE, o->x, o->y);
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

// ---------------------------------------------------------------- stars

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
    m->v_dat = -1;
}

// ---------------------------------------------------------------- the tick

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
    raise_tick_end();
    return 0;
}

// ---------------------------------------------------------------- the loss test

static void start_end_sequence(Match *m, int msg_dat)
{
    m->msg_dat = msg_dat;
    m->msg_x = CROSSING_START_X;
    game_mode = 3;
}

// Runs after every drawn frame of play: a side below 0 lives has lost and
// the end sequence begins. The left side is tested first. Its sample is
// heard from the winner's paddle.
void check_loss(Match *m)
{
    if (game_mode == 1) {
        m->v_dat = 0;
        if (pl[0].lives < 0) {
            m->pic_w = portrait_w[0];
            m->pic_h = portrait_h[0];
            start_end_sequence(m, DAT_CROSS_LEFT_LOST);
            m->v_dat = game_rand() % 3 + SND_COMPUTER_WINS;
            raise_sound(m->v_dat, pl[1].x, pl[1].y);
        } else if (pl[1].lives < 0) {
            m->pic_w = portrait_w[1];
            m->pic_h = portrait_h[1];
            start_end_sequence(m, game_rand() % 4 + DAT_CROSS_COMPUTER_LOST);
            m->v_dat = game_rand() % 3 + SND_PLAYER_WINS;
            raise_sound(m->v_dat, pl[0].x, pl[0].y);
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

