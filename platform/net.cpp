// ENet under the game: one host, at most one peer, one channel. The game
// sees only decoded datagrams and four kinds of event. A hosting link
// admits newcomers by their first datagram: one player, up to
// NET_MAX_WATCHERS watchers, and nobody who stays silent.
#include "net.h"

#include "token.h"

#include <enet/enet.h>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

// Limits: no datagram larger than the game's largest, little data waiting
// at once, and no more datagrams a second than three times what a
// match sends.
static const size_t MAX_DATAGRAM = NET_MAX_PACKET;
static const size_t MAX_WAITING = 16 * 1024;
static const int MAX_PER_SECOND = 100;
static const int CONNECT_TIMEOUT_MS = 5000;

static ENetHost *host;
static ENetPeer *peer;

// A hosting link: peer slots for the player, the watchers and a few
// newcomers, so that strangers knocking leave room for the real ones. A
// newcomer that has not said a hello or a watcher's hello within
// ADMIT_MS is let go (drop_newcomer); beyond MAX_NEWCOMERS at once the
// oldest goes.
enum { HOST_PEERS = 1 + NET_MAX_WATCHERS + 7, MAX_NEWCOMERS = 4 };
static const int ADMIT_MS = 1000;
enum { ROLE_NEWCOMER, ROLE_PLAYER, ROLE_WATCHER, ROLE_REFUSED };
struct Slot {
    int role;
    long since;           // when this occupant was first seen
    enet_uint32 connect;  // its connect id, to tell a new occupant
    bool joined;          // through ENet's handshake: since restarts then
};
static bool hosting;
static Slot slots[HOST_PEERS];
static ENetPeer *watcher_peer[NET_MAX_WATCHERS];
Net_Watcher net_watchers[NET_MAX_WATCHERS];
static Net_Packet greeting;
static bool have_greeting;
// A player's hello, given on the poll after its NET_CONNECTED.
static Net_Packet stashed;
static bool have_stash;
// A guest by code: the connects still trying, besides the link.
static const int MAX_TRIES = 12;
static ENetPeer *tries[MAX_TRIES];
static int num_tries;
// The slot of a guest's link that went: the host may still resend its
// disconnect there, and ENet reads a datagram for a slot still connecting
// by the slot alone, so a try in it would end at once.
static ENetPeer *gone_link;
static Net_Intercept intercept_hook;
static int system_ttl;
static bool started;
static long dropped;
static long second_start;
static int this_second;

long net_clock_ms(void)
{
    using namespace std::chrono;
    return (long)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

static ENetAddress enet_address_of(const Net_Address *a)
{
    ENetAddress e;
    e.host = ENET_HOST_TO_NET_32(a->addr);
    e.port = a->port;
    return e;
}

static Net_Address address_of(const ENetAddress *e)
{
    Net_Address a;
    a.addr = ENET_NET_TO_HOST_32(e->host);
    a.port = e->port;
    return a;
}

static int ENET_CALLBACK intercept(ENetHost *h, ENetEvent *)
{
    if (intercept_hook) {
        Net_Address from = address_of(&h->receivedAddress);
        if (intercept_hook(&from, h->receivedData, h->receivedDataLength))
            return 1;
    }
    if (token_refuses(h)) {
        dropped++;
        return 1;
    }
    return 0;
}

static int open_host(const ENetAddress *address, char *why, size_t why_size, int peers = 1)
{
    if (!started) {
        if (enet_initialize() != 0) {
            std::snprintf(why, why_size, "the network could not be started");
            return -1;
        }
        started = true;
    }
    hosting = address && address->port != 0;
    if (hosting)
        peers = HOST_PEERS;
    host = enet_host_create(address, (size_t)peers, 1, 0, 0);
    if (!host) {
        if (address)
            std::snprintf(why, why_size, "port %u is not free", (unsigned)address->port);
        else
            std::snprintf(why, why_size, "the network could not be opened");
        return -1;
    }
    host->maximumPacketSize = MAX_DATAGRAM;
    host->maximumWaitingData = MAX_WAITING;
    // Watchers on one machine, or behind one router, share an address.
    host->duplicatePeers = hosting ? HOST_PEERS : 1;
    host->intercept = intercept;
    // ENet seeds its connections' numbers from the clock and the host's
    // address, which two games started in one second may share; the
    // token tells peers apart by them.
    host->randomSeed = (enet_uint32)token_share();
    token_clear(host);
    socklen_t len = sizeof system_ttl;
    if (getsockopt(host->socket, IPPROTO_IP, IP_TTL, &system_ttl, &len) != 0)
        system_ttl = 64;
    peer = NULL;
    num_tries = 0;
    gone_link = NULL;
    std::memset(slots, 0, sizeof slots);
    std::memset(watcher_peer, 0, sizeof watcher_peer);
    std::memset(net_watchers, 0, sizeof net_watchers);
    have_greeting = have_stash = false;
    dropped = 0;
    second_start = net_clock_ms();
    this_second = 0;
    return 0;
}

int net_listen(int port, char *why, size_t why_size)
{
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = (enet_uint16)port;
    return open_host(&address, why, why_size);
}

int net_connect(const char *name, int port, char *why, size_t why_size)
{
    ENetAddress address;
    if (enet_address_set_host(&address, name) != 0) {
        std::snprintf(why, why_size, "cannot find an IPv4 address for %.60s", name);
        return -1;
    }
    address.port = (enet_uint16)port;
    if (open_host(NULL, why, why_size) != 0)
        return -1;
    peer = enet_host_connect(host, &address, 1, 0);
    if (!peer) {
        std::snprintf(why, why_size, "cannot reach %.60s", name);
        enet_host_destroy(host);
        host = NULL;
        return -1;
    }
    enet_peer_timeout(peer, 0, CONNECT_TIMEOUT_MS, CONNECT_TIMEOUT_MS);
    return 0;
}

int net_resolve(const char *name, int port, Net_Address *a)
{
    if (!started) {
        if (enet_initialize() != 0)
            return -1;
        started = true;
    }
    ENetAddress e;
    if (enet_address_set_host(&e, name) != 0)
        return -1;
    e.port = (enet_uint16)port;
    *a = address_of(&e);
    return 0;
}

void net_address_text(const Net_Address *a, char *text, size_t size)
{
    std::snprintf(text, size, "%u.%u.%u.%u:%u", (unsigned)(a->addr >> 24), (unsigned)(a->addr >> 16 & 255),
                  (unsigned)(a->addr >> 8 & 255), (unsigned)(a->addr & 255), (unsigned)a->port);
}

int net_open(int port, int peers, char *why, size_t why_size)
{
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = (enet_uint16)port;
    return open_host(&address, why, why_size, peers);
}

int net_port(void)
{
    ENetAddress a;
    if (!host || enet_socket_get_address(host->socket, &a) != 0)
        return 0;
    return a.port;
}

int net_lan_addresses(uint32_t *addr, int max)
{
    struct ifaddrs *all;
    if (getifaddrs(&all) != 0)
        return 0;
    int n = 0;
    for (struct ifaddrs *i = all; i && n < max; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
            (i->ifa_flags & IFF_LOOPBACK))
            continue;
        uint32_t a = ntohl(((const struct sockaddr_in *)i->ifa_addr)->sin_addr.s_addr);
        if (a != 0)
            addr[n++] = a;
    }
    freeifaddrs(all);
    return n;
}

int net_try(const Net_Address *a)
{
    if (!host || num_tries >= MAX_TRIES)
        return -1;
    ENetAddress e = enet_address_of(a);
    ENetPeer *p = enet_host_connect(host, &e, 1, 0);
    if (p && p == gone_link) {
        // The next free slot instead (nothing was sent from this one).
        ENetPeer *next = enet_host_connect(host, &e, 1, 0);
        enet_peer_reset(p);
        p = next;
    }
    if (!p)
        return -1;
    enet_peer_timeout(p, 0, CONNECT_TIMEOUT_MS, CONNECT_TIMEOUT_MS);
    tries[num_tries++] = p;
    return 0;
}

void net_drop_tries(void)
{
    for (int i = 0; i < num_tries; i++)
        if (tries[i] != peer)
            enet_peer_reset(tries[i]);
    num_tries = 0;
}

// 1 when p is one of the tries (taken off their list).
static bool take_try(ENetPeer *p)
{
    for (int i = 0; i < num_tries; i++)
        if (tries[i] == p) {
            tries[i] = tries[--num_tries];
            return true;
        }
    return false;
}

int net_link_address(Net_Address *a)
{
    if (!peer || peer->state != ENET_PEER_STATE_CONNECTED)
        return -1;
    *a = address_of(&peer->address);
    return 0;
}

void net_send_raw(const Net_Address *to, const void *data, size_t size)
{
    if (!host)
        return;
    ENetAddress e = enet_address_of(to);
    ENetBuffer b;
    b.data = (void *)data;
    b.dataLength = size;
    enet_socket_send(host->socket, &e, &b, 1);
}

void net_set_ttl(int ttl)
{
    if (!host)
        return;
    int v = ttl > 0 ? ttl : system_ttl;
    setsockopt(host->socket, IPPROTO_IP, IP_TTL, &v, sizeof v);
}

uint64_t net_token_share(void)
{
    return token_share();
}

void net_use_token(uint64_t host_share, uint64_t guest_share)
{
    // A hosting link's other peers (watchers, newcomers) go without it.
    if (host && host_share && guest_share && (peer || !hosting))
        token_know(host, hosting ? peer : NULL, host_share, guest_share);
}

void net_send_token(void)
{
    if (host)
        token_send(host);
}

void net_set_intercept(Net_Intercept f)
{
    intercept_hook = f;
}

// Counts a datagram against this second's allowance.
static bool within_rate(void)
{
    long now = net_clock_ms();
    if (now - second_start >= 1000) {
        second_start = now;
        this_second = 0;
    }
    return ++this_second <= MAX_PER_SECOND;
}

void net_set_greeting(const Net_Packet *hello)
{
    greeting = *hello;
    // Watchers play no token: the match's share is not theirs to know.
    greeting.share = 0;
    have_greeting = true;
}

static Slot *slot_of(const ENetPeer *q)
{
    return &slots[q - host->peers];
}

static void send_to(ENetPeer *q, const Net_Packet *p, enet_uint32 flags)
{
    unsigned char bytes[NET_MAX_PACKET];
    size_t n = encode_packet(p, bytes);
    ENetPacket *packet = enet_packet_create(bytes, n, flags);
    if (packet && enet_peer_send(q, 0, packet) != 0)
        enet_packet_destroy(packet);
}

// Says why, then lets the newcomer go.
static void turn_away(ENetPeer *q, int refusal)
{
    Net_Packet no{};
    no.kind = PACKET_REFUSE;
    no.refusal = refusal;
    send_to(q, &no, ENET_PACKET_FLAG_RELIABLE);
    enet_peer_disconnect_later(q, 0);
    slot_of(q)->role = ROLE_REFUSED;
}

// A newcomer that finished ENet's handshake is told it is gone (a
// datagram as small as its own, resent until it is heard or ADMIT_MS has
// passed: a real guest whose hello was lost knocks again once told); one
// that never did is forgotten unanswered.
static void drop_newcomer(ENetPeer *q)
{
    Slot *s = slot_of(q);
    if (q->state == ENET_PEER_STATE_CONNECTED && s->role == ROLE_NEWCOMER) {
        enet_peer_disconnect(q, 0);
        s->role = ROLE_REFUSED;
        s->since = net_clock_ms();
    } else {
        if (q->state == ENET_PEER_STATE_CONNECTED)
            enet_peer_disconnect_now(q, 0);
        else
            enet_peer_reset(q);
        s->since = 0;
    }
}

// Drops the newcomers that said nothing in time, and the oldest beyond
// the most at once; ENet's own slots that never connected count too.
static void sweep_newcomers(void)
{
    long now = net_clock_ms();
    int count = 0;
    ENetPeer *oldest = NULL;
    for (size_t i = 0; i < host->peerCount && i < HOST_PEERS; i++) {
        ENetPeer *q = &host->peers[i];
        Slot *s = &slots[i];
        if (q->state == ENET_PEER_STATE_DISCONNECTED) {
            s->role = ROLE_NEWCOMER;
            s->since = 0;
            continue;
        }
        if (s->since == 0 || s->connect != q->connectID) {
            s->since = now;
            s->connect = q->connectID;
            s->role = ROLE_NEWCOMER;
            s->joined = false;
        }
        if (s->role == ROLE_PLAYER || s->role == ROLE_WATCHER)
            continue;
        // Under heavy loss ENet's handshake alone can take seconds of
        // resends; the hello is awaited from its end.
        if (!s->joined && q->state == ENET_PEER_STATE_CONNECTED) {
            s->joined = true;
            s->since = now;
        }
        if (now - s->since > (s->joined ? ADMIT_MS : CONNECT_TIMEOUT_MS)) {
            if (s->role == ROLE_NEWCOMER)
                dropped++;
            drop_newcomer(q);
            continue;
        }
        count++;
        if (!oldest || s->since < slot_of(oldest)->since)
            oldest = q;
    }
    if (count > MAX_NEWCOMERS) {
        if (slot_of(oldest)->role == ROLE_NEWCOMER)
            dropped++;
        drop_newcomer(oldest);
    }
}

// A newcomer's first datagram: a player's hello makes it the link when
// there is none (1), a watcher's takes a free place; anything else is
// dropped unanswered.
static int admit(ENetPeer *q, const Net_Packet *p)
{
    Slot *s = slot_of(q);
    if (s->role != ROLE_NEWCOMER)
        return 0;
    if (p->kind == PACKET_HELLO) {
        if (peer) {
            turn_away(q, REFUSE_PLAYING);
            return 0;
        }
        s->role = ROLE_PLAYER;
        peer = q;
        enet_peer_timeout(peer, 0, CONNECT_TIMEOUT_MS, CONNECT_TIMEOUT_MS);
        return 1;
    }
    if (p->kind != PACKET_WATCH) {
        dropped++;
        return 0;
    }
    for (int i = 0; i < NET_MAX_WATCHERS; i++)
        if (!watcher_peer[i]) {
            watcher_peer[i] = q;
            net_watchers[i] = Net_Watcher{};
            net_watchers[i].in_use = 1;
            s->role = ROLE_WATCHER;
            enet_peer_timeout(q, 0, CONNECT_TIMEOUT_MS, CONNECT_TIMEOUT_MS);
            if (have_greeting)
                send_to(q, &greeting, ENET_PACKET_FLAG_RELIABLE);
            return 0;
        }
    turn_away(q, REFUSE_FULL);
    return 0;
}

static void forget_watcher(const ENetPeer *q)
{
    for (int i = 0; i < NET_MAX_WATCHERS; i++)
        if (watcher_peer[i] == q) {
            watcher_peer[i] = NULL;
            net_watchers[i].in_use = 0;
        }
}

// The hosting link's events: 1 with *e set when one is for the game.
static int host_event(ENetEvent *ev, Net_Packet *p, Net_Event *e)
{
    if (ev->type == ENET_EVENT_TYPE_CONNECT) {
        Slot *s = slot_of(ev->peer);
        s->since = net_clock_ms();
        s->connect = ev->peer->connectID;
        s->role = ROLE_NEWCOMER;
        return 0;
    }
    if (ev->type == ENET_EVENT_TYPE_DISCONNECT) {
        forget_watcher(ev->peer);
        slot_of(ev->peer)->since = 0;
        if (ev->peer != peer)
            return 0;
        peer = NULL;
        have_stash = false;
        *e = NET_GONE;
        return 1;
    }
    if (ev->type != ENET_EVENT_TYPE_RECEIVE)
        return 0;
    int role = slot_of(ev->peer)->role;
    // Only the link has an allowance: a newcomer is heard once.
    bool ok = (ev->peer == peer ? within_rate() : role == ROLE_NEWCOMER) &&
              decode_packet(ev->packet->data, ev->packet->dataLength, p) == 0;
    enet_packet_destroy(ev->packet);
    if (role == ROLE_WATCHER || role == ROLE_REFUSED)
        return 0;  // a watcher has nothing to say to the match
    if (!ok) {
        dropped++;
        return 0;
    }
    if (ev->peer == peer) {
        *e = NET_PACKET;
        return 1;
    }
    if (!admit(ev->peer, p))
        return 0;
    stashed = *p;
    have_stash = true;
    *e = NET_CONNECTED;
    return 1;
}

void net_drop_link(void)
{
    if (!host || !peer)
        return;
    enet_peer_disconnect_later(peer, 0);
    slot_of(peer)->role = ROLE_REFUSED;
    slot_of(peer)->since = net_clock_ms();
    peer = NULL;
    have_stash = false;
}

void net_send_watcher(int i, const Net_Packet *p)
{
    if (!host || i < 0 || i >= NET_MAX_WATCHERS || !watcher_peer[i])
        return;
    send_to(watcher_peer[i], p, ENET_PACKET_FLAG_RELIABLE);
}

// ENet doubles a reliable command's wait for its acknowledgement at every
// loss and without end, and sends no ping while one waits: at 30 % loss a
// hello or an answer can wait tens of seconds, the link silent meanwhile.
// Resends here keep a beat of about two round trips.
static const enet_uint32 RESEND_MIN_MS = 250, RESEND_MAX_MS = 1000;

static void bound_resends(void)
{
    for (size_t i = 0; i < host->peerCount; i++) {
        ENetPeer *q = &host->peers[i];
        if (q->state == ENET_PEER_STATE_DISCONNECTED || enet_list_empty(&q->sentReliableCommands))
            continue;
        enet_uint32 most = std::min(std::max(2 * q->roundTripTime, RESEND_MIN_MS), RESEND_MAX_MS);
        for (ENetListIterator c = enet_list_begin(&q->sentReliableCommands);
             c != enet_list_end(&q->sentReliableCommands); c = enet_list_next(c)) {
            ENetOutgoingCommand *o = (ENetOutgoingCommand *)c;
            if (o->roundTripTimeout > most)
                o->roundTripTimeout = most;
        }
        // ENet looks for resends only once the first one sent is due.
        ENetOutgoingCommand *first = (ENetOutgoingCommand *)enet_list_begin(&q->sentReliableCommands);
        enet_uint32 due = first->sentTime + first->roundTripTimeout;
        if ((int32_t)(due - q->nextTimeout) < 0)
            q->nextTimeout = due;
    }
}

int net_watcher_busy(int i)
{
    if (!host || i < 0 || i >= NET_MAX_WATCHERS || !watcher_peer[i])
        return 1;
    const ENetPeer *q = watcher_peer[i];
    return q->reliableDataInTransit > 0 || !enet_list_empty(&q->outgoingCommands);
}

void net_flush_watchers(int wait_ms)
{
    if (!host)
        return;
    enet_host_flush(host);
    long until = net_clock_ms() + wait_ms;
    ENetEvent ev;
    for (;;) {
        int busy = 0;
        for (int i = 0; i < NET_MAX_WATCHERS; i++)
            busy += watcher_peer[i] && net_watcher_busy(i);
        if (!busy || net_clock_ms() >= until)
            break;
        bound_resends();
        while (enet_host_service(host, &ev, 5) > 0) {
            if (ev.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(ev.packet);
            else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                forget_watcher(ev.peer);
                if (ev.peer == peer)
                    peer = NULL;
            }
        }
    }
}

Net_Event net_poll(Net_Packet *p)
{
    if (!host)
        return NET_GONE;
    bound_resends();
    ENetEvent ev;
    if (hosting && have_stash) {
        *p = stashed;
        have_stash = false;
        return NET_PACKET;
    }
    while (enet_host_service(host, &ev, 0) > 0) {
        if (hosting) {
            Net_Event e;
            if (host_event(&ev, p, &e))
                return e;
            continue;
        }
        switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
            if (take_try(ev.peer) && !peer) {
                // The first try through is the link; the others give way.
                peer = ev.peer;
                net_drop_tries();
                enet_peer_timeout(peer, 0, CONNECT_TIMEOUT_MS, CONNECT_TIMEOUT_MS);
                return NET_CONNECTED;
            }
            if (peer && peer != ev.peer) {
                enet_peer_reset(ev.peer);
                dropped++;
                break;
            }
            peer = ev.peer;
            enet_peer_timeout(peer, 0, CONNECT_TIMEOUT_MS, CONNECT_TIMEOUT_MS);
            return NET_CONNECTED;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (take_try(ev.peer) || ev.peer != peer)
                break;
            gone_link = peer;
            peer = NULL;
            return NET_GONE;
        case ENET_EVENT_TYPE_RECEIVE: {
            bool ok = ev.peer == peer && within_rate() &&
                      decode_packet(ev.packet->data, ev.packet->dataLength, p) == 0;
            enet_packet_destroy(ev.packet);
            if (ok)
                return NET_PACKET;
            dropped++;
            break;
        }
        default:
            break;
        }
    }
    if (hosting)
        sweep_newcomers();
    return NET_NOTHING;
}

void net_send(const Net_Packet *p)
{
    if (!host || !peer || peer->state != ENET_PEER_STATE_CONNECTED)
        return;
    unsigned char bytes[NET_MAX_PACKET];
    size_t n = encode_packet(p, bytes);
    // Inputs repeat what was lost, and a ping that waited for a resend
    // would time the resend.
    int once = p->kind == PACKET_INPUT || p->kind == PACKET_PING || p->kind == PACKET_PONG;
    enet_uint32 flags = once ? ENET_PACKET_FLAG_UNSEQUENCED : ENET_PACKET_FLAG_RELIABLE;
    ENetPacket *packet = enet_packet_create(bytes, n, flags);
    if (packet && enet_peer_send(peer, 0, packet) != 0)
        enet_packet_destroy(packet);
    enet_host_flush(host);
}

void net_keep_link(void)
{
    if (!peer)
        return;
    // Under heavy loss a resend can go unanswered for many seconds while
    // the inputs still flow; a throttle would drop inputs that repeat
    // what was lost anyway.
    enet_peer_timeout(peer, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
}

// The last one known stays once the other side has gone: a match that it
// closed first still has its figure.
static int last_rtt;

int net_rtt_ms(void)
{
    if (peer)
        last_rtt = (int)peer->roundTripTime;
    return last_rtt;
}

long net_bytes_sent(void)
{
    return host ? (long)host->totalSentData : 0;
}

long net_bytes_received(void)
{
    return host ? (long)host->totalReceivedData : 0;
}

long net_datagrams(void)
{
    return host ? (long)(host->totalSentPackets + host->totalReceivedPackets) : 0;
}

long net_dropped(void)
{
    return dropped;
}

void net_close(int wait_ms)
{
    last_rtt = 0;
    if (!host)
        return;
    for (int i = 0; i < NET_MAX_WATCHERS; i++)
        if (watcher_peer[i])
            enet_peer_disconnect_later(watcher_peer[i], 0);
    if (peer && peer->state == ENET_PEER_STATE_CONNECTED) {
        enet_peer_disconnect_later(peer, 0);
        long until = net_clock_ms() + wait_ms;
        ENetEvent ev;
        while (peer && net_clock_ms() < until) {
            bound_resends();
            if (enet_host_service(host, &ev, 10) < 0)
                break;
            if (ev.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(ev.packet);
            else if (ev.type == ENET_EVENT_TYPE_DISCONNECT)
                peer = NULL;
        }
        if (peer)
            enet_peer_reset(peer);
    }
    enet_host_flush(host);
    enet_host_destroy(host);
    token_clear(NULL);
    host = NULL;
    peer = NULL;
    num_tries = 0;
    hosting = false;
}
