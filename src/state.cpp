// The match state as one value: saved, restored and hashed.
#include "zelbrik.h"

#include <cstring>

void save_state(Match_State *s, const Match *m)
{
    std::memcpy(s->pl, pl, sizeof pl);
    std::memcpy(s->ball, ball, sizeof ball);
    std::memcpy(s->rocket, rocket, sizeof rocket);
    std::memcpy(s->stars, stars, sizeof stars);
    s->cur_ball = cur_ball;
    s->game_mode = game_mode;
    s->m = *m;
    s->rng = rng;
}

void restore_state(const Match_State *s, Match *m)
{
    std::memcpy(pl, s->pl, sizeof pl);
    std::memcpy(ball, s->ball, sizeof ball);
    std::memcpy(rocket, s->rocket, sizeof rocket);
    std::memcpy(stars, s->stars, sizeof stars);
    cur_ball = s->cur_ball;
    game_mode = s->game_mode;
    *m = s->m;
    rng = s->rng;
}

// FNV-1a over each value as four little-endian bytes, so that every
// machine gets the same sum.
static void mix(uint64_t *h, uint32_t v)
{
    for (int i = 0; i < 4; i++) {
        *h ^= (v >> (8 * i)) & 0xff;
        *h *= 1099511628211ull;
    }
}

// Only the fields that each kind of object uses: the rest hold whatever
// an earlier match left and are never read. A free rocket slot counts by
// its mark alone, for the same reason.
uint64_t hash_state(const Match *m)
{
    uint64_t h = 14695981039346656037ull;
    mix(&h, game_mode);
    mix(&h, cur_ball);
    for (const Object &p : pl) {
        mix(&h, p.x);
        mix(&h, p.y);
        mix(&h, p.lives);
        mix(&h, p.rockets);
        mix(&h, p.rocket_delay);
    }
    for (const Object &b : ball) {
        mix(&h, b.x);
        mix(&h, b.y);
        mix(&h, b.dir);
        mix(&h, b.speed);
    }
    for (const Object &r : rocket) {
        mix(&h, r.pl_owner < 0 ? -1 : r.pl_owner);
        if (r.pl_owner >= 0) {
            mix(&h, r.x);
            mix(&h, r.y);
            mix(&h, r.dir);
        }
    }
    for (const Object &s : stars) {
        mix(&h, s.x);
        mix(&h, s.y);
        mix(&h, s.dir);
        mix(&h, s.speed);
    }
    const int counts[] = {m->msg_flag, m->sec_counter, m->sec_flag, m->v_dat,
                          m->msg_x, m->msg_dat, m->pic_w, m->pic_h};
    for (int v : counts)
        mix(&h, v);
    for (uint32_t w : rng.word)
        mix(&h, w);
    mix(&h, rng.front);
    mix(&h, rng.rear);
    return h;
}
