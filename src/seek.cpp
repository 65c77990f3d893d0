// Moving about in a replay and the sync test (seek.h). Both play ticks
// that nobody hears: their events are dropped as they come.
#include "seek.h"

#include "nongamestate.h"
#include "step.h"

#include <cinttypes>
#include <cstdio>

int index_replay(Replay_Index *x, Match *m, const Replay *r, char *why, size_t why_size)
{
    long count = (long)r->ticks.size();
    x->states.clear();
    // An upper bound: 90 ticks reserve room for 4 states and keep 3, before ticks 0, 30 and 60.
    x->states.reserve((size_t)(count / SEEK_EVERY + 1));
    x->playable = 0;
    setup_replay_match(m, r);
    Match_State start;
    save_state(&start, m);
    int status = 0;
    for (long t = 0; t < count; t++) {
        // Saved before the tick is played, so a state stays in the index even when its own tick
        // then fails.
        if (t % SEEK_EVERY == 0) {
            x->states.emplace_back();
            save_state(&x->states.back(), m);
        }
        int rc = play_replay_tick(m, r, t, why, why_size);
        events.count = 0;
        if (rc < 0) {
            status = -1;
            break;
        }
        // Reached only by a tick that passed, so a failure at tick t leaves playable at t.
        x->playable = t + 1;
    }
    restore_state(&start, m);
    return status;
}

// The tick t of the replay, on whatever state m holds.
static void step_recorded(Match *m, const Replay *r, long t)
{
    Tick_Input in;
    unpack_tick(r->ticks[t], &in);
    step_match(m, &in, NULL);
    events.count = 0;
}

long seek_replay(const Replay_Index *x, Match *m, const Replay *r, long at, long t)
{
    if (t < 0)
        t = 0;
    if (t > x->playable)
        t = x->playable;
    if (x->states.empty())
        return at;
    // From 100, a seek to 130 just plays 30 ticks on; a seek back to 95 restores state 3, at tick
    // 90, and plays 5.
    if (t < at || t - at > SEEK_EVERY) {
        size_t i = (size_t)(t / SEEK_EVERY);
        // The end can fall on a multiple with no state: 60 ticks keep states 0 and 1, yet t = 60
        // gives i = 2, so it plays on from tick 30.
        if (i >= x->states.size())
            i = x->states.size() - 1;
        restore_state(&x->states[i], m);
        at = (long)i * SEEK_EVERY;
    }
    for (; at < t; at++)
        step_recorded(m, r, at);
    return at;
}

int sync_test_replay(const Replay *r, int depth, char *line, size_t line_size)
{
    // The depth sizes the rings and divides the tick number, so it must not be zero.
    if (depth < 1)
        depth = 1;
    // Two rings indexed by tick % depth: the state before each recent tick, and the hash after it.
    std::vector<Match_State> before((size_t)depth);
    std::vector<uint64_t> after((size_t)depth);
    Match m;
    setup_replay_match(&m, r);
    char why[200];
    long count = (long)r->ticks.size();
    for (long t = 0; t < count; t++) {
        save_state(&before[(size_t)(t % depth)], &m);
        int rc = play_replay_tick(&m, r, t, why, sizeof why);
        events.count = 0;
        if (rc < 0) {
            std::snprintf(line, line_size, "%s", why);
            return 1;
        }
        after[(size_t)(t % depth)] = hash_state(&m);
        // Back to the oldest state kept, and every tick since played again.
        long from = t + 1 - depth < 0 ? 0 : t + 1 - depth;
        // With depth 8 and t = 20, from is 13, in slot 5; slots are reused only after 8 ticks, so
        // it still holds tick 13.
        restore_state(&before[(size_t)(from % depth)], &m);
        // Ends with tick t played, so the next pass goes on from the replayed state.
        for (long u = from; u <= t; u++) {
            step_recorded(&m, r, u);
            uint64_t got = hash_state(&m);
            uint64_t want = after[(size_t)(u % depth)];
            if (got != want) {
                std::snprintf(line, line_size,
                              "differs at tick %ld when played again from tick %ld: hash "
                              "%016" PRIx64 ", first %016" PRIx64,
                              u + 1, from, got, want);
                return 1;
            }
        }
    }
    if (finish_replay(&m, r, why, sizeof why) < 0) {
        events.count = 0;
        std::snprintf(line, line_size, "%s", why);
        return 1;
    }
    events.count = 0;
    std::snprintf(line, line_size, "ok");
    return 0;
}
