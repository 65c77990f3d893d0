// A game's side of a match by code, as small as it can be, for the NAT lab
// test: it registers (host) or joins (guest) at the server, punches from
// its own ENet socket towards every endpoint of the other side, reports to
// the server, takes the relay when told to, and proves the link with one
// reliable packet each way. Its last line says which path was taken:
//   path: punched A.B.C.D:PORT | path: relayed | path: failed (WHY)
//   nat_peer host SERVER PORT LAN_ADDR CODE_FILE [--no-relay]
//   nat_peer guest SERVER PORT LAN_ADDR CODE [--no-relay]
#include "rendezvous_proto.h"

#include <enet/enet.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static long now_ms(void)
{
    using namespace std::chrono;
    return (long)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

static ENetHost *host;
static ENetAddress server;
static uint64_t cookie;
static std::vector<Rv_Message> inbox;

static int ENET_CALLBACK intercept(ENetHost *h, ENetEvent *)
{
    if (!rv_is_rendezvous(h->receivedData, h->receivedDataLength))
        return 0;
    Rv_Message m;
    if (h->receivedAddress.host == server.host && h->receivedAddress.port == server.port &&
        rv_decode(h->receivedData, h->receivedDataLength, &m) == 0) {
        if (m.kind == RV_COOKIE)
            cookie = m.cookie;
        inbox.push_back(m);
    }
    return 1;
}

static void send_raw(const ENetAddress *to, const void *data, size_t n)
{
    ENetBuffer b;
    b.data = (void *)data;
    b.dataLength = n;
    enet_socket_send(host->socket, to, &b, 1);
}

static void send_message(Rv_Message m)
{
    m.cookie = cookie;
    unsigned char out[RV_MAX_MESSAGE];
    size_t n = rv_encode(&m, out);
    send_raw(&server, out, n);
}

static ENetAddress address_of(const Rv_Endpoint &e)
{
    ENetAddress a;
    a.host = ENET_HOST_TO_NET_32(e.addr);
    a.port = e.port;
    return a;
}

static std::string text_of(const ENetAddress &a)
{
    char ip[32];
    enet_address_get_host_ip(&a, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(a.port);
}

static uint32_t session;
static char code[RV_CODE_SIZE + 1];

// The match is over: the server may forget the session (sent thrice, as
// LEAVE has no answer).
[[noreturn]] static void finish(const char *path)
{
    if (session || code[0]) {
        Rv_Message leave{};
        leave.kind = RV_LEAVE;
        leave.session = session;
        std::memcpy(leave.code, code, sizeof code);
        for (int i = 0; i < 3; i++)
            send_message(leave);
    }
    std::printf("path: %s\n", path);
    std::fflush(stdout);
    enet_host_destroy(host);
    std::exit(std::strncmp(path, "failed", 6) == 0 ? 1 : 0);
}

// Sends m every 250 ms until an answer of its nonce (other than a COOKIE)
// comes, servicing ENet meanwhile.
static Rv_Message ask(Rv_Message m)
{
    static uint32_t nonce = 1;
    m.nonce = nonce++;
    long until = now_ms() + 10000;
    while (now_ms() < until) {
        send_message(m);
        long again = now_ms() + 250;
        while (now_ms() < again) {
            ENetEvent ev;
            enet_host_service(host, &ev, 10);
            for (size_t i = 0; i < inbox.size(); i++)
                if (inbox[i].nonce == m.nonce) {
                    Rv_Message r = inbox[i];
                    inbox.erase(inbox.begin() + (long)i);
                    if (r.kind != RV_COOKIE)
                        return r;
                    m.cookie = cookie;
                    again = 0;
                    break;
                }
        }
    }
    finish("failed (the server did not answer)");
}

int main(int argc, char **argv)
{
    if (argc < 6)
        return 2;
    bool is_host = std::strcmp(argv[1], "host") == 0;
    int flags = argc > 6 && std::strcmp(argv[6], "--no-relay") == 0 ? RV_FLAG_NO_RELAY : 0;
    enet_initialize();
    enet_address_set_host_ip(&server, argv[2]);
    server.port = (enet_uint16)std::atoi(argv[3]);
    ENetAddress any = {ENET_HOST_ANY, 0};
    host = enet_host_create(&any, 8, 1, 0, 0);
    host->intercept = intercept;
    ENetAddress bound;
    enet_socket_get_address(host->socket, &bound);
    ENetAddress lan;
    enet_address_set_host_ip(&lan, argv[4]);

    Rv_Message req{};
    std::strcpy(req.program, "1.0");
    req.flags = flags;
    req.private_count = 1;
    req.privates[0] = {ENET_NET_TO_HOST_32(lan.host), bound.port};
    Rv_Message peer{};
    if (is_host) {
        req.kind = RV_REGISTER;
        Rv_Message given = ask(req);
        if (given.kind != RV_CODE)
            finish("failed (no code)");
        std::memcpy(code, given.code, sizeof code);
        FILE *f = std::fopen(argv[5], "w");
        std::fprintf(f, "%s\n", code);
        std::fclose(f);
        long until = now_ms() + 20000;
        // Short waits: the punching must start the moment the push comes,
        // before the guest's datagrams reach this side's router.
        while (!peer.kind && now_ms() < until) {
            ENetEvent ev;
            enet_host_service(host, &ev, 1);
            for (const Rv_Message &m : inbox)
                if (m.kind == RV_PEER)
                    peer = m;
            inbox.clear();
        }
        if (!peer.kind)
            finish("failed (no guest came)");
    } else {
        req.kind = RV_JOIN;
        std::snprintf(req.code, sizeof req.code, "%s", argv[5]);
        peer = ask(req);
        if (peer.kind != RV_PEER) {
            std::fprintf(stderr, "nat_peer: error %d\n", peer.reason);
            finish("failed (the join was refused)");
        }
    }

    session = peer.session;
    // Punch: every endpoint of the other side, every 20 ms. For the first
    // 300 ms the datagrams live two hops only: they open this side's router
    // but die before the other's, which would otherwise note them as
    // unsolicited and then give its own player's datagrams to us another
    // port. Then the guest's ENet connects to each endpoint, and the
    // host's answers whoever comes.
    std::vector<ENetAddress> targets = {address_of(peer.seen)};
    for (int i = 0; i < peer.private_count; i++)
        targets.push_back(address_of(peer.privates[i]));
    int ttl = 2;
    setsockopt(host->socket, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    for (long opened = now_ms() + 300; now_ms() < opened;) {
        unsigned char punch = 0;
        for (const ENetAddress &t : targets)
            send_raw(&t, &punch, 1);
        ENetEvent ev;
        long next = now_ms() + 20;
        while (now_ms() < next)
            enet_host_service(host, &ev, 1);
    }
    ttl = 64;
    setsockopt(host->socket, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    std::vector<ENetPeer *> tries;
    if (!is_host)
        for (const ENetAddress &t : targets)
            tries.push_back(enet_host_connect(host, &t, 1, 0));
    ENetPeer *link = NULL;
    bool relayed = false, told_connected = false, got = false, sent = false;
    int state = RV_PUNCH;
    long until = now_ms() + 25000, next_punch = 0, next_status = 0;
    while (now_ms() < until) {
        long now = now_ms();
        if (!link && !relayed && now >= next_punch) {
            unsigned char punch = 0;
            for (const ENetAddress &t : targets)
                send_raw(&t, &punch, 1);
            next_punch = now + 20;
        }
        if (now >= next_status && (state == RV_PUNCH || !told_connected)) {
            Rv_Message s{};
            s.kind = RV_STATUS;
            s.session = peer.session;
            s.state = link ? RV_CONNECTED : RV_TRYING;
            send_message(s);
            told_connected = link != NULL;
            next_status = now + 250;
        }
        ENetEvent ev;
        while (enet_host_service(host, &ev, 1) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT && !link) {
                link = ev.peer;
                for (ENetPeer *p : tries)
                    if (p && p != link)
                        enet_peer_reset(p);
                const char *hello = is_host ? "host" : "guest";
                enet_peer_send(link, 0, enet_packet_create(hello, 5 + !is_host, ENET_PACKET_FLAG_RELIABLE));
                sent = true;
            } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                got = got || (ev.peer == link && ev.packet->dataLength > 0);
                enet_packet_destroy(ev.packet);
            }
        }
        for (const Rv_Message &m : inbox)
            if ((m.kind == RV_STATE) && m.session == peer.session)
                state = m.state;
        inbox.clear();
        if (!link && !relayed && state == RV_RELAYED) {
            // Through the server: the guest connects to its address.
            relayed = true;
            for (ENetPeer *p : tries)
                if (p)
                    enet_peer_reset(p);
            tries.clear();
            if (!is_host)
                tries.push_back(enet_host_connect(host, &server, 1, 0));
        }
        if (!link && (state == RV_NO_RELAY || state == RV_RELAY_FULL))
            finish(state == RV_NO_RELAY ? "failed (the relay was refused)" : "failed (the relay is full)");
        if (link && got && sent && told_connected) {
            // The other side's packet came: give ours time to be acknowledged.
            long flush = now_ms() + 500;
            while (now_ms() < flush && enet_host_service(host, &ev, 10) >= 0)
                if (ev.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(ev.packet);
            bool through_server = link->address.host == server.host && link->address.port == server.port;
            if (through_server)
                finish("relayed");
            finish(("punched " + text_of(link->address)).c_str());
        }
    }
    finish(link ? "failed (no packet came over the link)" : "failed (no link)");
}
