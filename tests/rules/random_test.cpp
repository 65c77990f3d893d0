// The match's random stream: the same numbers as the C library's rand() after
// the same srand(), a state that can be copied away and put back, and the
// run's own stream kept apart from it.
#include "rules_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// The first n numbers after seeding, from the C library and from ours; the
// index of the first that differs, or -1.
long first_difference(unsigned seed, long n)
{
    Random r;
    seed_random(&r, seed);
    srand(seed);
    for (long i = 0; i < n; i++)
        if (next_random(&r) != rand())
            return i;
    return -1;
}

}  // namespace

TEST(RandomStream, GivesTheCLibrarysNumbersForEverySeed)
{
    // 0 (which the library takes as 1), the smallest seeds, the edges of the
    // signed and unsigned 32-bit ranges, the constants of the seeding step.
    std::vector<unsigned> seeds = {0u,          1u,          2u,          3u,
                                   7u,          42u,         4711u,       16807u,
                                   127773u,     65535u,      65536u,      1u << 24,
                                   123456789u,  2147483646u, 2147483647u, 2147483648u,
                                   2147483649u, 3000000000u, 0xdeadbeefu, 4294967294u,
                                   4294967295u};
    // And a spread over the whole range.
    for (unsigned i = 0; i < 64; i++)
        seeds.push_back(i * 67108859u + 977u);
    for (unsigned seed : seeds)
        EXPECT_EQ(first_difference(seed, 20000), -1) << "seed " << seed;
    // A long run, past many turns of the 31-word table.
    for (unsigned seed : {1u, 2147483648u, 4294967295u})
        EXPECT_EQ(first_difference(seed, 3000000), -1) << "seed " << seed;
}

TEST(RandomStream, ASavedCopyGoesOnAsTheOriginalDid)
{
    Random r;
    seed_random(&r, 99);
    for (int i = 0; i < 1000; i++)
        next_random(&r);
    const Random saved = r;
    std::vector<int> ahead;
    for (int i = 0; i < 5000; i++)
        ahead.push_back(next_random(&r));

    // Put back into the stream that moved on, and into a fresh variable.
    r = saved;
    Random elsewhere = saved;
    for (int i = 0; i < 5000; i++) {
        ASSERT_EQ(next_random(&r), ahead[i]) << "draw " << i;
        ASSERT_EQ(next_random(&elsewhere), ahead[i]) << "draw " << i;
    }
    EXPECT_EQ(draws_between(saved, r, 6000), 5000);
}

TEST(RandomStream, TheMatchDrawsFromRngAndTheSessionStreamLeavesItAlone)
{
    reset_rules_state();
    seed_random(&rng, 6);
    Random expected;
    seed_random(&expected, 6);

    seed_session(5);
    srand(5);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(session_rand(), rand());
    EXPECT_EQ(draws_between(expected, rng), 0) << "the session stream moved the match's";

    for (int i = 0; i < 100; i++)
        ASSERT_EQ(game_rand(), next_random(&expected));
}

// The tests' own scripted stream gives what it was told, also past the third
// draw, where the feedback first reads a word that an earlier draw wrote.
TEST(RandomStream, ScriptedDrawsComeOutInOrder)
{
    std::vector<int> want;
    for (int i = 0; i < 28; i++)
        want.push_back(i % 3 == 0 ? RAND_MAX - i : i * 1000);
    Random r = scripted_draws(want);
    for (int i = 0; i < 28; i++)
        EXPECT_EQ(next_random(&r), want[i]) << "draw " << i;
}
