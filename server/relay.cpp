// The sessions' table and the relay. A relayed session is found by the
// sender's public endpoint, the same one it reached the rendezvous from,
// so that the game's own ENet socket sends to the server's one port for
// both; rendezvous datagrams carry the mark, relayed ones do not.
#include "relay.h"

#include "codes.h"
#include "config.h"
#include "rendezvous.h"

#include <cstring>
#include <unordered_map>

std::vector<Session> sessions;
int session_count, relay_count;
static std::vector<int> free_slots;
static std::unordered_map<uint32_t, int> by_id;
static std::unordered_map<uint64_t, int> by_guest;
static std::unordered_map<uint64_t, int> relayed;
static Bucket all_relayed;

void start_sessions(int max)
{
    sessions.assign((size_t)max, Session{});
    free_slots.clear();
    for (int i = max - 1; i >= 0; i--)
        free_slots.push_back(i);
    session_count = relay_count = 0;
    by_id.clear();
    by_guest.clear();
    relayed.clear();
    by_id.reserve((size_t)max);
    by_guest.reserve((size_t)max);
    relayed.reserve((size_t)config.max_relays * 2);
    fill_bucket(&all_relayed, (double)config.relay_bytes_per_second, 0);
}

int add_session(int host, const Rv_Message *m, const Rv_Endpoint *from, long now_ms)
{
    if (free_slots.empty())
        return -1;
    int slot = free_slots.back();
    free_slots.pop_back();
    Session *s = &sessions[(size_t)slot];
    *s = Session{};
    do
        fill_random(&s->id, sizeof s->id);
    while (s->id == 0 || by_id.count(s->id));
    const Host *h = &hosts[(size_t)host];
    s->used = true;
    s->host = host;
    s->host_pub = h->pub;
    s->guest_pub = *from;
    s->guest_private_count = m->private_count;
    std::memcpy(s->guest_privates, m->privates, sizeof s->guest_privates);
    s->host_flags = h->flags;
    s->guest_flags = m->flags;
    s->watch = (m->flags & RV_FLAG_WATCH) != 0;
    s->host_version = h->version;
    s->guest_version = m->version;
    s->started_ms = s->next_push_ms = now_ms;
    s->state = RV_PUNCH;
    by_id[s->id] = slot;
    by_guest[endpoint_key(from)] = slot;
    session_count++;
    return slot;
}

int find_session(uint32_t id)
{
    auto it = by_id.find(id);
    return it == by_id.end() ? -1 : it->second;
}

int session_of_guest(const Rv_Endpoint *e)
{
    auto it = by_guest.find(endpoint_key(e));
    return it == by_guest.end() ? -1 : it->second;
}

void end_session(int slot)
{
    Session *s = &sessions[(size_t)slot];
    if (!s->used)
        return;
    if (s->state == RV_RELAYED) {
        relayed.erase(endpoint_key(&s->host_pub));
        relayed.erase(endpoint_key(&s->guest_pub));
        relay_count--;
    }
    by_id.erase(s->id);
    by_guest.erase(endpoint_key(&s->guest_pub));
    if (s->host >= 0 && hosts[(size_t)s->host].used && hosts[(size_t)s->host].session == slot)
        hosts[(size_t)s->host].session = -1;
    if (s->host >= 0 && s->watch)
        hosts[(size_t)s->host].watchers--;
    s->used = false;
    free_slots.push_back(slot);
    session_count--;
}

// A match's allowance each way, or a watcher's.
static double session_rate(const Session *s)
{
    long rate = config.session_bytes_per_second;
    if (s->watch && rate > WATCHER_BYTES_PER_SECOND)
        rate = WATCHER_BYTES_PER_SECOND;
    return (double)rate;
}

void forget_host(int slot, bool relayed_too)
{
    for (size_t i = 0; i < sessions.size(); i++) {
        Session *s = &sessions[i];
        if (!s->used || s->host != slot)
            continue;
        if (s->state == RV_RELAYED && !relayed_too) {
            if (s->watch)
                hosts[(size_t)slot].watchers--;
            s->host = -1;
        } else {
            end_session((int)i);
        }
    }
    hosts[(size_t)slot].session = -1;
}

void decide_session(int slot, long now_ms)
{
    Session *s = &sessions[(size_t)slot];
    s->decided_ms = now_ms;
    if ((s->host_flags | s->guest_flags) & RV_FLAG_NO_RELAY) {
        s->state = RV_NO_RELAY;
        return;
    }
    // Either endpoint already relayed elsewhere would be ambiguous.
    if (relay_count >= config.max_relays || relayed.count(endpoint_key(&s->host_pub)) ||
        relayed.count(endpoint_key(&s->guest_pub))) {
        s->state = RV_RELAY_FULL;
        return;
    }
    s->state = RV_RELAYED;
    s->relayed_ms = now_ms;
    fill_bucket(&s->to_host, session_rate(s), now_ms);
    fill_bucket(&s->to_guest, session_rate(s), now_ms);
    relayed[endpoint_key(&s->host_pub)] = slot;
    relayed[endpoint_key(&s->guest_pub)] = slot;
    relay_count++;
}

bool relay_datagram(const Rv_Endpoint *from, const unsigned char *data, size_t size, long now_ms)
{
    auto it = relayed.find(endpoint_key(from));
    if (it == relayed.end())
        return false;
    Session *s = &sessions[(size_t)it->second];
    bool from_host = same_endpoint(from, &s->host_pub);
    Bucket *own = from_host ? &s->to_guest : &s->to_host;
    double rate = session_rate(s);
    double all_rate = (double)config.relay_bytes_per_second;
    // Both allowances must hold the datagram before either is charged.
    if (size > RV_MAX_RELAYED || !take_tokens(own, 0, rate, rate, now_ms) || own->tokens < (double)size ||
        !take_tokens(&all_relayed, (double)size, all_rate, all_rate, now_ms)) {
        counters.relay_dropped++;
        return true;
    }
    own->tokens -= (double)size;
    s->relayed_ms = now_ms;
    s->relayed_bytes += (long)size;
    counters.relayed_datagrams++;
    counters.relayed_bytes += (long)size;
    send_datagram(from_host ? &s->guest_pub : &s->host_pub, data, size);
    return true;
}
