// zelbrik-server: the rendezvous and relay of network matches, on one UDP
// port and the relay's lanes (the next ports) through ENet's sockets.
// Reads its config file and flags, then serves until SIGTERM or SIGINT;
// all its state is in memory.
#include "config.h"
#include "relay.h"
#include "rendezvous.h"

#include "version.h"

#include <enet/enet.h>

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char *DEFAULT_CONFIG = "/etc/zelbrik/server.conf";
// The rendezvous port's socket, then each lane's.
static ENetSocket socks[RV_LANES];
// Written by the signal handler and read by the main loop: volatile sig_atomic_t is the type the
// language allows for that.
static volatile sig_atomic_t stopping;

static long clock_ms(void)
{
    // The monotonic clock does not jump when the system's time is set, which would upset the
    // session timers, the buckets and the cookie epochs. 12 s and 345678901 ns give 12345.
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static void send_on_socket(int lane, const Rv_Endpoint *to, const unsigned char *data, size_t size)
{
    ENetAddress a;
    // ENet keeps the host in network byte order but the port in the machine's own, so the address
    // alone is converted. The receiving loop in main does the reverse.
    a.host = ENET_HOST_TO_NET_32(to->addr);
    a.port = to->port;
    ENetBuffer b;
    b.data = (void *)data;
    b.dataLength = size;
    // The result is ignored: a datagram that cannot be sent counts as lost, and the protocol
    // expects requests to be repeated.
    enet_socket_send(socks[lane], &a, &b, 1);
}

// send_datagram takes no lane, so this fits send_on_socket to it with lane 0, the rendezvous port.
static void send_to_socket(const Rv_Endpoint *to, const unsigned char *data, size_t size)
{
    send_on_socket(0, to, data, size);
}

// A socket bound at at, or ENET_SOCKET_NULL; at then holds its port.
static ENetSocket open_socket(ENetAddress *at)
{
    ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (s == ENET_SOCKET_NULL)
        return s;
    if (enet_socket_bind(s, at) != 0) {
        enet_socket_destroy(s);
        return ENET_SOCKET_NULL;
    }
    // main reads each socket until nothing is left; on a blocking socket the last read would hang
    // and stop the other lanes and the timers.
    enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1);
    enet_socket_set_option(s, ENET_SOCKOPT_RCVBUF, 1 << 20);
    enet_socket_set_option(s, ENET_SOCKOPT_SNDBUF, 1 << 20);
    // Reads back the port really bound, which differs from the one asked for when that was 0.
    enet_socket_get_address(s, at);
    return s;
}

static void on_signal(int)
{
    stopping = 1;
}

static void usage(FILE *to)
{
    std::fprintf(to,
        "Usage: zelbrik-server [--config FILE] [--address ADDR] [--port N] [--index N]\n"
        "                      [--set KEY=VALUE]... [--check-config] [--version] [--help]\n"
        "The rendezvous and relay server of Zelbrik's network matches; see zelbrik-server(6).\n");
}

static void log_counters(const char *when)
{
    std::fprintf(stderr,
        "zelbrik-server: %s: %ld datagrams, %ld registered, %ld joined, %ld relayed matches, "
        "%ld bytes relayed, %ld throttled, %ld malformed, %ld dropped by the relay limits\n",
        when, counters.received, counters.registered, counters.joined, counters.relayed_sessions,
        counters.relayed_bytes, counters.throttled, counters.malformed, counters.relay_dropped);
}

// Reads the config file (the default one only when it is there), then
// the flags over it.
static int configure(int argc, char **argv, bool *check_only)
{
    char why[400];
    default_config(&config);
    const char *path = NULL;
    // The file must be read before any flag is applied, so this first pass looks for --config
    // alone. When it is given more than once, the last one counts.
    for (int i = 1; i + 1 < argc; i++)
        if (std::strcmp(argv[i], "--config") == 0)
            path = argv[i + 1];
    if (!path && access(DEFAULT_CONFIG, F_OK) == 0)
        path = DEFAULT_CONFIG;
    if (path) {
        if (read_config_file(&config, path, why, sizeof why) != 0) {
            std::fprintf(stderr, "zelbrik-server: %s\n", why);
            return 2;
        }
    }
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const char *key = NULL;
        if (std::strcmp(a, "--help") == 0) {
            usage(stdout);
            std::exit(0);
        } else if (std::strcmp(a, "--version") == 0) {
            std::printf("zelbrik-server version %s\n", ZELBRIK_VERSION);
            std::exit(0);
        } else if (std::strcmp(a, "--check-config") == 0) {
            *check_only = true;
            continue;
        } else if (std::strcmp(a, "--config") == 0) {
            i++;
            continue;
        } else if (std::strcmp(a, "--address") == 0) {
            key = "address";
        } else if (std::strcmp(a, "--port") == 0) {
            key = "port";
        } else if (std::strcmp(a, "--index") == 0) {
            key = "index";
        } else if (std::strcmp(a, "--set") == 0) {
            // The empty key marks --set, whose key is split off its argument below.
            key = "";
        } else {
            std::fprintf(stderr, "zelbrik-server: unknown option '%s'\n", a);
            usage(stderr);
            return 2;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "zelbrik-server: %s needs a value\n", a);
            return 2;
        }
        // A copy, because the split writes a 0 over the '=' sign. The first '=' divides, so
        // port=7000 gives key port and value 7000, and a value may itself contain '='.
        char pair[256];
        std::snprintf(pair, sizeof pair, "%s", argv[++i]);
        const char *value = pair;
        if (!*key) {
            char *eq = std::strchr(pair, '=');
            if (!eq) {
                std::fprintf(stderr, "zelbrik-server: --set takes KEY=VALUE, not '%s'\n", pair);
                return 2;
            }
            *eq = 0;
            key = pair;
            value = eq + 1;
        }
        // Flags are applied in the order given, on top of the file, so a later setting of the same
        // key replaces an earlier one.
        if (set_config(&config, key, value, why, sizeof why) != 0) {
            std::fprintf(stderr, "zelbrik-server: %s\n", why);
            return 2;
        }
    }
    return 0;
}

int main(int argc, char **argv)
{
    bool check_only = false;
    int status = configure(argc, argv, &check_only);
    if (status != 0)
        return status;
    // Ends before any socket is opened, so settings can be checked while a server is already
    // running on the same ports.
    if (check_only) {
        std::printf("zelbrik-server: the settings are good\n");
        return 0;
    }
    if (enet_initialize() != 0) {
        std::fprintf(stderr, "zelbrik-server: the network could not be started\n");
        return 1;
    }
    ENetAddress at;
    at.host = ENET_HOST_ANY;
    at.port = (enet_uint16)config.port;
    if (config.address[0] && enet_address_set_host_ip(&at, config.address) != 0) {
        std::fprintf(stderr, "zelbrik-server: '%s' is not an IPv4 address\n", config.address);
        return 2;
    }
    // The lanes are the ports after the rendezvous port (free ones when it
    // is free too).
    char lanes_text[RV_LANES * 7] = "";
    for (int k = 0; k < RV_LANES; k++) {
        ENetAddress lane = at;
        // With port 40000 the nine lanes are 40000 to 40008. With 65530 the seventh would be
        // 65536, which does not fit in 16 bits, so the start fails instead of wrapping round to
        // port 0.
        int port = config.port == 0 ? 0 : config.port + k;
        lane.port = (enet_uint16)port;
        socks[k] = port <= 65535 ? open_socket(&lane) : ENET_SOCKET_NULL;
        if (socks[k] == ENET_SOCKET_NULL) {
            std::fprintf(stderr, "zelbrik-server: cannot listen on %s port %d%s\n",
                         config.address[0] ? config.address : "every address", port,
                         k ? " (one of the relay's)" : "");
            return 1;
        }
        // Must be filled before serving: the relay passes over lanes above 0 whose port is 0, and
        // a relayed host is told its lane's port from here.
        lane_ports[k] = lane.port;
        if (k)
            std::snprintf(lanes_text + std::strlen(lanes_text), 8, " %u", (unsigned)lane.port);
        else
            at = lane;
    }

    struct sigaction sa;
    // No SA_RESTART among the flags, and poll returns on a handled signal anyway, so the main loop
    // sees stopping without waiting out its timeout.
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);
    // Otherwise writing a log line to a pipe whose reader has gone would kill the server.
    signal(SIGPIPE, SIG_IGN);

    // Both pointers must be set before the first datagram or tick, since every answer and relayed
    // datagram goes out through them.
    send_datagram = send_to_socket;
    send_on_lane = send_on_socket;
    long now = clock_ms();
    start_server(now);
    // The tests read the port from this line.
    std::printf("zelbrik-server: listening on port %u, index %d (codes start with %c)\n",
                (unsigned)at.port, config.index, RV_ALPHABET[config.index - 1]);
    std::printf("zelbrik-server: the relay's lanes on ports%s\n", lanes_text);
    // Output to a pipe is buffered in full, so without the flush a program waiting for the port
    // line would not see it.
    std::fflush(stdout);

    long next_log = now + 3600 * 1000L;
    unsigned char buffer[2048];
    struct pollfd polled[RV_LANES];
    for (int k = 0; k < RV_LANES; k++)
        polled[k] = {socks[k], POLLIN, 0};
    while (!stopping) {
        // The 20 ms limit lets tick_server run when no datagrams come; its pushes to hosts are due
        // every 250 ms.
        poll(polled, RV_LANES, 20);  // a signal ends it early
        for (int k = 0; k < RV_LANES; k++) {
            if (!(polled[k].revents & POLLIN))
                continue;
            // Bounded, so that the timers run under a flood too.
            for (int n = 0; n < 4096 && !stopping; n++) {
                ENetAddress from;
                ENetBuffer b;
                b.data = buffer;
                b.dataLength = sizeof buffer;
                int got = enet_socket_receive(socks[k], &from, &b, 1);
                // ENet returns 0 when the nonblocking socket has nothing waiting, so this lane is
                // drained.
                if (got == 0)
                    break;
                if (got < 0)
                    continue;  // a datagram too large, or an ICMP error: dropped
                Rv_Endpoint e = {ENET_NET_TO_HOST_32(from.host), from.port};
                // Each datagram gets a fresh time, as a long batch may take a while, and the lane
                // it came to, since the relay finds a session by lane and sender together.
                receive_datagram(buffer, (size_t)got, &e, clock_ms(), k);
            }
        }
        now = clock_ms();
        // Runs after the batch, so datagrams just read have already refreshed their sessions
        // before silence is judged.
        tick_server(now);
        if (now >= next_log) {
            log_counters("this hour");
            next_log = now + 3600 * 1000L;
        }
    }
    log_counters("stopping");
    for (int k = 0; k < RV_LANES; k++)
        enet_socket_destroy(socks[k]);
    enet_deinitialize();
    return 0;
}
