// What the tests of the rules share: a clean slate of the rules' state,
// tick records, scripted random draws and the sounds a tick raised.
#include "rules_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

void reset_rules_state(void)
{
    Match unused;
    clear_state(&unused);
    events.count = 0;
    for (int i = 0; i < NUM_PLAYERS; i++) {
        portrait_w[i] = PORTRAIT_WIDTH;
        portrait_h[i] = PORTRAIT_HEIGHT;
    }
}

Tick_Input tick_input(int left, int right, int second, int loss_test)
{
    Tick_Input in{};
    in.side[0] = left;
    in.side[1] = right;
    in.second = second;
    in.loss_test = loss_test;
    return in;
}

// Each draw adds the word at rear to the word at front and gives half the
// sum; the first 28 draws each write a word not yet read as front, so that
// word can be set to make the sum twice the wanted number.
Random scripted_draws(const std::vector<int> &draws)
{
    if (draws.size() > 28) {
        std::fprintf(stderr, "scripted_draws: 28 draws at most\n");
        std::abort();
    }
    Random r{};
    r.front = 3;
    r.rear = 0;
    Random run = r;
    for (int d : draws) {
        uint32_t w = 2u * (uint32_t)d - run.word[run.rear];
        r.word[run.front] = run.word[run.front] = w;
        next_random(&run);
    }
    return r;
}

static bool same_stream(const Random &a, const Random &b)
{
    return std::memcmp(a.word, b.word, sizeof a.word) == 0 && a.front == b.front &&
           a.rear == b.rear;
}

int draws_between(const Random &from, const Random &to, int limit)
{
    Random r = from;
    for (int n = 0; n <= limit; n++) {
        if (same_stream(r, to))
            return n;
        next_random(&r);
    }
    return -1;
}

Sounds sounds_raised(void)
{
    Sounds out;
    for (int i = 0; i < events.count; i++) {
        const Game_Event &e = events.ev[i];
        if (e.kind == EVENT_SOUND)
            out.emplace_back(e.sample, e.x);
        else
            out.emplace_back(TICK_END, 0);
    }
    events.count = 0;
    return out;
}

std::vector<unsigned char> read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}
