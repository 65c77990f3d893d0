// The game's random numbers: the C library's generator, rebuilt here so
// that its state belongs to the match and can be saved, restored and
// hashed. It gives the numbers that glibc's rand() gives after the same
// srand(): an additive feedback generator over 31 words, r[i] = r[i-31] +
// r[i-3], filled by a multiplicative generator and run 310 steps before
// its first number.
#include "rules.h"


// The run's own stream, seeded at start-up: it picks the menu's message
// and each match's seed.
static Random session;

enum { FEEDBACK_LAG = 3, WARM_UP = 310 };

void seed_random(Random *r, unsigned seed)
{
    // A seed of 0 would fill the table with zeros.
    if (seed == 0)
        seed = 1;
    // As a signed 32-bit word, so that seeds from 2^31 on go as glibc's do.
    int32_t word = (int32_t)seed;
    r->word[0] = (uint32_t)word;
    for (int i = 1; i < RANDOM_WORDS; i++) {
        // 16807 * word % (2^31 - 1), by Schrage's method as glibc does it.
        int32_t hi = word / 127773;
        int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0)
            word += 2147483647;
        r->word[i] = (uint32_t)word;
    }
    r->front = FEEDBACK_LAG;
    r->rear = 0;
    for (int i = 0; i < WARM_UP; i++)
        next_random(r);
}

int next_random(Random *r)
{
    uint32_t v = r->word[r->front] += r->word[r->rear];
    if (++r->front >= RANDOM_WORDS)
        r->front = 0;
    if (++r->rear >= RANDOM_WORDS)
        r->rear = 0;
    return (int)(v >> 1);
}

int game_rand(void)
{
    return next_random(&rng);
}

void seed_session(unsigned seed)
{
    seed_random(&session, seed);
}

int session_rand(void)
{
    return next_random(&session);
}
