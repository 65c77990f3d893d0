// Play mechanics: ball motion, paddle control and the computer opponent,
// collisions, the status display, rockets and the starfield.
#include "zelbrik.h"

#include <cstdlib>
#include <cstring>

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
