// A match kept in step between two machines: local inputs taken each tick,
// the other side's inputs guessed until they come, and the match played
// again from the first wrong guess. Only final ticks go into the replay,
// and their hashes are compared with the other side's.
#include "sync.h"

#include "nongamestate.h"
#include "packet.h"
#include "step.h"

#include <cstring>

// How long a tick lasts, for turning a round trip into ticks.
static const int TICK_MS = 1000 / 30;
static const int HASH_EVERY_PACKETS = 5;

Tick_Input net_tick_input(long t, int left, int right)
{
    Tick_Input in{};
    in.side[0] = left;
    in.side[1] = right;
    in.second = (t + 1) % 30 == 0;
    in.loss_test = 1;
    return in;
}

void start_sync(Sync *s, int side, int delay, int window, Replay *rec)
{
    s->side = side;
    s->window = window < 0 ? 0 : window > SYNC_MAX_WINDOW ? SYNC_MAX_WINDOW : window;
    s->delay = delay < 0 ? 0 : delay > SYNC_MAX_WINDOW ? SYNC_MAX_WINDOW : delay;
    if (s->window == 0 && s->delay == 0)
        s->delay = 1;
    s->local.assign(s->delay, 0);
    s->remote.clear();
    s->run = s->confirmed = s->acked = s->remote_run = 0;
    s->over = s->desync = 0;
    s->told_end = -1;
    s->remote_hash_tick = 0;
    s->remote_hash = 0;
    s->resimulated = 0;
    s->packets = 0;
    s->every_rollback = 0;
    s->rec = rec;
}

// The input the other side is taken to hold at tick t: its own when known,
// otherwise the last one known.
static int remote_input(const Sync *s, long t)
{
    if (t < (long)s->remote.size())
        return s->remote[t];
    return s->remote.empty() ? 0 : s->remote.back();
}

static Tick_Input tick_record(const Sync *s, long t, int remote)
{
    int mine = s->local[t];
    return s->side == 0 ? net_tick_input(t, mine, remote) : net_tick_input(t, remote, mine);
}

// Runs tick run on the guess for the other side, keeping what a rollback
// and the replay need.
static void run_one(Sync *s, Match *m)
{
    long t = s->run;
    int slot = (int)(t % SYNC_RING);
    int guess = remote_input(s, t);
    save_state(&s->before[slot], m);
    Tick_Input in = tick_record(s, t, guess);
    s->guess[slot] = (unsigned char)guess;
    s->ended[slot] = step_match(m, &in, NULL);
    s->hash_after[slot] = hash_due(t + 1) ? hash_state(m) : 0;
    s->run++;
}

static void check_hashes(Sync *s)
{
    long t = s->remote_hash_tick;
    if (s->desync || t == 0 || t > s->confirmed || !s->rec)
        return;
    long i = t / REPLAY_HASH_EVERY - 1;
    if (i < (long)s->rec->hashes.size() && s->rec->hashes[i] != s->remote_hash)
        s->desync = t;
}

// Plays ticks from..run-1 again from the state before from, dropping
// their events: they were heard the first time. A tick that now ends the
// match is the last one.
static void replay_from(Sync *s, Match *m, long from)
{
    long to = s->run;
    int heard = events.count;
    restore_state(&s->before[from % SYNC_RING], m);
    s->run = from;
    while (s->run < to) {
        run_one(s, m);
        s->resimulated++;
        if (s->ended[(s->run - 1) % SYNC_RING])
            break;
    }
    drop_events_after(heard);
}

// Makes final every tick whose inputs are now both known, first playing
// again from a wrong guess.
static void settle(Sync *s, Match *m)
{
    while (!s->over && s->confirmed < s->run && s->confirmed < (long)s->remote.size()) {
        long t = s->confirmed;
        int slot = (int)(t % SYNC_RING);
        // Played again, tick t now runs on the known input.
        if (s->guess[slot] != s->remote[t] || s->every_rollback)
            replay_from(s, m, t);
        Tick_Input in = tick_record(s, t, s->remote[t]);
        record_hashed_tick(s->rec, &in, s->hash_after[slot]);
        s->confirmed++;
        if (s->ended[slot])
            s->over = s->confirmed;
    }
    check_hashes(s);
}

int sync_can_step(const Sync *s)
{
    if (s->over || s->desync)
        return 0;
    if (s->run > 0 && s->ended[(s->run - 1) % SYNC_RING])
        return 0;
    if (s->run < (long)s->remote.size())
        return 1;
    return s->run - s->confirmed < s->window;
}

void sync_step(Sync *s, Match *m, int input)
{
    if (!sync_can_step(s))
        return;
    while ((long)s->local.size() <= s->run + s->delay)
        s->local.push_back((unsigned char)(input & (TICK_UP | TICK_DOWN | TICK_FIRE)));
    run_one(s, m);
    settle(s, m);
}

void sync_receive(Sync *s, Match *m, const Net_Packet *p)
{
    if (p->kind != PACKET_INPUT)
        return;
    long have = (long)s->remote.size();
    long first = p->first;
    long end = first + p->count;
    // Records beyond what the other side could have taken by now are not
    // kept: a flood of them cannot make the list grow.
    long limit = (long)s->local.size() + SYNC_MAX_LEAD;
    if (first <= have)
        for (long t = have; t < end && t < limit; t++)
            s->remote.push_back(p->input[t - first]);
    if ((long)p->ack > s->acked)
        s->acked = (long)p->ack < (long)s->local.size() ? (long)p->ack : (long)s->local.size();
    if ((long)p->run > s->remote_run)
        s->remote_run = p->run;
    if (p->hash_tick > (uint32_t)s->remote_hash_tick) {
        s->remote_hash_tick = p->hash_tick;
        s->remote_hash = p->hash;
    }
    settle(s, m);
}

void sync_packet(Sync *s, Net_Packet *p)
{
    std::memset(p, 0, sizeof *p);
    p->kind = PACKET_INPUT;
    long count = (long)s->local.size() - s->acked;
    p->first = (uint32_t)s->acked;
    p->count = (int)(count > (long)NET_MAX_INPUTS ? (long)NET_MAX_INPUTS : count);
    for (int i = 0; i < p->count; i++)
        p->input[i] = s->local[s->acked + i];
    p->ack = (uint32_t)s->remote.size();
    p->run = (uint32_t)s->run;
    // The latest hash rides on every HASH_EVERY_PACKETS-th datagram only:
    // it changes once a second.
    long hashes = s->rec ? (long)s->rec->hashes.size() : 0;
    if (hashes > 0 && s->packets++ % HASH_EVERY_PACKETS == 0) {
        p->hash_tick = (uint32_t)(hashes * REPLAY_HASH_EVERY);
        p->hash = s->rec->hashes[hashes - 1];
    }
}

long sync_lead(const Sync *s, int rtt_ms)
{
    return s->run - s->remote_run - rtt_ms / 2 / TICK_MS;
}

// The ticks an unfinished match keeps: those final on both sides as far as
// this side knows (the other's run and what it holds of ours, as last
// heard), down to the last hash. The other side reckons the same from
// what it heard, so both come to the same tick unless a hash's tick falls
// between the two reckonings.
long sync_common_end(const Sync *s)
{
    long end = s->confirmed;
    if (s->remote_run < end)
        end = s->remote_run;
    if (s->acked < end)
        end = s->acked;
    return end - end % REPLAY_HASH_EVERY;
}

void end_sync(Sync *s, Match *m, int ending)
{
    if (ending != MATCH_DECIDED && s->rec && !s->rec->ending && !s->rec->too_long) {
        // From the start again: the state after the cut may be older
        // than the states kept.
        long end = sync_common_end(s);
        // The two reckonings differ when a hash's tick falls between them.
        if (s->told_end >= 0 && s->told_end <= s->confirmed && s->told_end <= (long)s->rec->ticks.size() &&
            s->told_end % REPLAY_HASH_EVERY == 0)
            end = s->told_end;
        s->run = s->confirmed = end;
        cut_replay(s->rec, m, s->run);
        m->loss_tested = 0;
        end_replay(s->rec, ending, m);
        return;
    }
    if (s->confirmed < s->run)
        restore_state(&s->before[s->confirmed % SYNC_RING], m);
    s->run = s->confirmed;
    m->loss_tested = 0;
    end_replay(s->rec, ending, m);
}
