// The real zelbrik-server on the loopback, with small ENet clients of the
// test's own: a host registers and a guest joins by its code, each learns
// the other's endpoints, and when neither connects the two play an ENet
// link through the relay. Then the hostile cases, a row each: no
// unverified sender gets a reply larger than its request, and a flood
// from one address is throttled while another still registers.
#include "rendezvous_proto.h"

#include <enet/enet.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The steady clock does not jump when the system time is set, so deadlines made from it hold.
long now_ms(void)
{
    using namespace std::chrono;
    return (long)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Generous: the machine may be busy.
const long PATIENCE_MS = 20000;

// 127.0.0.last in host byte order, so loopback(2) is 0x7f000002. Different last bytes give the
// clients different addresses on one machine; ENet wants network order, so callers convert.
uint32_t loopback(int last)
{
    return 0x7f000000u | (uint32_t)last;
}

// The server, started on a port of its own choosing on 127.0.0.1.
struct Server {
    pid_t pid = -1;
    int port = 0;

    // Runs the server as a child process and learns its port from the first line it prints. ASSERT
    // leaves just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void start(const std::vector<std::string> &extra)
    {
        const char *bin = std::getenv("ZELBRIK_SERVER");
        ASSERT_TRUE(bin) << "ZELBRIK_SERVER is not set";
        int out[2];
        ASSERT_EQ(0, pipe(out));
        // /dev/null reads as an empty settings file, so no settings of the machine get in, and
        // port 0 lets the system pick a free one.
        std::vector<std::string> args = {bin, "--config", "/dev/null", "--address", "127.0.0.1",
                                         "--port", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            // execv wants writable strings and a NULL at the end. The pointers lead into args,
            // which must stay unchanged until the call.
            std::vector<char *> argv;
            for (std::string &a : args)
                argv.push_back(&a[0]);
            argv.push_back(NULL);
            execv(bin, argv.data());
            // Reached when execv fails. _exit skips the exit handlers and stdio buffers copied
            // from the test process; the parent then reads end of file and reports the missing
            // line.
            _exit(127);
        }
        // While the parent held this end open, a server that died early would give no end of file,
        // and the loop below would run to its deadline.
        close(out[1]);
        std::string line;
        long until = now_ms() + PATIENCE_MS;
        // The line may come in pieces, so they are joined until a newline is seen. poll waits at
        // most 100 ms, which keeps the deadline checked.
        while (line.find('\n') == std::string::npos && now_ms() < until) {
            struct pollfd p = {out[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char c[256];
            ssize_t n = read(out[0], c, sizeof c);
            if (n <= 0)
                break;
            line.append(c, (size_t)n);
        }
        close(out[0]);
        ASSERT_EQ(1, std::sscanf(line.c_str(), "zelbrik-server: listening on port %d", &port))
            << "the server said: " << line;
    }

    void stop()
    {
        // Besides allowing a second call, this guards kill: given -1 it would signal every process
        // the test may signal.
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        // The server has to handle SIGTERM and return 0; being killed by the signal itself fails
        // WIFEXITED.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the server ended badly";
        pid = -1;
    }
};

// A game's ENet host: rendezvous datagrams are taken off its socket by
// the intercept hook, as the game's own will be.
struct Client;
// The hook is handed the ENetHost alone, so this map leads it back to the Client. It holds plain
// addresses: a Client must stay in place from open to close.
std::map<ENetHost *, Client *> clients;

struct Client {
    ENetHost *host = NULL;
    // The client's own endpoint in host byte order, to compare with what the server says it saw.
    Rv_Endpoint pub{};
    // 0 until the server has answered with a COOKIE; send puts it into each message.
    uint64_t cookie = 0;
    // Decoded messages in order of arrival, kept until take removes them. They come in only while
    // the host is serviced.
    std::deque<Rv_Message> inbox;
    std::vector<Bytes> raw;  // every rendezvous datagram, as it came
    ENetAddress server{};
    uint32_t next_nonce = 1;

    void open(int last, int server_port)
    {
        ENetAddress a;
        a.host = ENET_HOST_TO_NET_32(loopback(last));
        // Port 0 lets the system choose; the real port is read back from the socket below.
        a.port = 0;
        host = enet_host_create(&a, 2, 1, 0, 0);
        ASSERT_TRUE(host);
        ENetAddress bound;
        enet_socket_get_address(host->socket, &bound);
        pub = {loopback(last), bound.port};
        server.host = ENET_HOST_TO_NET_32(loopback(1));
        server.port = (enet_uint16)server_port;
        // Entered before the hook is set, as clients[h] would give the hook NULL for a host not in
        // the map.
        clients[host] = this;
        host->intercept = intercept;
    }

    void close()
    {
        // Makes close harmless before open or when repeated, as TearDown closes both clients
        // wherever a test stopped.
        if (!host)
            return;
        clients.erase(host);
        enet_host_destroy(host);
        host = NULL;
    }

    // Runs inside enet_host_service for each datagram received. Returning 0 leaves it to ENet,
    // returning 1 says it has been dealt with.
    static int ENET_CALLBACK intercept(ENetHost *h, ENetEvent *)
    {
        if (!rv_is_rendezvous(h->receivedData, h->receivedDataLength))
            return 0;
        Client *c = clients[h];
        // Kept before decoding, so the tests can count and measure replies even when one is
        // malformed.
        c->raw.push_back(Bytes(h->receivedData, h->receivedData + h->receivedDataLength));
        Rv_Message m;
        EXPECT_EQ(0, rv_decode(h->receivedData, h->receivedDataLength, &m)) << "a malformed reply";
        EXPECT_EQ(h->receivedAddress.port, c->server.port) << "a rendezvous datagram from elsewhere";
        c->inbox.push_back(m);
        return 1;
    }

    // Sends from ENet's own socket, so the server sees the same endpoint for rendezvous messages
    // as for the ENet link that the relay later carries.
    void send_bytes(const Bytes &b)
    {
        ENetBuffer buf;
        buf.data = (void *)b.data();
        buf.dataLength = b.size();
        ASSERT_EQ((int)b.size(), enet_socket_send(host->socket, &server, &buf, 1));
    }

    void send(Rv_Message m)
    {
        // m is a copy, so the caller's message stays as it was and a repeated send takes up the
        // newest cookie.
        m.cookie = cookie;
        unsigned char out[RV_MAX_MESSAGE];
        size_t n = rv_encode(&m, out);
        ASSERT_GT(n, 0u);
        send_bytes(Bytes(out, out + n));
    }

    // Services the host for up to ms; ENet events go to events.
    void service(int ms, std::vector<ENetEvent> *events = NULL)
    {
        ENetEvent ev;
        long until = now_ms() + ms;
        // The body runs at least once, so service(0) still handles what has arrived, waiting up to
        // 5 ms.
        do {
            int r = enet_host_service(host, &ev, 5);
            if (r > 0) {
                // Whoever passes a list takes over the packets in its events and must destroy
                // them; without a list they are destroyed here.
                if (events)
                    events->push_back(ev);
                else if (ev.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(ev.packet);
            }
        } while (now_ms() < until);
    }

    // The first message that pleases want, leaving the others.
    bool take(Rv_Message *got, const std::function<bool(const Rv_Message &)> &want)
    {
        for (auto it = inbox.begin(); it != inbox.end(); ++it)
            if (want(*it)) {
                *got = *it;
                // Erasing makes the iterator invalid, so the function returns at once.
                inbox.erase(it);
                return true;
            }
        return false;
    }

    // Sends m again every 250 ms (a COOKIE answer is shown at once) until
    // an answer of its nonce comes; kind 0 when none does.
    Rv_Message ask(Rv_Message m, const std::function<void()> &meanwhile = nullptr)
    {
        // All repeats share one nonce, so a late answer to an earlier sending still counts, while
        // answers to former questions do not match.
        m.nonce = next_nonce++;
        long until = now_ms() + PATIENCE_MS;
        while (now_ms() < until) {
            send(m);
            long again = now_ms() + 250;
            while (now_ms() < again) {
                if (meanwhile)
                    meanwhile();
                service(10);
                Rv_Message r;
                if (take(&r, [&](const Rv_Message &x) { return x.nonce == m.nonce; })) {
                    if (r.kind != RV_COOKIE)
                        return r;
                    // Not the real answer yet: the cookie is kept and the inner loop left, so the
                    // request goes out again at once with it.
                    cookie = r.cookie;
                    break;
                }
            }
        }
        return Rv_Message{};
    }
};

Rv_Message request(int kind, int flags = 0)
{
    Rv_Message m{};
    m.kind = kind;
    std::strcpy(m.program, "1.0");
    m.flags = flags;
    m.private_count = 1;
    m.privates[0] = {0xc0a80105, 24680};
    return m;
}

class Loopback : public ::testing::Test {
protected:
    Server server;
    Client host, guest;

    void start(const std::vector<std::string> &extra = {})
    {
        ASSERT_EQ(0, enet_initialize());
        server.start(extra);
    }
    void TearDown() override
    {
        // ENet hosts must be destroyed before ENet is shut down. TearDown also runs after a failed
        // ASSERT, so no server process is left behind.
        host.close();
        guest.close();
        server.stop();
        enet_deinitialize();
    }
};

TEST_F(Loopback, HostAndGuestMeetAndPlayThroughTheRelay)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(host.open(2, server.port));
    ASSERT_NO_FATAL_FAILURE(guest.open(3, server.port));

    Rv_Message code = host.ask(request(RV_REGISTER));
    ASSERT_EQ(RV_CODE, code.kind);
    EXPECT_EQ('2', code.code[0]) << "the first server's codes";
    // Nothing on the loopback rewrites addresses, so the server must have seen exactly the
    // endpoint the socket is bound to.
    EXPECT_EQ(host.pub.addr, code.seen.addr);
    EXPECT_EQ(host.pub.port, code.seen.port);

    Rv_Message join = request(RV_JOIN);
    std::strcpy(join.code, code.code);
    join.privates[0] = {0x0a000007, 24681};
    Rv_Message peer = guest.ask(join);
    ASSERT_EQ(RV_PEER, peer.kind);
    EXPECT_EQ(RV_ROLE_GUEST, peer.role);
    EXPECT_EQ(host.pub.addr, peer.seen.addr);
    EXPECT_EQ(host.pub.port, peer.seen.port);
    ASSERT_EQ(1, peer.private_count);
    EXPECT_EQ(0xc0a80105u, peer.privates[0].addr);

    Rv_Message pushed{};
    long until = now_ms() + PATIENCE_MS;
    // The host did not ask for this message, so it is picked by kind and not by nonce.
    while (!host.take(&pushed, [](const Rv_Message &x) { return x.kind == RV_PEER; }) && now_ms() < until)
        host.service(10);
    ASSERT_EQ(RV_PEER, pushed.kind) << "the host is told of the guest";
    EXPECT_EQ(RV_ROLE_HOST, pushed.role);
    EXPECT_EQ(guest.pub.port, pushed.seen.port);
    EXPECT_EQ(0x0a000007u, pushed.privates[0].addr);
    EXPECT_EQ(peer.session, pushed.session);

    // Neither punches: each asks how it goes until the server relays.
    for (Client *c : {&host, &guest}) {
        // The guest's turn comes after the host's loop has ended, so it may find the session
        // relayed at its first question.
        Rv_Message st{};
        until = now_ms() + PATIENCE_MS;
        do {
            Rv_Message q = request(RV_STATUS);
            q.session = peer.session;
            st = c->ask(q);
            ASSERT_EQ(RV_STATE, st.kind);
            if (st.state == RV_PUNCH)
                c->service(200);  // the pace a game asks at
        } while (st.state == RV_PUNCH && now_ms() < until);
        EXPECT_EQ(RV_RELAYED, st.state);
    }

    // The guest's ENet connects to the server's address; the relay takes
    // it to the host, whose ENet sees the server's address as its peer.
    ENetPeer *to_host = enet_host_connect(guest.host, &guest.server, 1, 0);
    // This has only started the connection; it comes up while both hosts are serviced in turn, as
    // the loop below does.
    ASSERT_TRUE(to_host);
    ENetPeer *to_guest = NULL;
    bool guest_connected = false;
    until = now_ms() + PATIENCE_MS;
    while ((!to_guest || !guest_connected) && now_ms() < until) {
        std::vector<ENetEvent> events;
        host.service(5, &events);
        // The host needs the peer from the event to send to; the guest already holds to_host, so a
        // flag is enough for it.
        for (ENetEvent &ev : events)
            if (ev.type == ENET_EVENT_TYPE_CONNECT)
                to_guest = ev.peer;
        events.clear();
        guest.service(5, &events);
        for (ENetEvent &ev : events)
            if (ev.type == ENET_EVENT_TYPE_CONNECT)
                guest_connected = true;
    }
    ASSERT_TRUE(to_guest && guest_connected) << "the relayed ENet link came up";
    EXPECT_EQ(guest.server.port, to_guest->address.port) << "the host's peer is the relay";

    const char hello[] = "from the host", back[] = "from the guest";
    // sizeof counts the closing zero, so the receiver can read the data as a C string.
    enet_peer_send(to_guest, 0, enet_packet_create(hello, sizeof hello, ENET_PACKET_FLAG_RELIABLE));
    enet_peer_send(to_host, 0, enet_packet_create(back, sizeof back, ENET_PACKET_FLAG_RELIABLE));
    std::string at_guest, at_host;
    until = now_ms() + PATIENCE_MS;
    while ((at_guest.empty() || at_host.empty()) && now_ms() < until) {
        for (Client *c : {&host, &guest}) {
            std::vector<ENetEvent> events;
            c->service(5, &events);
            for (ENetEvent &ev : events)
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                    (c == &host ? at_host : at_guest) = (const char *)ev.packet->data;
                    // The text has been copied into a std::string by now, so the packet can go.
                    enet_packet_destroy(ev.packet);
                }
        }
    }
    EXPECT_EQ(hello, at_guest);
    EXPECT_EQ(back, at_host);
}

// One row: a datagram sent from an address the server has not verified.
struct Hostile {
    const char *what;
    std::function<Bytes(Client &)> datagram;
    bool cookie_back;  // a COOKIE is its answer; otherwise nothing
};

// Unlike Client::send this leaves the cookie as the caller set it, 0 unless a row fills one in.
Bytes encoded(Rv_Message m)
{
    unsigned char out[RV_MAX_MESSAGE];
    size_t n = rv_encode(&m, out);
    return Bytes(out, out + n);
}

// Size bytes of 0x41 behind a valid mark; size must not be less than the mark. Longer ones also
// get the right version in byte 3, so they fail on what follows, such as the kind 0x41 in byte 4.
Bytes marked(size_t size)
{
    Bytes b(size, 0x41);
    std::memcpy(b.data(), RV_MARK, sizeof RV_MARK);
    if (size > 4)
        b[3] = RV_VERSION;
    return b;
}

TEST_F(Loopback, NoUnverifiedSenderGetsAReplyLargerThanItsRequest)
{
    ASSERT_NO_FATAL_FAILURE(start());
    Rv_Message full_join = request(RV_JOIN);
    std::strcpy(full_join.code, "2BCDEF");
    full_join.private_count = RV_MAX_PRIVATE;
    for (int i = 0; i < RV_MAX_PRIVATE; i++)
        full_join.privates[i] = {0x0a000001u + (uint32_t)i, 1000};
    Rv_Message status = request(RV_STATUS);
    status.session = 1;
    Rv_Message keep = request(RV_KEEP);
    std::strcpy(keep.code, "2BCDEF");
    // A real ENet connect (peer 0xFFF with its sent time), 52 bytes.
    Bytes enet_connect(52, 0);
    // In ENet's header the top bit says that a sent time follows; 0x82 is the connect command with
    // its flag asking for an acknowledgement.
    enet_connect[0] = 0x8f;
    enet_connect[1] = 0xff;
    enet_connect[4] = 0x82;

    // Rows that are no well-formed request expect silence; well-formed requests without a cookie
    // valid for their sender expect a COOKIE.
    const Hostile table[] = {
        {"a byte", [](Client &) { return Bytes{0x5a}; }, false},
        {"the mark alone", [](Client &) { return marked(3); }, false},
        {"an ENet connect", [&](Client &) { return enet_connect; }, false},
        {"marked garbage of the largest size", [](Client &) { return marked(RV_MAX_MESSAGE); }, false},
        {"marked garbage of 1400 bytes", [](Client &) { return marked(1400); }, false},
        {"a REGISTER without a cookie", [](Client &) { return encoded(request(RV_REGISTER)); }, true},
        {"the largest JOIN without a cookie", [&](Client &) { return encoded(full_join); }, true},
        {"a KEEP with a made-up cookie", [&](Client &) { Rv_Message k = keep; k.cookie = 0x1234; return encoded(k); }, true},
        {"the smallest request, a STATUS", [&](Client &) { return encoded(status); }, true},
        {"a STATUS with the cookie of another port",
         [&](Client &c) {
             Client other;
             other.open(200, server.port);
             other.ask(request(RV_REGISTER));
             Rv_Message s = status;
             s.cookie = other.cookie;
             // Closed before it goes out of scope, as the map still holds its address.
             other.close();
             (void)c;
             return encoded(s);
         },
         true},
    };
    int last = 10;
    for (const Hostile &row : table) {
        SCOPED_TRACE(row.what);
        Client c;
        ASSERT_NO_FATAL_FAILURE(c.open(last++, server.port));
        Bytes d = row.datagram(c);
        c.send_bytes(d);
        // A request after it from the same socket: its answer comes after
        // whatever the row's datagram brought.
        Rv_Message probe = status;
        // The requests in the table carry nonce 0, so this one tells the probe's answer from
        // theirs.
        probe.nonce = 0xfeed;
        c.send(probe);
        Rv_Message r{};
        long until = now_ms() + PATIENCE_MS;
        while (!c.take(&r, [](const Rv_Message &x) { return x.nonce == 0xfeed; }) && now_ms() < until)
            c.service(10);
        ASSERT_EQ(RV_COOKIE, r.kind) << "the probe was answered";
        // Leaves out the probe's own answer. The ASSERT above makes sure there is one, so the
        // unsigned count cannot wrap below 0.
        size_t before = c.raw.size() - 1;
        EXPECT_EQ(row.cookie_back ? 1u : 0u, before);
        for (size_t i = 0; i < before; i++) {
            EXPECT_LE(c.raw[i].size(), d.size());
            // Byte 4 of a message is its kind.
            EXPECT_EQ(RV_COOKIE, c.raw[i][4]);
        }
        c.close();
    }
}

TEST_F(Loopback, AFloodFromOneAddressIsThrottledWhileOthersRegister)
{
    // 60 requests at once and then 20 a second: low enough for the flood to pass within moments.
    ASSERT_NO_FATAL_FAILURE(start({"--set", "requests_per_second=20", "--set", "request_burst=60"}));
    Client flooder;
    ASSERT_NO_FATAL_FAILURE(flooder.open(50, server.port));
    ASSERT_NO_FATAL_FAILURE(host.open(51, server.port));
    // Encoded once with cookie 0, so the flooder stays unverified however many answers it gets.
    Bytes flood = encoded(request(RV_REGISTER));
    long sent = 0, started = now_ms();
    auto more_flood = [&] {
        for (int i = 0; i < 20; i++, sent++)
            flooder.send_bytes(flood);
        // Takes in the replies that have come, so that raw counts them.
        flooder.service(0);
    };
    for (int i = 0; i < 100; i++)
        more_flood();
    // The flood goes on between the host's own sendings, so the registration has to succeed in the
    // middle of it.
    Rv_Message code = host.ask(request(RV_REGISTER), more_flood);
    for (int i = 0; i < 100; i++)
        more_flood();
    EXPECT_EQ(RV_CODE, code.kind) << "another address registers during the flood";
    // Whatever is still on its way is answered within the allowance.
    flooder.service(500);
    // The added second leaves room for timing. A run of 4 s gives 5, which allows 60 + 20 * 5 =
    // 160 replies.
    double seconds = (now_ms() - started) / 1000.0 + 1;
    // The two loops send 200 * 20 = 4000, so more than that shows the flood also ran while the
    // host registered.
    EXPECT_GT(sent, 4000);
    EXPECT_LE((double)flooder.raw.size(), 60 + 20 * seconds) << "of " << sent << " sent in " << seconds << " s";
    EXPECT_GE(flooder.raw.size(), 60u) << "the burst was answered";
    flooder.close();
}

}  // namespace
