// The sessions' table and the relay. A relayed session is found by the
// port a datagram came to (its lane) and the sender's public endpoint:
// the guest's, the same one it reached the rendezvous from, on lane 0; the
// host's on the session's lane, which its first STATUS there shows (its
// router may map it apart from the rendezvous port's). So the game's own
// ENet socket sends a relayed peer's datagrams to one port of the server;
// rendezvous datagrams carry the mark, relayed ones do not.
#include "relay.h"

#include "codes.h"
#include "config.h"
#include "rendezvous.h"

#include <cstring>
#include <unordered_map>

std::vector<Session> sessions;
int session_count, relay_count;
uint16_t lane_ports[RV_LANES];
static std::vector<int> free_slots;
static std::unordered_map<uint32_t, int> by_id;
static std::unordered_map<uint64_t, int> by_guest;
static std::unordered_map<uint64_t, int> relayed;  // by lane_key
static Bucket all_relayed;

// An endpoint on a lane: the endpoint's 48 bits, the lane above them.
static uint64_t lane_key(int lane, const Rv_Endpoint *e)
{
    return (uint64_t)lane << 48 | endpoint_key(e);
}

static void unrelay(int lane, const Rv_Endpoint *e, int slot)
{
    auto it = relayed.find(lane_key(lane, e));
    if (it != relayed.end() && it->second == slot)
        relayed.erase(it);
}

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
        unrelay(0, &s->guest_pub, slot);
        if (s->host_at.port)
            unrelay(s->lane, &s->host_at, slot);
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

// The lowest lane that no other relayed session of s's host holds, or -1.
static int free_lane(const Session *s)
{
    bool taken[RV_LANES] = {};
    taken[0] = relayed.count(lane_key(0, &s->host_pub)) != 0;
    for (const Session &o : sessions)
        if (o.used && o.state == RV_RELAYED && same_endpoint(&o.host_pub, &s->host_pub))
            taken[o.lane] = true;
    for (int k = 0; k < RV_LANES; k++)
        if (!taken[k] && (k == 0 || lane_ports[k]))
            return k;
    return -1;
}

void decide_session(int slot, long now_ms)
{
    Session *s = &sessions[(size_t)slot];
    s->decided_ms = now_ms;
    if ((s->host_flags | s->guest_flags) & RV_FLAG_NO_RELAY) {
        s->state = RV_NO_RELAY;
        return;
    }
    // A guest's endpoint relayed already would be ambiguous.
    int lane = free_lane(s);
    if (relay_count >= config.max_relays || lane < 0 || relayed.count(lane_key(0, &s->guest_pub))) {
        s->state = RV_RELAY_FULL;
        return;
    }
    s->state = RV_RELAYED;
    s->relayed_ms = now_ms;
    fill_bucket(&s->to_host, session_rate(s), now_ms);
    fill_bucket(&s->to_guest, session_rate(s), now_ms);
    s->lane = lane;
    s->host_at = lane == 0 ? s->host_pub : Rv_Endpoint{0, 0};
    if (lane == 0)
        relayed[lane_key(0, &s->host_pub)] = slot;
    relayed[lane_key(0, &s->guest_pub)] = slot;
    relay_count++;
}

int open_lane(int lane, uint32_t id, const Rv_Endpoint *from)
{
    int slot = find_session(id);
    if (slot < 0 || lane <= 0)
        return -1;
    Session *s = &sessions[(size_t)slot];
    if (s->state != RV_RELAYED || s->lane != lane || from->addr != s->host_pub.addr)
        return -1;
    if (s->host_at.port)
        return same_endpoint(&s->host_at, from) ? slot : -1;
    if (relayed.count(lane_key(lane, from)))
        return -1;  // another session's host there already
    s->host_at = *from;
    relayed[lane_key(lane, from)] = slot;
    return slot;
}

bool relay_datagram(int lane, const Rv_Endpoint *from, const unsigned char *data, size_t size, long now_ms)
{
    auto it = relayed.find(lane_key(lane, from));
    if (it == relayed.end())
        return false;
    Session *s = &sessions[(size_t)it->second];
    bool from_host = lane == s->lane && same_endpoint(from, &s->host_at);
    Bucket *own = from_host ? &s->to_guest : &s->to_host;
    double rate = session_rate(s);
    double all_rate = (double)config.relay_bytes_per_second;
    // Both allowances must hold the datagram before either is charged; the
    // host must have opened its lane for anything to reach it.
    if (size > RV_MAX_RELAYED || (!from_host && !s->host_at.port) || !take_tokens(own, 0, rate, rate, now_ms) ||
        own->tokens < (double)size || !take_tokens(&all_relayed, (double)size, all_rate, all_rate, now_ms)) {
        counters.relay_dropped++;
        return true;
    }
    own->tokens -= (double)size;
    s->relayed_ms = now_ms;
    s->relayed_bytes += (long)size;
    counters.relayed_datagrams++;
    counters.relayed_bytes += (long)size;
    if (from_host)
        send_from_lane(0, &s->guest_pub, data, size);
    else
        send_from_lane(s->lane, &s->host_at, data, size);
    return true;
}
