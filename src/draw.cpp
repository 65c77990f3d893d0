// Zelbrik: the match as it is seen: the colour tables, the starfield, the
// status display, the rockets and the frame composed from them. Drawing
// only reads the state.
#include "zelbrik.h"

#include <cstring>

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

// The sprites are stored flying right and mirrored for a rocket flying left;
// the rear part trails 10 pixels behind and lies over the front part.
void draw_rockets(BITMAP *b)
{
    BITMAP *front = GFX_BITMAP(DAT_ROCKET_FRONT);
    BITMAP *rear = GFX_BITMAP(DAT_ROCKET_REAR);
    for (int r = 0; r < NUM_ROCKETS; r++) {
        const Object *o = &rocket[r];
        if (o->pl_owner < 0)
            continue;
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

// ---------------------------------------------------------------- the frame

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


// The loaded pictures' sizes, for the loss test's shrink.
void measure_portraits(void)
{
    static const int portrait[NUM_PLAYERS] = {DAT_PORTRAIT_LEFT, DAT_PORTRAIT_RIGHT};
    for (int i = 0; i < NUM_PLAYERS; i++) {
        portrait_w[i] = GFX_BITMAP(portrait[i])->w;
        portrait_h[i] = GFX_BITMAP(portrait[i])->h;
    }
}
