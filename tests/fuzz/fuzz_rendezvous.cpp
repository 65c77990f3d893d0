// libFuzzer target: a byte that picks the sender and the time passed, then
// any bytes as a datagram reaching zelbrik-server. The decoder refuses it
// or gives a message whose encoding is the same bytes; then the server
// takes it, from one of a few senders, on a clock that moves with the
// input, among a registered host, a guest, a watcher and a relay. No
// reply to a sender that never showed its cookie may be larger than what
// it sent, and the tables must stay within their sizes.
//   build/fuzz/fuzz_rendezvous -max_total_time=600 -max_len=1501 CORPUS_DIR tests/fuzz/rendezvous
#include "codes.h"
#include "config.h"
#include "relay.h"
#include "rendezvous.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

[[noreturn]] static void finding(const char *what)
{
    std::fprintf(stderr, "fuzz_rendezvous: %s\n", what);
    std::abort();
}

static long now = 1000000;
static const Rv_Endpoint host = {0xc6336401, 40001}, guest = {0xcb007102, 50002};
static const Rv_Endpoint watcher = {0xcb007103, 50003};
static const Rv_Endpoint strangers[2] = {{0x08080808, 53}, {0x08080808, 54}};
static size_t largest_to_stranger;
static uint64_t host_cookie, guest_cookie, watcher_cookie;
static Rv_Message last_peer;

static void capture(const Rv_Endpoint *to, const unsigned char *data, size_t size)
{
    for (const Rv_Endpoint &s : strangers)
        if (same_endpoint(to, &s) && size > largest_to_stranger)
            largest_to_stranger = size;
    Rv_Message m;
    if (rv_is_rendezvous(data, size) && rv_decode(data, size, &m) != 0)
        finding("the server sent a malformed datagram");
    if (rv_is_rendezvous(data, size) && m.kind == RV_COOKIE) {
        if (same_endpoint(to, &host))
            host_cookie = m.cookie;
        if (same_endpoint(to, &guest))
            guest_cookie = m.cookie;
        if (same_endpoint(to, &watcher))
            watcher_cookie = m.cookie;
    }
    if (rv_is_rendezvous(data, size) && m.kind == RV_PEER)
        last_peer = m;
}

static void deliver(const Rv_Endpoint *from, Rv_Message m)
{
    unsigned char out[RV_MAX_MESSAGE];
    size_t n = rv_encode(&m, out);
    receive_datagram(out, n, from, now);
}

// A host with a code, a guest joined to it, their session relayed.
static void start_world(void)
{
    default_config(&config);
    config.max_hosts = 64;
    config.max_sessions = 16;
    config.max_relays = 8;
    config.request_burst = 1000000;
    send_datagram = capture;
    start_server(now);
    Rv_Message r{};
    r.kind = RV_REGISTER;
    std::strcpy(r.program, "1.0");
    deliver(&host, r);
    r.cookie = host_cookie;
    deliver(&host, r);
    int slot = find_host_at(&host);
    if (slot < 0)
        finding("the fixture's host did not register");
    Rv_Message j = r;
    j.kind = RV_JOIN;
    std::memcpy(j.code, hosts[(size_t)slot].code, sizeof j.code);
    deliver(&guest, j);
    j.cookie = guest_cookie;
    deliver(&guest, j);
    // A watcher too; its relay is refused, as the host is relayed.
    j.flags = RV_FLAG_WATCH;
    j.cookie = 0;
    deliver(&watcher, j);
    j.cookie = watcher_cookie;
    deliver(&watcher, j);
    now += RELAY_AFTER_MS;
    tick_server(now);
    if (hosts[(size_t)slot].watchers != 1)
        finding("the fixture's watcher did not join");
    if (relay_count != 1)
        finding("the fixture's session is not relayed");
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *input, size_t input_size)
{
    static long inputs;
    if (inputs++ % 500 == 0)
        start_world();
    if (input_size == 0)
        return 0;
    unsigned char pick = input[0];
    const unsigned char *data = input + 1;
    size_t size = input_size - 1;
    Rv_Message m;
    if (rv_decode(data, size, &m) == 0) {
        unsigned char again[RV_MAX_MESSAGE];
        size_t n = rv_encode(&m, again);
        if (n != size || std::memcmp(again, data, size) != 0)
            finding("encoding what was decoded gives other bytes");
    }
    // A request from the host or the guest shows its cookie in place of
    // the one it holds, so that the verified paths are reached as well.
    const Rv_Endpoint *from = (pick & 3) == 0   ? &host
                              : (pick & 3) == 1 ? &guest
                              : (pick & 3) == 2 ? &watcher
                                                : &strangers[(pick >> 2) & 1];
    now += (pick >> 2) * 97;
    unsigned char copy[1500];
    size_t n = size < sizeof copy ? size : sizeof copy;
    std::memcpy(copy, data, n);
    bool known = from == &host || from == &guest || from == &watcher;
    if (known && n >= RV_MIN_REQUEST && rv_is_rendezvous(copy, n) &&
        rv_is_request(copy[4])) {
        uint64_t c = from == &host ? host_cookie : from == &guest ? guest_cookie : watcher_cookie;
        for (int i = 0; i < 8; i++)
            copy[9 + i] = (unsigned char)(c >> (8 * i));
    }
    largest_to_stranger = 0;
    receive_datagram(copy, n, from, now);
    tick_server(now);
    if (!known && largest_to_stranger > n)
        finding("an unverified sender got a reply larger than its request");
    if (host_count < 0 || host_count > config.max_hosts || session_count < 0 ||
        session_count > config.max_sessions || relay_count < 0 || relay_count > config.max_relays ||
        relay_count > session_count)
        finding("a table beyond its size");
    for (const Host &h : hosts)
        if (h.used && (h.watchers < 0 || h.watchers > RV_MAX_WATCHERS))
            finding("a host's watchers beyond their count");
    return 0;
}
