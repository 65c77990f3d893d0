// The router mapping's asking thread: NAT-PMP first (one datagram to the
// gateway, answered in milliseconds), then UPnP IGD (a discovery and HTTP
// calls). The thread keeps the mapping alive, renewing its lease, until it
// is told to stop, and removes it then.
#include "portmap.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#include <natpmp.h>
#include <arpa/inet.h>
#include <sys/select.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Each call to the router is given this long; UPnP's discovery listens a
// little less, so that its answers fit in the call's time. A call that
// cannot bound itself (UPnP's HTTP) is given up a little later.
static const int CALL_MS = 2000;
static const int DISCOVERY_MS = 1500;
static const int GIVE_UP_MS = CALL_MS + 500;
// The routers searched for: Internet gateways (version 2 answers to 1).
static const char IGD[] = "urn:schemas-upnp-org:device:InternetGatewayDevice:1";
// The lease asked for, renewed at half its time.
static const int LEASE_S = 3600;
// UPnP's errors for "only leases of no end" and "that outside port is
// another machine's"; for the latter the next ports up are tried, so that
// a second machine on the LAN gets the next one.
static const int ONLY_PERMANENT = 725;
static const int CONFLICT = 718;
static const int OTHER_PORTS = 8;

// One asking thread and what it found. The loop reads it under lock.
struct Asker {
    std::mutex lock;
    std::condition_variable woken;
    bool stop;
    bool done;
    long call_since;  // when the call under way began; 0 between calls
    bool may_hold;    // a mapping may be made, or is: the end waits to remove it
    Port_Mapping found;
};

static std::vector<std::shared_ptr<Asker>> askers;  // the last one is the current
static bool dropped;  // the current one was told to go: nothing stands

static long clock_ms(void)
{
    return net_clock_ms();
}

static void set_why(Asker *a, const char *why)
{
    std::lock_guard<std::mutex> g(a->lock);
    if (a->found.stage != MAP_ASKING)
        return;
    a->found.stage = MAP_FAILED;
    std::snprintf(a->found.why, sizeof a->found.why, "%s", why);
}

static bool stopping(Asker *a)
{
    std::lock_guard<std::mutex> g(a->lock);
    return a->stop;
}

static void call_begins(Asker *a, bool begins)
{
    std::lock_guard<std::mutex> g(a->lock);
    a->call_since = begins ? clock_ms() : 0;
}

static void note_holding(Asker *a)
{
    std::lock_guard<std::mutex> g(a->lock);
    a->may_hold = true;
}

// Waits for stop or for ms to pass; true when told to stop.
static bool rest_until_stop(Asker *a, long ms)
{
    std::unique_lock<std::mutex> g(a->lock);
    return a->woken.wait_for(g, std::chrono::milliseconds(ms), [a] { return a->stop; });
}

// ---------------------------------------------------------------- NAT-PMP

// Sends nothing more: reads the answer to the request just sent, its
// retries going as libnatpmp times them, for CALL_MS at most.
static int natpmp_answer(Asker *a, natpmp_t *n, natpmpresp_t *r)
{
    call_begins(a, true);
    long until = clock_ms() + CALL_MS;
    int got = NATPMP_TRYAGAIN;
    while (got == NATPMP_TRYAGAIN && clock_ms() < until && !stopping(a)) {
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(n->s, &fds);
        struct timeval t;
        getnatpmprequesttimeout(n, &t);
        long left = until - clock_ms();
        if (t.tv_sec * 1000 + t.tv_usec / 1000 > left) {
            t.tv_sec = left / 1000;
            t.tv_usec = left % 1000 * 1000;
        }
        select(n->s + 1, &fds, NULL, NULL, &t);
        got = readnatpmpresponseorretry(n, r);
    }
    call_begins(a, false);
    return got;
}

static int natpmp_map(Asker *a, natpmp_t *n, int port, int lease, int *outside_port)
{
    natpmpresp_t r;
    note_holding(a);
    if (sendnewportmappingrequest(n, NATPMP_PROTOCOL_UDP, (uint16_t)port, (uint16_t)port, (uint32_t)lease) < 0)
        return -1;
    if (natpmp_answer(a, n, &r) != 0)
        return -1;
    *outside_port = r.pnu.newportmapping.mappedpublicport;
    return 0;
}

// 0 with the mapping in found, or -1: the gateway speaks no NAT-PMP.
static int try_natpmp(Asker *a, natpmp_t *n, int port)
{
    natpmpresp_t r;
    if (initnatpmp(n, 0, 0) != 0)
        return -1;
    if (sendpublicaddressrequest(n) < 0 || natpmp_answer(a, n, &r) != 0) {
        closenatpmp(n);
        return -1;
    }
    uint32_t addr = ntohl(r.pnu.publicaddress.addr.s_addr);
    int outside;
    if (natpmp_map(a, n, port, LEASE_S, &outside) != 0) {
        closenatpmp(n);
        return -1;
    }
    std::lock_guard<std::mutex> g(a->lock);
    a->found.outside = {addr, (uint16_t)outside};
    a->found.by = "NAT-PMP";
    return 0;
}

// ---------------------------------------------------------------- UPnP

struct Upnp {
    UPNPUrls urls;
    IGDdatas data;
    char lan[64];
    char outside_port[12];
};

static int upnp_add(Asker *a, Upnp *u, int port, const char *lease)
{
    char inside[8];
    std::snprintf(inside, sizeof inside, "%d", port);
    note_holding(a);
    call_begins(a, true);
    int r = UPNP_AddPortMapping(u->urls.controlURL, u->data.first.servicetype, u->outside_port, inside,
                                u->lan, "Zelbrik", "UDP", NULL, lease);
    call_begins(a, false);
    return r;
}

// 0 with the mapping in found, or -1 with why said.
static int try_upnp(Asker *a, Upnp *u, int port)
{
    int error = 0;
    call_begins(a, true);
    UPNPDev *devices = upnpDiscoverDevice(IGD, DISCOVERY_MS, NULL, NULL, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
    call_begins(a, false);
    if (!devices) {
        set_why(a, "no router answered NAT-PMP or UPnP");
        return -1;
    }
    call_begins(a, true);
    // 2: an IGD that says it is not connected. Routers whose outside
    // address is a private one say so, and map all the same.
    int igd = UPNP_GetValidIGD(devices, &u->urls, &u->data, u->lan, sizeof u->lan);
    call_begins(a, false);
    freeUPNPDevlist(devices);
    if (igd != 1 && igd != 2) {
        if (igd)
            FreeUPNPUrls(&u->urls);
        set_why(a, "no UPnP device here is a router");
        return -1;
    }
    char outside[40] = "";
    call_begins(a, true);
    UPNP_GetExternalIPAddress(u->urls.controlURL, u->data.first.servicetype, outside);
    call_begins(a, false);
    char lease[12];
    std::snprintf(lease, sizeof lease, "%d", LEASE_S);
    bool permanent = false;
    int r = CONFLICT, outside_port = port;
    for (int i = 0; i <= OTHER_PORTS && r == CONFLICT && port + i <= 65535 && !stopping(a); i++) {
        outside_port = port + i;
        std::snprintf(u->outside_port, sizeof u->outside_port, "%d", outside_port);
        r = upnp_add(a, u, port, permanent ? "0" : lease);
        if (r == ONLY_PERMANENT && !permanent) {
            permanent = true;
            r = upnp_add(a, u, port, "0");
        }
    }
    Net_Address at;
    if (r != 0 || net_resolve(outside, outside_port, &at) != 0) {
        char why[120];
        std::snprintf(why, sizeof why, "the router refused UPnP's mapping: %s", r ? strupnperror(r) : "no address");
        if (!r)
            UPNP_DeletePortMapping(u->urls.controlURL, u->data.first.servicetype, u->outside_port, "UDP", NULL);
        FreeUPNPUrls(&u->urls);
        set_why(a, why);
        return -1;
    }
    std::lock_guard<std::mutex> g(a->lock);
    a->found.outside = at;
    a->found.by = "UPnP";
    a->found.permanent = permanent;
    return 0;
}

// ---------------------------------------------------------------- the thread

static void ask(std::shared_ptr<Asker> a, int port)
{
    natpmp_t n;
    Upnp u;
    std::memset(&u, 0, sizeof u);
    bool pmp = try_natpmp(a.get(), &n, port) == 0;
    bool upnp = !pmp && !stopping(a.get()) && try_upnp(a.get(), &u, port) == 0;
    if (pmp || upnp) {
        {
            std::lock_guard<std::mutex> g(a->lock);
            if (a->found.stage == MAP_ASKING)
                a->found.stage = MAP_MAPPED;
        }
        char lease[12];
        std::snprintf(lease, sizeof lease, "%d", LEASE_S);
        // Kept alive until told to stop (a call given up on counts as
        // told): the lease renewed at half its time.
        while (!rest_until_stop(a.get(), LEASE_S * 1000L / 2)) {
            int outside;
            if (pmp)
                natpmp_map(a.get(), &n, port, LEASE_S, &outside);
            else if (!a->found.permanent)
                upnp_add(a.get(), &u, port, lease);
        }
        if (pmp) {
            int outside;
            natpmp_map(a.get(), &n, port, 0, &outside);
        } else {
            UPNP_DeletePortMapping(u.urls.controlURL, u.data.first.servicetype, u.outside_port, "UDP", NULL);
            FreeUPNPUrls(&u.urls);
        }
    }
    if (pmp)
        closenatpmp(&n);
    std::lock_guard<std::mutex> g(a->lock);
    a->done = true;
    a->woken.notify_all();
}

static void stop_asker(Asker *a)
{
    std::lock_guard<std::mutex> g(a->lock);
    a->stop = true;
    a->woken.notify_all();
}

void start_port_mapping(int port)
{
    if (!askers.empty()) {
        Asker *last = askers.back().get();
        std::lock_guard<std::mutex> g(last->lock);
        if (last->found.lan_port == port && !last->stop)
            return;
    }
    for (auto &a : askers)
        stop_asker(a.get());
    // Those that are done are forgotten; the others finish on their own.
    std::vector<std::shared_ptr<Asker>> living;
    for (auto &a : askers) {
        std::lock_guard<std::mutex> g(a->lock);
        if (!a->done)
            living.push_back(a);
    }
    askers.swap(living);
    dropped = false;
    auto a = std::make_shared<Asker>();
    a->stop = a->done = a->may_hold = false;
    a->call_since = 0;
    a->found = Port_Mapping{};
    a->found.stage = MAP_ASKING;
    a->found.lan_port = port;
    try {
        std::thread(ask, a, port).detach();
    } catch (...) {
        a->found.stage = MAP_FAILED;
        std::snprintf(a->found.why, sizeof a->found.why, "no thread to ask the router");
        a->done = true;
    }
    askers.push_back(a);
}

Port_Mapping port_mapping(void)
{
    if (askers.empty() || dropped)
        return Port_Mapping{};
    Asker *a = askers.back().get();
    std::lock_guard<std::mutex> g(a->lock);
    // A call that outlasts its time is given up: the thread, once it
    // comes back, removes what it may have made and ends.
    if (a->found.stage == MAP_ASKING && a->call_since && clock_ms() - a->call_since > GIVE_UP_MS) {
        a->found.stage = MAP_FAILED;
        std::snprintf(a->found.why, sizeof a->found.why, "the router did not answer in %d s", CALL_MS / 1000);
        a->stop = true;
        a->woken.notify_all();
    }
    return a->found;
}

void drop_port_mapping(void)
{
    dropped = true;
    for (auto &a : askers)
        stop_asker(a.get());
}

void end_port_mapping(void)
{
    drop_port_mapping();
    // Only a thread that may hold a mapping is waited for: one still
    // looking for a router leaves nothing behind.
    long until = clock_ms() + GIVE_UP_MS;
    for (auto &a : askers) {
        std::unique_lock<std::mutex> g(a->lock);
        long left = until - clock_ms();
        if (left > 0 && a->may_hold)
            a->woken.wait_for(g, std::chrono::milliseconds(left), [&a] { return a->done; });
    }
    askers.clear();
}
