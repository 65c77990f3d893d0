// Finding games on the same network: probes by UDP broadcast on the
// discovery port, and the hosts' small answers.
//
// A probe is 64 bytes: the magic "ZLBKLAN?", a nonce, and zeros. An answer
// is 62: "ZLBKLAN!", the probe's nonce, the game's port (2 bytes, network
// order), 1 when it waits, its version and its machine's name (15 and 32
// bytes, zero-filled). Anything else is ignored unseen.
#include "lan.h"

#include "version.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

static const size_t PROBE_SIZE = 64;
static const size_t ANSWER_SIZE = 62;
static const char PROBE_MAGIC[8] = {'Z', 'L', 'B', 'K', 'L', 'A', 'N', '?'};
static const char ANSWER_MAGIC[8] = {'Z', 'L', 'B', 'K', 'L', 'A', 'N', '!'};
// A host answers at most this many probes a second, all senders together.
static const int ANSWERS_PER_SECOND = 20;
// The most games a look keeps, and broadcast addresses it probes.
static const int MAX_GAMES = 16;
static const int MAX_BROADCASTS = 16;

static int answer_socket = -1;
static long answer_second;
static int answers_this_second;

static int look_socket = -1;
static uint32_t nonce;
static Lan_Game games[MAX_GAMES];
static int num_games;

long lan_clock_ms(void)
{
    using namespace std::chrono;
    return (long)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A UDP socket that never blocks, bound to port on every address (0: any
// free port); shared makes several sockets on one machine hear the port's
// broadcasts. -1 with why filled.
static int open_socket(int port, int shared, char *why, size_t why_size)
{
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        std::snprintf(why, why_size, "no socket: %s", std::strerror(errno));
        return -1;
    }
    int on = 1;
    if (shared)
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons((uint16_t)port);
    if (bind(s, (struct sockaddr *)&a, sizeof a) != 0) {
        std::snprintf(why, why_size, "UDP port %d is taken: %s", port, std::strerror(errno));
        close(s);
        return -1;
    }
    return s;
}

// ------------------------------------------------------------ hosting

int lan_answer_start(char *why, size_t why_size)
{
    if (answer_socket >= 0)
        return 0;
    answer_socket = open_socket(LAN_PORT, 1, why, why_size);
    answers_this_second = 0;
    return answer_socket >= 0 ? 0 : -1;
}

void lan_answer(int port, int waiting)
{
    if (answer_socket < 0)
        return;
    unsigned char in[PROBE_SIZE + 1];
    struct sockaddr_in from;
    socklen_t from_len = sizeof from;
    ssize_t got;
    while ((got = recvfrom(answer_socket, in, sizeof in, 0, (struct sockaddr *)&from, &from_len)) >= 0) {
        from_len = sizeof from;
        if ((size_t)got != PROBE_SIZE || std::memcmp(in, PROBE_MAGIC, sizeof PROBE_MAGIC) != 0)
            continue;
        long now = lan_clock_ms();
        if (now - answer_second >= 1000) {
            answer_second = now;
            answers_this_second = 0;
        }
        if (++answers_this_second > ANSWERS_PER_SECOND)
            continue;
        unsigned char out[ANSWER_SIZE] = {};
        std::memcpy(out, ANSWER_MAGIC, sizeof ANSWER_MAGIC);
        std::memcpy(out + 8, in + 8, 4);
        out[12] = (unsigned char)(port >> 8);
        out[13] = (unsigned char)port;
        out[14] = waiting ? 1 : 0;
        std::memcpy(out + 15, ZELBRIK_VERSION, strnlen(ZELBRIK_VERSION, 14));
        char name[256] = "";
        gethostname(name, sizeof name - 1);
        std::memcpy(out + 30, name, strnlen(name, 32));
        sendto(answer_socket, out, sizeof out, 0, (struct sockaddr *)&from, sizeof from);
    }
}

void lan_answer_stop(void)
{
    if (answer_socket >= 0)
        close(answer_socket);
    answer_socket = -1;
}

// ------------------------------------------------------------ looking

int lan_look_start(char *why, size_t why_size)
{
    if (look_socket < 0)
        look_socket = open_socket(0, 0, why, why_size);
    if (look_socket < 0)
        return -1;
    std::random_device r;
    nonce = (uint32_t)r();
    num_games = 0;
    return 0;
}

// The places a probe goes: each interface's broadcast address, the limited
// broadcast, and the loopback for games on this machine.
static int probe_places(uint32_t *to, int max)
{
    int n = 0;
    to[n++] = INADDR_BROADCAST;
    to[n++] = INADDR_LOOPBACK;
    struct ifaddrs *all;
    if (getifaddrs(&all) != 0)
        return n;
    for (struct ifaddrs *i = all; i && n < max; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
            !(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr)
            continue;
        uint32_t b = ntohl(((const struct sockaddr_in *)i->ifa_broadaddr)->sin_addr.s_addr);
        int seen = 0;
        for (int k = 0; k < n; k++)
            seen |= to[k] == b;
        if (!seen && b)
            to[n++] = b;
    }
    freeifaddrs(all);
    return n;
}

void lan_probe(void)
{
    if (look_socket < 0)
        return;
    unsigned char out[PROBE_SIZE] = {};
    std::memcpy(out, PROBE_MAGIC, sizeof PROBE_MAGIC);
    std::memcpy(out + 8, &nonce, 4);
    uint32_t to[MAX_BROADCASTS];
    int n = probe_places(to, MAX_BROADCASTS);
    for (int i = 0; i < n; i++) {
        struct sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(to[i]);
        a.sin_port = htons(LAN_PORT);
        // An interface without a route for the limited broadcast refuses it:
        // the others still go.
        sendto(look_socket, out, sizeof out, 0, (struct sockaddr *)&a, sizeof a);
    }
}

// A text field of an answer, cut at its first zero or at size.
static void take_text(char *to, const unsigned char *from, size_t size)
{
    size_t n = 0;
    while (n < size && from[n] && from[n] >= ' ' && from[n] < 127) {
        to[n] = (char)from[n];
        n++;
    }
    to[n] = 0;
}

static void take_answers(void)
{
    unsigned char in[ANSWER_SIZE + 1];
    struct sockaddr_in from;
    socklen_t from_len = sizeof from;
    ssize_t got;
    while ((got = recvfrom(look_socket, in, sizeof in, 0, (struct sockaddr *)&from, &from_len)) >= 0) {
        from_len = sizeof from;
        if ((size_t)got != ANSWER_SIZE || std::memcmp(in, ANSWER_MAGIC, sizeof ANSWER_MAGIC) != 0 ||
            std::memcmp(in + 8, &nonce, 4) != 0)
            continue;
        Lan_Game g = {};
        g.addr = ntohl(from.sin_addr.s_addr);
        g.port = in[12] << 8 | in[13];
        g.waiting = in[14] == 1;
        take_text(g.version, in + 15, 15);
        take_text(g.name, in + 30, 32);
        g.heard_ms = lan_clock_ms();
        if (g.port == 0)
            continue;
        int k = 0;
        while (k < num_games && !(games[k].addr == g.addr && games[k].port == g.port))
            k++;
        if (k == num_games && num_games == MAX_GAMES)
            continue;
        if (k == num_games)
            num_games++;
        games[k] = g;
    }
}

int lan_games(Lan_Game *list, int max, long forget_ms)
{
    if (look_socket < 0)
        return 0;
    take_answers();
    long now = lan_clock_ms();
    int n = 0;
    for (int k = 0; k < num_games && n < max; k++) {
        const Lan_Game *g = &games[k];
        if (now - g->heard_ms > forget_ms)
            continue;
        // A game of this machine answers the loopback's probe and the
        // broadcast's: it is listed once, at its address on the network.
        int again = 0;
        if (g->addr >> 24 == 127)
            for (int j = 0; j < num_games; j++)
                again |= j != k && games[j].addr >> 24 != 127 && games[j].port == g->port &&
                         std::strcmp(games[j].name, g->name) == 0 && now - games[j].heard_ms <= forget_ms;
        if (!again)
            list[n++] = *g;
    }
    return n;
}

void lan_look_stop(void)
{
    if (look_socket >= 0)
        close(look_socket);
    look_socket = -1;
    num_games = 0;
}
