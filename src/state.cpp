// The match state as one value: defined, saved, restored, cleared and
// hashed, each from the one list in gamestate.h.
#include "gamestate.h"

#include <cstring>

#define GAME_STATE_DEFINE(type, name, size, hash) type name size;
GAME_STATE(GAME_STATE_DEFINE, GAME_STATE_NO_MATCH)
#undef GAME_STATE_DEFINE

void save_state(Match_State *s, const Match *m)
{
#define SAVE(type, name, size, hash) std::memcpy(&s->name, &name, sizeof name);
    GAME_STATE(SAVE, GAME_STATE_NO_MATCH)
#undef SAVE
    s->m = *m;
}

void restore_state(const Match_State *s, Match *m)
{
#define RESTORE(type, name, size, hash) std::memcpy(&name, &s->name, sizeof name);
    GAME_STATE(RESTORE, GAME_STATE_NO_MATCH)
#undef RESTORE
    *m = s->m;
}

void clear_state(Match *m)
{
#define CLEAR(type, name, size, hash) std::memset(&name, 0, sizeof name);
    GAME_STATE(CLEAR, GAME_STATE_NO_MATCH)
#undef CLEAR
    *m = Match{};
}

// ---------------------------------------------------------------- hash

// FNV-1a over each value as four little-endian bytes, so that every
// machine gets the same sum.
static void mix(uint64_t *h, uint32_t v)
{
    for (int i = 0; i < 4; i++) {
        *h ^= (v >> (8 * i)) & 0xff;
        *h *= 1099511628211ull;
    }
}

static void hash_value(uint64_t *h, const int *v)
{
    mix(h, *v);
}

static void hash_paddle(uint64_t *h, const Object *p)
{
    mix(h, p->x);
    mix(h, p->y);
    mix(h, p->lives);
    mix(h, p->rockets);
    mix(h, p->rocket_delay);
}

static void hash_ball(uint64_t *h, const Object *b)
{
    mix(h, b->x);
    mix(h, b->y);
    mix(h, b->dir);
    mix(h, b->speed);
}

// A free slot counts by its mark alone.
static void hash_rocket(uint64_t *h, const Object *r)
{
    mix(h, r->pl_owner < 0 ? -1 : r->pl_owner);
    if (r->pl_owner >= 0) {
        mix(h, r->x);
        mix(h, r->y);
        mix(h, r->dir);
    }
}

static void hash_star(uint64_t *h, const Object *s)
{
    mix(h, s->x);
    mix(h, s->y);
    mix(h, s->dir);
    mix(h, s->speed);
}

// The countdown, the extra balls' clock and the end sequence; not the
// loss-test mark, which belongs to the record.
static void hash_match(uint64_t *h, const Match *m)
{
    const int counts[] = {m->msg_flag, m->sec_counter, m->sec_flag, m->v_dat,
                          m->msg_x, m->msg_dat, m->pic_w, m->pic_h};
    for (int v : counts)
        mix(h, v);
}

static void hash_random(uint64_t *h, const Random *r)
{
    for (uint32_t w : r->word)
        mix(h, w);
    mix(h, r->front);
    mix(h, r->rear);
}

uint64_t hash_state(const Match *m)
{
    uint64_t h = 14695981039346656037ull;
#define HASH(type, name, size, hash)                                          \
    for (size_t i = 0; i < sizeof name / sizeof(type); i++)                   \
        hash(&h, (const type *)&name + i);
#define HASH_MATCH(hash) hash(&h, m);
    GAME_STATE(HASH, HASH_MATCH)
#undef HASH
#undef HASH_MATCH
    return h;
}
