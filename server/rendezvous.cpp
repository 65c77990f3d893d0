// The rendezvous. A request is answered only within its sender's
// allowance, and with nothing but a COOKIE (no larger than any request)
// until it shows the cookie of its own endpoint; state changes only for
// senders who did. Each request may come again (datagrams get lost): a
// repeated REGISTER or JOIN gets the same answer.
#include "rendezvous.h"

#include "codes.h"
#include "config.h"
#include "limits.h"
#include "relay.h"

#include <cstring>

Server_Counters counters;
void (*send_datagram)(const Rv_Endpoint *to, const unsigned char *data, size_t size);
void (*send_on_lane)(int lane, const Rv_Endpoint *to, const unsigned char *data, size_t size);
static long last_expiry_ms;
// The version of the request being answered: answers speak it.
static int asker_version;

void send_from_lane(int lane, const Rv_Endpoint *to, const unsigned char *data, size_t size)
{
    if (lane == 0)
        send_datagram(to, data, size);
    else
        send_on_lane(lane, to, data, size);
}

static void send_message(const Rv_Endpoint *to, const Rv_Message *m, int lane = 0)
{
    unsigned char bytes[RV_MAX_MESSAGE];
    size_t n = rv_encode(m, bytes);
    if (n == 0)
        return;
    counters.sent++;
    counters.sent_bytes += (long)n;
    send_from_lane(lane, to, bytes, n);
}

static void send_error(const Rv_Endpoint *to, uint32_t nonce, int reason, const char *program)
{
    Rv_Message r{};
    r.version = asker_version;
    r.kind = RV_ERROR;
    r.nonce = nonce;
    r.reason = reason;
    if (program)
        std::memcpy(r.program, program, RV_PROGRAM_SIZE);
    send_message(to, &r);
}

static void send_code(const Rv_Endpoint *to, uint32_t nonce, const Host *h, long now_ms)
{
    Rv_Message r{};
    r.version = asker_version;
    r.kind = RV_CODE;
    r.nonce = nonce;
    std::memcpy(r.code, h->code, sizeof r.code);
    r.ttl = code_ttl(h, now_ms);
    r.seen = h->pub;
    send_message(to, &r);
}

// The other side's endpoints, to the host or to the guest of s.
static void send_peer(const Session *s, int role, uint32_t nonce)
{
    Rv_Message r{};
    r.kind = RV_PEER;
    r.nonce = nonce;
    r.session = s->id;
    r.role = role;
    if (role == RV_ROLE_HOST) {
        r.version = s->host_version;
        r.flags = s->guest_flags;
        r.seen = s->guest_pub;
        r.private_count = s->guest_private_count;
        std::memcpy(r.privates, s->guest_privates, sizeof r.privates);
        send_message(&s->host_pub, &r);
    } else {
        const Host *h = &hosts[(size_t)s->host];
        r.version = s->guest_version;
        r.flags = s->host_flags;
        r.seen = s->host_pub;
        r.private_count = h->private_count;
        std::memcpy(r.privates, h->privates, sizeof r.privates);
        send_message(&s->guest_pub, &r);
    }
}

// Where s stands, to one of its sides (from lane: the host's on its lane).
// The host of a session relayed on a lane of its own is told that lane's
// port in the field of the time to the decision, which a relayed session
// leaves 0 (the rendezvous port, as every relay was before lanes).
static void send_state(const Rv_Endpoint *to, uint32_t nonce, const Session *s, long now_ms, int lane = 0)
{
    bool to_host = lane != 0 || same_endpoint(to, &s->host_pub);
    Rv_Message r{};
    r.version = to_host ? s->host_version : s->guest_version;
    r.kind = RV_STATE;
    r.nonce = nonce;
    r.session = s->id;
    r.state = s->state;
    if (s->state == RV_RELAYED && now_ms - s->relayed_ms >= RELAY_SILENCE_MS)
        r.state = RV_ENDED;
    if (s->state == RV_PUNCH) {
        long left = s->started_ms + RELAY_AFTER_MS - now_ms;
        r.wait_ms = left < 0 ? 0 : (int)left;
    }
    if (r.state == RV_RELAYED && to_host)
        r.wait_ms = s->lane ? lane_ports[s->lane] : 0;
    send_message(to, &r, lane);
}

static void decide(int slot, long now_ms)
{
    Session *s = &sessions[(size_t)slot];
    decide_session(slot, now_ms);
    if (s->state == RV_RELAYED)
        counters.relayed_sessions++;
    send_state(&s->host_pub, 0, s, now_ms);
    send_state(&s->guest_pub, 0, s, now_ms);
}

// Flags a host's entry keeps, and a guest's session, for the other side.
static const int HOST_FLAGS = RV_FLAG_NO_RELAY | RV_FLAG_MAPPED;
static const int GUEST_FLAGS = HOST_FLAGS | RV_FLAG_WATCH;

static void on_register(const Rv_Message *m, const Rv_Endpoint *from, long now_ms)
{
    int slot = find_host_at(from);
    if (slot >= 0 && m->version >= 2 && !(m->flags & RV_FLAG_AGAIN) && m->nonce != hosts[(size_t)slot].nonce) {
        // Another game at the endpoint (the last one was killed, say): the
        // old entry and all its sessions go, or it would stay busy.
        forget_host(slot, true);
        drop_host(slot);
        slot = -1;
    }
    if (slot < 0) {
        slot = add_host(m, from, now_ms);
        if (slot < 0) {
            send_error(from, m->nonce, RV_ERR_FULL, NULL);
            return;
        }
        counters.registered++;
    }
    Host *h = &hosts[(size_t)slot];
    h->heard_ms = now_ms;
    // Again: the endpoints may have grown a router mapping since.
    h->private_count = m->private_count;
    std::memcpy(h->privates, m->privates, sizeof h->privates);
    h->flags = m->flags & HOST_FLAGS;
    send_code(from, m->nonce, h, now_ms);
}

// A session for the join from `from`, both sides told of the other; -1,
// with the refusal sent, when the table is full.
static int start_session(int slot, const Rv_Message *m, const Rv_Endpoint *from, long now_ms)
{
    int s = add_session(slot, m, from, now_ms);
    if (s < 0) {
        send_error(from, m->nonce, RV_ERR_FULL, NULL);
        return -1;
    }
    counters.joined++;
    sessions[(size_t)s].next_push_ms = now_ms + PEER_PUSH_MS;
    send_peer(&sessions[(size_t)s], RV_ROLE_HOST, 0);
    send_peer(&sessions[(size_t)s], RV_ROLE_GUEST, m->nonce);
    return s;
}

// A watcher's join: the host, waiting or playing, is told of it and
// punches as for a guest, but its place for a guest stays free.
static void add_watcher(int slot, const Rv_Message *m, const Rv_Endpoint *from, int again, long now_ms)
{
    Host *h = &hosts[(size_t)slot];
    if (h->version < 2) {
        send_error(from, m->nonce, RV_ERR_VERSION, h->program);  // it knows no watchers by code
        return;
    }
    if (again >= 0 || same_endpoint(&h->pub, from)) {
        send_error(from, m->nonce, RV_ERR_BUSY, NULL);
        return;
    }
    if (h->watchers >= RV_MAX_WATCHERS) {
        send_error(from, m->nonce, RV_ERR_WATCHERS, NULL);
        return;
    }
    if (start_session(slot, m, from, now_ms) >= 0)
        h->watchers++;
}

static void on_join(const Rv_Message *m, const Rv_Endpoint *from, long now_ms)
{
    int again = session_of_guest(from);
    if (again >= 0 && sessions[(size_t)again].host >= 0 &&
        std::strcmp(hosts[(size_t)sessions[(size_t)again].host].code, m->code) == 0) {
        // Again, maybe with the guest's router mapping made since: the
        // host, still punching, hears of it.
        Session *s = &sessions[(size_t)again];
        bool grown = m->private_count != s->guest_private_count;
        for (int i = 0; i < m->private_count && !grown; i++)
            grown = !same_endpoint(&m->privates[i], &s->guest_privates[i]);
        s->guest_private_count = m->private_count;
        std::memcpy(s->guest_privates, m->privates, sizeof s->guest_privates);
        s->guest_flags = m->flags & GUEST_FLAGS;
        if (grown && s->state == RV_PUNCH)
            send_peer(s, RV_ROLE_HOST, 0);
        send_peer(s, RV_ROLE_GUEST, m->nonce);
        return;
    }
    // Guessing is limited by the failed tries of an address: once they are
    // spent, its joins get no answer at all.
    if (!may_try_join(from->addr, now_ms)) {
        counters.throttled++;
        return;
    }
    int slot = m->code[0] == code_start(config.index) ? find_host(m->code) : -1;
    if (slot < 0) {
        count_failed_join(from->addr, now_ms);
        send_error(from, m->nonce,
                   m->code[0] == code_start(config.index) ? RV_ERR_UNKNOWN_CODE : RV_ERR_WRONG_SERVER,
                   NULL);
        return;
    }
    Host *h = &hosts[(size_t)slot];
    if (std::strncmp(h->program, m->program, RV_PROGRAM_SIZE) != 0) {
        send_error(from, m->nonce, RV_ERR_VERSION, h->program);
        return;
    }
    if (m->flags & RV_FLAG_WATCH) {
        add_watcher(slot, m, from, again, now_ms);
        return;
    }
    if (h->state != RV_WAITING || h->session >= 0 || again >= 0 || same_endpoint(&h->pub, from)) {
        send_error(from, m->nonce, RV_ERR_BUSY, NULL);
        return;
    }
    int s = start_session(slot, m, from, now_ms);
    if (s >= 0) {
        h->session = s;
        h->state = RV_PLAYING;
    }
}

static void on_keep(const Rv_Message *m, const Rv_Endpoint *from, long now_ms)
{
    int slot = find_host(m->code);
    if (slot < 0 || !same_endpoint(&hosts[(size_t)slot].pub, from)) {
        send_error(from, m->nonce, RV_ERR_EXPIRED, NULL);
        return;
    }
    Host *h = &hosts[(size_t)slot];
    h->heard_ms = now_ms;
    // A host is busy while its session lives, whatever it says.
    if (h->session < 0)
        h->state = m->state;
    const Session *s = h->session >= 0 ? &sessions[(size_t)h->session] : NULL;
    if (s && s->state == RV_PUNCH && !s->host_heard)
        send_peer(s, RV_ROLE_HOST, m->nonce);
    else
        send_code(from, m->nonce, h, now_ms);
}

static void on_status(const Rv_Message *m, const Rv_Endpoint *from, long now_ms)
{
    int slot = find_session(m->session);
    Session *s = slot >= 0 ? &sessions[(size_t)slot] : NULL;
    bool is_host = s && same_endpoint(from, &s->host_pub);
    if (!s || (!is_host && !same_endpoint(from, &s->guest_pub))) {
        send_error(from, m->nonce, RV_ERR_UNKNOWN_SESSION, NULL);
        return;
    }
    if (is_host) {
        s->host_heard = true;
        if (s->host >= 0)
            hosts[(size_t)s->host].heard_ms = now_ms;
    }
    if (s->state == RV_PUNCH && m->state == RV_CONNECTED) {
        s->state = RV_DIRECT;
        s->decided_ms = now_ms;
    } else if (s->state == RV_PUNCH && now_ms - s->started_ms >= RELAY_AFTER_MS) {
        decide(slot, now_ms);
    }
    send_state(from, m->nonce, s, now_ms);
}

static void on_leave(const Rv_Message *m, const Rv_Endpoint *from)
{
    if (m->code[0]) {
        int slot = find_host(m->code);
        if (slot >= 0 && same_endpoint(&hosts[(size_t)slot].pub, from)) {
            forget_host(slot, false);
            drop_host(slot);
        }
    }
    if (m->session) {
        int slot = find_session(m->session);
        if (slot >= 0 && (same_endpoint(from, &sessions[(size_t)slot].host_pub) ||
                          same_endpoint(from, &sessions[(size_t)slot].guest_pub)))
            end_session(slot);
    }
}

void start_server(long now_ms)
{
    std::memset(&counters, 0, sizeof counters);
    start_limits();
    start_hosts(config.max_hosts);
    start_sessions(config.max_sessions);
    last_expiry_ms = now_ms;
}

void receive_datagram(const unsigned char *data, size_t size, const Rv_Endpoint *from, long now_ms, int lane)
{
    counters.received++;
    if (!rv_is_rendezvous(data, size)) {
        if (!relay_datagram(lane, from, data, size, now_ms))
            counters.stray++;
        return;
    }
    if (!allow_request(from->addr, now_ms)) {
        counters.throttled++;
        return;
    }
    Rv_Message m;
    if (rv_decode(data, size, &m) != 0 || !rv_is_request(m.kind)) {
        counters.malformed++;
        return;
    }
    asker_version = m.version;
    if (lane != 0) {
        // The host's endpoint on a lane may be new to its router (no cookie
        // of it yet): the session's id and the host's address vouch for it,
        // and the STATE answered is smaller than the STATUS.
        int slot = m.kind == RV_STATUS ? open_lane(lane, m.session, from) : -1;
        if (slot >= 0)
            send_state(from, m.nonce, &sessions[(size_t)slot], now_ms, lane);
        return;
    }
    if (!cookie_valid(from, m.cookie, now_ms)) {
        // The decoder took at least RV_MIN_REQUEST bytes; this is fewer.
        Rv_Message r{};
        r.version = m.version;
        r.kind = RV_COOKIE;
        r.nonce = m.nonce;
        r.cookie = cookie_for(from, now_ms);
        counters.cookies++;
        send_message(from, &r);
        return;
    }
    switch (m.kind) {
    case RV_REGISTER:
        on_register(&m, from, now_ms);
        break;
    case RV_JOIN:
        on_join(&m, from, now_ms);
        break;
    case RV_KEEP:
        on_keep(&m, from, now_ms);
        break;
    case RV_STATUS:
        on_status(&m, from, now_ms);
        break;
    case RV_LEAVE:
        on_leave(&m, from);
        break;
    default:
        break;
    }
}

// A host's session outlives the host only when relayed: a running match
// never depends on the code.
static void host_gone(int slot)
{
    forget_host(slot, false);
}

void tick_server(long now_ms)
{
    for (size_t i = 0; i < sessions.size(); i++) {
        Session *s = &sessions[i];
        if (!s->used)
            continue;
        switch (s->state) {
        case RV_PUNCH:
            if (now_ms - s->started_ms >= RELAY_AFTER_MS) {
                decide((int)i, now_ms);
            } else if (!s->host_heard && now_ms >= s->next_push_ms) {
                send_peer(s, RV_ROLE_HOST, 0);
                s->next_push_ms = now_ms + PEER_PUSH_MS;
            }
            break;
        case RV_RELAYED:
            if (now_ms - s->relayed_ms >= RELAY_SILENCE_MS) {
                send_state(&s->host_pub, 0, s, now_ms);
                send_state(&s->guest_pub, 0, s, now_ms);
                end_session((int)i);
            }
            break;
        default:
            if (now_ms - s->decided_ms >= DECIDED_KEEP_MS)
                end_session((int)i);
            break;
        }
    }
    if (now_ms - last_expiry_ms >= 1000) {
        last_expiry_ms = now_ms;
        expire_hosts(now_ms, host_gone);
    }
}
