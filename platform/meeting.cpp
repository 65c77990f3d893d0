// The rendezvous on the link's own socket: one request at a time, sent
// again every 250 ms until its answer comes, the server's pushes taken
// whenever they come, and the punching that opens both routers.
#include "meeting.h"
#include "portmap.h"
#include "settings.h"

// The server's own header (not its directory on the include path: its
// limits.h would hide the system's).
#include "../server/rendezvous_proto.h"
#include "version.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <unistd.h>

Meeting meeting;

// How often a request goes again, and when it is given up.
static const int ASK_AGAIN_MS = 250;
static const int ASK_FOR_MS = 10000;
// A waiting host says it is still there this often.
static const int KEEP_MS = 15000;
// Punching: a datagram to each endpoint of the other side this often; for
// the first SHORT_MS they live SHORT_TTL hops only, enough to open this
// side's router, so that the other side's router, not yet opened, does not
// note them as unsolicited.
static const int PUNCH_MS = 20;
static const int SHORT_MS = 300;
static const int SHORT_TTL = 2;
static const int STATUS_MS = 250;
// Times a connected side says so, and LEAVE is sent.
static const int TELL_CONNECTED = 4;
static const int LEAVE_TIMES = 3;
// Endpoints punched: the other side's public and private ones, and those
// its datagrams actually came from.
static const int MAX_TARGETS = 10;
static const unsigned char PUNCH = 0;

static uint64_t cookie;
static uint32_t last_nonce;
static int no_relay_flag, watch_flag;

static Rv_Message asked;       // the request waiting for its answer
static int asking;
static long ask_next, ask_until;

static uint32_t session;
static Net_Address targets[MAX_TARGETS];
static int num_targets;
static long short_until, next_punch, next_status, next_keep;
static int short_ttl, tries_made, tell_connected;
// The endpoints of targets the server named (the rest came by punches),
// and whether this side's mapping was told.
static int num_named;
static int mapping_told;
// The line that says the mapping, once the server has it (the host's).
static char mapping_line[80];
// Where the link went once up (the guest's): a guest let go knocks there.
static Net_Address linked;

// A host punches towards each watcher introduced to it, beside its own
// session, until the server has decided that watcher's session; the
// watcher's ENet connects, and the host's answers it as any watcher.
enum { MAX_WATCH_PUNCHES = 8 };
static const int WATCH_PUNCH_FOR_MS = 4000;
struct Watch_Punch {
    uint32_t session;                 // 0: a free place
    Net_Address targets[1 + RV_MAX_PRIVATE];
    int count;
    long until, next_status;
};
static Watch_Punch watch_punches[MAX_WATCH_PUNCHES];

// A relayed session of the host's (its match's, or a watcher's) may go
// through a lane, a port of the server's beside the rendezvous one, so
// that the server tells apart what the host's one endpoint sends to each
// relayed peer. The host opens the lane through its router with a STATUS
// there until the server answers from it; the peer's datagrams then come
// from that port, and ENet answers there.
static const int LANE_OPEN_FOR_MS = 10000;
struct Lane {
    uint32_t session;  // 0: a free place, or opened
    Net_Address at;
    long until, next;
};
static Lane lanes[1 + MAX_WATCH_PUNCHES];
// The port of the lane of this host's own relayed match (0: none).
static uint16_t match_lane;

static long now_ms(void)
{
    return net_clock_ms();
}

static void enter(int stage)
{
    meeting.stage = stage;
    meeting.stage_since = now_ms();
}

static void fail_with(const char *line)
{
    std::snprintf(meeting.why, sizeof meeting.why, "%s", line);
    asking = 0;
    if (short_ttl) {
        net_set_ttl(0);
        short_ttl = 0;
    }
    enter(MEET_FAILED);
}

// ---------------------------------------------------------------- the list

bool is_join_code(const char *text)
{
    if (std::strlen(text) != RV_CODE_SIZE)
        return false;
    for (int i = 0; i < RV_CODE_SIZE; i++)
        if (!rv_code_char(std::toupper((unsigned char)text[i])))
            return false;
    return true;
}

int code_server_place(const char *code)
{
    const char *at = std::strchr(RV_ALPHABET, std::toupper((unsigned char)code[0]));
    return at ? (int)(at - RV_ALPHABET) : -1;
}

const char *read_server_list(const char *text, Server_List *list)
{
    static char why[160];
    list->count = 0;
    const char *at = text;
    while (std::isspace((unsigned char)*at))
        at++;
    if (!*at)
        return NULL;  // no server at all
    for (bool more = true; more;) {
        const char *end = std::strchr(at, ',');
        more = end != NULL;
        if (!end)
            end = at + std::strlen(at);
        const char *a = at, *b = end;
        while (a < b && std::isspace((unsigned char)*a))
            a++;
        while (b > a && std::isspace((unsigned char)b[-1]))
            b--;
        at = more ? end + 1 : end;
        if (a == b)
            return "an entry of the list is empty";
        if (list->count == MAX_SERVERS)
            return "a list holds 31 servers at most";
        std::string entry(a, (size_t)(b - a));
        size_t colon = entry.rfind(':');
        int port = RV_DEFAULT_PORT;
        if (colon != std::string::npos) {
            char *stop;
            long p = std::strtol(entry.c_str() + colon + 1, &stop, 10);
            if (entry.find(':') != colon || stop == entry.c_str() + colon + 1 || *stop || p < 1 ||
                p > 65535) {
                std::snprintf(why, sizeof why, "'%.60s' is not HOST or HOST:PORT", entry.c_str());
                return why;
            }
            port = (int)p;
            entry.resize(colon);
        }
        if (entry.empty() || entry.size() >= SERVER_NAME_SIZE || entry.find(' ') != std::string::npos) {
            std::snprintf(why, sizeof why, "'%.60s' is not HOST or HOST:PORT", entry.c_str());
            return why;
        }
        std::snprintf(list->name[list->count], SERVER_NAME_SIZE, "%s", entry.c_str());
        list->port[list->count] = port;
        list->count++;
    }
    return NULL;
}

// ---------------------------------------------------------------- sending

static void send_message_to(const Net_Address &to, Rv_Message m)
{
    m.cookie = cookie;
    unsigned char out[RV_MAX_MESSAGE];
    size_t n = rv_encode(&m, out);
    if (n)
        net_send_raw(&to, out, n);
}

static void send_message(const Rv_Message &m)
{
    send_message_to(meeting.server, m);
}

static void ask(const Rv_Message &m)
{
    asked = m;
    asked.nonce = ++last_nonce ? last_nonce : ++last_nonce;
    asking = 1;
    ask_next = 0;
    ask_until = now_ms() + ASK_FOR_MS;
}

// This side's LAN endpoints: the link's port on each address; and its
// router mapping once made, last, flagged so.
static void put_privates(Rv_Message *m)
{
    uint32_t addr[RV_MAX_PRIVATE];
    int n = net_lan_addresses(addr, RV_MAX_PRIVATE);
    bool mapped = meeting.mapped.port != 0;
    if (mapped && n == RV_MAX_PRIVATE)
        n--;
    m->private_count = n;
    for (int i = 0; i < n; i++)
        m->privates[i] = {addr[i], (uint16_t)net_port()};
    if (mapped) {
        m->privates[m->private_count++] = {meeting.mapped.addr, meeting.mapped.port};
        m->flags |= RV_FLAG_MAPPED;
    }
}

static void ask_register(void)
{
    Rv_Message m{};
    m.kind = RV_REGISTER;
    std::snprintf(m.program, sizeof m.program, "%s", ZELBRIK_VERSION);
    m.flags = no_relay_flag;
    put_privates(&m);
    ask(m);
    enter(MEET_ASKING);
}

// Registers again from the same endpoint, for the same code: the server
// takes the endpoints anew (the router's mapping among them). Unflagged,
// it would take this for a new game there and give a new code.
static void ask_register_again(void)
{
    Rv_Message m{};
    m.kind = RV_REGISTER;
    std::snprintf(m.program, sizeof m.program, "%s", ZELBRIK_VERSION);
    m.flags = no_relay_flag | RV_FLAG_AGAIN;
    put_privates(&m);
    ask(m);
}

static void ask_keep(int playing)
{
    Rv_Message m{};
    m.kind = RV_KEEP;
    std::memcpy(m.code, meeting.code, RV_CODE_SIZE + 1);
    m.state = playing ? RV_PLAYING : RV_WAITING;
    ask(m);
    // A KEEP unanswered costs nothing: the next goes 15 s later.
    ask_until = now_ms() + 2000;
}

static void send_status(int connected)
{
    Rv_Message m{};
    m.kind = RV_STATUS;
    m.session = session;
    m.state = connected ? RV_CONNECTED : RV_TRYING;
    send_message(m);
}

// ---------------------------------------------------------------- receiving

static bool same(const Net_Address &a, const Net_Address &b)
{
    return a.addr == b.addr && a.port == b.port;
}

static void add_target(const Net_Address &a)
{
    for (int i = 0; i < num_targets; i++)
        if (same(targets[i], a))
            return;
    if (num_targets == MAX_TARGETS)
        return;
    targets[num_targets++] = a;
    // A guest past the short datagrams tries the newcomer at once.
    if (!meeting.hosting && tries_made)
        net_try(&a);
}

// The other side's endpoints as the server names them; a mapping (last
// of them, flagged) noted as such.
static void take_endpoints(const Rv_Message &peer)
{
    add_target({peer.seen.addr, peer.seen.port});
    for (int i = 0; i < peer.private_count; i++)
        add_target({peer.privates[i].addr, peer.privates[i].port});
    num_named = num_targets;
    if ((peer.flags & RV_FLAG_MAPPED) && peer.private_count)
        meeting.peer_mapped = {peer.privates[peer.private_count - 1].addr,
                               peer.privates[peer.private_count - 1].port};
}

static void start_punching(const Rv_Message &peer)
{
    session = peer.session;
    num_targets = 0;
    tries_made = 0;
    meeting.peer_mapped = {0, 0};
    take_endpoints(peer);
    net_set_ttl(SHORT_TTL);
    short_ttl = 1;
    short_until = now_ms() + SHORT_MS;
    next_punch = 0;
    next_status = 0;
    meeting.relayed = 0;
    enter(MEET_PUNCHING);
}

void meeting_wait_again(void);

// A relayed session of the host's told its lane's port (0: the rendezvous
// port, nothing to open).
static void take_lane(uint32_t id, int port)
{
    if (!meeting.hosting || port == 0)
        return;
    Lane *l = NULL;
    for (Lane &x : lanes)
        if (x.session == id)
            l = &x;
    for (Lane &x : lanes)
        if (!l && x.session == 0)
            l = &x;
    if (!l)
        return;
    *l = {id, {meeting.server.addr, (uint16_t)port}, now_ms() + LANE_OPEN_FOR_MS, 0};
}

static void open_lanes(long now)
{
    for (Lane &l : lanes) {
        if (!l.session || now < l.next)
            continue;
        if (now >= l.until) {
            l.session = 0;
            continue;
        }
        Rv_Message m{};
        m.kind = RV_STATUS;
        m.session = l.session;
        m.state = RV_TRYING;
        send_message_to(l.at, m);
        l.next = now + STATUS_MS;
    }
}

// The server's answer from a lane: open.
static bool lane_answered(const Net_Address &from, const unsigned char *data, size_t size)
{
    for (Lane &l : lanes) {
        if (!same(from, l.at))
            continue;
        Rv_Message m;
        if (rv_decode(data, size, &m) == 0 && m.kind == RV_STATE && m.session == l.session)
            l.session = 0;
        return true;
    }
    return false;
}

static void take_state(const Rv_Message &m)
{
    int state = m.state;
    if (meeting.stage != MEET_PUNCHING)
        return;
    if (meeting.hosting && (state == RV_NO_RELAY || state == RV_RELAY_FULL)) {
        // That guest cannot come; the next may.
        meeting_wait_again();
        return;
    }
    char line[160];
    switch (state) {
    case RV_RELAYED:
        meeting.relayed = 1;
        match_lane = meeting.hosting ? (uint16_t)m.wait_ms : 0;
        take_lane(m.session, m.wait_ms);
        if (short_ttl) {
            net_set_ttl(0);
            short_ttl = 0;
        }
        if (!meeting.hosting) {
            net_drop_tries();
            net_try(&meeting.server);
        }
        enter(MEET_RELAYED);
        break;
    case RV_NO_RELAY:
        std::snprintf(line, sizeof line,
                      "No way through the routers, and the relay through %.60s was refused "
                      "([network] relay = no here or there)", meeting.server_name);
        fail_with(line);
        break;
    case RV_RELAY_FULL:
        std::snprintf(line, sizeof line,
                      "No way through the routers, and %.60s relays no more matches just now",
                      meeting.server_name);
        fail_with(line);
        break;
    default:
        break;
    }
}

// A watcher introduced to the host (again: the same place, endpoints anew).
static void take_watcher(const Rv_Message &m)
{
    Watch_Punch *w = NULL;
    for (Watch_Punch &x : watch_punches)
        if (x.session == m.session)
            w = &x;
    for (Watch_Punch &x : watch_punches)
        if (!w && x.session == 0)
            w = &x;
    if (!w)
        return;  // eight at once already: this one is relayed or turned away
    w->session = m.session;
    w->count = 0;
    w->targets[w->count++] = {m.seen.addr, m.seen.port};
    for (int i = 0; i < m.private_count; i++)
        w->targets[w->count++] = {m.privates[i].addr, m.privates[i].port};
    w->until = now_ms() + WATCH_PUNCH_FOR_MS;
    w->next_status = 0;
}

// Each pass: punches to the watchers being introduced, and a STATUS for
// each (the server then stops pushing, and answers how it stands).
static void punch_watchers(long now, bool punch_now)
{
    for (Watch_Punch &w : watch_punches) {
        if (!w.session)
            continue;
        if (now >= w.until) {
            w.session = 0;
            continue;
        }
        if (punch_now)
            for (int i = 0; i < w.count; i++)
                net_send_raw(&w.targets[i], &PUNCH, 1);
        if (now >= w.next_status) {
            Rv_Message m{};
            m.kind = RV_STATUS;
            m.session = w.session;
            m.state = RV_TRYING;
            send_message(m);
            w.next_status = now + STATUS_MS;
        }
    }
}

static void take_error(const Rv_Message &m)
{
    char line[160];
    const char *s = meeting.server_name, *c = meeting.code;
    switch (m.reason) {
    case RV_ERR_UNKNOWN_CODE:
        std::snprintf(line, sizeof line, "No game waits with the code %s at %.60s: check it with the host", c, s);
        break;
    case RV_ERR_BUSY:
        std::snprintf(line, sizeof line, "The host of %s is playing a match already", c);
        break;
    case RV_ERR_WATCHERS:
        std::snprintf(line, sizeof line, "The match of %s has all the watchers it takes (8)", c);
        break;
    case RV_ERR_FULL:
        std::snprintf(line, sizeof line, "The server %.60s is full: try again later", s);
        break;
    case RV_ERR_VERSION:
        std::snprintf(line, sizeof line, "Versions differ: %.16s there, %s here", m.program, ZELBRIK_VERSION);
        break;
    case RV_ERR_WRONG_SERVER:
        std::snprintf(line, sizeof line, "The code %s is not one of %.60s's: check [network] servers", c, s);
        break;
    case RV_ERR_EXPIRED:
        if (meeting.hosting) {
            ask_register();  // an hour has passed, or the server restarted
            return;
        }
        std::snprintf(line, sizeof line, "The code %s is gone: the host must host again", c);
        break;
    default:
        std::snprintf(line, sizeof line, "The server %.60s lost this match's session", s);
        break;
    }
    fail_with(line);
}

static void take_message(const Rv_Message &m)
{
    bool answer = asking && m.nonce == asked.nonce;
    if (m.kind == RV_COOKIE) {
        cookie = m.cookie;
        if (asking)
            ask_next = 0;
        return;
    }
    if (answer)
        asking = 0;
    switch (m.kind) {
    case RV_CODE:
        if (!meeting.hosting || !answer)
            break;
        if (mapping_line[0] && asked.kind == RV_REGISTER) {
            std::fputs(mapping_line, stdout);
            mapping_line[0] = 0;
        }
        if (std::strcmp(meeting.code, m.code) != 0)
            std::printf("Join code: %s\n", m.code);
        std::memcpy(meeting.code, m.code, RV_CODE_SIZE + 1);
        meeting.seen = {m.seen.addr, m.seen.port};
        if (meeting.stage == MEET_ASKING) {
            enter(MEET_WAITING);
            // A server of version 1 may still take a host started again
            // at the same endpoint for playing: say at once that it waits.
            if (asked.kind == RV_REGISTER)
                next_keep = 0;
        }
        break;
    case RV_PEER:
        if (meeting.hosting && m.role == RV_ROLE_HOST && (m.flags & RV_FLAG_WATCH)) {
            take_watcher(m);
            break;
        }
        // A host takes a guest while it waits; a guest its host's answer.
        if ((meeting.hosting && m.role == RV_ROLE_HOST && meeting.stage == MEET_WAITING) ||
            (meeting.hosting && m.role == RV_ROLE_HOST && meeting.stage == MEET_PUNCHING &&
             m.session != session) ||
            (!meeting.hosting && m.role == RV_ROLE_GUEST && answer && meeting.stage == MEET_ASKING))
            start_punching(m);
        else if (meeting.hosting && m.role == RV_ROLE_HOST && meeting.stage == MEET_PUNCHING &&
                 m.session == session)
            take_endpoints(m);  // the guest's router mapped it since
        break;
    case RV_STATE:
        if (m.session == session) {
            take_state(m);
        } else if (meeting.hosting && m.state != RV_PUNCH) {
            for (Watch_Punch &w : watch_punches)
                if (w.session == m.session) {
                    w.session = 0;  // decided: it connected, is relayed, or cannot come
                    if (m.state == RV_RELAYED)
                        take_lane(m.session, m.wait_ms);
                }
        }
        break;
    case RV_ERROR:
        if (answer && meeting.stage != MEET_CONNECTED && asked.kind != RV_STATUS)
            take_error(m);
        break;
    default:
        break;
    }
}

// Takes the server's datagrams and the other side's punches off the
// link's socket; everything else goes on to ENet.
static int take_datagram(const Net_Address *from, const unsigned char *data, size_t size)
{
    if (rv_is_rendezvous(data, size)) {
        Rv_Message m;
        if (same(*from, meeting.server) && rv_decode(data, size, &m) == 0 && !rv_is_request(m.kind))
            take_message(m);
        else
            lane_answered(*from, data, size);
        return 1;
    }
    if (size == 1 && data[0] == PUNCH) {
        // Answer where the other side's datagrams really come from.
        if (meeting.stage == MEET_PUNCHING)
            add_target(*from);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- the game's calls

static int start(const char *name, int port, int no_relay, int hosting)
{
    meeting = Meeting{};
    meeting.hosting = hosting;
    num_named = 0;
    mapping_told = 0;
    mapping_line[0] = 0;
    std::snprintf(meeting.server_name, sizeof meeting.server_name, "%s", name);
    asking = 0;
    session = 0;
    num_targets = 0;
    short_ttl = 0;
    linked = {0, 0};
    // A game started again at the same endpoint must not repeat its last
    // one's REGISTER nonce: the server takes a new nonce for a new game.
    if (!last_nonce)
        last_nonce = (uint32_t)std::time(NULL) * 2654435761u ^ (uint32_t)getpid();
    no_relay_flag = no_relay ? RV_FLAG_NO_RELAY : 0;
    watch_flag = 0;
    for (Watch_Punch &w : watch_punches)
        w.session = 0;
    for (Lane &l : lanes)
        l.session = 0;
    match_lane = 0;
    if (net_resolve(name, port, &meeting.server) != 0) {
        char line[160];
        std::snprintf(line, sizeof line, "Cannot find the server %.60s: is its name right?", name);
        fail_with(line);
        return -1;
    }
    net_set_intercept(take_datagram);
    // Mapped before the other side's datagrams come: a router lets a
    // mapping take effect only for flows it has not seen yet.
    if (settings.mapping)
        start_port_mapping(net_port());
    else
        std::printf("Router mapping: off ([network] mapping = no)\n");
    return 0;
}

int meeting_host(const char *name, int port, int no_relay)
{
    if (start(name, port, no_relay, 1) != 0)
        return -1;
    ask_register();
    next_keep = now_ms() + KEEP_MS;
    return 0;
}

// A JOIN: the first, or again with the endpoints anew.
static void ask_join(void)
{
    Rv_Message m{};
    m.kind = RV_JOIN;
    std::snprintf(m.program, sizeof m.program, "%s", ZELBRIK_VERSION);
    m.flags = no_relay_flag | watch_flag;
    std::memcpy(m.code, meeting.code, RV_CODE_SIZE + 1);
    put_privates(&m);
    ask(m);
}

int meeting_join(const char *name, int port, const char *code, int no_relay)
{
    if (start(name, port, no_relay, 0) != 0)
        return -1;
    for (int i = 0; i < RV_CODE_SIZE; i++)
        meeting.code[i] = (char)std::toupper((unsigned char)code[i]);
    meeting.code[RV_CODE_SIZE] = 0;
    ask_join();
    enter(MEET_ASKING);
    return 0;
}

int meeting_watch(const char *name, int port, const char *code, int no_relay)
{
    if (meeting_join(name, port, code, no_relay) != 0)
        return -1;
    watch_flag = RV_FLAG_WATCH;
    asked.flags |= RV_FLAG_WATCH;  // the JOIN waiting to go
    return 0;
}

// Tells the server of this side's mapping once the router made it, and
// says it on standard output.
static void tell_mapping(void)
{
    Port_Mapping p = port_mapping();
    if (mapping_told || p.stage == MAP_ASKING || p.stage == MAP_OFF)
        return;
    mapping_told = 1;
    if (p.stage == MAP_FAILED) {
        std::printf("Router mapping: none (%s)\n", p.why);
        return;
    }
    meeting.mapped = p.outside;
    char text[24];
    net_address_text(&p.outside, text, sizeof text);
    std::snprintf(mapping_line, sizeof mapping_line, "Router mapping: %s by %s%s\n", text, p.by,
                  p.permanent ? " (a lease of no end)" : "");
    // The host says it once the server has it: a guest joining from then
    // on is told of it.
    if (meeting.hosting && meeting.stage != MEET_FAILED) {
        ask_register_again();
        return;
    }
    std::fputs(mapping_line, stdout);
    mapping_line[0] = 0;
    if (!meeting.hosting && (meeting.stage == MEET_ASKING || meeting.stage == MEET_PUNCHING))
        ask_join();
}

bool meeting_mapped_path(void)
{
    Net_Address link;
    if (meeting.relayed || net_link_address(&link) != 0)
        return false;
    if (meeting.peer_mapped.port && same(link, meeting.peer_mapped))
        return true;
    if (!meeting.mapped.port)
        return false;
    for (int i = 0; i < num_named; i++)
        if (same(targets[i], link))
            return false;
    return true;
}

void meeting_tick(int connected, int playing)
{
    if (meeting.stage == MEET_OFF)
        return;
    long now = now_ms();
    tell_mapping();
    if (asking && now >= ask_until) {
        asking = 0;
        if (meeting.stage == MEET_ASKING) {
            char line[160];
            std::snprintf(line, sizeof line, "The server %.60s did not answer: it is down, its name or port "
                          "is wrong, or a firewall is in the way", meeting.server_name);
            fail_with(line);
        }
    }
    if (asking && now >= ask_next) {
        send_message(asked);
        ask_next = now + ASK_AGAIN_MS;
    }
    if (connected && (meeting.stage == MEET_PUNCHING || meeting.stage == MEET_RELAYED ||
                      meeting.stage == MEET_WAITING)) {
        Net_Address link = {0, 0}, lane = {meeting.server.addr, match_lane};
        net_link_address(&link);
        meeting.relayed = link.port && (same(link, meeting.server) || (match_lane && same(link, lane)));
        linked = link;
        tell_connected = session && meeting.stage != MEET_WAITING ? TELL_CONNECTED : 0;
        if (short_ttl) {
            net_set_ttl(0);
            short_ttl = 0;
        }
        enter(MEET_CONNECTED);
    }
    if (tell_connected && now >= next_status) {
        send_status(1);
        tell_connected--;
        next_status = now + STATUS_MS;
    }
    if (meeting.hosting && meeting.code[0] && !asking && now >= next_keep &&
        meeting.stage != MEET_FAILED && meeting.stage != MEET_ASKING) {
        ask_keep(playing || connected);
        next_keep = now + KEEP_MS;
    }
    bool punch_now = now >= next_punch;
    if (meeting.hosting) {
        punch_watchers(now, punch_now);
        open_lanes(now);
    }
    if (meeting.stage == MEET_PUNCHING || meeting.stage == MEET_RELAYED) {
        if (short_ttl && now >= short_until) {
            net_set_ttl(0);
            short_ttl = 0;
        }
        if (!short_ttl && !tries_made && meeting.stage == MEET_PUNCHING) {
            // The guest's ENet now knocks at every endpoint; the host's
            // answers whoever comes.
            tries_made = 1;
            if (!meeting.hosting)
                for (int i = 0; i < num_targets; i++)
                    net_try(&targets[i]);
        }
        if (meeting.stage == MEET_PUNCHING && punch_now)
            for (int i = 0; i < num_targets; i++)
                net_send_raw(&targets[i], &PUNCH, 1);
        if (now >= next_status) {
            send_status(0);
            next_status = now + STATUS_MS;
        }
    }
    if (punch_now)
        next_punch = now + PUNCH_MS;
}

void meeting_wait_again(void)
{
    if (!meeting.hosting || meeting.stage == MEET_OFF || meeting.stage == MEET_FAILED ||
        meeting.stage == MEET_ASKING)
        return;
    session = 0;
    meeting.relayed = 0;
    match_lane = 0;
    if (short_ttl) {
        net_set_ttl(0);
        short_ttl = 0;
    }
    enter(meeting.code[0] ? MEET_WAITING : MEET_ASKING);
    next_keep = 0;
}

int meeting_knock_again(void)
{
    if (meeting.hosting || meeting.stage != MEET_CONNECTED || !linked.port)
        return -1;
    return net_try(&linked);
}

void meeting_leave(void)
{
    if (meeting.stage == MEET_OFF)
        return;
    Rv_Message m{};
    m.kind = RV_LEAVE;
    if (meeting.hosting && meeting.code[0])
        std::memcpy(m.code, meeting.code, RV_CODE_SIZE + 1);
    m.session = session;
    if (m.code[0] || m.session)
        for (int i = 0; i < LEAVE_TIMES; i++)
            send_message(m);
    if (short_ttl)
        net_set_ttl(0);
    net_set_intercept(NULL);
    // The router forwards the port no longer than the match or the hosting.
    drop_port_mapping();
    meeting = Meeting{};
}
