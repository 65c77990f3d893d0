// ENet under the game: one host, at most one peer, one channel. The game
// sees only decoded datagrams and four kinds of event.
#include "net.h"

#include <enet/enet.h>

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
static bool started;
static long dropped;
static long second_start;
static int this_second;

long net_clock_ms(void)
{
    using namespace std::chrono;
    return (long)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

static int open_host(const ENetAddress *address, char *why, size_t why_size)
{
    if (!started) {
        if (enet_initialize() != 0) {
            std::snprintf(why, why_size, "the network could not be started");
            return -1;
        }
        started = true;
    }
    host = enet_host_create(address, 1, 1, 0, 0);
    if (!host) {
        if (address)
            std::snprintf(why, why_size, "port %u is not free", (unsigned)address->port);
        else
            std::snprintf(why, why_size, "the network could not be opened");
        return -1;
    }
    host->maximumPacketSize = MAX_DATAGRAM;
    host->maximumWaitingData = MAX_WAITING;
    host->duplicatePeers = 1;
    peer = NULL;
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
        std::snprintf(why, why_size, "cannot find %.60s", name);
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

Net_Event net_poll(Net_Packet *p)
{
    if (!host)
        return NET_GONE;
    ENetEvent ev;
    while (enet_host_service(host, &ev, 0) > 0) {
        switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
            if (peer && peer != ev.peer) {
                enet_peer_reset(ev.peer);
                dropped++;
                break;
            }
            peer = ev.peer;
            enet_peer_timeout(peer, 0, CONNECT_TIMEOUT_MS, CONNECT_TIMEOUT_MS);
            return NET_CONNECTED;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (ev.peer != peer)
                break;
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

int net_rtt_ms(void)
{
    return peer ? (int)peer->roundTripTime : 0;
}

long net_bytes_sent(void)
{
    return host ? (long)host->totalSentData : 0;
}

long net_bytes_received(void)
{
    return host ? (long)host->totalReceivedData : 0;
}

long net_dropped(void)
{
    return dropped;
}

void net_close(int wait_ms)
{
    if (!host)
        return;
    if (peer && peer->state == ENET_PEER_STATE_CONNECTED) {
        enet_peer_disconnect_later(peer, 0);
        long until = net_clock_ms() + wait_ms;
        ENetEvent ev;
        while (peer && net_clock_ms() < until && enet_host_service(host, &ev, 10) >= 0) {
            if (ev.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(ev.packet);
            else if (ev.type == ENET_EVENT_TYPE_DISCONNECT)
                peer = NULL;
        }
        if (peer)
            enet_peer_reset(peer);
    }
    enet_host_destroy(host);
    host = NULL;
    peer = NULL;
}
