// A stranger at a hosting game's port on the loopback, for the admission
// tests: it replays ENet's connect datagram, floods mutated copies of it,
// knocks and stays silent, says forged hellos, comes as a player or as
// watchers. Each run prints one line of what it saw and exits 0, or 1 when
// the host did not answer as a run of that kind must be answered.
//   knock PORT replay | flood N | silent | version | datafile | hosting |
//         guest | second | watchers N
#include "packet.h"

#include <enet/enet.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

static int port;
// Every host made, destroyed at the end: the sanitizer's run counts leaks.
static std::vector<ENetHost *> hosts;

[[noreturn]] static void finish(int status)
{
    for (ENetHost *h : hosts)
        enet_host_destroy(h);
    enet_deinitialize();
    std::exit(status);
}

static long now_ms(void)
{
    using namespace std::chrono;
    return (long)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] static void fail(const char *what)
{
    std::printf("%s\n", what);
    finish(1);
}

// ENet's connect datagram, as a client of ours sends it: caught on a
// socket of our own instead of the host's.
static std::vector<unsigned char> connect_datagram(void)
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    if (s < 0 || bind(s, (sockaddr *)&at, sizeof at) != 0 || getsockname(s, (sockaddr *)&at, &len) != 0)
        fail("no socket");
    ENetHost *h = enet_host_create(NULL, 1, 1, 0, 0);
    ENetAddress a;
    enet_address_set_host(&a, "127.0.0.1");
    a.port = ntohs(at.sin_port);
    enet_host_connect(h, &a, 1, 0);
    enet_host_flush(h);
    unsigned char buf[1500];
    timeval tv = {2, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ssize_t n = recv(s, buf, sizeof buf, 0);
    enet_host_destroy(h);
    close(s);
    if (n <= 0)
        fail("no connect datagram caught");
    return std::vector<unsigned char>(buf, buf + n);
}

static void send_raw(int s, const std::vector<unsigned char> &d)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons((uint16_t)port);
    sendto(s, d.data(), d.size(), 0, (sockaddr *)&to, sizeof to);
}

struct Peer {
    ENetHost *h;
    ENetPeer *p;
};

static Peer knock(void)
{
    Peer k;
    k.h = enet_host_create(NULL, 1, 1, 0, 0);
    hosts.push_back(k.h);
    ENetAddress a;
    enet_address_set_host(&a, "127.0.0.1");
    a.port = (enet_uint16)port;
    k.p = enet_host_connect(k.h, &a, 1, 0);
    enet_peer_timeout(k.p, 0, 3000, 3000);
    return k;
}

static void say(Peer *k, const Net_Packet *p)
{
    unsigned char b[NET_MAX_PACKET];
    size_t n = encode_packet(p, b);
    enet_peer_send(k->p, 0, enet_packet_create(b, n, ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(k->h);
}

// What came within ms: 'C' connected, 'G' gone, a datagram's kind, or 0.
static int hear(Peer *k, int ms, Net_Packet *got)
{
    long until = now_ms() + ms;
    ENetEvent ev;
    while (now_ms() < until) {
        if (enet_host_service(k->h, &ev, 5) <= 0)
            continue;
        if (ev.type == ENET_EVENT_TYPE_CONNECT)
            return 'C';
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT)
            return 'G';
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
            int ok = decode_packet(ev.packet->data, ev.packet->dataLength, got) == 0;
            enet_packet_destroy(ev.packet);
            if (ok)
                return got->kind;
        }
    }
    return 0;
}

// The datagrams that come between deaf_from and deaf_until are lost.
static long deaf_from, deaf_until;
static int ENET_CALLBACK deaf(ENetHost *, ENetEvent *)
{
    long now = now_ms();
    return now >= deaf_from && now < deaf_until;
}

static Peer connected(void)
{
    Peer k = knock();
    Net_Packet p;
    if (hear(&k, 3000, &p) != 'C')
        fail("no connection");
    return k;
}

// Comes as a watcher: the host's hello, which the forged ones copy.
static Net_Packet learn(void)
{
    Peer k = connected();
    Net_Packet w{};
    w.kind = PACKET_WATCH;
    std::strcpy(w.program, "x");
    say(&k, &w);
    Net_Packet got;
    if (hear(&k, 3000, &got) != PACKET_HELLO)
        fail("no hello to a watcher");
    enet_peer_disconnect_now(k.p, 0);
    enet_host_flush(k.h);
    return got;
}

// A player's hello from what the host said: 'H' with the host's hello
// back, or what came instead, and the milliseconds it took from the knock.
static int come_as_player(Net_Packet hello, Peer *k, long *ms)
{
    long start = now_ms();
    *k = connected();
    say(k, &hello);
    Net_Packet got;
    int said = hear(k, 3000, &got);
    *ms = now_ms() - start;
    return said == PACKET_REFUSE ? 'X' + 256 * got.refusal : said;
}

int main(int argc, char **argv)
{
    if (argc < 3)
        fail("usage: knock PORT replay|flood N|silent|version|datafile|hosting|guest|second|watchers N");
    port = std::atoi(argv[1]);
    const char *what = argv[2];
    int n = argc > 3 ? std::atoi(argv[3]) : 0;
    enet_initialize();
    if (!std::strcmp(what, "replay") || !std::strcmp(what, "flood")) {
        std::vector<unsigned char> d = connect_datagram();
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        if (!std::strcmp(what, "replay")) {
            send_raw(s, d);
            std::printf("sent one connect of %zu bytes\n", d.size());
            finish(0);
        }
        // From many sockets, each byte of each copy changed or not.
        std::mt19937 r(12345);
        std::vector<int> from;
        for (int i = 0; i < 32; i++)
            from.push_back(socket(AF_INET, SOCK_DGRAM, 0));
        for (int i = 0; i < n; i++) {
            std::vector<unsigned char> m = d;
            for (int j = 0; j < 3; j++)
                m[r() % m.size()] ^= (unsigned char)(1 + r() % 255);
            send_raw(from[i % from.size()], m);
        }
        std::printf("sent %d mutated connects\n", n);
        finish(0);
    }
    if (!std::strcmp(what, "silent")) {
        long start = now_ms();
        Peer k = connected();
        // Deaf from 0.9 s to 1.3 s, as a lossy link can be when the host
        // lets it go: the word must come again.
        deaf_from = start + 900;
        deaf_until = start + 1300;
        k.h->intercept = deaf;
        Net_Packet got;
        int said = hear(&k, 5000, &got);
        long ms = now_ms() - start;
        std::printf("silent peer: %s after %ld ms\n", said == 'G' ? "dropped" : "kept", ms);
        finish(said == 'G' || said == 0 ? 0 : 1);
    }
    Net_Packet host = learn();
    Net_Packet hello = host;
    hello.seed = 0;
    hello.mode = 0;
    hello.date = 0;
    if (!std::strcmp(what, "version") || !std::strcmp(what, "datafile") || !std::strcmp(what, "hosting")) {
        if (what[0] == 'v')
            std::strcpy(hello.program, "0.0-other");
        else if (what[0] == 'd')
            hello.datafile ^= 1;
        else
            hello = host;
        Peer k;
        long ms;
        int said = come_as_player(hello, &k, &ms);
        // The host answers with its hello, then lets the forgery go.
        Net_Packet got;
        int then = said == PACKET_HELLO ? hear(&k, 3000, &got) : said;
        std::printf("forged hello (%s): %s\n", what, then == 'G' ? "let go" : "kept");
        finish(then == 'G' ? 0 : 1);
    }
    if (!std::strcmp(what, "guest") || !std::strcmp(what, "second")) {
        Peer k, k2;
        long ms;
        int said = come_as_player(hello, &k, &ms);
        if (said != PACKET_HELLO)
            fail("the guest got no hello");
        if (what[0] == 'g') {
            std::printf("guest in after %ld ms\n", ms);
            finish(0);
        }
        said = come_as_player(hello, &k2, &ms);
        std::printf("second player: %s\n", said == 'X' + 256 * REFUSE_PLAYING ? "refused as playing" : "not refused");
        finish(said == 'X' + 256 * REFUSE_PLAYING ? 0 : 1);
    }
    if (!std::strcmp(what, "watchers")) {
        std::vector<Peer> w;
        int greeted = 0, refused = 0;
        for (int i = 0; i < n; i++) {
            w.push_back(connected());
            Net_Packet p{};
            p.kind = PACKET_WATCH;
            std::strcpy(p.program, "x");
            say(&w.back(), &p);
            Net_Packet got;
            int said = hear(&w.back(), 3000, &got);
            greeted += said == PACKET_HELLO;
            refused += said == PACKET_REFUSE && got.refusal == REFUSE_FULL;
        }
        for (Peer &k : w) {
            enet_peer_disconnect_now(k.p, 0);
            enet_host_flush(k.h);
        }
        std::printf("%d watchers greeted, %d refused as full\n", greeted, refused);
        finish(0);
    }
    fail("unknown run");
}
