// zelbrik-server under load on the loopback: 1000 registered hosts, then
// 200 of them joined by guests that never connect, so that the server
// relays all 200 matches at the game's rate (34 datagrams a second each
// way; 60 bytes of game payload and 16 of ENet's headers). Reports the
// server's CPU share over the relayed run, its memory per host and per
// relayed match, what reached the other side, and the largest
// reply-to-request ratio for senders that never showed a cookie. The
// tables are allocated at start for their maxima: the growth in memory is
// that of the indexes, beside the slots' own size.
//   server_load build/zelbrik-server [SECONDS]
#include "codes.h"
#include "relay.h"
#include "rendezvous_proto.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static const int HOSTS = 1000, MATCHES = 200, RATE = 34, DATAGRAM = 76;

static long now_ms(void)
{
    using namespace std::chrono;
    return (long)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

static pid_t server_pid;
static int server_port;
static int epoll_fd;

struct Side {
    int fd;
    uint32_t addr;
    uint64_t cookie;
    char code[RV_CODE_SIZE + 1];
    uint32_t session;
    int state;          // of its session, as last told
    long relayed_in;    // datagrams from the other side through the relay
};
static std::vector<Side> sides;

static void die(const char *what)
{
    std::fprintf(stderr, "server_load: %s\n", what);
    if (server_pid > 0)
        kill(server_pid, SIGTERM);
    std::exit(1);
}

static void start_server(const char *bin)
{
    int out[2];
    if (pipe(out) != 0)
        die("no pipe");
    server_pid = fork();
    if (server_pid == 0) {
        dup2(out[1], 1);
        execl(bin, bin, "--config", "/dev/null", "--address", "127.0.0.1", "--port", "0", "--set",
              "max_relays=400", "--set", "max_hosts_per_address=64", NULL);
        _exit(127);
    }
    close(out[1]);
    char line[256] = {0};
    size_t n = 0;
    long until = now_ms() + 10000;
    while (!std::strchr(line, '\n') && now_ms() < until && n < sizeof line - 1) {
        struct pollfd p = {out[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0 && read(out[0], line + n, 1) == 1)
            n++;
    }
    if (std::sscanf(line, "zelbrik-server: listening on port %d", &server_port) != 1)
        die("the server did not start");
}

static int open_side(uint32_t addr)
{
    Side s{};
    s.fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(addr);
    if (s.fd < 0 || bind(s.fd, (sockaddr *)&a, sizeof a) != 0)
        die("cannot open a socket (raise the open files limit?)");
    s.addr = addr;
    sides.push_back(s);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u32 = (uint32_t)(sides.size() - 1);
    epoll_ctl(epoll_fd, EPOLL_CTL_ADD, s.fd, &ev);
    return (int)sides.size() - 1;
}

static void send_raw(Side *s, const unsigned char *data, size_t n)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(0x7f000001);
    to.sin_port = htons((uint16_t)server_port);
    sendto(s->fd, data, n, 0, (sockaddr *)&to, sizeof to);
}

static void send_message(Side *s, Rv_Message m)
{
    m.cookie = s->cookie;
    unsigned char out[RV_MAX_MESSAGE];
    size_t n = rv_encode(&m, out);
    send_raw(s, out, n);
}

// Takes in every datagram waiting, for up to ms; rendezvous ones update
// their side, the others count as relayed. Returns the datagrams taken.
static long drain(int ms, void (*on_message)(int side, const Rv_Message &m))
{
    long taken = 0;
    epoll_event events[256];
    int n = epoll_wait(epoll_fd, events, 256, ms);
    for (int i = 0; i < n; i++) {
        Side *s = &sides[events[i].data.u32];
        unsigned char buf[2048];
        ssize_t got;
        while ((got = recv(s->fd, buf, sizeof buf, 0)) > 0) {
            taken++;
            Rv_Message m;
            if (!rv_is_rendezvous(buf, (size_t)got)) {
                s->relayed_in++;
                continue;
            }
            if (rv_decode(buf, (size_t)got, &m) != 0)
                die("a malformed datagram from the server");
            if (m.kind == RV_COOKIE)
                s->cookie = m.cookie;
            if (m.kind == RV_STATE) {
                s->state = m.state;
                s->session = m.session;
            }
            if (m.kind == RV_PEER)
                s->session = m.session;
            if (on_message)
                on_message((int)events[i].data.u32, m);
        }
    }
    return taken;
}

static Rv_Message request(int kind)
{
    Rv_Message m{};
    m.kind = kind;
    std::strcpy(m.program, "1.0");
    m.private_count = 1;
    m.privates[0] = {0xc0a80105, 24680};
    return m;
}

static int answered;
static void note_code(int side, const Rv_Message &m)
{
    if (m.kind == RV_CODE && !sides[(size_t)side].code[0]) {
        std::memcpy(sides[(size_t)side].code, m.code, sizeof m.code);
        answered++;
    }
    if (m.kind == RV_PEER && m.role == RV_ROLE_GUEST)
        answered++;
}

// Sends each of the sides from..to-1 its request (the cookie fetched
// first) until all are answered.
static void ask_all(int from, int to, Rv_Message (*make)(int side))
{
    answered = 0;
    long until = now_ms() + 60000;
    while (answered < to - from && now_ms() < until) {
        for (int i = from; i < to; i++) {
            Side *s = &sides[(size_t)i];
            bool done = make(i).kind == RV_REGISTER ? s->code[0] != 0 : s->session != 0;
            if (!done)
                send_message(s, make(i));
            if ((i - from) % 50 == 49)
                drain(0, note_code);
        }
        long next = now_ms() + 300;
        while (now_ms() < next && answered < to - from)
            drain(10, note_code);
    }
    if (answered < to - from)
        die("not every request was answered");
}

static Rv_Message make_register(int)
{
    return request(RV_REGISTER);
}

static Rv_Message make_join(int side)
{
    Rv_Message m = request(RV_JOIN);
    std::memcpy(m.code, sides[(size_t)(side - HOSTS)].code, sizeof m.code);
    return m;
}

static long server_rss_kb(void)
{
    char path[64], line[256];
    std::snprintf(path, sizeof path, "/proc/%d/status", (int)server_pid);
    FILE *f = std::fopen(path, "r");
    long kb = -1;
    while (f && std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1)
            break;
    if (f)
        std::fclose(f);
    return kb;
}

static double server_cpu_s(void)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", (int)server_pid);
    FILE *f = std::fopen(path, "r");
    if (!f)
        return 0;
    char buf[1024];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char *p = std::strrchr(buf, ')');
    unsigned long utime = 0, stime = 0;
    // Fields after the name: state is the 3rd, utime the 14th, stime the 15th.
    std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
    return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

// The largest reply to one datagram from a sender the server has not seen.
static double unverified_ratio(const std::vector<unsigned char> &d, uint32_t addr)
{
    int i = open_side(addr);
    Side *s = &sides[(size_t)i];
    send_raw(s, d.data(), d.size());
    size_t largest = 0;
    long until = now_ms() + 300;
    unsigned char buf[2048];
    while (now_ms() < until) {
        struct pollfd p = {s->fd, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            ssize_t got = recv(s->fd, buf, sizeof buf, 0);
            if (got > 0 && (size_t)got > largest)
                largest = (size_t)got;
        }
    }
    epoll_ctl(epoll_fd, EPOLL_CTL_DEL, s->fd, NULL);
    return (double)largest / (double)d.size();
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: server_load ZELBRIK_SERVER [SECONDS]\n");
        return 2;
    }
    int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
    struct rlimit files;
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    epoll_fd = epoll_create1(0);
    sides.reserve(HOSTS + MATCHES + 64);
    start_server(argv[1]);
    long rss_idle = server_rss_kb();

    // Hosts spread over 127.0.1.x, four an address; guests over 127.0.2.x.
    for (int i = 0; i < HOSTS; i++)
        open_side(0x7f000100u + 1 + (uint32_t)(i / 4));
    ask_all(0, HOSTS, make_register);
    long rss_hosts = server_rss_kb();
    for (int i = 0; i < MATCHES; i++)
        open_side(0x7f000200u + 1 + (uint32_t)(i / 4));
    ask_all(HOSTS, HOSTS + MATCHES, make_join);

    // Nobody connects: the relay decision comes 3 s after each join.
    long until = now_ms() + 15000;
    auto relayed = [&] {
        for (int i = HOSTS; i < HOSTS + MATCHES; i++)
            if (sides[(size_t)i].state != RV_RELAYED)
                return false;
        return true;
    };
    while (!relayed() && now_ms() < until)
        drain(50, NULL);
    if (!relayed())
        die("not every match was relayed");
    long rss_relays = server_rss_kb();

    // The relayed run: every side of a match sends RATE datagrams a second.
    std::vector<int> ends;
    for (int m = 0; m < MATCHES; m++) {
        int guest = HOSTS + m;
        ends.push_back(guest);
        // The guest joined the host of the same place (make_join).
        ends.push_back(m);
    }
    unsigned char payload[DATAGRAM];
    std::memset(payload, 0x21, sizeof payload);
    payload[0] = 0x80;  // as an ENet header: not the rendezvous mark
    for (Side &s : sides)
        s.relayed_in = 0;
    double cpu0 = server_cpu_s();
    long start = now_ms(), sent = 0, next_keep = start + 15000;
    long end = start + seconds * 1000L;
    while (now_ms() < end) {
        long t = now_ms() - start;
        long due = (long)ends.size() * RATE * t / 1000;
        for (; sent < due; sent++)
            send_raw(&sides[(size_t)ends[(size_t)(sent % (long)ends.size())]], payload, sizeof payload);
        if (now_ms() >= next_keep) {
            for (int i = 0; i < HOSTS; i++) {
                Rv_Message k = request(RV_KEEP);
                std::memcpy(k.code, sides[(size_t)i].code, sizeof k.code);
                k.state = i < MATCHES ? RV_PLAYING : RV_WAITING;
                send_message(&sides[(size_t)i], k);
            }
            next_keep += 15000;
        }
        drain(2, NULL);
    }
    double wall = (now_ms() - start) / 1000.0;
    double cpu = server_cpu_s() - cpu0;
    for (int i = 0; i < 20; i++)
        drain(10, NULL);
    long received = 0;
    for (int e : ends)
        received += sides[(size_t)e].relayed_in;

    // Unverified senders: each request kind without a cookie or with a
    // made-up one, the largest of each, and datagrams that are no request.
    std::vector<std::vector<unsigned char>> table;
    for (int kind : {RV_REGISTER, RV_JOIN, RV_KEEP, RV_STATUS, RV_LEAVE})
        for (int count : {0, (int)RV_MAX_PRIVATE}) {
            Rv_Message m = request(kind);
            std::memcpy(m.code, sides[0].code, sizeof m.code);
            m.session = sides[HOSTS].session;
            m.private_count = kind == RV_REGISTER || kind == RV_JOIN ? count : 0;
            m.cookie = count ? 0x5eed : 0;
            unsigned char out[RV_MAX_MESSAGE];
            size_t n = rv_encode(&m, out);
            table.emplace_back(out, out + n);
        }
    table.push_back(std::vector<unsigned char>{'Z', 'R', 'V'});
    table.push_back(std::vector<unsigned char>(52, 0x8f));
    table.push_back(std::vector<unsigned char>(1400, 0x5a));
    double worst = 0;
    uint32_t addr = 0x7f000300;
    for (const auto &d : table) {
        double r = unverified_ratio(d, ++addr);
        if (r > worst)
            worst = r;
    }

    kill(server_pid, SIGTERM);
    waitpid(server_pid, NULL, 0);
    long each_way = (long)RATE * DATAGRAM;
    std::printf("server_hosts_registered   %d\n", HOSTS);
    std::printf("server_matches_relayed    %d (%d datagrams/s each way, %d bytes)\n", MATCHES, RATE, DATAGRAM);
    std::printf("server_relay_seconds      %.1f\n", wall);
    std::printf("server_cpu_percent        %.2f (of one core, relaying %ld datagrams/s in and out)\n",
                100.0 * cpu / wall, (long)(sent / wall));
    std::printf("server_cpu_per_match      %.4f %% of one core\n", 100.0 * cpu / wall / MATCHES);
    std::printf("server_relayed_delivered  %.2f %% of %ld\n", 100.0 * (double)received / (double)sent, sent);
    std::printf("server_rss_idle_kb        %ld\n", rss_idle);
    std::printf("server_rss_per_host_b     %.0f\n", 1024.0 * (double)(rss_hosts - rss_idle) / HOSTS);
    std::printf("server_rss_per_match_b    %.0f\n", 1024.0 * (double)(rss_relays - rss_hosts) / MATCHES);
    std::printf("server_slot_bytes         %zu a host, %zu a session (allocated at start for the maxima)\n",
                sizeof(Host), sizeof(Session));
    std::printf("server_relay_bytes_each_way_per_match %ld a second\n", each_way);
    std::printf("server_unverified_ratio   %.3f (largest reply / request, %zu kinds of datagram)\n", worst,
                table.size());
    return worst <= 1.0 ? 0 : 1;
}
